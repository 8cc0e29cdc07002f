// String.cpp - String, CString and the UTF-8 conversions.
#include <Pegasus/Common/Exception.h>
#include <Pegasus/Common/String.h>

#include <cstring>
#include <functional>
#include <ostream>

// Stores text as UTF-16 Char16 units in a vector that ends with a zero terminator when it is not
// empty. An empty vector means an empty string, and getChar16Data then returns a shared static
// zero. char input is decoded as strict UTF-8, with code points above U+FFFF stored as surrogate
// pairs, and getCString encodes back to UTF-8. Comparisons use raw 16-bit unit values, with case
// folded only for ASCII letters, and searches report PEG_NOT_FOUND.
PEGASUS_NAMESPACE_BEGIN

void ArrayThrowIndexOutOfBoundsException()
{
    throw IndexOutOfBoundsException();
}

namespace
{
// A shared terminator for empty strings, so getChar16Data never returns null.
const Char16 kNoChars[1] = {Char16(0)};

// Only A to Z change, as in 'Q' (0x51) to 0x71. Non-ASCII letters pass through.
Uint16 foldAscii(Uint16 c)
{
    return (c >= 'A' && c <= 'Z') ? Uint16(c + ('a' - 'A')) : c;
}

Uint16 upperAscii(Uint16 c)
{
    return (c >= 'a' && c <= 'z') ? Uint16(c - ('a' - 'A')) : c;
}

// Decodes one UTF-8 sequence starting at s[i] (n bytes in all) into a code
// point; returns its length, or 0 when it is not valid UTF-8 (overlong
// forms, surrogates and values past U+10FFFF included).
size_t decodeUtf8(const unsigned char* s, size_t i, size_t n, Uint32& cp)
{
    unsigned char b = s[i];
    size_t len;
    Uint32 min;
    if (b < 0x80)
    {
        cp = b;
        return 1;
    }
    else if ((b & 0xE0) == 0xC0)
    {
        len = 2;
        min = 0x80;
        cp = b & 0x1F;
    }
    else if ((b & 0xF0) == 0xE0)
    {
        len = 3;
        min = 0x800;
        cp = b & 0x0F;
    }
    else if ((b & 0xF8) == 0xF0)
    {
        len = 4;
        min = 0x10000;
        cp = b & 0x07;
    }
    else
        return 0;
    // i is always below n, so n - i cannot underflow. A sequence cut off by the end of input is
    // rejected.
    if (len > n - i)
        return 0;
    for (size_t k = 1; k < len; k++)
    {
        unsigned char c = s[i + k];
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // For example, C0 80 decodes to 0, which is below min 0x80 and so rejected as overlong. ED A0
    // 80 gives 0xD800, a surrogate, and F4 90 80 80 gives 0x110000. Both are refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// The caller passes at most 0x10FFFF and no surrogate. For example, U+20AC becomes E2 82 AC.
void appendCodePointUtf8(std::string& out, Uint32 cp)
{
    if (cp < 0x80)
        out += char(cp);
    else if (cp < 0x800)
    {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    else
    {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}
}

//
// CString
//

CString::CString() = default;
CString::CString(const CString& cstr) = default;
CString::~CString() = default;
CString& CString::operator=(const CString& cstr) = default;

CString::CString(std::string utf8) : _utf8(std::move(utf8))
{
}

// The pointer lives only as long as this CString, often a temporary from getCString that dies at
// the end of the statement.
CString::operator const char*() const
{
    return _utf8.c_str();
}

//
// String
//

const String String::EMPTY;

String::String() = default;
String::String(const String& str) = default;
String::String(String&& str) noexcept = default;
String::~String() = default;
String& String::operator=(const String& str) = default;
String& String::operator=(String&& str) noexcept = default;

// Takes the first n units of str. An n past its size throws.
String::String(const String& str, Uint32 n)
{
    if (n > str.size())
        throw IndexOutOfBoundsException();
    append(str.getChar16Data(), n);
}

String::String(const Char16* str)
{
    assign(str);
}

String::String(const Char16* str, Uint32 n)
{
    append(str, n);
}

String::String(const char* str)
{
    assign(str);
}

// n counts UTF-8 bytes, not characters.
String::String(const char* str, Uint32 n)
{
    assign(str, n);
}

String::String(const String& s1, const String& s2)
{
    reserveCapacity(s1.size() + s2.size());
    append(s1);
    append(s2);
}

String::String(const String& s1, const char* s2)
{
    append(s1);
    append(s2);
}

String::String(const char* s1, const String& s2)
{
    append(s1);
    append(s2);
}

String& String::assign(const String& str)
{
    *this = str;
    return *this;
}

String& String::assign(const Char16* str)
{
    if (str == nullptr)
        throw NullPointerException();
    Uint32 n = 0;
    while (str[n] != 0)
        n++;
    return assign(str, n);
}

// The text is built in a temporary and swapped in, so a throw, or a str pointing into this string,
// leaves the old contents intact.
String& String::assign(const Char16* str, Uint32 n)
{
    String tmp;
    tmp.append(str, n);
    _chars.swap(tmp._chars);
    return *this;
}

String& String::assign(const char* str)
{
    if (str == nullptr)
        throw NullPointerException();
    return assign(str, Uint32(std::strlen(str)));
}

String& String::assign(const char* str, Uint32 n)
{
    String tmp;
    tmp._appendUtf8(str, n);
    _chars.swap(tmp._chars);
    return *this;
}

void String::clear()
{
    _chars.clear();
}

// One extra slot holds the terminator.
void String::reserveCapacity(Uint32 capacity)
{
    _chars.reserve(size_t(capacity) + 1);
}

Uint32 String::size() const
{
    // The stored terminator is not counted.
    return _chars.empty() ? 0 : Uint32(_chars.size() - 1);
}

const Char16* String::getChar16Data() const
{
    return _chars.empty() ? kNoChars : _chars.data();
}

CString String::getCString() const
{
    std::string out;
    Uint32 n = size();
    out.reserve(n);
    for (Uint32 i = 0; i < n; i++)
    {
        Uint32 c = _chars[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && _chars[i + 1] >= 0xDC00 &&
            _chars[i + 1] <= 0xDFFF)
        {
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (_chars[i + 1] - 0xDC00);
            i++;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;  // a lone surrogate has no UTF-8 form
        appendCodePointUtf8(out, c);
    }
    return CString(std::move(out));
}

Char16& String::operator[](Uint32 index)
{
    // The bound excludes the terminator, so it cannot be overwritten. The returned reference is
    // invalidated by any later append that reallocates.
    if (index >= size())
        throw IndexOutOfBoundsException();
    return _chars[index];
}

Char16 String::operator[](Uint32 index) const
{
    if (index >= size())
        throw IndexOutOfBoundsException();
    return _chars[index];
}

String& String::append(const Char16& c)
{
    return append(&c, 1);
}

String& String::append(const Char16* str, Uint32 n)
{
    if (n == 0)
        return *this;
    if (str == nullptr)
        throw NullPointerException();
    const Char16* base = getChar16Data();
    std::less<const Char16*> before;
    // std::less gives a total order even for unrelated pointers. Source inside this buffer is
    // copied first, because inserting could reallocate and leave str dangling.
    if (!before(str, base) && before(str, base + size()))
    {
        String copy(str, n);  // str points into this string
        return append(copy);
    }
    if (_chars.empty())
    {
        _chars.reserve(size_t(n) + 1);
        _chars.push_back(Char16(0));
    }
    // Inserting before the terminator keeps it as the last unit.
    _chars.insert(_chars.end() - 1, str, str + n);
    return *this;
}

String& String::append(const String& str)
{
    if (&str == this)
    {
        String copy(str);
        return append(copy.getChar16Data(), copy.size());
    }
    return append(str.getChar16Data(), str.size());
}

String& String::append(const char* str)
{
    if (str == nullptr)
        throw NullPointerException();
    _appendUtf8(str, std::strlen(str));
    return *this;
}

String& String::append(const char* str, Uint32 size)
{
    if (str == nullptr)
        throw NullPointerException();
    _appendUtf8(str, size);
    return *this;
}

// The whole input is decoded before anything is appended, so invalid UTF-8 throws with this string
// unchanged. The message reports the byte offset, e.g. 2 when "ab" is followed by a 0xFF byte.
void String::_appendUtf8(const char* str, size_t n)
{
    if (n == 0)
        return;
    if (str == nullptr)
        throw NullPointerException();
    const unsigned char* s = reinterpret_cast<const unsigned char*>(str);
    std::vector<Char16> units;
    units.reserve(n);
    for (size_t i = 0; i < n;)
    {
        Uint32 cp;
        size_t len = decodeUtf8(s, i, n, cp);
        if (len == 0)
        {
            throw Exception(String("invalid UTF-8 sequence at byte ") +
                            String(std::to_string(i).c_str()));
        }
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            // For U+1F600: 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF = 0x200 gives DE00.
            units.push_back(Char16(Uint16(0xD800 + (cp >> 10))));
            units.push_back(Char16(Uint16(0xDC00 + (cp & 0x3FF))));
        }
        else
            units.push_back(Char16(Uint16(cp)));
        i += len;
    }
    append(units.data(), Uint32(units.size()));
}

void String::remove(Uint32 index, Uint32 size)
{
    Uint32 n = this->size();
    // A size of PEG_NOT_FOUND means to the end, so "hello".remove(1, PEG_NOT_FOUND) leaves "h".
    if (size == PEG_NOT_FOUND)
    {
        if (index > n)
            throw IndexOutOfBoundsException();
        size = n - index;
    }
    if (index > n || size > n - index)
        throw IndexOutOfBoundsException();
    if (size > 0)
        _chars.erase(_chars.begin() + index, _chars.begin() + index + size);
    // A vector holding only the terminator is cleared, so an empty string has one stored form.
    if (_chars.size() == 1)
        _chars.clear();
}

String String::subString(Uint32 index, Uint32 length) const
{
    Uint32 n = size();
    // An index past the end gives an empty result, and length is clamped, e.g.
    // "hello".subString(3, 10) is "lo".
    if (index >= n)
        return String();
    if (length > n - index)
        length = n - index;
    return String(getChar16Data() + index, length);
}

Uint32 String::find(Char16 c) const
{
    return find(0, c);
}

Uint32 String::find(Uint32 index, Char16 c) const
{
    for (Uint32 i = index, n = size(); i < n; i++)
    {
        if (_chars[i] == c)
            return i;
    }
    return PEG_NOT_FOUND;
}

Uint32 String::find(const String& s) const
{
    Uint32 n = size();
    Uint32 m = s.size();
    if (m > n)
        return PEG_NOT_FOUND;
    const Char16* p = getChar16Data();
    const Char16* q = s.getChar16Data();
    // This is a plain scan. An empty s matches at 0, even when this string is empty.
    for (Uint32 i = 0; i + m <= n; i++)
    {
        Uint32 k = 0;
        while (k < m && p[i + k] == q[k])
            k++;
        if (k == m)
            return i;
    }
    return PEG_NOT_FOUND;
}

Uint32 String::find(const char* s) const
{
    return find(String(s));
}

Uint32 String::reverseFind(Char16 c) const
{
    // Counting down from size() and reading i - 1 avoids unsigned wrap at zero.
    for (Uint32 i = size(); i > 0; i--)
    {
        if (_chars[i - 1] == c)
            return i - 1;
    }
    return PEG_NOT_FOUND;
}

void String::toLower()
{
    for (Uint32 i = 0, n = size(); i < n; i++)
        _chars[i] = foldAscii(_chars[i]);
}

void String::toUpper()
{
    for (Uint32 i = 0, n = size(); i < n; i++)
        _chars[i] = upperAscii(_chars[i]);
}

namespace
{
// Returns the difference of the first differing units, or orders the shorter prefix first. limit
// caps both lengths, so compare("abcX", "abcY", 3) is 0. Order follows UTF-16 unit values, so
// surrogate units sort below E000 to FFFF.
int compareUnits(const String& s1, const String& s2, Uint32 limit, bool noCase)
{
    const Char16* p = s1.getChar16Data();
    const Char16* q = s2.getChar16Data();
    Uint32 n1 = s1.size() < limit ? s1.size() : limit;
    Uint32 n2 = s2.size() < limit ? s2.size() : limit;
    for (Uint32 i = 0; i < n1 && i < n2; i++)
    {
        int a = noCase ? foldAscii(p[i]) : Uint16(p[i]);
        int b = noCase ? foldAscii(q[i]) : Uint16(q[i]);
        if (a != b)
            return a - b;
    }
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}
}

int String::compare(const String& s1, const String& s2)
{
    return compareUnits(s1, s2, PEG_NOT_FOUND, false);
}

int String::compare(const String& s1, const String& s2, Uint32 n)
{
    return compareUnits(s1, s2, n, false);
}

int String::compareNoCase(const String& s1, const String& s2)
{
    return compareUnits(s1, s2, PEG_NOT_FOUND, true);
}

Boolean String::equal(const String& s1, const String& s2)
{
    // Unequal sizes return false before any units are compared.
    return s1.size() == s2.size() && compare(s1, s2) == 0;
}

Boolean String::equalNoCase(const String& s1, const String& s2)
{
    return s1.size() == s2.size() && compareNoCase(s1, s2) == 0;
}

Boolean operator==(const String& s1, const String& s2)
{
    return String::equal(s1, s2);
}

// Converting s2 throws on null or on invalid UTF-8 rather than returning false.
Boolean operator==(const String& s1, const char* s2)
{
    return String::equal(s1, String(s2));
}

Boolean operator==(const char* s1, const String& s2)
{
    return String::equal(String(s1), s2);
}

Boolean operator!=(const String& s1, const String& s2)
{
    return !(s1 == s2);
}

Boolean operator!=(const String& s1, const char* s2)
{
    return !(s1 == s2);
}

Boolean operator!=(const char* s1, const String& s2)
{
    return !(s1 == s2);
}

Boolean operator<(const String& s1, const String& s2)
{
    return String::compare(s1, s2) < 0;
}

Boolean operator<=(const String& s1, const String& s2)
{
    return String::compare(s1, s2) <= 0;
}

Boolean operator>(const String& s1, const String& s2)
{
    return String::compare(s1, s2) > 0;
}

Boolean operator>=(const String& s1, const String& s2)
{
    return String::compare(s1, s2) >= 0;
}

String operator+(const String& s1, const String& s2)
{
    return String(s1, s2);
}

String operator+(const String& s1, const char* s2)
{
    return String(s1, s2);
}

String operator+(const char* s1, const String& s2)
{
    return String(s1, s2);
}

std::ostream& operator<<(std::ostream& os, const String& str)
{
    // Writes the UTF-8 form. The temporary CString lives until the end of this statement.
    return os << static_cast<const char*>(str.getCString());
}

PEGASUS_NAMESPACE_END
