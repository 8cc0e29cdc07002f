// CIMValue.cpp - typed values and their text forms.
#include <Pegasus/Common/CIMValue.h>
#include <Pegasus/Common/Exception.h>
#include <Pegasus/Common/ValueText.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>

PEGASUS_NAMESPACE_BEGIN

namespace
{
// TypeOf gives the CIM type recorded for a C++ type; an element type and its Array map to the same
// CIMType, and any type not listed below has no definition, so makeRep or getAs on it fails to
// compile.
template<class T>
struct TypeOf;

// Each use defines both the scalar and the Array specialization, so the type tag is the same for
// both and array-ness is tracked only by IsArray.
#define PEGASUS_TYPE_OF(T, CIMTYPE)                         \
    template<>                                              \
    struct TypeOf<T>                                        \
    {                                                       \
        static constexpr CIMType type = CIMTYPE;            \
    };                                                      \
    template<>                                              \
    struct TypeOf<Array<T>>                                 \
    {                                                       \
        static constexpr CIMType type = CIMTYPE;            \
    };

PEGASUS_TYPE_OF(Boolean, CIMTYPE_BOOLEAN)
PEGASUS_TYPE_OF(Uint8, CIMTYPE_UINT8)
PEGASUS_TYPE_OF(Sint8, CIMTYPE_SINT8)
PEGASUS_TYPE_OF(Uint16, CIMTYPE_UINT16)
PEGASUS_TYPE_OF(Sint16, CIMTYPE_SINT16)
PEGASUS_TYPE_OF(Uint32, CIMTYPE_UINT32)
PEGASUS_TYPE_OF(Sint32, CIMTYPE_SINT32)
PEGASUS_TYPE_OF(Uint64, CIMTYPE_UINT64)
PEGASUS_TYPE_OF(Sint64, CIMTYPE_SINT64)
PEGASUS_TYPE_OF(Real32, CIMTYPE_REAL32)
PEGASUS_TYPE_OF(Real64, CIMTYPE_REAL64)
PEGASUS_TYPE_OF(Char16, CIMTYPE_CHAR16)
PEGASUS_TYPE_OF(String, CIMTYPE_STRING)
PEGASUS_TYPE_OF(CIMDateTime, CIMTYPE_DATETIME)
PEGASUS_TYPE_OF(CIMObjectPath, CIMTYPE_REFERENCE)
#undef PEGASUS_TYPE_OF

template<class T>
struct IsArray : std::false_type
{
};

// Together with TypeOf this gives the (type, isArray) pair that makeRep stores and getAs checks.
template<class T>
struct IsArray<Array<T>> : std::true_type
{
};

// Carries a type through a value argument, so the generic lambdas passed to withType can recover T
// as decltype(tag)::type without building a T.
template<class T>
struct Tag
{
    typedef T type;
};

// Calls f with Tag<T>() for the C++ type T of a CIM type.
template<class F>
auto withType(CIMType type, F&& f)
{
    // Every case calls f, and the return type is deduced with auto, so f must return the same type
    // for every T; scalarsOfArray returns 0 for this reason.
    switch (type)
    {
    case CIMTYPE_BOOLEAN:
        return f(Tag<Boolean>());
    case CIMTYPE_UINT8:
        return f(Tag<Uint8>());
    case CIMTYPE_SINT8:
        return f(Tag<Sint8>());
    case CIMTYPE_UINT16:
        return f(Tag<Uint16>());
    case CIMTYPE_SINT16:
        return f(Tag<Sint16>());
    case CIMTYPE_UINT32:
        return f(Tag<Uint32>());
    case CIMTYPE_SINT32:
        return f(Tag<Sint32>());
    case CIMTYPE_UINT64:
        return f(Tag<Uint64>());
    case CIMTYPE_SINT64:
        return f(Tag<Sint64>());
    case CIMTYPE_REAL32:
        return f(Tag<Real32>());
    case CIMTYPE_REAL64:
        return f(Tag<Real64>());
    case CIMTYPE_CHAR16:
        return f(Tag<Char16>());
    case CIMTYPE_STRING:
        return f(Tag<String>());
    case CIMTYPE_DATETIME:
        return f(Tag<CIMDateTime>());
    case CIMTYPE_REFERENCE:
        return f(Tag<CIMObjectPath>());
    }
    // Reached only for a value outside the enumerators, such as an int cast to CIMType.
    throw TypeMismatchException("unknown CIM type");
}
}

