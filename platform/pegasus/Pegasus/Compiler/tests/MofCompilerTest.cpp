// The MOF compiler: the language it takes (literals, escapes, arrays,
// references, methods, flavors, aliases, pragmas), the project's schema,
// errors with their positions (and that they write nothing), and
// re-compiling over existing content.
#include <Pegasus/Common/Exception.h>
#include <Pegasus/Compiler/MofCompiler.h>
#include <Pegasus/Repository/CIMRepository.h>

#include <hwmon_testing.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

PEGASUS_USING_PEGASUS;
using hwmon_testing::treeContents;
using hwmon_testing::writeFile;

namespace
{
// Copies a Pegasus String into std::string so gtest can compare and print it.
std::string str(const String& s)
{
    return std::string(static_cast<const char*>(s.getCString()));
}

// Each test gets its own temporary directory, with the repository under dir/repository. The
// repository object is opened only when a test first reads through it.
class Compiler : public ::testing::Test
{
protected:
    Compiler() : repositoryPath(dir / "repository") {}

    // Writes a MOF file into the test directory; returns its path.
    std::string mof(const std::string& name, const std::string& text)
    {
        // dir / name always contains a slash, so rfind finds the parent directory. Creating that
        // parent lets names such as lib/extra.mof or src/main.mof be written.
        std::string path = dir / name;
        size_t slash = path.rfind('/');
        hwmon_testing::makeDirs(path.substr(0, slash));
        writeFile(path, text);
        return path;
    }

    // Builds a fresh MofCompiler for each call. By default it compiles without --update into
    // root/test with no include directories.
    MofCompiler::Summary compile(const std::vector<std::string>& files, bool update = false,
                                 const char* nameSpace = "root/test",
                                 std::vector<std::string> includeDirs = {})
    {
        MofCompiler::Options options;
        options.repository = repositoryPath;
        options.nameSpace = nameSpace;
        options.update = update;
        options.includeDirs = includeDirs;
        return MofCompiler(options).compile(files);
    }

    // The standard qualifier declarations of the project into ns.
    void qualifiers(const char* ns = "root/test")
    {
        // Classes in a namespace may only use qualifiers declared there (see UndeclaredQualifier
        // below), so tests call this for each namespace they write into.
        compile({hwmon_testing::sourcePath("schema/qualifiers.mof")}, false, ns);
    }

    CIMRepository& repository()
    {
        // Opened lazily, so a test that checks that no repository exists never opens one.
        if (!_repository)
            _repository.reset(new CIMRepository(repositoryPath.c_str()));
        return *_repository;
    }

