// repository_support.h - a repository under a temporary PEGASUS_HOME
// holding classes made in the test, for the qualifier copy of the
// providers.
#ifndef HWMONPROV_REPOSITORY_SUPPORT_H
#define HWMONPROV_REPOSITORY_SUPPORT_H

#include "hwmon_testing.h"

#include <Pegasus/Common/CIMClass.h>
#include <Pegasus/Common/CIMQualifierDecl.h>
#include <Pegasus/Repository/CIMRepository.h>

#include <string>
#include <vector>

namespace hwmonprov_testing
{
using namespace Pegasus;

// PEGASUS_HOME points at a fresh directory while the object lives; the
// repository in it exists once create() was called.
class TestRepository
{
public:
    TestRepository() : _home("hwmonprov-home"), _env("PEGASUS_HOME", _home.path().c_str()) {}

    std::string path() const { return _home / "repository"; }

    // A repository with namespace root/cimv2, the qualifiers the classes
    // use, and the classes.
    void create(const std::vector<CIMClass>& classes)
    {
        CIMRepository repository(path().c_str(), CIMRepository::MODE_CREATE);
        CIMNamespaceName ns("root/cimv2");
        repository.createNameSpace(ns);
        CIMFlavor flavor = CIMFlavor::ENABLEOVERRIDE + CIMFlavor::TOSUBCLASS;
        repository.setQualifier(ns, CIMQualifierDecl("Key", CIMValue(false), CIMScope::PROPERTY,
                                                     CIMFlavor::DISABLEOVERRIDE +
                                                         CIMFlavor::TOSUBCLASS));
        repository.setQualifier(ns, CIMQualifierDecl("Description",
                                                     CIMValue(CIMTYPE_STRING, false),
                                                     CIMScope::ANY, flavor));
        repository.setQualifier(ns, CIMQualifierDecl("Units", CIMValue(CIMTYPE_STRING, false),
                                                     CIMScope::PROPERTY, flavor));
        for (const CIMClass& c : classes)
            repository.createClass(ns, c);
    }

private:
    hwmon_testing::TempDir _home;
    hwmon_testing::ScopedEnv _env;
};

inline CIMProperty describedProperty(const char* name, const CIMValue& value,
                                     const char* description, const char* units = nullptr,
                                     bool key = false)
{
    CIMProperty p(CIMName(name), value);
    if (key)
        p.addQualifier(CIMQualifier(CIMName("Key"), CIMValue(true)));
    p.addQualifier(CIMQualifier(CIMName("Description"), CIMValue(String(description))));
    if (units)
        p.addQualifier(CIMQualifier(CIMName("Units"), CIMValue(String(units))));
    return p;
}

// A small HM_TemperatureSensor: a class description, the key, and two
// readings with units.
inline CIMClass temperatureClass()
{
    CIMClass c(CIMName("HM_TemperatureSensor"));
    c.addQualifier(CIMQualifier(CIMName("Description"), CIMValue(String("A probe"))));
    c.addProperty(describedProperty("DeviceID", CIMValue(CIMTYPE_STRING, false), "The handle",
                                    nullptr, true));
    c.addProperty(describedProperty("CurrentReading", CIMValue(CIMTYPE_SINT32, false),
                                    "The reading", "Tenths of Degrees C"));
    c.addProperty(describedProperty("MaxReadable", CIMValue(CIMTYPE_SINT32, false), "The most",
                                    "Tenths of Degrees C"));
    return c;
}
}  // namespace hwmonprov_testing

#endif