// monostate stands for a null value.
struct CIMValueRep
{
    // Stored beside data because a null value still has a type: CIMValue(CIMTYPE_STRING, true)
    // holds monostate but reports a string array.
    CIMType type;
    Boolean isArray;
    // For a non-null value the alternative held always matches type and isArray, because makeRep
    // sets all three from the same T.
    std::variant<std::monostate, Boolean, Uint8, Sint8, Uint16, Sint16, Uint32, Sint32, Uint64,
                 Sint64, Real32, Real64, Char16, String, CIMDateTime, CIMObjectPath,
                 Array<Boolean>, Array<Uint8>, Array<Sint8>, Array<Uint16>, Array<Sint16>,
                 Array<Uint32>, Array<Sint32>, Array<Uint64>, Array<Sint64>, Array<Real32>,
                 Array<Real64>, Array<Char16>, Array<String>, Array<CIMDateTime>,
                 Array<CIMObjectPath>>
        data;
};

namespace
{
template<class T>
std::shared_ptr<const CIMValueRep> makeRep(const T& x)
{
    // The rep is const and is never changed after creation; set() builds a new one, so other
    // CIMValues sharing the old rep keep their value.
    return std::make_shared<const CIMValueRep>(CIMValueRep{TypeOf<T>::type, IsArray<T>::value, x});
}

std::shared_ptr<const CIMValueRep> makeNullRep(CIMType type, Boolean isArray)
{
    return std::make_shared<const CIMValueRep>(CIMValueRep{type, isArray, std::monostate()});
}

template<class T>
void getAs(const std::shared_ptr<const CIMValueRep>& rep, T& x)
{
    // A value with no rep (default-constructed or cleared) reads as a null boolean scalar, as
    // getType and isArray report.
    CIMType type = rep ? rep->type : CIMTYPE_BOOLEAN;
    Boolean isArray = rep ? rep->isArray : false;
    // The match must be exact, with no widening: reading a uint8 value into a Uint32 throws
    // "cannot get a uint8 value as uint32", and a scalar string cannot be read as Array<String>.
    if (type != TypeOf<T>::type || isArray != IsArray<T>::value)
    {
        throw TypeMismatchException(String("cannot get a ") + cimTypeToString(type) +
                                    (isArray ? " array" : "") + " value as " +
                                    cimTypeToString(TypeOf<T>::type) +
                                    (IsArray<T>::value ? " array" : ""));
    }
    // On a null value of the right type x keeps whatever it held, so callers that may see null
    // must initialize x first.
    if (rep && !std::holds_alternative<std::monostate>(rep->data))
        x = std::get<T>(rep->data);
}

void appendText(String& out, Boolean x)
{
    // Upper case; parseBoolean accepts any case, so this text parses back.
    out.append(x ? "TRUE" : "FALSE");
}

void appendText(String& out, Real32 x)
{
    // Goes through formatReal so NaN, INF and the added ".0" apply here too.
    out.append(ValueText::formatReal32(x).c_str());
}

void appendText(String& out, Real64 x)
{
    out.append(ValueText::formatReal64(x).c_str());
}

void appendText(String& out, const Char16& x)
{
    out.append(x);
}

void appendText(String& out, const String& x)
{
    out.append(x);
}

void appendText(String& out, const CIMDateTime& x)
{
    out.append(x.toString());
}

void appendText(String& out, const CIMObjectPath& x)
{
    out.append(x.toString());
}

// Limited to integral types; Boolean and Char16 are integral too, but their exact non-template
// overloads win. std::to_string takes int or wider, so 8-bit values print as numbers.
template<class T>
std::enable_if_t<std::is_integral_v<T>> appendText(String& out, T x)
{
    out.append(std::to_string(x).c_str());
}

template<class T>
void appendText(String& out, const Array<T>& x)
{
    // Elements are separated by one space with no brackets, e.g. {1, 2, 3} gives "1 2 3"; an empty
    // array gives "", like a null value.
    for (Uint32 i = 0; i < x.size(); i++)
    {
        if (i > 0)
            out.append(Char16(' '));
        appendText(out, x[i]);
    }
}
}

