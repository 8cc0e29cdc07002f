// The repository's files: opening and creating a repository, what the
// files look like, names that must not escape the directory, and files
// damaged by hand.
#include "RepositoryFixture.h"

#include <Pegasus/Repository/RepositoryFiles.h>


#include <algorithm>
#include <cstdio>
#include <functional>

using namespace repository_test;
using hwmon_testing::fileExists;
using hwmon_testing::readFile;
using hwmon_testing::writeFile;

namespace
{
using Storage = RepositoryFixture;

// Every file under dir, relative to it, in name order.
std::vector<std::string> treeOf(const std::string& dir)
{
    std::vector<std::string> out;
    for (const auto& entry : hwmon_testing::treeContents(dir))
    {
        if (entry.first.back() != '/')
            out.push_back(entry.first);
    }
    return out;
}

TEST(RepositoryOpen, MissingOrForeignDirectoriesAreRefusedWithThePathAndReason)
{
    hwmon_testing::TempDir dir("repository-open");
    std::string missing = dir / "missing";
    std::string message = expectCode([&] { CIMRepository r(missing.c_str()); }, CIM_ERR_FAILED);
    EXPECT_NE(message.find(missing + ": no repository there"), std::string::npos) << message;
    EXPECT_FALSE(fileExists(missing));

    hwmon_testing::makeDirs(dir / "foreign");
    writeFile(dir / "foreign/notes.txt", "mine\n");
    message = expectCode([&] { CIMRepository r((dir / "foreign").c_str()); }, CIM_ERR_FAILED);
    EXPECT_NE(message.find("not a repository"), std::string::npos) << message;
    message = expectCode(
        [&] { CIMRepository r((dir / "foreign").c_str(), CIMRepository::MODE_CREATE); },
        CIM_ERR_FAILED);
    EXPECT_NE(message.find("not empty"), std::string::npos) << message;
    EXPECT_EQ(treeOf(dir / "foreign"), std::vector<std::string>{"notes.txt"});

    // MODE_CREATE makes missing parents and an empty repository; opening
    // it again without the flag works.
    std::string nested = dir / "a/b/repository";
    CIMRepository(nested.c_str(), CIMRepository::MODE_CREATE);
    CIMRepository reopened(nested.c_str());
    EXPECT_EQ(reopened.enumerateNameSpaces().size(), 0u);
    EXPECT_EQ(treeOf(nested), (std::vector<std::string>{"format", "lock"}));

    writeFile(nested + "/format", "format 7\n");
    message = expectCode([&] { CIMRepository r(nested.c_str()); }, CIM_ERR_FAILED);
    EXPECT_NE(message.find(nested + "/format: the repository is in format 7"), std::string::npos)
        << message;
}

TEST_F(Storage, FilesAreCimXmlThatAPersonCanRead)
{
    repository->createInstance(ns, item("Child", "c1", "a note"));
    EXPECT_EQ(treeOf(root),
              (std::vector<std::string>{
                  "format", "lock", "namespaces/root#test/classes/Base.xml",
                  "namespaces/root#test/classes/Child.Base.xml",
                  "namespaces/root#test/classes/GrandChild.Child.xml",
                  "namespaces/root#test/classes/Numbered.xml",
                  "namespaces/root#test/classes/Shape.xml",
                  "namespaces/root#test/instances/Child/id=c1.xml",
                  "namespaces/root#test/instances/Child/index",
                  "namespaces/root#test/qualifiers/Abstract.xml",
                  "namespaces/root#test/qualifiers/Description.xml",
                  "namespaces/root#test/qualifiers/In.xml",
                  "namespaces/root#test/qualifiers/Key.xml",
                  "namespaces/root#test/qualifiers/MaxLen.xml",
                  "namespaces/root#test/qualifiers/Units.xml"}));
    std::string instance = readFile(root + "/namespaces/root#test/instances/Child/id=c1.xml");
    EXPECT_EQ(instance.substr(0, instance.find('\n')), "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    EXPECT_NE(instance.find("\n  <INSTANCENAME CLASSNAME=\"Child\">\n"), std::string::npos)
        << instance;
    EXPECT_NE(instance.find("<VALUE>a note</VALUE>"), std::string::npos) << instance;
    EXPECT_EQ(readFile(root + "/namespaces/root#test/instances/Child/index"),
              "# instance files in creation order\nid=c1.xml\n");
}

