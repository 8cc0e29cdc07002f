// HM_NumericSensor and HM_BinarySensor called in-process over a tree built
// from the fixtures of real chips: every sensor of every chip kind, the
// properties of each kind, unreadable sensors kept with the state
// "Unknown", the keys and the three read operations.
#include <gtest/gtest.h>

#include <Pegasus/Common/CIMValue.h>

#include <memory>
#include <string>

#include "HM_BinarySensor.h"
#include "HM_NumericSensor.h"
#include "HwmonTree.h"
#include "ResponseRecorder.h"
#include "hwmon_testing.h"

namespace
{
using namespace provider_testing;
using hwmonfs_testing::HwmonTree;

const char* const kFixtures[] = {"coretemp", "k10temp",  "nct6798",   "it8728",
                                 "drivetemp", "nvme",    "acpitz",    "acpitz-zone1",
                                 "pmbus-psu", "lm90-faulty"};

// The properties of an instance as "Name=value" joined by ';' in the
// instance's order, arrays as {a,b}; NULL values are left out.
std::string rendered(const CIMInstance& instance)
{
    std::string out;
    for (Uint32 i = 0; i < instance.getPropertyCount(); i++)
    {
        CIMConstProperty p = instance.getProperty(i);
        const CIMValue value = p.getValue();
        if (value.isNull())
            continue;
        std::string shown;
        if (value.isArray() && value.getType() == CIMTYPE_STRING)
        {
            Array<String> items;
            value.get(items);
            for (Uint32 k = 0; k < items.size(); k++)
                shown += (k ? "," : "") + text(items[k]);
            shown = "{" + shown + "}";
        }
        else if (value.isArray())
        {
            Array<Uint16> items;
            value.get(items);
            for (Uint32 k = 0; k < items.size(); k++)
                shown += (k ? "," : "") + std::to_string(items[k]);
            shown = "{" + shown + "}";
        }
        else
        {
            shown = text(value.toString());
        }
        out += (out.empty() ? "" : ";") + text(p.getName().getString()) + "=" + shown;
    }
    return out;
}

CIMObjectPath referenceTo(const char* className, const char* keyName, const std::string& key)
{
    Array<CIMKeyBinding> keys;
    keys.append(CIMKeyBinding(CIMName(keyName), String(key.c_str()), CIMKeyBinding::STRING));
    return CIMObjectPath(String(), CIMNamespaceName(), CIMName(className), keys);
}

class HwmonSensorProviders : public ::testing::Test
{
protected:
    HwmonSensorProviders()
    {
        numeric.readFrom(tree.files(), tree.sysDir());
        binary.readFrom(tree.files(), tree.sysDir());
    }

    void addAll()
    {
        unsigned number = 0;
        for (const char* name : kFixtures)
            tree.add(HwmonTree::fixture(name), number++);
    }

    InstanceRecorder enumerate(ZYNPEG::OrvikPegProv& provider)
    {
        InstanceRecorder h;
        provider.enumerateInstances(context, CIMObjectPath(provider.getClassName()), false, false,
                                    CIMPropertyList(), h);
        return h;
    }

    // The instance of `id` among those enumerated, rendered.
    std::string instanceOf(ZYNPEG::OrvikPegProv& provider, const std::string& id)
    {
        for (const CIMInstance& instance : enumerate(provider).instances)
        {
            std::string r = rendered(instance);
            if (r.rfind("DeviceID=" + id + ";", 0) == 0)
                return r;
        }
        return "<none>";
    }