    hwmon_testing::TempDir dir{"mof-test"};
    std::string repositoryPath;

private:
    std::unique_ptr<CIMRepository> _repository;
};

// Records a failure for a missing property and returns a null CIMValue instead of calling
// getProperty with PEG_NOT_FOUND.
CIMValue valueOf(const CIMConstInstance& instance, const char* name)
{
    Uint32 i = instance.findProperty(name);
    EXPECT_NE(i, PEG_NOT_FOUND) << name;
    return i == PEG_NOT_FOUND ? CIMValue() : instance.getProperty(i).getValue();
}

// Same as valueOf, for a qualifier of a property.
CIMValue qualifierOf(const CIMConstProperty& p, const char* name)
{
    Uint32 i = p.findQualifier(name);
    EXPECT_NE(i, PEG_NOT_FOUND) << name;
    return i == PEG_NOT_FOUND ? CIMValue() : p.getQualifier(i).getValue();
}

// Every schema/*.mof after qualifiers.mof, in the order the build compiles
// them (schema/CMakeLists.txt): cim_core.mof, the other class files by
// name, then the *-registration.mof files by name.
std::vector<std::string> schemaFiles()
{
    std::string dir = hwmon_testing::sourcePath("schema");
    std::vector<std::string> classes{dir + "/cim_core.mof"};
    std::vector<std::string> registrations;
    // treeContents maps names relative to dir to file contents. Since std::map is sorted, the loop
    // visits files by name.
    std::map<std::string, std::string> all = treeContents(dir);
    for (const auto& file : all)
    {
        const std::string& name = file.first;
        // Checks the size first so that name.size() - suffix.size() cannot wrap around for a name
        // shorter than the suffix.
        auto endsWith = [&](const std::string& suffix) {
            return name.size() >= suffix.size() &&
                   name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        };
        // qualifiers.mof is compiled separately, and cim_core.mof is already first in the list.
        if (!endsWith(".mof") || name == "qualifiers.mof" || name == "cim_core.mof")
            continue;
        (endsWith("-registration.mof") ? registrations : classes).push_back(dir + "/" + name);
    }
    // Example: for a.mof, b-registration.mof, cim_core.mof and qualifiers.mof, the result is
    // cim_core.mof, a.mof, b-registration.mof.
    classes.insert(classes.end(), registrations.begin(), registrations.end());
    return classes;
}

TEST_F(Compiler, TheProjectSchemaCompilesIntoAFreshRepository)
{
    for (const char* ns : {"root/cimv2", "root/dravon", "root/PG_InterOp"})
        qualifiers(ns);
    MofCompiler::Summary summary = compile(schemaFiles(), false, "root/cimv2");
    EXPECT_GT(summary.classes, 20u);

    // The arguments false, true, true ask for inherited elements as well as qualifiers and class
    // origins, so properties such as Caption keep their MaxLen.
    CIMClass ide = repository().getClass("root/cimv2", "SM_IDEController", false, true, true);
    Array<CIMName> keys;
    ide.getKeyNames(keys);
    EXPECT_EQ(keys.size(), 4u);
    EXPECT_FALSE(ide.isAbstract());
    EXPECT_TRUE(repository().getClass("root/cimv2", "CIM_LogicalDevice").isAbstract());
    Uint32 caption = ide.findProperty("Caption");
    ASSERT_NE(caption, PEG_NOT_FOUND);
    EXPECT_EQ(qualifierOf(ide.getProperty(caption), "MaxLen"), CIMValue(Uint32(64)));

    CIMClass config = repository().getClass("root/cimv2", "HM_SMBIOSConfiguration");
    EXPECT_NE(config.findMethod("SetConfig"), PEG_NOT_FOUND);
    CIMClass temperature = repository().getClass("root/cimv2", "HM_TemperatureSensor");
    Uint32 reading = temperature.findProperty("CurrentReading");
    ASSERT_NE(reading, PEG_NOT_FOUND);
    EXPECT_EQ(qualifierOf(temperature.getProperty(reading), "Units"),
              CIMValue(String("Tenths of Degrees C")));

    CIMClass history = repository().getClass("root/dravon", "SM_AvailibityHist");
    Uint32 start = history.findProperty("StartTime");
    ASSERT_NE(start, PEG_NOT_FOUND);
    EXPECT_EQ(history.getProperty(start).getType(), CIMTYPE_DATETIME);

    // The same files again change nothing.
    std::map<std::string, std::string> before = treeContents(repositoryPath);
    // A repeat of two files already compiled must add no class, count each class as unchanged, and
    // leave every file in the repository byte for byte as it was.
    summary = compile({hwmon_testing::sourcePath("schema/cim_core.mof"),
                       hwmon_testing::sourcePath("schema/powerctl.mof")},
                      false, "root/cimv2");
    EXPECT_EQ(summary.classes, 0u);
    EXPECT_GT(summary.unchanged, 10u);
    EXPECT_EQ(treeContents(repositoryPath), before);
}

TEST_F(Compiler, TheWholeLanguage)
{
    qualifiers();
    mof("lib/extra.mof", R"(
        // Included files start in the namespace of the including point.
        Qualifier Colour : string = "blue", Scope(property, class), Flavor(Restricted);
    )");
    std::string main = mof("main.mof", R"MOF(
        /* A block comment
           over two lines. */
        #pragma locale("en_US")
        #pragma include("lib/extra.mof")
        Qualifier Sizes : uint16[3] = {1, 2, 3}, Scope(property);

        [Description("Every kind of literal " "joined" " together."),
         Colour("red") : ToSubclass]
        class T_All
        {
            [Key] string Id;
            uint8 Hex = 0xFF;
            sint8 Negative = -128;
            uint16 Octal = 017;
            uint32 Binary = 101b;
            sint64 Big = -9223372036854775808;
            uint64 Bigger = 18446744073709551615;
            real32 Half = .5;
            real64 Exponent = -1.25e-3;
            boolean Yes = TRUE;
            boolean No = false;
            char16 Letter = 'x';
            char16 Quote = '\'';
            string Escapes = "tab\there \"quoted\" back\\slash \x41\X00e9";
            string Nothing = NULL;
            datetime When = "20040302140509.000000+480";
            [ArrayType("Indexed"), Sizes{4, 5, 6}] uint8 Fixed[3] = {1, 2, 3};
            string Open[] = {"a", "b"};
            string Empty[] = {};
            [Colour] string Plain;
            uint32 Method([In] uint32 Count, [In, Out] string Names[], T_All REF Other);
            boolean NoParameters();
        };

        [Association]
        class T_Link
        {
            [Key] T_All REF Left;
            [Key] T_All REF Right;
        };

        instance of T_All as $first
        {
            Id = "one";
            Open = "single";
        };
        instance of T_All as $second { Id = "two"; Hex = 1; };
        instance of T_Link { Left = $first; Right = "T_All.Id=\"two\""; };
    )MOF");
    // Qualifiers: Colour from the include and Sizes. Classes: T_All and T_Link. Instances: the
    // three at the end of main.mof.
    MofCompiler::Summary summary = compile({main});
    EXPECT_EQ(summary.qualifiers, 2u);
    EXPECT_EQ(summary.classes, 2u);
    EXPECT_EQ(summary.instances, 3u);

    CIMClass all = repository().getClass("root/test", "T_All", false, true, true);
    auto defaultOf = [&](const char* name) {
        Uint32 i = all.findProperty(name);
        EXPECT_NE(i, PEG_NOT_FOUND) << name;
        return i == PEG_NOT_FOUND ? CIMValue() : all.getProperty(i).getValue();
    };
    EXPECT_EQ(defaultOf("Hex"), CIMValue(Uint8(255)));
    EXPECT_EQ(defaultOf("Negative"), CIMValue(Sint8(-128)));
    // 017 is octal, 1 × 8 + 7 = 15. 101b is binary, 4 + 1 = 5. 0xFF is 255.
    EXPECT_EQ(defaultOf("Octal"), CIMValue(Uint16(15)));
    EXPECT_EQ(defaultOf("Binary"), CIMValue(Uint32(5)));
    EXPECT_EQ(defaultOf("Big"), CIMValue(std::numeric_limits<Sint64>::min()));
    EXPECT_EQ(defaultOf("Bigger"), CIMValue(std::numeric_limits<Uint64>::max()));
    EXPECT_EQ(defaultOf("Half"), CIMValue(Real32(0.5)));
    EXPECT_EQ(defaultOf("Exponent"), CIMValue(Real64(-1.25e-3)));
    EXPECT_EQ(defaultOf("Yes"), CIMValue(true));
    EXPECT_EQ(defaultOf("No"), CIMValue(false));
    EXPECT_EQ(defaultOf("Letter"), CIMValue(Char16('x')));
    EXPECT_EQ(defaultOf("Quote"), CIMValue(Char16('\'')));
    // \x41 becomes A, and \X00e9 becomes U+00E9, whose UTF-8 bytes C3 A9 are the expected text.
    EXPECT_EQ(defaultOf("Escapes"),
              CIMValue(String("tab\there \"quoted\" back\\slash A\xC3\xA9")));
    EXPECT_TRUE(defaultOf("Nothing").isNull());
    EXPECT_EQ(defaultOf("When"), CIMValue(CIMDateTime("20040302140509.000000+480")));
    Array<Uint8> fixed;
    defaultOf("Fixed").get(fixed);
    EXPECT_EQ(fixed.size(), 3u);
    // The declared size of Fixed[3] is kept on the property as well as in its three-element
    // default.
    EXPECT_EQ(all.getProperty(all.findProperty("Fixed")).getArraySize(), 3u);
    // {} gives an empty array value, not a null one as NULL does for Nothing.
    EXPECT_EQ(defaultOf("Empty").getArraySize(), 0u);
    EXPECT_FALSE(defaultOf("Empty").isNull());

    Uint32 description = all.findQualifier("Description");
    ASSERT_NE(description, PEG_NOT_FOUND);
    EXPECT_EQ(all.getQualifier(description).getValue(),
              CIMValue(String("Every kind of literal joined together.")));
    // Colour is Restricted by declaration; the usage said ToSubclass.
    Uint32 colour = all.findQualifier("Colour");
    ASSERT_NE(colour, PEG_NOT_FOUND);
    EXPECT_TRUE(all.getQualifier(colour).getFlavor().hasFlavor(CIMFlavor::TOSUBCLASS));
    // A qualifier without a value: true for a boolean, else the default.
    EXPECT_EQ(qualifierOf(all.getProperty(all.findProperty("Id")), "Key"), CIMValue(true));
    EXPECT_EQ(qualifierOf(all.getProperty(all.findProperty("Plain")), "Colour"),
              CIMValue(String("blue")));

    // Parameter 1 is Names[], declared [In, Out]. Parameter 2 is the reference Other, typed by the
    // class named before REF.
    CIMConstMethod method = all.getMethod(all.findMethod("Method"));
    EXPECT_EQ(method.getType(), CIMTYPE_UINT32);
    ASSERT_EQ(method.getParameterCount(), 3u);
    EXPECT_TRUE(method.getParameter(1).isArray());
    EXPECT_NE(method.getParameter(1).findQualifier("Out"), PEG_NOT_FOUND);
    EXPECT_EQ(method.getParameter(2).getType(), CIMTYPE_REFERENCE);
    EXPECT_EQ(str(method.getParameter(2).getReferenceClassName().getString()), "T_All");

    CIMClass link = repository().getClass("root/test", "T_Link");
    EXPECT_TRUE(link.isAssociation());
    // Property 0 is Left, the first declared.
    EXPECT_EQ(str(link.getProperty(0).getReferenceClassName().getString()), "T_All");

    CIMInstance one = repository().getInstance("root/test", CIMObjectPath("T_All.Id=\"one\""));
    Array<String> open;
    // Open = "single" in the instance becomes an array of one element, because the class declares
    // Open as an array.
    valueOf(one, "Open").get(open);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0], String("single"));
    EXPECT_EQ(valueOf(one, "Hex"), CIMValue(Uint8(255)));  // the class default
    Array<CIMObjectPath> links = repository().enumerateInstanceNames("root/test", "T_Link");
    ASSERT_EQ(links.size(), 1u);
    CIMInstance l = repository().getInstance("root/test", links[0]);
    CIMObjectPath left;
    valueOf(l, "Left").get(left);
    // $first resolves to the first instance's path, and the path carries the namespace it was
    // compiled into.
    EXPECT_EQ(left, CIMObjectPath("root/test:T_All.Id=\"one\""));
}

