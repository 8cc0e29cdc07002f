// What a repository object keeps of what it read: a change made by another
// process is seen by the next operation, whatever was read before, and
// what an operation returns is the caller's to change.
#include "RepositoryFixture.h"

using namespace repository_test;

namespace
{
using Cache = RepositoryFixture;

// Converts the names to std::string so whole lists can be compared with EXPECT_EQ and printed on
// failure.
std::vector<std::string> names(const Array<CIMName>& a)
{
    std::vector<std::string> out;
    for (Uint32 i = 0; i < a.size(); i++)
        out.push_back(str(a[i].getString()));
    return out;
}

// The note of each instance in enumeration order, so a check can compare content and order in one
// comparison.
std::vector<std::string> notes(const Array<CIMInstance>& a)
{
    std::vector<std::string> out;
    for (Uint32 i = 0; i < a.size(); i++)
        out.push_back(str(noteOf(a[i])));
    return out;
}

// Everything a reader may have kept: namespaces, class lists, classes,
// instance lists and instances, by every read operation.
void readEverything(CIMRepository& r, const CIMNamespaceName& ns)
{
    // Each read operation is exercised so that any result the repository might keep from it would
    // be stale after the other process's change.
    r.enumerateNameSpaces();
    // Reads a namespace that does not exist yet, so the CreatedAndDeletedNamespaces case would
    // catch a kept negative answer.
    r.nameSpaceExists("root/other");
    // Covers the whole class tree plus Numbered for each class-scoped read, so that every class a
    // change case touches has been read before.
    for (const char* className : {"Base", "Child", "GrandChild", "Numbered"})
    {
        r.getClass(ns, className);
        r.enumerateClasses(ns, className, true);
        r.enumerateClassNames(ns, className, true);
        r.enumerateInstances(ns, className);
        r.enumerateInstanceNames(ns, className);
        r.enumerateInstancesForClass(ns, className);
        r.enumerateInstanceNamesForClass(ns, className);
    }
    r.getInstance(ns, itemPath("Base", "b1"));
    r.getInstance(ns, itemPath("Child", "c1"));
}

struct ChangeCase
{
    const char* name;
    // Made by another process, on a repository holding Base.b1 ("one") and
    // Child.c1 ("two").
    std::function<void(CIMRepository&, const CIMNamespaceName&)> change;
    // What the reader must see afterwards.
    std::function<void(CIMRepository&, const CIMNamespaceName&)> check;
};

// Lets the test framework print the case by its name, not as raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each check both asserts the change and reads again through enumerations, so a change seen by one
// kind of read but not by another fails.
const ChangeCase kChangeCases[] = {
    {"ModifiedInstance",
     [](CIMRepository& r, const CIMNamespaceName& ns) {
         r.modifyInstance(ns, item("Child", "c1", "changed"));
     },
     [](CIMRepository& r, const CIMNamespaceName& ns) {
         EXPECT_EQ(noteOf(r.getInstance(ns, itemPath("Child", "c1"))), String("changed"));
         // Enumerating Base is deep, so c1 appears after b1 with its new note.
         EXPECT_EQ(notes(r.enumerateInstances(ns, "Base")),
                   (std::vector<std::string>{"one", "changed"}));
     }},
    {"DeletedInstance",
     [](CIMRepository& r, const CIMNamespaceName& ns) {
         r.deleteInstance(ns, itemPath("Base", "b1"));
     },
     [](CIMRepository& r, const CIMNamespaceName& ns) {
         expectCode([&] { r.getInstance(ns, itemPath("Base", "b1")); }, CIM_ERR_NOT_FOUND);
         // Deep names still include c1, while instances of Base alone are now none.
         EXPECT_EQ(r.enumerateInstanceNames(ns, "Base").size(), 1u);
         EXPECT_EQ(r.enumerateInstancesForClass(ns, "Base").size(), 0u);
     }},
    {"CreatedInstance",
     [](CIMRepository& r, const CIMNamespaceName& ns) {
         r.createInstance(ns, item("GrandChild", "g1", "three"));
     },
     [](CIMRepository& r, const CIMNamespaceName& ns) {
         EXPECT_EQ(notes(r.enumerateInstances(ns, "Base")),
                   (std::vector<std::string>{"one", "two", "three"}));
         EXPECT_EQ(r.enumerateInstanceNamesForClass(ns, "GrandChild").size(), 1u);
     }},
    {"ModifiedClass",
     [](CIMRepository& r, const CIMNamespaceName& ns) {
         CIMClass numbered("Numbered");
         numbered.addProperty(keyProperty("N", CIMValue(CIMTYPE_UINT32, false)));
         numbered.addProperty(keyProperty("Flag", CIMValue(CIMTYPE_BOOLEAN, false)));
         numbered.addProperty(CIMProperty("Added", CIMValue(CIMTYPE_STRING, false)));
         r.modifyClass(ns, numbered);
     },
     [](CIMRepository& r, const CIMNamespaceName& ns) {
         // Numbered as redefined carries N, Flag and Added, which gives the count of three checked
         // next.
         EXPECT_NE(r.getClass(ns, "Numbered").findProperty("Added"), PEG_NOT_FOUND);
         // Base, Numbered, Shape.
         EXPECT_EQ(r.enumerateClasses(ns, CIMName(), false)[1].getPropertyCount(), 3u);
     }},
    {"DeletedClass",
     [](CIMRepository& r, const CIMNamespaceName& ns) { r.deleteClass(ns, "GrandChild"); },
     [](CIMRepository& r, const CIMNamespaceName& ns) {
         expectCode([&] { r.getClass(ns, "GrandChild"); }, CIM_ERR_NOT_FOUND);
         // With deep=true only Child is left under Base, and the deleted class's instances can no
         // longer be enumerated.
         EXPECT_EQ(names(r.enumerateClassNames(ns, "Base", true)),
                   (std::vector<std::string>{"Child"}));
         expectCode([&] { r.enumerateInstances(ns, "GrandChild"); }, CIM_ERR_INVALID_CLASS);
     }},
    {"CreatedClass",
     [](CIMRepository& r, const CIMNamespaceName& ns) {
         r.createClass(ns, CIMClass("Sibling", "Base"));
     },
     [](CIMRepository& r, const CIMNamespaceName& ns) {
         EXPECT_EQ(names(r.enumerateClassNames(ns, "Base", false)),
                   (std::vector<std::string>{"Child", "Sibling"}));
         // Sibling has no own properties, so its four all come from Base; the false argument asks
         // for the propagated ones too.
         EXPECT_EQ(r.getClass(ns, "Sibling", false).getPropertyCount(), 4u);
     }},
    {"ClassReplacedUnderTheSameName",
     [](CIMRepository& r, const CIMNamespaceName& ns) {
         r.deleteClass(ns, "Numbered");
         r.createClass(ns, CIMClass("Numbered", "Base"));
     },
     [](CIMRepository& r, const CIMNamespaceName& ns) {
         EXPECT_EQ(r.getClass(ns, "Numbered").getSuperClassName(), CIMName("Base"));
         // Non-deep subclasses of Base are now Child and the new Numbered.
         EXPECT_EQ(r.enumerateClassNames(ns, "Base", false).size(), 2u);
     }},
    {"CreatedAndDeletedNamespaces",
     [](CIMRepository& r, const CIMNamespaceName&) {
         r.createNameSpace("root/other");
         r.deleteNameSpace("root/test2");
     },
     [](CIMRepository& r, const CIMNamespaceName&) {
         // The namespace name is matched regardless of case; after the change only root/test and
         // root/other remain.
         EXPECT_TRUE(r.nameSpaceExists("ROOT/other"));
         EXPECT_FALSE(r.nameSpaceExists("root/test2"));
         EXPECT_EQ(r.enumerateNameSpaces().size(), 2u);
     }},
};

class ChangedByAnotherProcess : public RepositoryFixture,
                                public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P(ChangedByAnotherProcess, IsSeenByTheNextOperation)
{
    const ChangeCase& c = GetParam();
    // root/test2 exists only so that the namespace case has one to delete.
    repository->createNameSpace("root/test2");
    repository->createInstance(ns, item("Base", "b1", "one"));
    repository->createInstance(ns, item("Child", "c1", "two"));
    // Read twice, so that the second read comes from what the first kept.
    readEverything(*repository, ns);
    readEverything(*repository, ns);

    // Plain local copies of the fixture's root and namespace are what the writer's lambda
    // captures.
    std::string rootPath = root;
    CIMNamespaceName nameSpace = ns;
    // The writer opens its own CIMRepository on the same root, so the reader's object learns of
    // the change only from what is stored under that root.
    Child writer([&] {
        CIMRepository own(rootPath.c_str());
        c.change(own, nameSpace);
    });
    // A nonzero exit means the change itself failed, and the checks would prove nothing.
    ASSERT_EQ(writer.wait(), 0);
    c.check(*repository, ns);
    // Under a lock the caller holds as well.
    repository->read_lock();
    c.check(*repository, ns);
    repository->read_unlock();
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangedByAnotherProcess, ::testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cache, WritesUnderTheCallersWriteLockAreSeenByItsNextRead)
{
    repository->createInstance(ns, item("Base", "b1", "one"));
    // Under the caller's own write lock, each write must be visible to the very next read on the
    // same object.
    repository->write_lock();
    EXPECT_EQ(noteOf(repository->getInstance(ns, itemPath("Base", "b1"))), String("one"));
    repository->modifyInstance(ns, item("Base", "b1", "two"));
    EXPECT_EQ(noteOf(repository->getInstance(ns, itemPath("Base", "b1"))), String("two"));
    repository->deleteInstance(ns, itemPath("Base", "b1"));
    EXPECT_EQ(repository->enumerateInstanceNames(ns, "Base").size(), 0u);
    repository->write_unlock();
}

TEST_F(Cache, ReturnedObjectsAreTheCallersToChange)
{
    repository->createInstance(ns, item("Child", "c1", "kept"));
    // Reference counts are taken before any mutation, as the values the final reads must still
    // match.
    const Uint32 childProperties = repository->getClass(ns, "Child", false).getPropertyCount();
    const Uint32 childLocalProperties = repository->enumerateClasses(ns, "Base")[0].getPropertyCount();
    // Two rounds, so that the second reads whatever the first round's mutations could have left
    // behind.
    for (int round = 0; round < 2; round++)
    {
        SCOPED_TRACE(round);
        CIMClass cimClass = repository->getClass(ns, "Child", false);
        // Every change below touches only returned objects and paths; none is written back.
        cimClass.removeProperty(cimClass.findProperty("Note"));
        cimClass.getProperty(0).setValue(CIMValue(String("x")));
        Array<CIMClass> classes = repository->enumerateClasses(ns, "Base");
        classes[0].removeProperty(0);

        CIMInstance instance = repository->getInstance(ns, itemPath("Child", "c1"));
        instance.getProperty(instance.findProperty("Note")).setValue(CIMValue(String("lost")));
        CIMObjectPath path = instance.getPath();
        // Changing the namespace on the returned path must not alter the path the next getInstance
        // reports.
        path.setNameSpace("root/elsewhere");
        instance.setPath(path);
        Array<CIMInstance> all = repository->enumerateInstances(ns, "Base");
        all[0].removeProperty(all[0].findProperty("Note"));
        Array<CIMObjectPath> allNames = repository->enumerateInstanceNames(ns, "Base");
        allNames[0].setClassName("Other");
    }
    // After both rounds, every read must still match the stored state: full property count, null
    // default, and the original note and paths.
    CIMClass cimClass = repository->getClass(ns, "Child", false);
    EXPECT_EQ(cimClass.getPropertyCount(), childProperties);
    EXPECT_TRUE(cimClass.getProperty(0).getValue().isNull());
    EXPECT_EQ(repository->enumerateClasses(ns, "Base")[0].getPropertyCount(), childLocalProperties);
    CIMInstance instance = repository->getInstance(ns, itemPath("Child", "c1"));
    EXPECT_EQ(noteOf(instance), String("kept"));
    EXPECT_EQ(str(instance.getPath().toString()), "root/test:Child.Id=\"c1\"");
    EXPECT_EQ(str(repository->enumerateInstanceNames(ns, "Base")[0].toString()),
              "root/test:Child.Id=\"c1\"");
}

TEST_F(Cache, PathsCarryTheNamespaceAsEachCallerSpellsIt)
{
    repository->createInstance(ns, item("Base", "b1"));
    // The same namespace is spelled in two cases, and each result path must echo the caller's
    // spelling, not the first one used or a stored one.
    for (const char* spelling : {"root/test", "ROOT/Test", "root/test"})
    {
        SCOPED_TRACE(spelling);
        std::string expected = std::string(spelling) + ":Base.Id=\"b1\"";
        EXPECT_EQ(str(repository->getInstance(spelling, itemPath("Base", "b1")).getPath().toString()),
                  expected);
        EXPECT_EQ(str(repository->enumerateInstances(spelling, "Base")[0].getPath().toString()),
                  expected);
        EXPECT_EQ(str(repository->enumerateInstanceNames(spelling, "Base")[0].toString()),
                  expected);
    }
}
}