// No rep, which every accessor treats as a null boolean scalar.
CIMValue::CIMValue() = default;

CIMValue::CIMValue(CIMType type, Boolean isArray, Uint32 arraySize)
{
    // Delegates to setNullValue, so an out-of-range type throws here too and arraySize is ignored.
    setNullValue(type, isArray, arraySize);
}

// Defines the constructor, set and get for T and for Array<T>; ARG passes arithmetic types by
// value and class types by const reference.
#define PEGASUS_VALUE_FUNCTIONS(T, ARG)                     \
    CIMValue::CIMValue(ARG x) : _rep(makeRep<T>(x)) {}      \
    void CIMValue::set(ARG x) { _rep = makeRep<T>(x); }     \
    void CIMValue::get(T& x) const { getAs(_rep, x); }      \
    CIMValue::CIMValue(const Array<T>& x) : _rep(makeRep<Array<T>>(x)) {} \
    void CIMValue::set(const Array<T>& x) { _rep = makeRep<Array<T>>(x); } \
    void CIMValue::get(Array<T>& x) const { getAs(_rep, x); }

PEGASUS_VALUE_FUNCTIONS(Boolean, Boolean)
PEGASUS_VALUE_FUNCTIONS(Uint8, Uint8)
PEGASUS_VALUE_FUNCTIONS(Sint8, Sint8)
PEGASUS_VALUE_FUNCTIONS(Uint16, Uint16)
PEGASUS_VALUE_FUNCTIONS(Sint16, Sint16)
PEGASUS_VALUE_FUNCTIONS(Uint32, Uint32)
PEGASUS_VALUE_FUNCTIONS(Sint32, Sint32)
PEGASUS_VALUE_FUNCTIONS(Uint64, Uint64)
PEGASUS_VALUE_FUNCTIONS(Sint64, Sint64)
PEGASUS_VALUE_FUNCTIONS(Real32, Real32)
PEGASUS_VALUE_FUNCTIONS(Real64, Real64)
PEGASUS_VALUE_FUNCTIONS(Char16, const Char16&)
PEGASUS_VALUE_FUNCTIONS(String, const String&)
PEGASUS_VALUE_FUNCTIONS(CIMDateTime, const CIMDateTime&)
PEGASUS_VALUE_FUNCTIONS(CIMObjectPath, const CIMObjectPath&)
#undef PEGASUS_VALUE_FUNCTIONS

CIMValue::CIMValue(const char* x) : _rep(makeRep<String>(String(x)))
{
}

// Converting to String first makes a literal a string value, not a boolean.
void CIMValue::set(const char* x)
{
    _rep = makeRep<String>(String(x));
}

CIMValue& CIMValue::assign(const CIMValue& x)
{
    // Sharing is enough because the rep is const: a later set() on either value replaces its own
    // pointer only.
    _rep = x._rep;
    return *this;
}

void CIMValue::clear()
{
    // After reset the value is a null boolean by the same fallbacks as a default-constructed one.
    _rep.reset();
}

Boolean CIMValue::typeCompatible(const CIMValue& x) const
{
    // A cleared value counts as a boolean scalar here.
    return getType() == x.getType() && isArray() == x.isArray();
}

Boolean CIMValue::isArray() const
{
    return _rep ? _rep->isArray : false;
}

Boolean CIMValue::isNull() const
{
    return !_rep || std::holds_alternative<std::monostate>(_rep->data);
}

Uint32 CIMValue::getArraySize() const
{
    if (!_rep)
        return 0;
    // Returns 0 for every non-array alternative, including monostate, so a null array also reports
    // 0.
    return std::visit(
        [](const auto& x) -> Uint32 {
            if constexpr (IsArray<std::decay_t<decltype(x)>>::value)
                return x.size();
            else
                return 0;
        },
        _rep->data);
}

CIMType CIMValue::getType() const
{
    return _rep ? _rep->type : CIMTYPE_BOOLEAN;
}