TEST_F(Compiler, NamespacePragmaHoldsToTheEndOfItsFile)
{
    qualifiers("root/a");
    qualifiers("root/b");
    std::string first = mof("first.mof", R"(
        #pragma namespace("root/a")
        class InA { [Key] string K; };
    )");
    std::string second = mof("second.mof", "class InB { [Key] string K; };\n");
    compile({first, second}, false, "root/b");
    EXPECT_NO_THROW(repository().getClass("root/a", "InA"));
    EXPECT_NO_THROW(repository().getClass("root/b", "InB"));

    // A new namespace is created when something is written into it.
    std::string third = mof("third.mof", R"(
        #pragma namespace("root/new")
        Qualifier Key : boolean = false, Scope(property), Flavor(DisableOverride);
    )");
    compile({third});
    EXPECT_TRUE(repository().nameSpaceExists("root/new"));
    // The declaration names only DisableOverride, yet TOSUBCLASS is present, so it comes from the
    // flavors a declaration has by default.
    EXPECT_TRUE(repository().getQualifier("root/new", "Key").getFlavor().hasFlavor(
        CIMFlavor::TOSUBCLASS));
}

TEST_F(Compiler, IncludeFilesAreFoundBesideTheFileThenInTheIncludeDirectories)
{
    qualifiers();
    mof("shared/common.mof", "class FromDir { [Key] string K; };\n");
    mof("src/local.mof", "class Local { [Key] string K; };\n");
    std::string main = mof("src/main.mof", R"(
        #pragma include("local.mof")
        #pragma include("common.mof")
    )");
    // local.mof is found in src beside main.mof. common.mof exists only in shared, so it is
    // reached through the include directory.
    compile({main}, false, "root/test", {dir / "shared"});
    EXPECT_NO_THROW(repository().getClass("root/test", "Local"));
    EXPECT_NO_THROW(repository().getClass("root/test", "FromDir"));
}