TEST(XmlFile, IndentsElementsButNeverCharacterData)
{
    std::string compact =
        "<A X=\"1\"><B></B><C><VALUE> spaced </VALUE><VALUE></VALUE></C><D/><E>t</E></A>";
    EXPECT_EQ(RepositoryFiles::xmlFile(compact),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<A X=\"1\">\n"
              "  <B></B>\n"
              "  <C>\n"
              "    <VALUE> spaced </VALUE>\n"
              "    <VALUE></VALUE>\n"
              "  </C>\n"
              "  <D/>\n"
              "  <E>t</E>\n"
              "</A>\n");
}

TEST_F(Storage, NoKeyOrNameTextLeavesItsDirectory)
{
    const std::string hostile[] = {
        "..", "../../../etc/passwd", "/absolute", "a/b", ".hidden", "", " ", "%2F", "~x",
        "caf\xC3\xA9 \xF0\x9F\x98\x80", "a,b=c", std::string(1000, 'k'), std::string(300, '/'),
        "index", "@"};
    for (const std::string& key : hostile)
        repository->createInstance(ns, item("Base", key.c_str(), key.c_str()));
    std::string outside = dir / "outside";
    EXPECT_FALSE(fileExists(outside));

    // Each one reads back by its key and lists in creation order.
    Array<CIMInstance> all = repository->enumerateInstancesForClass(ns, "Base");
    ASSERT_EQ(all.size(), std::size(hostile));
    for (Uint32 i = 0; i < all.size(); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(noteOf(all[i]), String(hostile[i].c_str()));
        EXPECT_EQ(noteOf(repository->getInstance(ns, itemPath("Base", hostile[i].c_str()))),
                  String(hostile[i].c_str()));
    }
    // Only instance files and the index, all in the class's directory,
    // none of them hidden, none longer than a file name may be.
    std::vector<std::string> files = treeOf(root + "/namespaces/root#test/instances");
    EXPECT_EQ(files.size(), std::size(hostile) + 1);
    for (const std::string& f : files)
    {
        SCOPED_TRACE(f);
        EXPECT_EQ(f.compare(0, 5, "Base/"), 0);
        EXPECT_EQ(f.find('/', 5), std::string::npos);
        EXPECT_NE(f[5], '.');
        EXPECT_LE(f.size() - 5, 200u);
    }

    // Namespace names are encoded the same way.
    repository->createNameSpace("root/\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(fileExists(root + "/namespaces/root#%C3%A9t%C3%A9"));
    EXPECT_TRUE(repository->nameSpaceExists("ROOT/\xC3\xA9t\xC3\xA9"));
}

struct DamageCase
{
    const char* name;
    const char* file;      // relative to the namespace directory
    const char* content;   // nullptr: remove the file
    std::function<void(CIMRepository&, const CIMNamespaceName&)> operation;
    const char* reason;
};

// Test names instead of bytes in the listings.
void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

const DamageCase kDamageCases[] = {
    {"TruncatedClass", "classes/Base.xml", "<?xml version=\"1.0\"?>\n<CLASS NAME=\"Base\">",
     [](CIMRepository& r, const CIMNamespaceName& ns) { r.getClass(ns, "Base"); },
     "classes/Base.xml: invalid CIM-XML"},
    {"ClassUnderAnotherName", "classes/Base.xml", "<CLASS NAME=\"Other\"></CLASS>",
     [](CIMRepository& r, const CIMNamespaceName& ns) { r.getClass(ns, "Base"); },
     "classes/Base.xml: the file holds class Other"},
    {"SuperclassDisagreesWithTheFileName", "classes/Child.Base.xml",
     "<CLASS NAME=\"Child\"></CLASS>",
     [](CIMRepository& r, const CIMNamespaceName& ns) { r.enumerateClasses(ns, "Base"); },
     "does not match its name"},
    {"GarbageInstance", "instances/Base/id=b1.xml", "<VALUE.NAMEDINSTANCE>\xff garbage",
     [](CIMRepository& r, const CIMNamespaceName& ns) { r.enumerateInstances(ns, "Base"); },
     "instances/Base/id=b1.xml: invalid CIM-XML"},
    {"InstanceInTheWrongFile", "instances/Base/id=b1.xml",
     "<VALUE.NAMEDINSTANCE><INSTANCENAME CLASSNAME=\"Base\"><KEYBINDING NAME=\"Id\">"
     "<KEYVALUE VALUETYPE=\"string\">b2</KEYVALUE></KEYBINDING></INSTANCENAME>"
     "<INSTANCE CLASSNAME=\"Base\"></INSTANCE></VALUE.NAMEDINSTANCE>",
     [](CIMRepository& r, const CIMNamespaceName& ns) {
         r.getInstance(ns, itemPath("Base", "b1"));
     },
     "does not belong in this file"},
    {"InstanceFileMissing", "instances/Base/id=b1.xml", nullptr,
     [](CIMRepository& r, const CIMNamespaceName& ns) { r.enumerateInstanceNames(ns, "Base"); },
     "instances/Base/id=b1.xml: the file is missing"},
    {"IndexNamingAPathOutside", "instances/Base/index", "id=b1.xml\n../../../../format\n",
     [](CIMRepository& r, const CIMNamespaceName& ns) { r.enumerateInstances(ns, "Base"); },
     "instances/Base/index: line 2: not the name of an instance file"},
    {"IndexNamingAFileTwice", "instances/Base/index", "id=b1.xml\nid=b1.xml\n",
     [](CIMRepository& r, const CIMNamespaceName& ns) { r.createInstance(ns, item("Base", "b3")); },
     "names id=b1.xml a second time"},
    {"QualifierUnderAnotherName", "qualifiers/Key.xml",
     "<QUALIFIER.DECLARATION NAME=\"Units\" TYPE=\"string\"><SCOPE PROPERTY=\"true\"/>"
     "</QUALIFIER.DECLARATION>",
     [](CIMRepository& r, const CIMNamespaceName& ns) { r.getQualifier(ns, "Key"); },
     "qualifiers/Key.xml: the file holds the declaration of Units"},
    {"QualifierDamagedWhileAClassIsCreated", "qualifiers/Units.xml", "<QUALIFIER.DECLARATION",
     [](CIMRepository& r, const CIMNamespaceName& ns) { r.createClass(ns, CIMClass("New")); },
     "qualifiers/Units.xml: invalid CIM-XML"},
};

class DamagedFile : public RepositoryFixture, public ::testing::WithParamInterface<DamageCase>
{
};

TEST_P(DamagedFile, GivesAnErrorNamingTheFile)
{
    const DamageCase& c = GetParam();
    repository->createInstance(ns, item("Base", "b1"));
    repository->createInstance(ns, item("Base", "b2"));
    std::string path = root + "/namespaces/root#test/" + c.file;
    if (c.content)
        writeFile(path, c.content);
    else
        std::remove(path.c_str());
    std::string message = expectCode([&] { c.operation(*repository, ns); }, CIM_ERR_FAILED);
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_NE(message.find(root), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Storage, FilesTheRepositoryCannotHaveWrittenAreIgnored)
{
    std::string classes = root + "/namespaces/root#test/classes";
    writeFile(classes + "/Base.xml~", "editor backup");
    writeFile(classes + "/.tmp-1-2", "left by a crash");
    writeFile(classes + "/not a class.xml", "<CLASS NAME=\"x\"/>");
    hwmon_testing::makeDirs(root + "/namespaces/lost+found");
    EXPECT_EQ(repository->enumerateClassNames(ns, CIMName(), true).size(), 5u);
    EXPECT_EQ(repository->enumerateNameSpaces().size(), 1u);
}

TEST_F(Storage, SuperclassLoopWrittenByHandIsAnErrorNotAHang)
{
    std::string classes = root + "/namespaces/root#test/classes";
    writeFile(classes + "/A.B.xml", "<CLASS NAME=\"A\" SUPERCLASS=\"B\"></CLASS>");
    writeFile(classes + "/B.A.xml", "<CLASS NAME=\"B\" SUPERCLASS=\"A\"></CLASS>");
    std::string message =
        expectCode([&] { repository->enumerateClassNames(ns, "A", true); }, CIM_ERR_FAILED);
    EXPECT_NE(message.find("is its own superclass"), std::string::npos) << message;
    expectCode([&] { repository->enumerateInstances(ns, "B"); }, CIM_ERR_FAILED);
    // Listings from the top still show them.
    EXPECT_EQ(repository->enumerateClassNames(ns, CIMName(), true).size(), 7u);
}

TEST_F(Storage, InstanceFileLeftWithoutItsIndexLineIsNotAnInstance)
{
    // What a crash between writing the file and the index leaves.
    repository->createInstance(ns, item("Base", "b1", "first"));
    std::string dir = root + "/namespaces/root#test/instances/Base/";
    writeFile(dir + "index", "");
    expectCode([&] { repository->getInstance(ns, itemPath("Base", "b1")); }, CIM_ERR_NOT_FOUND);
    EXPECT_EQ(repository->enumerateInstanceNames(ns, "Base").size(), 0u);
    // Creating it again takes the place of the left-over file.
    repository->createInstance(ns, item("Base", "b1", "second"));
    EXPECT_EQ(noteOf(repository->getInstance(ns, itemPath("Base", "b1"))), String("second"));
}
}
