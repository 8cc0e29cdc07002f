// Object paths: parsing, printing, equality and key bindings.
#include <Pegasus/Common/CIMObjectPath.h>
#include <Pegasus/Common/CIMValue.h>
#include <Pegasus/Common/Exception.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

// Checks CIMObjectPath parsing, printing, equality and hashing, and CIMKeyBinding conversion,
// using tables. Well-formed texts run as a value-parameterized suite with one named test per row.
// Malformed texts, equality pairs and key-binding values run as loops under SCOPED_TRACE. Rejected
// input is checked against a fragment of the MalformedObjectNameException message, and the path
// must be unchanged after a failed set.
PEGASUS_USING_PEGASUS;

namespace
{
// Converts a Pegasus String to std::string so that EXPECT_EQ can compare with C strings and print
// readable failures.
std::string str(const String& s)
{
    return std::string(s.getCString());
}

// One expected key binding: its name, its value text as stored and its type.
struct Key
{
    const char* name;
    const char* value;
    CIMKeyBinding::Type type;
};

// Host, namespace and class are "" when the text has none.
struct ParseCase
{
    const char* name;
    const char* text;
    const char* host;
    const char* nameSpace;
    const char* className;
    std::vector<Key> keys;  // in sorted order
    const char* printed;    // toString(); nullptr: same as text
};

// Parsing sorts keys by name ("B=TRUE,A=5" prints as "A=5,B=TRUE"), drops a leading '/' from the
// namespace and prints a singleton "=@" as the bare class name. A quoted value becomes REFERENCE
// only when its text parses as a path, so "a,b=c" stays STRING. Numbers, hex and exponents
// included, keep their spelling.
const ParseCase kParseCases[] = {
    {"string key", R"(HM_Door.DeviceID="3")", "", "", "HM_Door",
     {{"DeviceID", "3", CIMKeyBinding::STRING}}, nullptr},
    {"host, port and namespace; keys sorted", "//myhost:5988/root/cimv2:CIM_Foo.B=TRUE,A=5",
     "myhost:5988", "root/cimv2", "CIM_Foo",
     {{"A", "5", CIMKeyBinding::NUMERIC}, {"B", "TRUE", CIMKeyBinding::BOOLEAN}},
     "//myhost:5988/root/cimv2:CIM_Foo.A=5,B=TRUE"},
    {"class path in a namespace", "root/dravon:SM_AvailibityHist", "", "root/dravon",
     "SM_AvailibityHist", {}, nullptr},
    {"leading slash of the namespace is dropped", "/root/cimv2:C", "", "root/cimv2", "C", {},
     "root/cimv2:C"},
    {"escaped quote and backslash", R"(X.Name="a \"quoted\" \\ value")", "", "", "X",
     {{"Name", R"(a "quoted" \ value)", CIMKeyBinding::STRING}}, nullptr},
    {"reference key", R"(Assoc.Ref="HM_Door.DeviceID=\"3\"")", "", "", "Assoc",
     {{"Ref", R"(HM_Door.DeviceID="3")", CIMKeyBinding::REFERENCE}}, nullptr},
    {"singleton", "Singleton=@", "", "", "Singleton", {}, "Singleton"},
    {"signed and real numbers", "C.a=-12,b=1.5e3", "", "", "C",
     {{"a", "-12", CIMKeyBinding::NUMERIC}, {"b", "1.5e3", CIMKeyBinding::NUMERIC}}, nullptr},
    {"boolean in lower case", "C.flag=false", "", "", "C",
     {{"flag", "false", CIMKeyBinding::BOOLEAN}}, nullptr},
    {"hexadecimal", "C.k=0x1F", "", "", "C", {{"k", "0x1F", CIMKeyBinding::NUMERIC}}, nullptr},
    {"IPv6 host", R"(//[::1]:5989/root:C.k="v")", "[::1]:5989", "root", "C",
     {{"k", "v", CIMKeyBinding::STRING}}, nullptr},
    {"quoted text that is no path stays a string", R"(C.k="a,b=c")", "", "", "C",
     {{"k", "a,b=c", CIMKeyBinding::STRING}}, nullptr},
    {"empty string value", R"(C.k="")", "", "", "C", {{"k", "", CIMKeyBinding::STRING}},
     nullptr},
    {"empty text", "", "", "", "", {}, nullptr},
};

// gtest prints a ParseCase with this overload in failure messages, so the text appears instead of
// a byte dump of the struct.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << "\"" << c.text << "\"";
}

class ObjectPathParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(ObjectPathParse, PartsAndPrintedForm)
{
    const ParseCase& c = GetParam();
    CIMObjectPath path;
    path.set(c.text);
    EXPECT_EQ(str(path.getHost()), c.host);
    EXPECT_EQ(str(path.getNameSpace().getString()), c.nameSpace);
    EXPECT_EQ(str(path.getClassName().getString()), c.className);
    const Array<CIMKeyBinding>& keys = path.getKeyBindings();
    // ASSERT stops the test first, so the loop below never indexes past the shorter list.
    ASSERT_EQ(keys.size(), c.keys.size());
    for (Uint32 i = 0; i < keys.size(); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(str(keys[i].getName().getString()), c.keys[i].name);
        EXPECT_EQ(str(keys[i].getValue()), c.keys[i].value);
        EXPECT_EQ(keys[i].getType(), c.keys[i].type);
    }
    std::string printed = str(path.toString());
    EXPECT_EQ(printed, c.printed ? c.printed : c.text);
    // The printed form reads back to an equal path.
    EXPECT_EQ(CIMObjectPath(printed.c_str()), path);
}

// gtest test names allow only letters, digits and '_', so every other character becomes '_'. For
// example, "string key" gives "string_key". The cast avoids passing a negative char to isalnum.
INSTANTIATE_TEST_SUITE_P(Cases, ObjectPathParse, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; p++)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

struct MalformedCase
{
    const char* text;
    const char* reason;  // part of the message
};

// Port 99999 is invalid and so is a host with a space. A host must be followed by a namespace and
// ':'. Duplicate key names are found without regard to case ("K" and "k"). Inside quotes only '"'
// and '\' may be escaped, which is why "\n" is refused.
const MalformedCase kMalformed[] = {
    {"HM_Door.DeviceID=", "has no value"},
    {"HM_Door.DeviceID", "without '='"},
    {"HM_Door.", "without '='"},
    {R"(HM_Door.DeviceID="3)", "unterminated"},
    {"HM_Door.DeviceID=3,", "',' at the end"},
    {"HM_Door.DeviceID=abc", "neither quoted"},
    {R"(HM_Door.DeviceID="3"x)", "expected ','"},
    {"1Class.k=1", "invalid class name"},
    {"HM Door.k=1", "invalid class name"},
    {"//host/Class.k=1", "namespace"},
    {"//ho st/root:C", "invalid host"},
    {"//host:99999/root:C", "invalid host"},
    {"//host", "must be followed"},
    {"root//x:C", "invalid namespace"},
    {":C", "invalid namespace"},
    {"C.k=1,k=2", "given twice"},
    {"C.K=1,k=2", "given twice"},
    {"C=@x", "=@"},
    {R"(C.k="a\nb")", "may be escaped"},
    {"C.=1", "invalid key name"},
    {"C.k=1.2.3", "neither quoted"},
    {"C.k=1;k2=2", "neither quoted"},
};

TEST(ObjectPathMalformed, RefusedWithReasonAndPathUnchanged)
{
    for (const MalformedCase& c : kMalformed)
    {
        SCOPED_TRACE(c.text);
        // Starts from a known path so that a failing set can be shown to leave it as it was.
        CIMObjectPath path("root:Before.k=1");
        expectThrowWithReason<MalformedObjectNameException>([&] { path.set(c.text); }, c.reason);
        EXPECT_EQ(str(path.toString()), "root:Before.k=1");
    }
}

TEST(ObjectPathMalformed, DeeplyNestedReferencesAreRefused)
{
    std::string text = "C.k=1";
    // Each level wraps the previous text as a quoted reference value and escapes its quotes and
    // backslashes. Length is 2^(n+1)+4n+3 after n levels, so the size check ends the loop at level
    // 17 (262215 characters).
    for (int i = 0; i < 40; i++)
    {
        std::string escaped;
        for (char ch : text)
        {
            if (ch == '"' || ch == '\\')
                escaped += '\\';
            escaped += ch;
        }
        text = "C.r=\"" + escaped + "\"";
        if (text.size() > 200000)
            break;
    }
    // Parsing through the constructor must throw on this depth rather than accept it.
    EXPECT_THROW(CIMObjectPath(text.c_str()), MalformedObjectNameException);
}

struct EqualityCase
{
    const char* a;
    const char* b;
    bool equal;
};