TEST_F(Compiler, TextIsCompiledAsTheFileItIsNamedAfter)
{
    qualifiers();
    mof("src/local.mof", "class Local { [Key] string K; };\n");
    MofCompiler::Options options;
    options.repository = repositoryPath;
    options.nameSpace = "root/test";
    const std::string name = dir / "src/input.mof";
    // The given name places the text in src, so local.mof is found beside it. The count of 2 is
    // Local from the include plus FromText.
    MofCompiler::Summary summary = MofCompiler(options).compileText(
        name, "#pragma include(\"local.mof\")\nclass FromText : Local { };\n");
    EXPECT_EQ(summary.classes, 2u);
    EXPECT_NO_THROW(repository().getClass("root/test", "FromText"));

    std::map<std::string, std::string> before = treeContents(repositoryPath);
    try
    {
        MofCompiler(options).compileText(name, "class Other { };\n;");
        ADD_FAILURE() << "compiled";
    }
    catch (const MofError& e)
    {
        // rfind with position 0 checks for a prefix. 2:1 is the stray ';' on the text's second
        // line.
        EXPECT_EQ(std::string(e.what()).rfind(name + ":2:1: expected a class", 0), 0u) << e.what();
    }
    // The failed compileText leaves every file in the repository as it was.
    EXPECT_EQ(treeContents(repositoryPath), before);
}

