// String.h - the text type of the object model: a sequence of UTF-16 code
// units (Char16), converted from and to UTF-8 at the char* boundary.
#ifndef Pegasus_String_h
#define Pegasus_String_h

#include <Pegasus/Common/Array.h>
#include <Pegasus/Common/Char16.h>
#include <Pegasus/Common/Config.h>

#include <iosfwd>
#include <string>
#include <vector>

PEGASUS_NAMESPACE_BEGIN

class String;

// A NUL-terminated UTF-8 copy of a String, made by String::getCString().
class CString
{
public:
    CString();
    CString(const CString& cstr);
    ~CString();
    CString& operator=(const CString& cstr);

    operator const char*() const;

private:
    friend class String;
    explicit CString(std::string utf8);

    std::string _utf8;
};

class String
{
public:
    static const String EMPTY;

    String();
    String(const String& str);
    String(String&& str) noexcept;
    String(const String& str, Uint32 n);
    String(const Char16* str);
    String(const Char16* str, Uint32 n);
    // UTF-8 text; invalid UTF-8 throws Exception, a null pointer
    // NullPointerException.
    String(const char* str);
    String(const char* str, Uint32 n);
    String(const String& s1, const String& s2);
    String(const String& s1, const char* s2);
    String(const char* s1, const String& s2);
    ~String();

    String& operator=(const String& str);
    String& operator=(String&& str) noexcept;

    String& assign(const String& str);
    String& assign(const Char16* str);
    String& assign(const Char16* str, Uint32 n);
    String& assign(const char* str);
    String& assign(const char* str, Uint32 n);

    void clear();
    void reserveCapacity(Uint32 capacity);
    Uint32 size() const;
    // NUL-terminated; valid until the string changes.
    const Char16* getChar16Data() const;
    CString getCString() const;

    Char16& operator[](Uint32 index);
    Char16 operator[](Uint32 index) const;

    String& append(const Char16& c);
    String& append(const Char16* str, Uint32 n);
    String& append(const String& str);
    String& append(const char* str);
    String& append(const char* str, Uint32 size);

    String& operator+=(const String& str) { return append(str); }
    String& operator+=(Char16 c) { return append(c); }
    String& operator+=(char c) { return append(Char16(Uint8(c))); }
    String& operator+=(const char* str) { return append(str); }

    // Removes size characters from index on (PEG_NOT_FOUND: to the end);
    // throws IndexOutOfBoundsException past the end.
    void remove(Uint32 index, Uint32 size = PEG_NOT_FOUND);
    // The characters from index on, at most length of them; an index past
    // the end gives the empty string.
    String subString(Uint32 index, Uint32 length = PEG_NOT_FOUND) const;

    // Positions, or PEG_NOT_FOUND.
    Uint32 find(Char16 c) const;
    Uint32 find(Uint32 index, Char16 c) const;
    Uint32 find(const String& s) const;
    Uint32 find(const char* s) const;
    Uint32 reverseFind(Char16 c) const;

    // Letter case of the ASCII letters.
    void toLower();
    void toUpper();

    // Negative, zero or positive, comparing code units.
    static int compare(const String& s1, const String& s2);
    static int compare(const String& s1, const String& s2, Uint32 n);
    static int compareNoCase(const String& s1, const String& s2);
    static Boolean equal(const String& s1, const String& s2);
    static Boolean equalNoCase(const String& s1, const String& s2);

private:
    void _appendUtf8(const char* str, size_t n);

    // The code units followed by one NUL.
    std::vector<Char16> _chars;
};

Boolean operator==(const String& s1, const String& s2);
Boolean operator==(const String& s1, const char* s2);
Boolean operator==(const char* s1, const String& s2);
Boolean operator!=(const String& s1, const String& s2);
Boolean operator!=(const String& s1, const char* s2);
Boolean operator!=(const char* s1, const String& s2);
Boolean operator<(const String& s1, const String& s2);
Boolean operator<=(const String& s1, const String& s2);
Boolean operator>(const String& s1, const String& s2);
Boolean operator>=(const String& s1, const String& s2);
String operator+(const String& s1, const String& s2);
String operator+(const String& s1, const char* s2);
String operator+(const char* s1, const String& s2);

// Writes the UTF-8 form.
std::ostream& operator<<(std::ostream& os, const String& str);

PEGASUS_NAMESPACE_END

#endif