// Class names, key names, host and namespace compare without case, and key order does not matter.
// Numbers compare by value (010, 0x10, +7, 1.0) and booleans without case. String values keep
// case, and a quoted "1" differs from the number 1. A path with a namespace differs from one
// without. Reference values compare as paths, so "a=01" inside matches "a=1". The largest Uint64
// is not equal to -1.
const EqualityCase kEquality[] = {
    {R"(HM_Door.DeviceID="3")", R"(hm_door.deviceid="3")", true},
    {"C.a=1,b=2", "C.b=2,a=1", true},
    {"C.a=010", "C.a=10", true},
    {"C.a=0x10", "C.a=16", true},
    {"C.a=+7", "C.a=7", true},
    {"C.a=1.0", "C.a=1", true},
    {"C.a=true", "C.a=TRUE", true},
    {R"(C.a="x")", R"(C.a="X")", false},
    {R"(C.a="1")", "C.a=1", false},
    {"C.a=1", "C.a=2", false},
    {"C.a=1", "C.a=1,b=2", false},
    {"C.a=1", "D.a=1", false},
    {"//H/root:C.a=1", "//h/ROOT:c.A=1", true},
    {"root:C.a=1", "C.a=1", false},
    {"//h1/root:C.a=1", "//h2/root:C.a=1", false},
    {R"(A.r="C.a=1,b=2")", R"(A.r="C.b=2,a=01")", true},
    {R"(A.r="C.a=1")", R"(A.r="C.a=2")", false},
    {"C.a=18446744073709551615", "C.a=-1", false},
};

TEST(ObjectPathEquality, IgnoresCaseOrderAndSpelling)
{
    for (const EqualityCase& c : kEquality)
    {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        CIMObjectPath a(c.a);
        CIMObjectPath b(c.b);
        // Both directions and != are checked, so equality must be symmetric and consistent with
        // its negation.
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(b == a, c.equal);
        EXPECT_EQ(a != b, !c.equal);
        if (c.equal)
        {
            // Equal paths must hash alike, whatever their spelling.
            EXPECT_EQ(a.makeHashCode(), b.makeHashCode());
        }
    }
}

TEST(ObjectPath, BuiltFromPartsSortsKeysAndValidatesHost)
{
    Array<CIMKeyBinding> keys;
    keys.append(CIMKeyBinding("SystemName", "host1", CIMKeyBinding::STRING));
    keys.append(CIMKeyBinding("DeviceID", "IDEChannel_0", CIMKeyBinding::STRING));
    keys.append(CIMKeyBinding("CreationClassName", "SM_IDEController", CIMKeyBinding::STRING));
    // Keys are appended out of order; the constructor sorts them, as the printed form shows.
    CIMObjectPath path(String(), CIMNamespaceName(), "SM_IDEController", keys);
    EXPECT_EQ(str(path.toString()),
              R"(SM_IDEController.CreationClassName="SM_IDEController",DeviceID="IDEChannel_0",SystemName="host1")");
    EXPECT_THROW(path.setHost("bad host"), MalformedObjectNameException);
    // A rejected host leaves the previous, empty host in place.
    EXPECT_EQ(str(path.getHost()), "");
    path.setHost("server.example.com:5988");
    path.setNameSpace("root/cimv2");
    EXPECT_EQ(CIMObjectPath(path.toString()), path);
}

TEST(KeyBinding, FromValueGetsTextAndType)
{
    struct Case
    {
        CIMValue value;
        const char* text;
        CIMKeyBinding::Type type;
    };
    // Booleans print as "TRUE". Integer and real values become NUMERIC. Char16, String and
    // datetime values become STRING. An object path becomes REFERENCE.
    const Case cases[] = {
        {CIMValue(Boolean(true)), "TRUE", CIMKeyBinding::BOOLEAN},
        {CIMValue(Uint16(52)), "52", CIMKeyBinding::NUMERIC},
        {CIMValue(Sint64(-3)), "-3", CIMKeyBinding::NUMERIC},
        {CIMValue(Real64(0.5)), "0.5", CIMKeyBinding::NUMERIC},
        {CIMValue(Char16('x')), "x", CIMKeyBinding::STRING},
        {CIMValue(String("abc")), "abc", CIMKeyBinding::STRING},
        {CIMValue(CIMDateTime("20060101120000.000000+480")), "20060101120000.000000+480",
         CIMKeyBinding::STRING},
        {CIMValue(CIMObjectPath(R"(HM_Door.DeviceID="3")")), R"(HM_Door.DeviceID="3")",
         CIMKeyBinding::REFERENCE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        CIMKeyBinding kb("K", c.value);
        EXPECT_EQ(str(kb.getValue()), c.text);
        EXPECT_EQ(kb.getType(), c.type);
        EXPECT_TRUE(kb.equal(c.value));
    }
    Array<Uint8> bytes;
    // A byte array has no key-binding form, so construction throws TypeMismatchException.
    EXPECT_THROW(CIMKeyBinding("K", CIMValue(bytes)), TypeMismatchException);
    CIMKeyBinding numeric("K", "05", CIMKeyBinding::NUMERIC);
    // equal() compares by type: numeric "05" matches Uint32 5 by value, but not the String "05".
    EXPECT_TRUE(numeric.equal(CIMValue(Uint32(5))));
    EXPECT_FALSE(numeric.equal(CIMValue(String("05"))));
}
}