// One malformed input. bad.mof is compiled in the same run as good.mof, which defines Good with
// key K and a reference Ref, so cases can refer to Good.
struct ErrorCase
{
    const char* name;
    const char* text;  // of bad.mof, compiled after good.mof
    const char* error; // expected message, after "bad.mof:"
};

// Lets gtest show a case by its name instead of by its bytes.
void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

// Columns count from 1. In UnterminatedString, "class X { string S = " is 21 characters, so the
// unterminated string starts at 22. {dir} is replaced by the test directory before comparing.
const ErrorCase kErrorCases[] = {
    {"UnterminatedString", "class X { string S = \"abc;\n};", "1:22: unterminated string"},
    {"UnterminatedComment", "class X {};\n  /* no end", "2:3: unterminated comment"},
    {"UnknownEscape", "class X { string S = \"a\\qb\"; };", "1:24: unknown escape \\q"},
    {"UnknownCharacter", "class X { string S @ };", "1:20: unexpected character '@'"},
    {"NumberTooLarge", "class X { uint64 N = 99999999999999999999; };",
     "1:22: the number 99999999999999999999 is too large"},
    {"ValueOutOfRange", "class X { sint8 N = -129; };", "1:21: the value -129 does not fit in sint8"},
    {"WrongKindOfValue", "class X { uint32 N = \"7\"; };",
     "1:22: expected a value of type uint32, found a string"},
    {"BadOctal", "class X { uint32 N = 08; };", "1:22: invalid number \"08\""},
    {"InvalidDateTime", "class X { datetime D = \"2004\"; };", "1:24: invalid datetime \"2004\""},
    {"MissingSemicolon", "class X { string S }", "1:20: expected ';', found '}'"},
    {"UndeclaredQualifier", "class X {\n  [Colour(\"red\")] string S; };",
     "2:4: qualifier Colour is not declared in namespace root/test"},
    {"QualifierOutOfScope", "[Units(\"m\")] class X { };",
     "1:2: qualifier Units cannot be used here; its scope is PROPERTY METHOD PARAMETER"},
    {"QualifierValueOfTheWrongType", "class X { [MaxLen(\"long\")] string S; };",
     "1:19: expected a value of type uint32, found a string"},
    {"ContradictoryFlavors", "class X { [Description(\"d\") : ToSubclass Restricted] string S; };",
     "1:42: flavors RESTRICTED and TOSUBCLASS contradict each other"},
    {"MissingSuperclass", "class X : Nowhere { };",
     "1:11: superclass Nowhere is not defined in namespace root/test"},
    {"ClassDefinedTwice", "class Good { };", "1:7: class Good is already defined at"},
    {"DuplicateProperty", "class X { string S; uint8 s; };",
     "1:27: class X already has an element named s"},
    {"KeyOverriddenIntoANonKey", "class X : Good { [Key(false)] string K; };",
     "1:7: the qualifier Key of property X.K cannot be overridden"},
    {"InstanceOfAnUnknownClass", "instance of Nowhere { };",
     "1:13: class Nowhere is not defined in namespace root/test"},
    {"InstanceWithAnUnknownProperty", "instance of Good { K = \"a\"; Colour = 1; };",
     "1:29: class Good has no property Colour"},
    {"InstanceWithoutItsKey", "instance of Good { };",
     "1:1: the key property K of class Good has no value"},
    {"InstanceDeclaredTwice",
     "instance of Good { K = \"a\"; };\ninstance of Good { K = \"a\"; };",
     "2:1: instance root/test:Good.K=\"a\" is already declared at"},
    {"UnknownAlias", "instance of Good { K = \"a\"; Ref = $nowhere; };",
     "1:35: alias $nowhere is not defined before this point"},
    {"MissingInclude", "#pragma include(\"nowhere.mof\")",
     "1:1: cannot find the included file \"nowhere.mof\""},
    {"IncludesItself", "#pragma include(\"bad.mof\")", "1:1: {dir}/bad.mof includes itself"},
    {"UnknownPragma", "#pragma frobnicate(\"x\")", "1:1: unknown pragma \"frobnicate\""},
    {"InvalidNamespacePragma", "#pragma namespace(\"root//x\")",
     "1:19: \"root//x\" is not a valid namespace name"},
    {"StrayToken", "class X { };\n;", "2:1: expected a class, instance or qualifier declaration"},
    {"NotUtf8", "class X { string S = \"caf\xE9\"; };", "1:26: the file is not valid UTF-8"},
    {"TextCimXmlCannotCarry", "class X { [Description(\"a\\x0001b\")] string S; };",
     "1:7: cannot be stored: the character U+0001 cannot be written in CIM-XML"},
    {"ControlCharacterInAValue", "class X { [Key] string K; };\ninstance of X { K = \"a\x07\"; };",
     "2:1: cannot be stored: the character U+0007 cannot be written in CIM-XML"},
    {"AbstractClassInstance", "[Abstract] class A { [Key] string K; };\ninstance of A { K = \"x\"; };",
     "2:1: class A is abstract and cannot have instances"},
};

