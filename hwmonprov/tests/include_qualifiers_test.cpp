// IncludeQualifiers against a repository made in the test: what it copies,
// where, and which errors it lets through.
#include "repository_support.h"

#include "HM_Door.h"
#include "HM_SMBIOSConfiguration.h"
#include "HM_TemperatureSensor.h"
#include "ResponseRecorder.h"
#include "hwmon_config.h"

#include <Pegasus/Common/Exception.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace hwmonprov_testing;
using namespace provider_testing;

// "Name=value" of each qualifier, in order.
template <typename Element>
std::vector<std::string> qualifiersOf(const Element& element)
{
    std::vector<std::string> out;
    for (Uint32 i = 0; i < element.getQualifierCount(); ++i)
        out.push_back(text(element.getQualifier(i).getName().getString()) + "=" +
                      text(element.getQualifier(i).getValue().toString()));
    return out;
}

using Strings = std::vector<std::string>;

class IncludeQualifiers : public ::testing::Test
{
protected:
    hwmon_testing::TempRoot root;
    TestRepository repository;
};

TEST_F(IncludeQualifiers, CopiesClassAndPropertyQualifiersMatchingNamesIgnoringCase)
{
    repository.create({temperatureClass()});
    ZYNPEG::HM_TemperatureSensor provider;
    CIMInstance instance{CIMName("HM_TemperatureSensor")};
    instance.addProperty(CIMProperty(CIMName("currentreading"), CIMValue(Sint32(250))));
    instance.addProperty(CIMProperty(CIMName("Extra"), CIMValue(String("x"))));
    instance.addProperty(CIMProperty(CIMName("DEVICEID"), CIMValue(String("52"))));

    provider.IncludeQualifiers(instance);

    EXPECT_EQ(qualifiersOf(instance), Strings{"Description=A probe"});
    ASSERT_EQ(instance.getPropertyCount(), 3u) << "no class property is added";
    EXPECT_EQ(qualifiersOf(instance.getProperty(0)),
              (Strings{"Description=The reading", "Units=Tenths of Degrees C"}));
    EXPECT_EQ(qualifiersOf(instance.getProperty(1)), Strings{}) << "not in the class";
    EXPECT_EQ(qualifiersOf(instance.getProperty(2)),
              (Strings{"Key=TRUE", "Description=The handle"}));
    // The values stay as they were.
    EXPECT_EQ(instance.getProperty(0).getValue().toString(), "250");
}

TEST_F(IncludeQualifiers, AnInstanceWithoutPropertiesGetsTheClassQualifiers)
{
    repository.create({temperatureClass()});
    ZYNPEG::HM_TemperatureSensor provider;
    CIMInstance instance{CIMName("HM_TemperatureSensor")};
    provider.IncludeQualifiers(instance);
    EXPECT_EQ(qualifiersOf(instance), Strings{"Description=A probe"});
    EXPECT_EQ(instance.getPropertyCount(), 0u);
}

TEST_F(IncludeQualifiers, RepositoryErrorsPassThrough)
{
    ZYNPEG::HM_Door door;
    CIMInstance instance{CIMName("HM_Door")};
    // No repository at all.
    EXPECT_THROW(door.IncludeQualifiers(instance), CIMException);
    // A repository without the class.
    repository.create({temperatureClass()});
    EXPECT_THROW(door.IncludeQualifiers(instance), CIMException);
    EXPECT_EQ(instance.getQualifierCount(), 0u);
}

TEST_F(IncludeQualifiers, ConfigurationInstancesCarryThemWhenAsked)
{
    CIMClass c(CIMName("HM_SMBIOSConfiguration"));
    c.addQualifier(CIMQualifier(CIMName("Description"), CIMValue(String("Settings"))));
    c.addProperty(describedProperty("Name", CIMValue(CIMTYPE_STRING, false), "The name", nullptr,
                                    true));
    repository.create({c});
    hwmon_testing::makeDirs(root / "/usr/local/share/vov");
    hwmon_testing::writeFile(root / HWMON_CONFIG_FILE, std::string(9, '\0'));

    ZYNPEG::HM_SMBIOSConfiguration provider;
    InstanceRecorder h;
    provider.enumerateInstances(OperationContext(), CIMObjectPath("HM_SMBIOSConfiguration"), true,
                                false, CIMPropertyList(), h);
    ASSERT_EQ(h.calls(), "processing deliver complete");
    EXPECT_EQ(qualifiersOf(h.instances[0]), Strings{"Description=Settings"});
    EXPECT_EQ(qualifiersOf(h.instances[0].getProperty(0)),
              (Strings{"Key=TRUE", "Description=The name"}));
}
}  // namespace