    hwmon_testing::TempDir dir{"hwmon-providers"};
    HwmonTree tree{dir / "sys"};
    ZYNPEG::HM_NumericSensor numeric;
    ZYNPEG::HM_BinarySensor binary;
    OperationContext context;
};

TEST_F(HwmonSensorProviders, OneInstancePerSensorOfEveryChip)
{
    addAll();
    InstanceRecorder numbers = enumerate(numeric);
    InstanceRecorder switches = enumerate(binary);
    // Sensors of the fixtures: 2 acpitz, 3 coretemp, 1 drivetemp, 8 it8728,
    // 2 k10temp, 4 lm90, 8 nct6798, 2 nvme, 8 PSU; 3 intrusion switches.
    EXPECT_EQ(numbers.instances.size(), 38u);
    EXPECT_EQ(switches.instances.size(), 3u);
    EXPECT_EQ(numbers.calls().substr(0, 19), "processing deliver ");
    EXPECT_EQ(numbers.calls().substr(numbers.calls().size() - 8), "complete");
    for (const CIMInstance& instance : numbers.instances)
        EXPECT_EQ(instance.getClassName(), CIMName("HM_NumericSensor"));

    PathRecorder names;
    numeric.enumerateInstanceNames(context, CIMObjectPath("HM_NumericSensor"), names);
    ASSERT_EQ(names.paths.size(), 38u);
    EXPECT_EQ(names.paths[0].toString(),
              "HM_NumericSensor.DeviceID=\"acpitz-acpi-0@thermal_thermal_zone0/temp1\"");
    EXPECT_EQ(names.paths[4].toString(), "HM_NumericSensor.DeviceID=\"coretemp-isa-0000/temp3\"");
}

// Each kind's units and limits, as a console reads them.
TEST_F(HwmonSensorProviders, PropertiesOfEachKind)
{
    addAll();
    struct Case
    {
        const char* id;
        const char* instance;
    };
    const Case cases[] = {
        {"coretemp-isa-0000/temp1",
         "DeviceID=coretemp-isa-0000/temp1;ElementName=Package id 0;SensorType=2;BaseUnits=2;"
         "UnitModifier=-3;RateUnits=0;CurrentReading=45000;UpperThresholdNonCritical=80000;"
         "UpperThresholdCritical=100000;SupportedThresholds={1,3};CurrentState=Normal;"
         "PossibleStates={Unknown,Normal,Upper Non-Critical,Upper Critical};HealthState=5;"
         "OperationalStatus={2}"},
        {"nct6798-isa-0290/in1",
         "DeviceID=nct6798-isa-0290/in1;ElementName=in1;SensorType=3;BaseUnits=5;"
         "UnitModifier=-3;RateUnits=0;CurrentReading=1008;LowerThresholdNonCritical=0;"
         "UpperThresholdNonCritical=0;SupportedThresholds={0,1};CurrentState=Upper Non-Critical;"
         "PossibleStates={Unknown,Normal,Lower Non-Critical,Upper Non-Critical};HealthState=10;"
         "OperationalStatus={2}"},
        {"nct6798-isa-0290/fan2",
         "DeviceID=nct6798-isa-0290/fan2;ElementName=fan2;SensorType=5;BaseUnits=19;"
         "UnitModifier=0;RateUnits=0;CurrentReading=0;LowerThresholdNonCritical=300;"
         "SupportedThresholds={0};CurrentState=Lower Non-Critical;"
         "PossibleStates={Unknown,Normal,Lower Non-Critical};HealthState=10;OperationalStatus={2}"},
        {"it8728-isa-0a30/temp1",  // the chip's plain alarm judges its odd limits
         "DeviceID=it8728-isa-0a30/temp1;ElementName=temp1;SensorType=2;BaseUnits=2;"
         "UnitModifier=-3;RateUnits=0;CurrentReading=36000;LowerThresholdNonCritical=127000;"
         "UpperThresholdNonCritical=127000;SupportedThresholds={0,1};CurrentState=Normal;"
         "PossibleStates={Unknown,Normal,Lower Non-Critical,Upper Non-Critical};HealthState=5;"
         "OperationalStatus={2}"},
        {"pmbus-i2c-0-58/curr2",
         "DeviceID=pmbus-i2c-0-58/curr2;ElementName=iout1;SensorType=4;BaseUnits=6;"
         "UnitModifier=-3;RateUnits=0;CurrentReading=183500;UpperThresholdNonCritical=225000;"
         "UpperThresholdCritical=245000;SupportedThresholds={1,3};CurrentState=Normal;"
         "PossibleStates={Unknown,Normal,Upper Non-Critical,Upper Critical};HealthState=5;"
         "OperationalStatus={2}"},
        {"pmbus-i2c-0-58/power1",  // 2212.5 W: in milliwatts, as microwatts overflow
         "DeviceID=pmbus-i2c-0-58/power1;ElementName=pin;SensorType=13;BaseUnits=7;"
         "UnitModifier=-3;RateUnits=0;CurrentReading=2212500;SupportedThresholds={};"
         "CurrentState=Normal;PossibleStates={Unknown,Normal};HealthState=5;OperationalStatus={2}"},
        {"drivetemp-scsi-0-0/temp1",
         "DeviceID=drivetemp-scsi-0-0/temp1;ElementName=temp1;SensorType=2;BaseUnits=2;"
         "UnitModifier=-3;RateUnits=0;CurrentReading=35000;LowerThresholdNonCritical=0;"
         "UpperThresholdNonCritical=60000;LowerThresholdCritical=-40000;"
         "UpperThresholdCritical=70000;SupportedThresholds={0,1,2,3};CurrentState=Normal;"
         "PossibleStates={Unknown,Normal,Lower Non-Critical,Upper Non-Critical,Lower Critical,"
         "Upper Critical};HealthState=5;OperationalStatus={2}"},
        {"nvme-pci-0100/temp2",
         "DeviceID=nvme-pci-0100/temp2;ElementName=Sensor 1;SensorType=2;BaseUnits=2;"
         "UnitModifier=-3;RateUnits=0;CurrentReading=38850;LowerThresholdNonCritical=-273150;"
         "UpperThresholdNonCritical=65261850;SupportedThresholds={0,1};CurrentState=Normal;"
         "PossibleStates={Unknown,Normal,Lower Non-Critical,Upper Non-Critical};HealthState=5;"
         "OperationalStatus={2}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(instanceOf(numeric, c.id), c.instance);
}

// A fault, a failing or a missing input: served, without a reading, in
// the state "Unknown" (never dropped, never zero).
TEST_F(HwmonSensorProviders, UnreadableSensorsAreUnknown)
{
    tree.add(HwmonTree::fixture("lm90-faulty"), 5);
    const char* const unreadable[][2] = {
        {"lm90-i2c-1-4c/temp2", "HealthState=20;OperationalStatus={6}"},  // fault, ENODATA
        {"lm90-i2c-1-4c/temp3", "HealthState=0;OperationalStatus={0}"},   // EIO
        {"lm90-i2c-1-4c/temp4", "HealthState=0;OperationalStatus={0}"},   // no input file
    };
    for (const auto& u : unreadable)
    {
        SCOPED_TRACE(u[0]);
        std::string instance = instanceOf(numeric, u[0]);
        EXPECT_EQ(instance.find("CurrentReading"), std::string::npos) << instance;
        EXPECT_NE(instance.find(";CurrentState=Unknown;"), std::string::npos) << instance;
        EXPECT_NE(instance.find(u[1]), std::string::npos) << instance;
    }
    EXPECT_NE(instanceOf(numeric, "lm90-i2c-1-4c/temp1").find("CurrentReading=38000"),
              std::string::npos);

    // The input comes back: so does the reading.
    tree.files().heal(tree.attribute(5, "temp3_input"));
    tree.set(5, "temp3_input", "51000");
    EXPECT_NE(instanceOf(numeric, "lm90-i2c-1-4c/temp3").find("CurrentReading=51000"),
              std::string::npos);
}

TEST_F(HwmonSensorProviders, IntrusionSwitches)
{
    addAll();
    EXPECT_EQ(instanceOf(binary, "nct6798-isa-0290/intrusion1"),
              "DeviceID=nct6798-isa-0290/intrusion1;ElementName=intrusion1;SensorType=16;"
              "CurrentReading=TRUE;ExpectedReading=FALSE;InterpretationOfTrue=Intrusion detected;"
              "InterpretationOfFalse=No intrusion;CurrentState=Intrusion detected;"
              "PossibleStates={Unknown,Normal,Intrusion detected};HealthState=10;"
              "OperationalStatus={2}");
    EXPECT_NE(instanceOf(binary, "it8728-isa-0a30/intrusion0").find("CurrentReading=FALSE"),
              std::string::npos);
    EXPECT_EQ(instanceOf(binary, "coretemp-isa-0000/temp1"), "<none>");
}

TEST_F(HwmonSensorProviders, GetInstanceByKey)
{
    addAll();
    struct Case
    {
        const char* keyName;
        const char* key;
        const char* calls;
    };
    const Case cases[] = {
        {"DeviceID", "k10temp-pci-00c3/temp3", "processing deliver complete"},
        {"deviceid", "K10TEMP-PCI-00C3/TEMP3", "processing deliver complete"},
        {"DeviceID", "k10temp-pci-00c3/temp2", "processing complete"},
        {"DeviceID", "nct6798-isa-0290/intrusion0", "processing complete"},  // a switch
        {"Name", "k10temp-pci-00c3/temp3", "processing complete"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        InstanceRecorder h;
        numeric.getInstance(context, referenceTo("HM_NumericSensor", c.keyName, c.key), false,
                            false, CIMPropertyList(), h);
        EXPECT_EQ(h.calls(), c.calls);
        if (!h.instances.empty())
        {
            EXPECT_EQ(rendered(h.instances[0]).substr(0, 58),
                      "DeviceID=k10temp-pci-00c3/temp3;ElementName=Tccd1;SensorTy");
        }
    }
}

TEST_F(HwmonSensorProviders, MachineWithoutHwmonChips)
{
    ZYNPEG::HM_NumericSensor absent;
    absent.readFrom(tree.files(), dir / "nothing-here");
    InstanceRecorder h;
    absent.enumerateInstances(context, CIMObjectPath("HM_NumericSensor"), false, false,
                              CIMPropertyList(), h);
    EXPECT_EQ(h.calls(), "processing complete");
    PathRecorder names;
    absent.enumerateInstanceNames(context, CIMObjectPath("HM_NumericSensor"), names);
    EXPECT_EQ(names.calls(), "processing complete");
}
}  // namespace
