// Classes in the repository: resolution against the superclass and the
// qualifier declarations, the flags of getClass, the rules that refuse a
// class, hierarchy listings, and qualifier declarations and namespaces.
#include "RepositoryFixture.h"

#include <functional>

using namespace repository_test;

namespace
{
using ClassRepository = RepositoryFixture;

CIMConstProperty propertyOf(const CIMConstClass& c, const char* name)
{
    Uint32 i = c.findProperty(name);
    EXPECT_NE(i, PEG_NOT_FOUND) << name;
    return i == PEG_NOT_FOUND ? CIMConstProperty() : c.getProperty(i);
}

std::vector<std::string> propertyNames(const CIMConstClass& c)
{
    std::vector<std::string> out;
    for (Uint32 i = 0; i < c.getPropertyCount(); i++)
        out.push_back(str(c.getProperty(i).getName().getString()));
    return out;
}

std::vector<std::string> names(const Array<CIMName>& a)
{
    std::vector<std::string> out;
    for (Uint32 i = 0; i < a.size(); i++)
        out.push_back(str(a[i].getString()));
    return out;
}

TEST_F(ClassRepository, SubclassIsStoredResolvedAgainstItsSuperclass)
{
    CIMClass c = repository->getClass(ns, "child", false, true, true);
    EXPECT_EQ(str(c.getClassName().getString()), "Child");
    EXPECT_EQ(str(c.getSuperClassName().getString()), "Base");
    // The superclass's properties first, in its order, then the new one.
    EXPECT_EQ(propertyNames(c),
              (std::vector<std::string>{"Id", "Count", "Note", "Stamp", "Extra"}));

    CIMConstProperty id = propertyOf(c, "Id");
    EXPECT_TRUE(id.getPropagated());
    EXPECT_EQ(str(id.getClassOrigin().getString()), "Base");
    Uint32 key = id.findQualifier("Key");
    ASSERT_NE(key, PEG_NOT_FOUND);
    EXPECT_TRUE(id.getQualifier(key).getPropagated());
    // The declaration's flavors were applied where the class set none.
    EXPECT_TRUE(id.getQualifier(key).getFlavor().hasFlavor(CIMFlavor::DISABLEOVERRIDE));

    // The override is local, with the inherited qualifiers it does not set
    // and its own default.
    CIMConstProperty count = propertyOf(c, "Count");
    EXPECT_FALSE(count.getPropagated());
    EXPECT_EQ(str(count.getClassOrigin().getString()), "Child");
    EXPECT_EQ(count.getValue(), CIMValue(Uint32(9)));
    EXPECT_NE(count.findQualifier("Units"), PEG_NOT_FOUND);

    EXPECT_EQ(str(propertyOf(c, "Extra").getClassOrigin().getString()), "Child");

    // ToSubclass class qualifiers pass down, marked as propagated.
    Uint32 description = c.findQualifier("Description");
    ASSERT_NE(description, PEG_NOT_FOUND);
    EXPECT_TRUE(c.getQualifier(description).getPropagated());

    ASSERT_EQ(c.getMethodCount(), 1u);
    EXPECT_TRUE(c.getMethod(0).getPropagated());
    EXPECT_EQ(str(c.getMethod(0).getClassOrigin().getString()), "Base");
    EXPECT_EQ(c.getMethod(0).getParameterCount(), 1u);

    CIMClass grandChild = repository->getClass(ns, "GrandChild", false, true, true);
    EXPECT_EQ(propertyNames(grandChild),
              (std::vector<std::string>{"Id", "Count", "Note", "Stamp", "Extra", "Level"}));
    EXPECT_EQ(str(propertyOf(grandChild, "Count").getClassOrigin().getString()), "Child");
    EXPECT_EQ(propertyOf(grandChild, "Count").getValue(), CIMValue(Uint32(9)));
}

TEST_F(ClassRepository, RestrictedQualifiersStayWithTheirClass)
{
    CIMClass square("Square", "Shape");
    repository->createClass(ns, square);
    EXPECT_TRUE(repository->getClass(ns, "Shape").isAbstract());
    CIMClass stored = repository->getClass(ns, "Square", false, true, true);
    EXPECT_FALSE(stored.isAbstract());
    EXPECT_EQ(stored.findQualifier("Abstract"), PEG_NOT_FOUND);
}

struct GetClassCase
{
    const char* name;
    Boolean localOnly;
    Boolean includeQualifiers;
    Boolean includeClassOrigin;
    std::function<CIMPropertyList()> propertyList;
    std::vector<std::string> properties;
    bool classQualifiers;
    bool propertyQualifiers;
    bool classOrigins;
    Uint32 methods;
};

// Test names instead of bytes in the listings.
void PrintTo(const GetClassCase& c, std::ostream* os)
{
    *os << c.name;
}

CIMPropertyList listOf(std::vector<const char*> names)
{
    Array<CIMName> a;
    for (const char* n : names)
        a.append(n);
    return CIMPropertyList(a);
}

const GetClassCase kGetClassCases[] = {
    {"Everything", false, true, true, [] { return CIMPropertyList(); },
     {"Id", "Count", "Note", "Stamp", "Extra"}, true, true, true, 1},
    {"LocalOnlyDropsPropagatedElements", true, true, true, [] { return CIMPropertyList(); },
     {"Count", "Extra"}, false, true, true, 0},
    {"NoQualifiers", false, false, true, [] { return CIMPropertyList(); },
     {"Id", "Count", "Note", "Stamp", "Extra"}, false, false, true, 1},
    {"NoClassOrigin", false, true, false, [] { return CIMPropertyList(); },
     {"Id", "Count", "Note", "Stamp", "Extra"}, true, true, false, 1},
    {"PropertyListKeepsTheNamedOnes", false, true, true, [] { return listOf({"extra", "ID"}); },
     {"Id", "Extra"}, true, true, true, 1},
    {"EmptyPropertyListKeepsNone", false, true, true, [] { return listOf({}); }, {}, true, true,
     true, 1},
};

class GetClassFlags : public RepositoryFixture, public ::testing::WithParamInterface<GetClassCase>
{
};

TEST_P(GetClassFlags, ShapeTheReturnedClass)
{
    const GetClassCase& c = GetParam();
    CIMClass got = repository->getClass(ns, "Child", c.localOnly, c.includeQualifiers,
                                        c.includeClassOrigin, c.propertyList());
    EXPECT_EQ(propertyNames(got), c.properties);
    // Child's own class qualifiers are all propagated from Base.
    EXPECT_EQ(got.getQualifierCount() > 0, c.classQualifiers);
    for (Uint32 i = 0; i < got.getPropertyCount(); i++)
    {
        CIMConstProperty p = got.getProperty(i);
        SCOPED_TRACE(str(p.getName().getString()));
        EXPECT_EQ(!p.getClassOrigin().isNull(), c.classOrigins);
        if (!c.propertyQualifiers)
        {
            EXPECT_EQ(p.getQualifierCount(), 0u);
        }
    }
    if (c.propertyQualifiers && !c.properties.empty() && c.properties[0] == "Id")
    {
        EXPECT_NE(got.getProperty(0).findQualifier("Key"), PEG_NOT_FOUND);
    }
    EXPECT_EQ(got.getMethodCount(), c.methods);
    for (Uint32 i = 0; i < got.getMethodCount(); i++)
    {
        EXPECT_EQ(!got.getMethod(i).getClassOrigin().isNull(), c.classOrigins);
        if (!c.includeQualifiers)
        {
            EXPECT_EQ(got.getMethod(i).getParameter(0).getQualifierCount(), 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GetClassFlags, ::testing::ValuesIn(kGetClassCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadClassCase
{
    const char* name;
    std::function<CIMClass()> make;
    CIMStatusCode code;
    const char* reason;
};

// Test names instead of bytes in the listings.
void PrintTo(const BadClassCase& c, std::ostream* os)
{
    *os << c.name;
}

CIMClass withPropertyQualifier(const char* property, const CIMQualifier& q,
                               const CIMName& super = CIMName())
{
    CIMClass c("Bad", super);
    CIMProperty p(property, CIMValue(CIMTYPE_STRING, false));
    p.addQualifier(q);
    c.addProperty(p);
    return c;
}

const BadClassCase kBadClassCases[] = {
    {"UndeclaredQualifier",
     [] { return withPropertyQualifier("P", qualifier("Colour", CIMValue(String("red")))); },
     CIM_ERR_INVALID_PARAMETER, "qualifier Colour of property Bad.P is not declared"},
    {"QualifierOfTheWrongType",
     [] { return withPropertyQualifier("P", qualifier("MaxLen", CIMValue(String("10")))); },
     CIM_ERR_INVALID_PARAMETER, "declared as uint32, not string"},
    {"QualifierOutsideItsScope",
     [] {
         CIMClass c("Bad");
         c.addQualifier(qualifier("Units", CIMValue(String("m"))));
         return c;
     },
     CIM_ERR_INVALID_PARAMETER, "cannot be used on a class"},
    {"DisableOverrideQualifierGetsAnotherValue",
     [] { return withPropertyQualifier("Id", qualifier("Key", CIMValue(false)), "Base"); },
     CIM_ERR_INVALID_PARAMETER, "cannot be overridden"},
    {"OverrideChangesTheType",
     [] {
         CIMClass c("Bad", "Base");
         c.addProperty(CIMProperty("Count", CIMValue(String("x"))));
         return c;
     },
     CIM_ERR_INVALID_PARAMETER, "property Bad.Count is string but overrides uint32"},
    {"MissingSuperclass", [] { return CIMClass("Bad", "Nowhere"); }, CIM_ERR_INVALID_SUPERCLASS,
     "superclass Nowhere"},
    {"ExistingClass", [] { return CIMClass("CHILD", "Base"); }, CIM_ERR_ALREADY_EXISTS,
     "class CHILD already exists"},
    {"NameTooLongForAFile", [] { return CIMClass(CIMName(String(std::string(200, 'X').c_str()))); },
     CIM_ERR_INVALID_PARAMETER, "too long"},
};

class BadClass : public RepositoryFixture, public ::testing::WithParamInterface<BadClassCase>
{
};

TEST_P(BadClass, IsRefusedAndNothingIsWritten)
{
    const BadClassCase& c = GetParam();
    Array<CIMName> before = repository->enumerateClassNames(ns, CIMName(), true);
    std::string message = expectCode([&] { repository->createClass(ns, c.make()); }, c.code);
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(names(repository->enumerateClassNames(ns, CIMName(), true)), names(before));
}

INSTANTIATE_TEST_SUITE_P(Cases, BadClass, ::testing::ValuesIn(kBadClassCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClassRepository, KeyPropertyCannotBecomeANonKeyEvenWhereItsFlavorAllows)
{
    // A declaration that would let Key be overridden: the key stays.
    repository->setQualifier(ns, declaration("Key", CIMValue(false),
                                             CIMScope::PROPERTY + CIMScope::REFERENCE,
                                             CIMFlavor::ENABLEOVERRIDE + CIMFlavor::TOSUBCLASS));
    CIMClass base("Keyed");
    base.addProperty(keyProperty("K", CIMValue(CIMTYPE_STRING, false)));
    repository->createClass(ns, base);
    std::string message = expectCode(
        [&] { repository->createClass(ns, withPropertyQualifier("K", qualifier("Key", CIMValue(false)), "Keyed")); },
        CIM_ERR_INVALID_PARAMETER);
    EXPECT_NE(message.find("must stay a key"), std::string::npos) << message;
}

TEST_F(ClassRepository, HierarchyListingsAreOrderedByNameEachClassBeforeItsSubclasses)
{
    repository->createClass(ns, CIMClass("Another", "Base"));
    EXPECT_EQ(names(repository->enumerateClassNames(ns)),
              (std::vector<std::string>{"Base", "Numbered", "Shape"}));
    EXPECT_EQ(names(repository->enumerateClassNames(ns, CIMName(), true)),
              (std::vector<std::string>{"Base", "Another", "Child", "GrandChild", "Numbered",
                                        "Shape"}));
    EXPECT_EQ(names(repository->enumerateClassNames(ns, "base")),
              (std::vector<std::string>{"Another", "Child"}));
    EXPECT_EQ(names(repository->enumerateClassNames(ns, "Base", true)),
              (std::vector<std::string>{"Another", "Child", "GrandChild"}));

    Array<CIMClass> classes = repository->enumerateClasses(ns, "Base", true, false, true, true);
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(str(classes[1].getClassName().getString()), "Child");
    EXPECT_EQ(classes[1].getPropertyCount(), 5u);
    Array<CIMClass> local = repository->enumerateClasses(ns, "Base", true);
    EXPECT_EQ(local[1].getPropertyCount(), 2u);  // Count and Extra

    expectCode([&] { repository->enumerateClassNames(ns, "Nowhere"); }, CIM_ERR_INVALID_CLASS);
    expectCode([&] { repository->enumerateClasses(ns, "Nowhere"); }, CIM_ERR_INVALID_CLASS);
}

TEST_F(ClassRepository, ModifyAndDeleteRespectSubclassesAndInstances)
{
    CIMClass changed("GRANDCHILD", "Child");
    changed.addProperty(CIMProperty("Depth", CIMValue(Uint16(3))));
    repository->modifyClass(ns, changed);
    CIMClass stored = repository->getClass(ns, "GrandChild", false);
    // The class keeps the spelling it was created with.
    EXPECT_EQ(str(stored.getClassName().getString()), "GrandChild");
    EXPECT_NE(stored.findProperty("Depth"), PEG_NOT_FOUND);
    EXPECT_EQ(stored.findProperty("Level"), PEG_NOT_FOUND);

    expectCode([&] { repository->modifyClass(ns, CIMClass("GrandChild", "Base")); },
               CIM_ERR_INVALID_SUPERCLASS);
    expectCode([&] { repository->modifyClass(ns, CIMClass("Child", "Base")); },
               CIM_ERR_CLASS_HAS_CHILDREN);
    expectCode([&] { repository->deleteClass(ns, "Child"); }, CIM_ERR_CLASS_HAS_CHILDREN);
    expectCode([&] { repository->modifyClass(ns, CIMClass("Missing")); }, CIM_ERR_NOT_FOUND);
    expectCode([&] { repository->deleteClass(ns, "Missing"); }, CIM_ERR_NOT_FOUND);
    expectCode([&] { repository->getClass(ns, "Missing"); }, CIM_ERR_NOT_FOUND);

    repository->createInstance(ns, item("GrandChild", "g1"));
    expectCode([&] { repository->deleteClass(ns, "GrandChild"); }, CIM_ERR_CLASS_HAS_INSTANCES);
    expectCode([&] { repository->modifyClass(ns, CIMClass("GrandChild", "Child")); },
               CIM_ERR_CLASS_HAS_INSTANCES);
    repository->deleteInstance(ns, itemPath("GrandChild", "g1"));
    repository->deleteClass(ns, "grandchild");
    expectCode([&] { repository->getClass(ns, "GrandChild"); }, CIM_ERR_NOT_FOUND);
    EXPECT_FALSE(hwmon_testing::fileExists(root + "/namespaces/root#test/instances/GrandChild"));

    // A class of the same name can come back, without the old instances.
    repository->createClass(ns, CIMClass("GrandChild", "Child"));
    EXPECT_EQ(repository->enumerateInstanceNamesForClass(ns, "GrandChild").size(), 0u);
}

TEST_F(ClassRepository, QualifierDeclarations)
{
    CIMQualifierDecl decl = repository->getQualifier(ns, "description");
    EXPECT_EQ(str(decl.getName().getString()), "Description");
    EXPECT_EQ(decl.getType(), CIMTYPE_STRING);
    EXPECT_TRUE(decl.getFlavor().hasFlavor(CIMFlavor::TRANSLATABLE));

    Array<CIMQualifierDecl> all = repository->enumerateQualifiers(ns);
    std::vector<std::string> declared;
    for (Uint32 i = 0; i < all.size(); i++)
        declared.push_back(str(all[i].getName().getString()));
    EXPECT_EQ(declared, (std::vector<std::string>{"Abstract", "Description", "In", "Key",
                                                  "MaxLen", "Units"}));

    // Setting replaces, keeping one declaration whatever the spelling.
    repository->setQualifier(ns, declaration("UNITS", CIMValue(String("m")), CIMScope::PROPERTY,
                                             CIMFlavor::DEFAULTS));
    EXPECT_EQ(repository->getQualifier(ns, "Units").getValue(), CIMValue(String("m")));
    EXPECT_EQ(repository->enumerateQualifiers(ns).size(), all.size());

    repository->deleteQualifier(ns, "Units");
    expectCode([&] { repository->getQualifier(ns, "Units"); }, CIM_ERR_NOT_FOUND);
    expectCode([&] { repository->deleteQualifier(ns, "Units"); }, CIM_ERR_NOT_FOUND);
    expectCode([&] { repository->getQualifier("root/none", "Key"); }, CIM_ERR_INVALID_NAMESPACE);
}

TEST_F(ClassRepository, Namespaces)
{
    repository->createNameSpace("root/cimv2");
    repository->createNameSpace("Root");
    repository->createNameSpace("caf\xC3\xA9/x");
    Array<CIMNamespaceName> all = repository->enumerateNameSpaces();
    std::vector<std::string> listed;
    for (Uint32 i = 0; i < all.size(); i++)
        listed.push_back(str(all[i].getString()));
    EXPECT_EQ(listed, (std::vector<std::string>{"caf\xC3\xA9/x", "Root", "root/cimv2",
                                                "root/test"}));
    EXPECT_TRUE(repository->nameSpaceExists("ROOT/CIMV2"));
    EXPECT_FALSE(repository->nameSpaceExists("root/none"));
    expectCode([&] { repository->createNameSpace("root/CIMv2"); }, CIM_ERR_ALREADY_EXISTS);

    // Classes of one namespace are not seen from another.
    expectCode([&] { repository->getClass("root/cimv2", "Base"); }, CIM_ERR_NOT_FOUND);
    expectCode([&] { repository->getClass("root/none", "Base"); }, CIM_ERR_INVALID_NAMESPACE);
    expectCode([&] { repository->createClass("root/none", CIMClass("X")); },
               CIM_ERR_INVALID_NAMESPACE);

    std::string message =
        expectCode([&] { repository->deleteNameSpace(ns); }, CIM_ERR_FAILED);
    EXPECT_NE(message.find("not empty"), std::string::npos) << message;
    repository->deleteNameSpace("ROOT/cimv2");
    EXPECT_FALSE(repository->nameSpaceExists("root/cimv2"));
    expectCode([&] { repository->deleteNameSpace("root/cimv2"); }, CIM_ERR_INVALID_NAMESPACE);
}
}
