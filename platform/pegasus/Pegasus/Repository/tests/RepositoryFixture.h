// The test repository shared by the repository's tests: a fresh
// repository with a namespace, a few standard qualifier declarations and a
// small class hierarchy built in code.
//
//   Base              [Description] Id (key string), Count (uint32 = 7),
//                     Note (string), Stamp (datetime); Reset([In] force)
//   Child : Base      overrides Count with [Units("things")], adds Extra
//   GrandChild : Child adds Level (uint8)
//   Numbered          N (key uint32), Flag (key boolean)
//   Shape             [Abstract] Name (key string)
#ifndef PEGASUS_REPOSITORY_TESTS_REPOSITORYFIXTURE_H
#define PEGASUS_REPOSITORY_TESTS_REPOSITORYFIXTURE_H

#include <Pegasus/Common/Exception.h>
#include <Pegasus/Repository/CIMRepository.h>

#include <hwmon_testing.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace repository_test
{
using namespace Pegasus;

inline std::string str(const String& s)
{
    return std::string(static_cast<const char*>(s.getCString()));
}

inline CIMQualifierDecl declaration(const char* name, const CIMValue& value,
                                    const CIMScope& scope, const CIMFlavor& flavor)
{
    return CIMQualifierDecl(name, value, scope, flavor);
}

inline CIMQualifier qualifier(const char* name, const CIMValue& value)
{
    return CIMQualifier(name, value);
}

inline CIMProperty keyProperty(const char* name, const CIMValue& value)
{
    CIMProperty p(name, value);
    p.addQualifier(qualifier("Key", CIMValue(true)));
    return p;
}

// Runs f, which must throw CIMException with code; returns its message.
template<class F>
std::string expectCode(F f, CIMStatusCode code)
{
    try
    {
        f();
        ADD_FAILURE() << "no exception; expected " << cimStatusCodeName(code);
    }
    catch (const CIMException& e)
    {
        EXPECT_EQ(e.getCode(), code) << str(e.getMessage());
        return str(e.getMessage());
    }
    return std::string();
}

// An instance of Base, Child or GrandChild with its key and a note.
inline CIMInstance item(const char* className, const char* id, const char* note = nullptr)
{
    CIMInstance instance(className);
    instance.addProperty(CIMProperty("Id", CIMValue(String(id))));
    if (note)
        instance.addProperty(CIMProperty("Note", CIMValue(String(note))));
    return instance;
}

inline CIMObjectPath itemPath(const char* className, const char* id)
{
    Array<CIMKeyBinding> keys;
    keys.append(CIMKeyBinding("Id", id, CIMKeyBinding::STRING));
    return CIMObjectPath(String(), CIMNamespaceName(), className, keys);
}

inline String noteOf(const CIMConstInstance& instance)
{
    String note;
    Uint32 i = instance.findProperty("Note");
    if (i != PEG_NOT_FOUND)
        instance.getProperty(i).getValue().get(note);
    return note;
}

// A child process that runs body and exits; killed if the test ends first.
class Child
{
public:
    explicit Child(const std::function<void()>& body)
    {
        _pid = fork();
        if (_pid == 0)
        {
            int status = 0;
            try
            {
                body();
            }
            catch (const Exception& e)
            {
                fprintf(stderr, "child: %s\n", str(e.getMessage()).c_str());
                status = 2;
            }
            _exit(status);
        }
    }
    ~Child()
    {
        if (_pid > 0)
        {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }
    int wait()
    {
        int status = -1;
        waitpid(_pid, &status, 0);
        _pid = -1;
        return status;
    }
    void kill9()
    {
        kill(_pid, SIGKILL);
        wait();
    }

private:
    pid_t _pid;
};

class RepositoryFixture : public ::testing::Test
{
protected:
    RepositoryFixture() : root(dir / "repository")
    {
        repository.reset(new CIMRepository(root.c_str(), CIMRepository::MODE_CREATE));
        repository->createNameSpace(ns);
        for (const CIMQualifierDecl& decl : standardDeclarations())
            repository->setQualifier(ns, decl);
        createHierarchy();
    }

    static std::vector<CIMQualifierDecl> standardDeclarations()
    {
        CIMFlavor locked = CIMFlavor::DISABLEOVERRIDE + CIMFlavor::TOSUBCLASS;
        CIMFlavor open = CIMFlavor::ENABLEOVERRIDE + CIMFlavor::TOSUBCLASS;
        CIMFlavor restricted = CIMFlavor::ENABLEOVERRIDE + CIMFlavor::RESTRICTED;
        return {
            declaration("Key", CIMValue(false), CIMScope::PROPERTY + CIMScope::REFERENCE, locked),
            declaration("Abstract", CIMValue(false),
                        CIMScope::CLASS + CIMScope::ASSOCIATION + CIMScope::INDICATION, restricted),
            declaration("Description", CIMValue(CIMTYPE_STRING, false), CIMScope::ANY,
                        open + CIMFlavor::TRANSLATABLE),
            declaration("Units", CIMValue(CIMTYPE_STRING, false),
                        CIMScope::PROPERTY + CIMScope::METHOD + CIMScope::PARAMETER, open),
            declaration("In", CIMValue(true), CIMScope::PARAMETER, locked),
            declaration("MaxLen", CIMValue(CIMTYPE_UINT32, false),
                        CIMScope::PROPERTY + CIMScope::METHOD + CIMScope::PARAMETER, open),
        };
    }

    void createHierarchy()
    {
        CIMClass base("Base");
        base.addQualifier(qualifier("Description", CIMValue(String("the base"))));
        base.addProperty(keyProperty("Id", CIMValue(CIMTYPE_STRING, false)));
        base.addProperty(CIMProperty("Count", CIMValue(Uint32(7))));
        base.addProperty(CIMProperty("Note", CIMValue(CIMTYPE_STRING, false)));
        base.addProperty(CIMProperty("Stamp", CIMValue(CIMTYPE_DATETIME, false)));
        CIMMethod reset("Reset", CIMTYPE_UINT32);
        CIMParameter force("Force", CIMTYPE_BOOLEAN);
        force.addQualifier(qualifier("In", CIMValue(true)));
        reset.addParameter(force);
        base.addMethod(reset);
        repository->createClass(ns, base);

        CIMClass child("Child", "Base");
        CIMProperty count("Count", CIMValue(Uint32(9)));
        count.addQualifier(qualifier("Units", CIMValue(String("things"))));
        child.addProperty(count);
        child.addProperty(CIMProperty("Extra", CIMValue(CIMTYPE_STRING, false)));
        repository->createClass(ns, child);

        CIMClass grandChild("GrandChild", "Child");
        grandChild.addProperty(CIMProperty("Level", CIMValue(CIMTYPE_UINT8, false)));
        repository->createClass(ns, grandChild);

        CIMClass numbered("Numbered");
        numbered.addProperty(keyProperty("N", CIMValue(CIMTYPE_UINT32, false)));
        numbered.addProperty(keyProperty("Flag", CIMValue(CIMTYPE_BOOLEAN, false)));
        repository->createClass(ns, numbered);

        CIMClass shape("Shape");
        shape.addQualifier(qualifier("Abstract", CIMValue(true)));
        shape.addProperty(keyProperty("Name", CIMValue(CIMTYPE_STRING, false)));
        repository->createClass(ns, shape);
    }

    hwmon_testing::TempDir dir{"repository-test"};
    std::string root;
    CIMNamespaceName ns{"root/test"};
    std::unique_ptr<CIMRepository> repository;
};
}

#endif
