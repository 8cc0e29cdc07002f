// Values: every CIM type, type checks, null values, text forms; String.
#include <Pegasus/Common/CIMValue.h>
#include <Pegasus/Common/Exception.h>
#include <Pegasus/Common/ValueText.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

// Tests CIMValue for every CIM type, null values and copying, the ValueText parser and formatter,
// and the String and Array containers. checkType drives one scalar and one two-element array of a
// type through construction, reading, text form, a round trip through ValueText, and set; the type
// test calls it once per CIM type, naming a second type that get must refuse. The table-driven
// text test gives, for each input and type, either the canonical text of the result or a required
// TypeMismatchException.
PEGASUS_USING_PEGASUS;

namespace
{
// Converts a Pegasus String to std::string so that text compares and prints in GoogleTest.
std::string str(const String& s)
{
    return std::string(s.getCString());
}

// Checks a scalar and an array of one type: type, array-ness, the value
// read back, the text form, and that reading it as another type fails.
template<class T, class Other>
void checkType(const T& x, const T& y, CIMType type, const char* text, const char* arrayText)
{
    // The trace names the type, so a failure inside the shared checks shows which call it came
    // from.
    SCOPED_TRACE(cimTypeToString(type));
    CIMValue v(x);
    EXPECT_EQ(v.getType(), type);
    EXPECT_FALSE(v.isArray());
    EXPECT_FALSE(v.isNull());
    EXPECT_EQ(v.getArraySize(), 0u);
    // out starts as y, so a get that left it untouched would fail the comparison with x.
    T out = y;
    v.get(out);
    EXPECT_TRUE(out == x);
    EXPECT_EQ(str(v.toString()), text);
    // Other is a different CIM type; it is value-initialized so that the refused get has a defined
    // argument.
    Other other{};
    EXPECT_THROW(v.get(other), TypeMismatchException);
    // Reading a scalar into an array is a mismatch, as is reading the array into a scalar below.
    Array<T> wrongShape;
    EXPECT_THROW(v.get(wrongShape), TypeMismatchException);

    Array<T> items;
    items.append(x);
    items.append(y);
    CIMValue a(items);
    EXPECT_EQ(a.getType(), type);
    EXPECT_TRUE(a.isArray());
    EXPECT_EQ(a.getArraySize(), 2u);
    Array<T> back;
    a.get(back);
    EXPECT_TRUE(back == items);
    // Array text joins element texts with single spaces, so an empty String element leaves a
    // trailing space, as in "a b ".
    EXPECT_EQ(str(a.toString()), arrayText);
    EXPECT_THROW(a.get(out), TypeMismatchException);
    // A scalar and an array of the same type compare unequal.
    EXPECT_FALSE(a == v);

    // Text written for a value reads back to an equal value.
    EXPECT_EQ(ValueText::scalarFromText(v.toString(), type), v);

    // set() replaces type and value.
    CIMValue changed(Uint8(1));
    changed.set(x);
    EXPECT_EQ(changed, v);
    changed.set(items);
    EXPECT_EQ(changed, a);
}

TEST(Value, EveryTypeKeepsItsTypeAndRefusesOthers)
{
    // Integer cases use the limits of their ranges, so the text form and read-back are checked at
    // the extremes; the second template type is the one get must refuse.
    checkType<Boolean, Uint8>(true, false, CIMTYPE_BOOLEAN, "TRUE", "TRUE FALSE");
    checkType<Uint8, Sint8>(255, 0, CIMTYPE_UINT8, "255", "255 0");
    checkType<Sint8, Uint8>(-128, 127, CIMTYPE_SINT8, "-128", "-128 127");
    checkType<Uint16, Char16>(65535, 1, CIMTYPE_UINT16, "65535", "65535 1");
    checkType<Sint16, Uint16>(-32768, 7, CIMTYPE_SINT16, "-32768", "-32768 7");
    checkType<Uint32, Sint32>(4294967295u, 2, CIMTYPE_UINT32, "4294967295", "4294967295 2");
    checkType<Sint32, Uint32>(-200, 32768, CIMTYPE_SINT32, "-200", "-200 32768");
    checkType<Uint64, Sint64>(18446744073709551615ull, 3, CIMTYPE_UINT64, "18446744073709551615",
                              "18446744073709551615 3");
    checkType<Sint64, Uint64>(std::numeric_limits<Sint64>::min(), 4, CIMTYPE_SINT64,
                              "-9223372036854775808", "-9223372036854775808 4");
    // Reals print with a decimal point, as 3.0, and with a signed exponent, as e+300.
    checkType<Real32, Real64>(1.5f, 0.1f, CIMTYPE_REAL32, "1.5", "1.5 0.1");
    checkType<Real64, Real32>(-2.5e300, 3.0, CIMTYPE_REAL64, "-2.5e+300", "-2.5e+300 3.0");
    // A Char16 outside ASCII prints as its UTF-8 bytes.
    checkType<Char16, Uint16>(Char16('x'), Char16(0x263A), CIMTYPE_CHAR16, "x",
                              "x \xE2\x98\xBA");
    checkType<String, Char16>(String("a b"), String(), CIMTYPE_STRING, "a b", "a b ");
    checkType<CIMDateTime, String>(CIMDateTime("20060101120000.000000+480"), CIMDateTime(),
                                   CIMTYPE_DATETIME, "20060101120000.000000+480",
                                   "20060101120000.000000+480 00000000000000.000000:000");
    // A reference prints without quotes, and a namespace prefix is kept as written.
    checkType<CIMObjectPath, String>(CIMObjectPath(R"(HM_Door.DeviceID="3")"),
                                     CIMObjectPath("root:C.k=1"), CIMTYPE_REFERENCE,
                                     R"(HM_Door.DeviceID="3")",
                                     R"(HM_Door.DeviceID="3" root:C.k=1)");
}

TEST(Value, NullValues)
{
    // A default value is a null Boolean scalar whose text is empty.
    CIMValue dflt;
    EXPECT_TRUE(dflt.isNull());
    EXPECT_EQ(dflt.getType(), CIMTYPE_BOOLEAN);
    EXPECT_FALSE(dflt.isArray());
    EXPECT_EQ(str(dflt.toString()), "");

    CIMValue n(CIMTYPE_UINT32, false);
    EXPECT_TRUE(n.isNull());
    EXPECT_EQ(n.getType(), CIMTYPE_UINT32);
    // get on a null value of the right type leaves the target as it was, but a wrong type still
    // throws.
    Uint32 untouched = 77;
    n.get(untouched);
    EXPECT_EQ(untouched, 77u);
    Uint16 wrong;
    EXPECT_THROW(n.get(wrong), TypeMismatchException);

    // A null array has size 0 yet differs both from an empty array and from a null scalar of the
    // same type.
    CIMValue na(CIMTYPE_STRING, true);
    EXPECT_TRUE(na.isNull());
    EXPECT_TRUE(na.isArray());
    EXPECT_EQ(na.getArraySize(), 0u);
    EXPECT_EQ(na, CIMValue(CIMTYPE_STRING, true));
    EXPECT_NE(na, CIMValue(Array<String>()));
    EXPECT_NE(na, CIMValue(CIMTYPE_STRING, false));

    CIMValue v(Uint32(5));
    // setNullValue changes the type as well as making the value null, and clear returns to the
    // default null Boolean.
    v.setNullValue(CIMTYPE_DATETIME, false);
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(v.getType(), CIMTYPE_DATETIME);
    v.clear();
    EXPECT_EQ(v, CIMValue());
}

TEST(Value, IsAValueType)
{
    CIMValue a(String("one"));
    // Copies are independent: changing b leaves a's text as it was.
    CIMValue b = a;
    b.set(String("two"));
    EXPECT_EQ(str(a.toString()), "one");
    // typeCompatible requires the same type and the same array-ness.
    EXPECT_TRUE(a.typeCompatible(b));
    EXPECT_FALSE(a.typeCompatible(CIMValue(Array<String>())));
    // A string literal makes a string, not a boolean.
    EXPECT_EQ(CIMValue("text").getType(), CIMTYPE_STRING);
}

TEST(ValueText, NumbersAndBooleans)
{
    // Each case gives input text, target type, whether parsing must succeed and, if it must, the
    // canonical text of the result.
    struct Case
    {
        const char* text;
        CIMType type;
        bool ok;
        const char* canonical;
    };
    // Integers accept surrounding spaces, a plus sign, hex and minus zero, and reject overflow,
    // fractions and trailing letters; booleans take either word in any case but not 1; reals
    // accept .5 and -7., round underflow to zero keeping its sign, accept NaN and INF, and reject
    // overflow, hex and a bare exponent; Char16 needs exactly one character.
    const Case cases[] = {
        {"0", CIMTYPE_UINT8, true, "0"},
        {" 255 ", CIMTYPE_UINT8, true, "255"},
        {"256", CIMTYPE_UINT8, false, nullptr},
        {"-1", CIMTYPE_UINT8, false, nullptr},
        {"-0", CIMTYPE_UINT8, true, "0"},
        {"0x7f", CIMTYPE_SINT8, true, "127"},
        {"-129", CIMTYPE_SINT8, false, nullptr},
        {"+42", CIMTYPE_SINT32, true, "42"},
        {"12a", CIMTYPE_SINT32, false, nullptr},
        {"", CIMTYPE_UINT32, false, nullptr},
        {"1.0", CIMTYPE_UINT32, false, nullptr},
        {"18446744073709551616", CIMTYPE_UINT64, false, nullptr},
        {"-9223372036854775809", CIMTYPE_SINT64, false, nullptr},
        {"true", CIMTYPE_BOOLEAN, true, "TRUE"},
        {"False", CIMTYPE_BOOLEAN, true, "FALSE"},
        {"1", CIMTYPE_BOOLEAN, false, nullptr},
        {"1e40", CIMTYPE_REAL32, false, nullptr},
        {"1e40", CIMTYPE_REAL64, true, "1.0e+40"},
        {".5", CIMTYPE_REAL64, true, "0.5"},
        {"-7.", CIMTYPE_REAL64, true, "-7.0"},
        {"1e-400", CIMTYPE_REAL64, true, "0.0"},
        {"-0.00000000000000000000000000000000000000000000000001", CIMTYPE_REAL32, true, "-0.0"},
        {"100000000000000000000000000000000000000000.5", CIMTYPE_REAL32, false, nullptr},
        {"1e400", CIMTYPE_REAL64, false, nullptr},
        {"NaN", CIMTYPE_REAL64, true, "NaN"},
        {"-INF", CIMTYPE_REAL32, true, "-INF"},
        {"0x10", CIMTYPE_REAL64, false, nullptr},
        {"1e", CIMTYPE_REAL64, false, nullptr},
        {"ab", CIMTYPE_CHAR16, false, nullptr},
        {"", CIMTYPE_CHAR16, false, nullptr},
        {" ", CIMTYPE_CHAR16, true, " "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(cimTypeToString(c.type)) + " \"" + c.text + "\"");
        if (c.ok)
        {
            CIMValue v = ValueText::scalarFromText(c.text, c.type);
            EXPECT_EQ(v.getType(), c.type);
            EXPECT_EQ(str(v.toString()), c.canonical);
        }
        else
        {
            // Bad text must surface as TypeMismatchException rather than as a default value.
            EXPECT_THROW(ValueText::scalarFromText(c.text, c.type), TypeMismatchException);
        }
    }
}

TEST(ValueText, RealsReadBackExactly)
{
    // Values at the edges: binary fractions that never end, the smallest subnormal, negative zero
    // and the largest finite double; the signbit check catches -0.0, which compares equal to 0.0.
    const Real64 doubles[] = {0.1, 1.0 / 3, 6.02214076e23, 5e-324, -0.0,
                              std::numeric_limits<Real64>::max()};
    for (Real64 d : doubles)
    {
        Real64 back;
        ASSERT_TRUE(ValueText::parseReal64(ValueText::formatReal64(d), back));
        EXPECT_EQ(std::signbit(back), std::signbit(d));
        EXPECT_EQ(back, d);
    }
    // 16777217 cannot be held exactly in a float, so the literal is already rounded, and the loop
    // checks the float it became.
    const Real32 floats[] = {0.1f, 16777217.0f, 3.4028235e38f, 1e-45f};
    for (Real32 f : floats)
    {
        Real32 back;
        ASSERT_TRUE(ValueText::parseReal32(ValueText::formatReal32(f), back));
        EXPECT_EQ(back, f);
    }
}

TEST(String, Utf8RoundTripAndErrors)
{
    const char* text = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    String s(text);
    EXPECT_EQ(s.size(), 9u);  // the emoji takes two UTF-16 units
    EXPECT_EQ(s[3], Char16(0xE9));
    EXPECT_EQ(std::string(s.getCString()), text);

    // Each entry is invalid UTF-8, and construction must throw for every one.
    const char* bad[] = {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "a\x80"};
    for (const char* b : bad)
    {
        SCOPED_TRACE(b);
        EXPECT_THROW(String{b}, Exception);
    }
    // A null pointer throws its own exception type.
    EXPECT_THROW(String(static_cast<const char*>(nullptr)), NullPointerException);
}

TEST(String, TextOperations)
{
    String s("Hello, World");
    // equalNoCase ignores case, and equal does not.
    EXPECT_TRUE(String::equalNoCase(s, "hello, world"));
    EXPECT_FALSE(String::equal(s, "hello, world"));
    EXPECT_EQ(s.find('W'), 7u);
    EXPECT_EQ(s.find("World"), 7u);
    EXPECT_EQ(s.find("xyz"), PEG_NOT_FOUND);
    // reverseFind returns the last o, the one in World at index 8.
    EXPECT_EQ(s.reverseFind('o'), 8u);
    EXPECT_EQ(str(s.subString(7)), "World");
    EXPECT_EQ(str(s.subString(0, 5)), "Hello");
    // subString starting past the end yields an empty string rather than throwing.
    EXPECT_EQ(str(s.subString(50)), "");
    String t = s;
    t.toLower();
    EXPECT_EQ(str(t), "hello, world");
    t.toUpper();
    EXPECT_EQ(str(t), "HELLO, WORLD");
    EXPECT_EQ(str(s), "Hello, World");
    // remove(5) drops everything from index 5; a range past the end throws.
    t.remove(5);
    EXPECT_EQ(str(t), "HELLO");
    EXPECT_THROW(t.remove(3, 5), IndexOutOfBoundsException);
    EXPECT_THROW(t[5], IndexOutOfBoundsException);
    // Appending a string to itself doubles it.
    t.append(t);
    EXPECT_EQ(str(t), "HELLOHELLO");
    EXPECT_TRUE(String("a") < String("b"));
    EXPECT_EQ(String::compareNoCase("ABC", "abd") < 0, true);
    EXPECT_EQ(str(String("x") + "y" + String("z")), "xyz");
    // Even an empty String's data is terminated by a zero Char16.
    EXPECT_EQ(String().getChar16Data()[0], Char16(0));
}

TEST(Array, IndexChecksAndEditing)
{
    Array<Boolean> flags(3, false);
    flags[1] = true;  // a real reference, unlike std::vector<bool>
    EXPECT_TRUE(flags[1]);
    // Index 3 is one past the last of three elements.
    EXPECT_THROW(flags[3], IndexOutOfBoundsException);

    Array<String> a;
    for (int i = 0; i < 20; i++)
        a.append(String(std::to_string(i).c_str()));
    a.append(a[0]);  // the argument lives in the array itself
    EXPECT_EQ(str(a[20]), "0");
    // insert also accepts an element of the same array as its argument.
    a.insert(1, a[19]);
    EXPECT_EQ(str(a[1]), "19");
    a.prepend("first");
    // After the insert and prepend the array begins first, 0, 19, 1, so removing three from the
    // front leaves 1 first.
    a.remove(0, 3);
    EXPECT_EQ(str(a[0]), "1");
    // Removing at size and inserting past size are both out of range.
    EXPECT_THROW(a.remove(a.size(), 1), IndexOutOfBoundsException);
    EXPECT_THROW(a.insert(a.size() + 1, String()), IndexOutOfBoundsException);
    // Changing a copy of an Array leaves the original unchanged.
    Array<String> b(a);
    b[0] = "changed";
    EXPECT_EQ(str(a[0]), "1");
    EXPECT_TRUE(a != b);
}
}
