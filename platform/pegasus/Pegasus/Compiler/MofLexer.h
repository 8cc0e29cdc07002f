// MofLexer.h - the tokens of a MOF file (DMTF DSP0004): names, literals,
// punctuation, aliases and #pragma, with the line and column where each
// one starts. Comments and white space are skipped.
#ifndef Pegasus_Compiler_MofLexer_h
#define Pegasus_Compiler_MofLexer_h

#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/String.h>

#include <stdexcept>
#include <string>

PEGASUS_NAMESPACE_BEGIN

// Where something is in a MOF file; line and column count from 1, columns
// in characters.
struct MofPosition
{
    std::string file;
    Uint32 line = 0;
    Uint32 column = 0;
};

// An error in a MOF file, told as "file:line:column: message".
class MofError : public std::runtime_error
{
public:
    MofError(const MofPosition& position, const std::string& message);

    const MofPosition& position() const { return _position; }
    const std::string& message() const { return _message; }

private:
    MofPosition _position;
    std::string _message;
};

struct MofToken
{
    enum Kind
    {
        END,
        IDENTIFIER,  // a name or keyword, in text
        STRING,      // one string literal, unescaped, in text (UTF-8)
        CHAR,        // a char16 literal, in character
        INTEGER,     // negative and magnitude
        REAL,        // real
        ALIAS,       // $name, the name in text
        PRAGMA,      // #pragma
        PUNCTUATION  // one of { } ( ) [ ] ; , : =, in text
    };

    Kind kind = END;
    MofPosition position;
    std::string text;
    Char16 character = 0;
    bool negative = false;
    Uint64 magnitude = 0;
    Real64 real = 0;

    bool is(const char* punctuation) const { return kind == PUNCTUATION && text == punctuation; }
    // An identifier equal to keyword, ignoring case.
    bool isKeyword(const char* keyword) const;
};

class MofLexer
{
public:
    // text is the whole file; fileName is used in positions.
    MofLexer(const std::string& fileName, const std::string& text);

    // The next token; END at the end of the text. Throws MofError for text
    // that is no token (an unknown character, an unterminated string or
    // comment, a number out of range, a bad escape).
    MofToken next();

private:
    int _peek(size_t ahead = 0) const;
    void _advance();
    MofPosition _here() const;
    [[noreturn]] void _fail(const MofPosition& at, const std::string& message) const;
    void _skipSpaceAndComments();
    MofToken _number(MofToken token);
    Uint32 _escape(const MofPosition& literal);
    MofToken _string(MofToken token);
    MofToken _char(MofToken token);

    std::string _file;
    std::string _text;
    size_t _pos;
    Uint32 _line;
    Uint32 _column;
};

PEGASUS_NAMESPACE_END

#endif
