// MofLexer.cpp - tokens of MOF text.
#include <Pegasus/Compiler/MofLexer.h>

#include <Pegasus/Common/ValueText.h>

#include <cstring>

PEGASUS_NAMESPACE_BEGIN

namespace
{
std::string located(const MofPosition& at, const std::string& message)
{
    if (at.line == 0)
        return at.file + ": " + message;
    return at.file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
           message;
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(int c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(int c)
{
    // Only called for hex digits. OR-ing 0x20 lowercases A to F, so 'C' becomes 'c', giving 12.
    return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Letters, '_' and every character from U+0080 on may start a name.
bool startsName(int c)
{
    // Each byte from 0x80 on, lead or continuation, continues a name. A non-ASCII name is thus
    // taken byte by byte; the constructor has already checked it is valid UTF-8.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool continuesName(int c)
{
    return startsName(c) || isDigit(c);
}

// Writes at most three bytes, which covers values up to 0xFFFF, the most a \x escape can give. For
// example, 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, Uint32 cp)
{
    if (cp < 0x80)
        out += char(cp);
    else if (cp < 0x800)
    {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    }
    else
    {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The length of the valid UTF-8 sequence at text[i], 0 when invalid.
size_t utf8Length(const std::string& text, size_t i)
{
    unsigned char c = text[i];
    if (c < 0x80)
        return 1;
    // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes 80 to BF, give 0.
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > text.size())
        return 0;
    // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    Uint32 cp = c & (0x3F >> (n - 1));
    for (size_t k = 1; k < n; k++)
    {
        unsigned char next = text[i + k];
        if ((next & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    // For example, E0 80 80 decodes to 0, below 0x800, and is refused as overlong. F4 90 80 80
    // exceeds U+10FFFF.
    bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    return overlong || surrogate || cp > 0x10FFFF ? 0 : n;
}
}

MofError::MofError(const MofPosition& position, const std::string& message)
    : std::runtime_error(located(position, message)), _position(position), _message(message)
{
}

bool MofToken::isKeyword(const char* keyword) const
{
    // The whole identifier must match, ignoring case, so "Class" matches "class" but "classes"
    // does not.
    return kind == IDENTIFIER && text.size() == std::strlen(keyword) &&
           strncasecmp(text.c_str(), keyword, text.size()) == 0;
}

MofLexer::MofLexer(const std::string& fileName, const std::string& text)
    : _file(fileName), _text(text), _pos(0), _line(1), _column(1)
{
    // A byte-order mark of FE FF or FF FE marks UTF-16 text.
    if (_text.size() >= 2 && ((_text[0] == '\xFE' && _text[1] == '\xFF') ||
                              (_text[0] == '\xFF' && _text[1] == '\xFE')))
        _fail(_here(), "the file is UTF-16; convert it to UTF-8");
    if (_text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        _pos = 3;
    // Every later step may take the text for UTF-8.
    Uint32 line = 1;
    Uint32 column = 1;
    // Checks the whole text before any token is read, so an invalid byte is reported with its own
    // line and column. The column counts characters, not bytes.
    for (size_t i = _pos; i < _text.size();)
    {
        size_t n = utf8Length(_text, i);
        if (n == 0)
        {
            MofPosition at{_file, line, column};
            _fail(at, "the file is not valid UTF-8");
        }
        if (_text[i] == '\n')
        {
            line++;
            column = 1;
        }
        else
            column++;
        i += n;
    }
}

int MofLexer::_peek(size_t ahead) const
{
    // Bytes are returned unsigned, so a byte of 0x80 or above cannot be mistaken for the end
    // marker -1.
    return _pos + ahead < _text.size() ? static_cast<unsigned char>(_text[_pos + ahead]) : -1;
}

void MofLexer::_advance()
{
    unsigned char c = _text[_pos++];
    if (c == '\n')
    {
        _line++;
        _column = 1;
    }
    else if ((c & 0xC0) != 0x80)
        _column++;
}

MofPosition MofLexer::_here() const
{
    return MofPosition{_file, _line, _column};
}

void MofLexer::_fail(const MofPosition& at, const std::string& message) const
{
    throw MofError(at, message);
}

void MofLexer::_skipSpaceAndComments()
{
    for (;;)
    {
        int c = _peek();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v')
            _advance();
        else if (c == '/' && _peek(1) == '/')
        {
            while (_peek() != -1 && _peek() != '\n')
                _advance();
        }
        else if (c == '/' && _peek(1) == '*')
        {
            MofPosition start = _here();
            _advance();
            _advance();
            while (!(_peek() == '*' && _peek(1) == '/'))
            {
                if (_peek() == -1)
                    _fail(start, "unterminated comment");
                _advance();
            }
            _advance();
            _advance();
        }
        else
            return;
    }
}

MofToken MofLexer::next()
{
    _skipSpaceAndComments();
    MofToken token;
    token.position = _here();
    int c = _peek();
    // At the end of the text, the token keeps its default kind and empty text.
    if (c == -1)
        return token;
    if (startsName(c))
    {
        token.kind = MofToken::IDENTIFIER;
        while (_peek() != -1 && continuesName(_peek()))
        {
            token.text += char(_peek());
            _advance();
        }
        return token;
    }
    // A sign or dot begins a number only when a digit follows, as in "-5", ".5" or "-.5". A lone
    // "-" falls through to the unexpected-character error.
    if (isDigit(c) || ((c == '-' || c == '+' || c == '.') && (isDigit(_peek(1)) || (_peek(1) == '.' && isDigit(_peek(2))))))
        return _number(token);
    if (c == '"')
        return _string(token);
    if (c == '\'')
        return _char(token);
    if (c == '$')
    {
        _advance();
        if (_peek() == -1 || !startsName(_peek()))
            _fail(token.position, "'$' must begin an alias name");
        token.kind = MofToken::ALIAS;
        while (_peek() != -1 && continuesName(_peek()))
        {
            token.text += char(_peek());
            _advance();
        }
        return token;
    }
    if (c == '#')
    {
        _advance();
        std::string word;
        while (_peek() != -1 && continuesName(_peek()))
        {
            word += char(_peek());
            _advance();
        }
        if (strcasecmp(word.c_str(), "pragma") != 0)
            _fail(token.position, "expected #pragma");
        token.kind = MofToken::PRAGMA;
        return token;
    }
    if (std::strchr("{}()[];,:=", c) != nullptr)
    {
        token.kind = MofToken::PUNCTUATION;
        token.text = char(c);
        _advance();
        return token;
    }
    std::string shown = c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : "\\x" + std::to_string(c);
    _fail(token.position, "unexpected character '" + shown + "'");
}

MofToken MofLexer::_number(MofToken token)
{
    // The literal's text up to the first character that cannot continue
    // it, then its form: binary (101b), octal (017), decimal, hexadecimal
    // (0x1F) or real (1.5, .5e3).
    std::string text;
    // The sign is kept apart, so magnitude stays unsigned.
    if (_peek() == '-' || _peek() == '+')
    {
        token.negative = _peek() == '-';
        _advance();
    }
    // Takes hex digits, '.', 'x', and a sign only right after 'e' or 'E' when no 'x' was seen. So
    // "1e-3" is read whole, while "0x1e-3" stops before the '-'.
    while (_peek() != -1 && (isHexDigit(_peek()) || _peek() == '.' || _peek() == 'x' ||
                             _peek() == 'X' ||
                             ((_peek() == '+' || _peek() == '-') && !text.empty() &&
                              (text.back() == 'e' || text.back() == 'E') &&
                              text.find_first_of("xX") == std::string::npos)))
    {
        text += char(_peek());
        _advance();
    }
    // A letter or digit right after the literal, as in "12z", is an error rather than the start of
    // a separate name.
    if (_peek() != -1 && continuesName(_peek()))
        _fail(token.position, "invalid number \"" + text + char(_peek()) + "...\"");

    auto digitsIn = [&](size_t from, size_t to, int base) {
        if (from >= to)
            return false;
        Uint64 value = 0;
        for (size_t i = from; i < to; i++)
        {
            int c = static_cast<unsigned char>(text[i]);
            int d = isHexDigit(c) ? hexValue(c) : 99;
            if (d >= base)
                return false;
            // Refuses the step when value * base + d would not fit in 64 bits.
            if (value > (~Uint64(0) - Uint64(d)) / Uint64(base))
                _fail(token.position, "the number " + text + " is too large");
            value = value * Uint64(base) + Uint64(d);
        }
        token.magnitude = value;
        return true;
    };
    token.kind = MofToken::INTEGER;
    bool ok;
    // The order of tests matters. Hex is checked first because "0x1e" holds an 'e'. Real is
    // checked before octal, so "0.5" is not read as octal. "017" is octal, giving 15; a lone "0"
    // falls to decimal.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        ok = digitsIn(2, text.size(), 16);
    else if (text.size() > 1 && (text.back() == 'b' || text.back() == 'B') &&
             text.find_first_not_of("01") == text.size() - 1)
        ok = digitsIn(0, text.size() - 1, 2);
    else if (text.find_first_of(".eE") != std::string::npos)
    {
        token.kind = MofToken::REAL;
        ok = ValueText::parseReal64(text, token.real);
        // The sign is applied after parsing because text excludes it.
        if (token.negative)
            token.real = -token.real;
    }
    else if (text.size() > 1 && text[0] == '0')
        ok = digitsIn(1, text.size(), 8);
    else
        ok = digitsIn(0, text.size(), 10);
    // For example, "09" fails as octal, since 9 is not below base 8.
    if (!ok)
        _fail(token.position, "invalid number \"" + text + "\"");
    return token;
}

Uint32 MofLexer::_escape(const MofPosition& literal)
{
    MofPosition at = _here();
    _advance();  // the backslash
    int c = _peek();
    if (c == -1)
        _fail(literal, "unterminated literal");
    _advance();
    switch (c)
    {
    case 'b':
        return '\b';
    case 't':
        return '\t';
    case 'n':
        return '\n';
    case 'f':
        return '\f';
    case 'r':
        return '\r';
    case '"':
    case '\'':
    case '\\':
        return Uint32(c);
    case 'x':
    case 'X':
    {
        Uint32 value = 0;
        int digits = 0;
        // At most four hex digits are read, so the value never exceeds 0xFFFF. A fifth digit stays
        // as text: "\x00411" gives 'A', then '1'.
        while (digits < 4 && _peek() != -1 && isHexDigit(_peek()))
        {
            value = value * 16 + Uint32(hexValue(_peek()));
            _advance();
            digits++;
        }
        if (digits == 0)
            _fail(at, "\\x must be followed by hexadecimal digits");
        // Surrogate values are refused here, since they are not characters.
        if (value >= 0xD800 && value <= 0xDFFF)
            _fail(at, "\\x escape names a surrogate, which is no character");
        return value;
    }
    default:
        _fail(at, std::string("unknown escape \\") + char(c));
    }
}

MofToken MofLexer::_string(MofToken token)
{
    token.kind = MofToken::STRING;
    _advance();
    for (;;)
    {
        int c = _peek();
        // A string literal cannot span lines.
        if (c == -1 || c == '\n')
            _fail(token.position, "unterminated string");
        if (c == '"')
        {
            _advance();
            return token;
        }
        if (c == '\\')
            appendUtf8(token.text, _escape(token.position));
        else
        {
            // Bytes are copied as they are; the constructor has already checked they are valid
            // UTF-8.
            token.text += char(c);
            _advance();
        }
    }
}

MofToken MofLexer::_char(MofToken token)
{
    token.kind = MofToken::CHAR;
    _advance();
    int c = _peek();
    if (c == -1 || c == '\n' || c == '\'')
        _fail(token.position, "a char16 literal holds exactly one character");
    if (c == '\\')
        token.character = Char16(_escape(token.position));
    else
    {
        // n is the byte length of the character, never 0 after the constructor's check. A
        // character above U+FFFF takes two Char16 units and is refused.
        size_t n = utf8Length(_text, _pos);
        String one(_text.data() + _pos, Uint32(n));
        if (one.size() != 1)
            _fail(token.position, "the character does not fit in a char16");
        token.character = one[0];
        for (size_t i = 0; i < n; i++)
            _advance();
    }
    // More than one character, as in 'ab', fails here.
    if (_peek() != '\'')
        _fail(token.position, "a char16 literal holds exactly one character");
    _advance();
    return token;
}

PEGASUS_NAMESPACE_END