// The size argument is unnamed and unused; nothing is reserved.
void CIMValue::setNullValue(CIMType type, Boolean isArray, Uint32)
{
    // Rejects values above the last enumerator; a negative value converted to size_t becomes very
    // large, so it is rejected as well.
    if (size_t(type) > size_t(CIMTYPE_REFERENCE))
        throw TypeMismatchException("unknown CIM type");
    _rep = makeNullRep(type, isArray);
}

Boolean CIMValue::equal(const CIMValue& x) const
{
    // Same shared rep, or both without one, compares equal without looking at the data.
    if (_rep == x._rep)
        return true;
    // Different type, array-ness or null-ness is never equal, e.g. a null uint8 against a null
    // uint16.
    if (!typeCompatible(x) || isNull() != x.isNull())
        return false;
    // Two nulls of one type are equal; otherwise variant == compares with the element type's ==,
    // so a NaN real equals only a value sharing its rep.
    return isNull() || _rep->data == x._rep->data;
}

String CIMValue::toString() const
{
    String out;
    if (_rep)
    {
        std::visit(
            [&out](const auto& x) {
                // Null leaves out empty, the same text as an empty array or empty string.
                if constexpr (!std::is_same_v<std::decay_t<decltype(x)>, std::monostate>)
                    appendText(out, x);
            },
            _rep->data);
    }
    return out;
}

Boolean operator==(const CIMValue& x, const CIMValue& y)
{
    return x.equal(y);
}

Boolean operator!=(const CIMValue& x, const CIMValue& y)
{
    return !x.equal(y);
}

//
// Text forms
//