// Joins the fixture to the table of cases, so each case runs in its own directory and repository.
class CompileError : public Compiler, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P(CompileError, NamesFileLineAndColumnAndWritesNothing)
{
    const ErrorCase& c = GetParam();
    qualifiers();
    std::string good = mof("good.mof", "class Good { [Key] string K; Good REF Ref; };\n");
    std::string bad = mof("bad.mof", c.text);
    std::map<std::string, std::string> before = treeContents(repositoryPath);
    try
    {
        // good.mof and bad.mof are compiled in one run, so the failure must also discard
        // good.mof's class.
        compile({good, bad});
        ADD_FAILURE() << "compiled";
    }
    catch (const MofError& e)
    {
        std::string expected = bad + ":" + c.error;
        size_t placeholder = expected.find("{dir}");
        if (placeholder != std::string::npos)
            expected.replace(placeholder, 5, dir.path());
        // Only the start is compared, because some messages go on with more text, such as the
        // place of an earlier definition.
        EXPECT_EQ(std::string(e.what()).compare(0, expected.size(), expected), 0)
            << e.what() << "\nexpected: " << expected;
    }
    EXPECT_EQ(treeContents(repositoryPath), before);
}

// Names each test after its case, for example
// Cases/CompileError.NamesFileLineAndColumnAndWritesNothing/UnterminatedString.
INSTANTIATE_TEST_SUITE_P(Cases, CompileError, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Compiler, AFailedRunDoesNotEvenCreateTheRepository)
{
    // The valid Qualifier line comes before the error in the same file. Even so, the run fails
    // before any repository directory exists.
    std::string bad = mof("bad.mof", "Qualifier Key : boolean, Scope(property);\nclass {");
    EXPECT_THROW(compile({bad}), MofError);
    EXPECT_FALSE(hwmon_testing::fileExists(repositoryPath));
}