namespace ValueText
{
namespace
{
// Only these four ASCII characters count as space when trimming.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads "[+-]digits" or "[+-]0xhexdigits" as a sign and a magnitude.
bool parseSignAndMagnitude(const std::string& text, bool& negative, Uint64& magnitude)
{
    const char* first = text.data();
    const char* last = first + text.size();
    negative = false;
    if (first < last && (*first == '+' || *first == '-'))
        negative = *first++ == '-';
    int base = 10;
    // Requires at least one character after the prefix: "0x" alone stays base 10 and then fails on
    // 'x'.
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X'))
    {
        base = 16;
        first += 2;
    }
    // Rejects "", "+" and "-" as well as "0x" followed by nothing.
    if (first == last)
        return false;
    // Checked before from_chars so that any character outside the base's digits, including inner
    // spaces or a second sign, makes the text invalid.
    for (const char* p = first; p < last; p++)
    {
        bool digit = (*p >= '0' && *p <= '9') ||
                     (base == 16 && ((*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F')));
        if (!digit)
            return false;
    }
    auto result = std::from_chars(first, last, magnitude, base);
    // Fails when the magnitude overflows Uint64 (result_out_of_range) or when digits are left
    // unread.
    return result.ec == std::errc() && result.ptr == last;
}

// Whether text is a real in the accepted syntax (specials excluded).
bool realSyntax(const std::string& text)
{
    // Accepts forms like "1.5e3", ".5" and "5." but not ".", "1e", hex, INF or surrounding spaces;
    // at least one mantissa digit is required.
    size_t i = 0;
    size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        i++;
    size_t digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9')
        i++, digits++;
    if (i < n && text[i] == '.')
    {
        i++;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            i++, digits++;
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E'))
    {
        i++;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            i++;
        size_t exponentDigits = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            i++, exponentDigits++;
        if (exponentDigits == 0)
            return false;
    }
    return i == n;
}

// The power of ten of the first significant digit of a real in the syntax
// above, e.g. 2 for "123.4", -3 for "0.00123", 39 for "1e39".
long decimalMagnitude(const std::string& text)
{
    // Traces: "123.4" has its first nonzero digit at k=0 before point=3, giving 3-0-1=2; "0.00123"
    // has it at k=4 after point=1, giving -(4-1)=-3. All-zero digits leave 0.
    size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    size_t point = text.find('.', i);
    size_t end = text.find_first_of("eE", i);
    if (end == std::string::npos)
        end = text.size();
    if (point == std::string::npos || point > end)
        point = end;
    long magnitude = 0;
    for (size_t k = i; k < end; k++)
    {
        if (text[k] >= '1' && text[k] <= '9')
        {
            magnitude = k < point ? long(point - k - 1) : -long(k - point);
            break;
        }
    }
    long exponent = 0;
    if (end < text.size())
    {
        size_t k = end + 1;
        bool negative = text[k] == '-';
        if (text[k] == '+' || text[k] == '-')
            k++;
        // Stops growing the exponent once it reaches 100000, which keeps the long from overflowing
        // on very long exponents while still deciding the sign of the magnitude.
        for (; k < text.size() && exponent < 100000; k++)
            exponent = exponent * 10 + (text[k] - '0');
        if (negative)
            exponent = -exponent;
    }
    return magnitude + exponent;
}

template<class R>
bool parseReal(const std::string& text, R& value)
{
    // Only these exact, case-sensitive spellings are special; "nan" or "-NaN" then fail
    // realSyntax.
    if (text == "NaN")
    {
        value = std::numeric_limits<R>::quiet_NaN();
        return true;
    }
    if (text == "INF" || text == "+INF" || text == "-INF")
    {
        value = text[0] == '-' ? -std::numeric_limits<R>::infinity()
                               : std::numeric_limits<R>::infinity();
        return true;
    }
    if (!realSyntax(text))
        return false;
    // A leading '+' is skipped because from_chars does not accept it; '-' is left for from_chars.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const char* last = text.data() + text.size();
    R result;
    // general accepts both fixed and scientific notation.
    auto r = std::from_chars(first, last, result, std::chars_format::general);
    // Underflow to zero or a denormal is accepted; overflow is not.
    if (r.ptr != last || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
        return false;
    if (r.ec == std::errc::result_out_of_range)
    {
        // from_chars leaves result unset on range errors: a value too small
        // becomes zero, one too large is refused.
        if (decimalMagnitude(text) >= 0)
            return false;
        // Keeps the sign, so "-1e-400" yields -0.0.
        result = text[0] == '-' ? -R(0) : R(0);
    }
    value = result;
    return true;
}

template<class R>
std::string formatReal(R value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    char buffer[64];
    // to_chars without a format gives the shortest text that reads back to the same value; 64
    // bytes is ample for it.
    auto r = std::to_chars(buffer, buffer + sizeof(buffer), value);
    std::string text(buffer, r.ptr);
    // Adds ".0" so the text always reads as a real, not an integer: 1.0 gives "1" then "1.0", and
    // 1e20 gives "1e+20" then "1.0e+20".
    if (text.find('.') == std::string::npos)
    {
        size_t e = text.find('e');
        text.insert(e == std::string::npos ? text.size() : e, ".0");
    }
    return text;
}

std::string trimmed(const String& text)
{
    // Only the ends are trimmed; inner spaces stay and later fail the syntax checks.
    std::string s(text.getCString());
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && isSpace(s[begin]))
        begin++;
    while (end > begin && isSpace(s[end - 1]))
        end--;
    return s.substr(begin, end - begin);
}

[[noreturn]] void throwBadText(const std::string& text, CIMType type)
{
    throw TypeMismatchException("\"" + String(text.c_str()) + "\" is not a valid " +
                                cimTypeToString(type) + " value");
}

template<class T>
CIMValue integerFromText(const std::string& text, CIMType type)
{
    // Signed types are parsed as Sint64 and range-checked: "200" for sint8 exceeds 127 and throws,
    // while "0xFF" for uint8 gives 255.
    if constexpr (std::is_signed_v<T>)
    {
        Sint64 v;
        if (!parseSint64(text, v) || v < std::numeric_limits<T>::min() ||
            v > std::numeric_limits<T>::max())
            throwBadText(text, type);
        return CIMValue(T(v));
    }
    else
    {
        Uint64 v;
        if (!parseUint64(text, v) || v > std::numeric_limits<T>::max())
            throwBadText(text, type);
        return CIMValue(T(v));
    }
}

}

bool parseSint64(const std::string& text, Sint64& value)
{
    bool negative;
    Uint64 magnitude;
    if (!parseSignAndMagnitude(text, negative, magnitude))
        return false;
    // A negative number may reach one past Sint64's maximum: "-9223372036854775808" gives
    // magnitude 2^63, and 0 - magnitude wraps to the minimum Sint64.
    Uint64 limit = Uint64(std::numeric_limits<Sint64>::max()) + (negative ? 1 : 0);
    if (magnitude > limit)
        return false;
    value = negative ? Sint64(0 - magnitude) : Sint64(magnitude);
    return true;
}

bool parseUint64(const std::string& text, Uint64& value)
{
    bool negative;
    Uint64 magnitude;
    // "-0" is accepted as 0; any other negative number is refused.
    if (!parseSignAndMagnitude(text, negative, magnitude) || (negative && magnitude != 0))
        return false;
    value = magnitude;
    return true;
}

bool parseReal64(const std::string& text, Real64& value)
{
    return parseReal(text, value);
}

bool parseReal32(const std::string& text, Real32& value)
{
    return parseReal(text, value);
}

bool parseBoolean(const std::string& text, Boolean& value)
{
    // Case-insensitive, so "True" and "true" work; spaces must already be trimmed, as
    // scalarFromText does.
    String s(text.c_str());
    if (String::equalNoCase(s, "TRUE"))
        value = true;
    else if (String::equalNoCase(s, "FALSE"))
        value = false;
    else
        return false;
    return true;
}

std::string formatReal64(Real64 value)
{
    return formatReal(value);
}

std::string formatReal32(Real32 value)
{
    return formatReal(value);
}

CIMValue scalarFromText(const String& text, CIMType type)
{
    return withType(type, [&text, type](auto tag) -> CIMValue {
        typedef typename decltype(tag)::type T;
        // char16 and string text is used as is, without trimming, so " a" is not a valid char16.
        if constexpr (std::is_same_v<T, Char16>)
        {
            if (text.size() != 1)
            {
                throw TypeMismatchException(
                    "a char16 value must be exactly one character, not \"" + text + "\"");
            }
            return CIMValue(text[0]);
        }
        else if constexpr (std::is_same_v<T, String>)
            return CIMValue(text);
        else
        {
            // Every other type is trimmed first, so " 42\n" parses as 42 and error messages show
            // the trimmed text.
            std::string s = trimmed(text);
            if constexpr (std::is_same_v<T, Boolean>)
            {
                Boolean b;
                if (!parseBoolean(s, b))
                    throwBadText(s, type);
                return CIMValue(b);
            }
            else if constexpr (std::is_integral_v<T>)
                return integerFromText<T>(s, type);
            else if constexpr (std::is_floating_point_v<T>)
            {
                T r;
                if (!parseReal(s, r))
                    throwBadText(s, type);
                return CIMValue(r);
            }
            else
                return CIMValue(T(String(s.c_str())));
        }
    });
}

CIMValue arrayFromScalars(CIMType type, const std::vector<CIMValue>& elements)
{
    // Each element must be a scalar of exactly this type or get() throws TypeMismatchException; an
    // empty vector gives an empty, non-null array.
    return withType(type, [&elements](auto tag) {
        typedef typename decltype(tag)::type T;
        Array<T> items;
        items.reserveCapacity(Uint32(elements.size()));
        for (const CIMValue& e : elements)
        {
            // Value-initialized so that a null element contributes zero, false or an empty object,
            // since get() leaves x unchanged on null.
            T x{};
            e.get(x);
            items.append(x);
        }
        return CIMValue(items);
    });
}

std::vector<CIMValue> scalarsOfArray(const CIMValue& value)
{
    std::vector<CIMValue> out;
    // A null array and a scalar both give an empty vector, the same result as an empty array.
    if (!value.isArray() || value.isNull())
        return out;
    withType(value.getType(), [&out, &value](auto tag) {
        Array<typename decltype(tag)::type> items;
        value.get(items);
        out.reserve(items.size());
        for (Uint32 i = 0; i < items.size(); i++)
            out.push_back(CIMValue(items[i]));
        // The value is unused; it only gives withType a return type to deduce.
        return 0;
    });
    return out;
}
}

PEGASUS_NAMESPACE_END