TEST_F(Compiler, ExistingContentIsKeptOrReplacedOnlyWithUpdate)
{
    qualifiers();
    std::string v1 = mof("v1.mof", R"(
        class Entry { [Key] string Id; uint8 Kind; };
        instance of Entry { Id = "a"; Kind = 1; };
        instance of Entry { Id = "b"; Kind = 1; };
    )");
    // Two instances of Entry are written in this order, a then b, both with Kind 1.
    compile({v1});

    std::string again = mof("again.mof", R"(instance of Entry { Id = "a"; Kind = 2; };)");
    try
    {
        compile({again});
        ADD_FAILURE() << "compiled";
    }
    catch (const MofError& e)
    {
        EXPECT_NE(std::string(e.what()).find("again.mof:1:1: instance root/test:Entry.Id=\"a\" "
                                             "already exists; --update replaces it"),
                  std::string::npos)
            << e.what();
    }
    // With update the existing instance a is replaced: its Kind becomes 2, and b keeps Kind 1.
    compile({again}, true);
    Array<CIMInstance> entries = repository().enumerateInstances("root/test", "Entry");
    ASSERT_EQ(entries.size(), 2u);
    // Replaced in place: the order stays.
    EXPECT_EQ(valueOf(entries[0], "Kind"), CIMValue(Uint8(2)));
    EXPECT_EQ(valueOf(entries[1], "Kind"), CIMValue(Uint8(1)));

    std::string changed = mof("changed.mof", "class Entry { [Key] string Id; uint16 Kind; };");
    // The class changes Kind from uint8 to uint16 while Entry has instances.
    EXPECT_THROW(compile({changed}), MofError);
    // Replacing a class with instances is refused even with --update.
    EXPECT_THROW(compile({changed}, true), MofError);
    std::string other = mof("other.mof", "class Other { [Key] string Id; };");
    compile({other});
    std::string otherChanged = mof("other2.mof", "class Other { [Key] string Id; string More; };");
    // Other has no instances, so with update its definition is replaced and the new property More
    // appears.
    compile({otherChanged}, true);
    EXPECT_NE(repository().getClass("root/test", "Other").findProperty("More"), PEG_NOT_FOUND);
}
}
