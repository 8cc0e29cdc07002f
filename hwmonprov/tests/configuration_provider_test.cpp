// The configuration provider called in-process: instances from the file,
// working values changed by modifyInstance and moved by GetConfig and
// SetConfig under the field mask, the type rules and the check of trap
// destinations, and TestTrap with a stand-in trapgen.
#include "ResponseRecorder.h"
#include "config_test_support.h"

#include "HM_SMBIOSConfiguration.h"
#include "hwmon_testing.h"
#include "trapgen_recorder.h"

#include <Pegasus/Common/CIMDateTime.h>
#include <Pegasus/Common/Exception.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace hwmonprov_testing;
using namespace provider_testing;
using ZYNPEG::HM_SMBIOSConfiguration;
using ::testing::HasSubstr;

// The class name doubles as the value of the one key, and a keyless path of it is the default
// reference for method calls.
const char kClass[] = "HM_SMBIOSConfiguration";

// Builds a path with one string key binding and an empty host and namespace. The defaults name the
// single instance, and the tests change the key value, key name or class to see what the provider
// refuses.
CIMObjectPath instanceName(const char* key = kClass, const char* keyName = "Name",
                           const char* className = kClass)
{
    Array<CIMKeyBinding> keys;
    keys.append(CIMKeyBinding(CIMName(keyName), String(key), CIMKeyBinding::STRING));
    return CIMObjectPath(String(), CIMNamespaceName(), CIMName(className), keys);
}

// Converts between std::string lists and Pegasus string arrays, so destinations can be compared
// with the Config vectors of the support header.
Array<String> strings(const std::vector<std::string>& texts)
{
    Array<String> out;
    for (const std::string& t : texts)
        out.append(String(t.c_str()));
    return out;
}

std::vector<std::string> texts(const Array<String>& strings)
{
    std::vector<std::string> out;
    for (Uint32 i = 0; i < strings.size(); ++i)
        out.emplace_back(strings[i].getCString());
    return out;
}

// A modified instance carrying the given properties.
CIMInstance modified(const std::vector<CIMProperty>& properties)
{
    // The instance carries only the class name and the given properties, with no key. Which
    // instance is meant comes from the separate object path passed to modifyInstance.
    CIMInstance instance{CIMName(kClass)};
    for (const CIMProperty& p : properties)
        instance.addProperty(p);
    return instance;
}

CIMProperty property(const char* name, const CIMValue& value)
{
    return CIMProperty(CIMName(name), value);
}

// Date-times are shown in UTC while it lives.
class UtcZone
{
public:
    // The member initializer below has already set TZ to UTC when this body runs, so tzset picks
    // up that zone before any provider converts a time.
    UtcZone() { tzset(); }
    ~UtcZone()
    {
        // The ScopedEnv is destroyed first and tzset is called after it, so the C library rereads
        // TZ as it stands once the ScopedEnv is gone. The opposite order would leave UTC cached
        // for later tests.
        _tz.reset();
        tzset();
    }

private:
    std::unique_ptr<hwmon_testing::ScopedEnv> _tz =
        std::make_unique<hwmon_testing::ScopedEnv>("TZ", "UTC");
};

// Each test gets a fresh temporary root, the UTC zone and a default operation context. The members
// are built in declaration order and torn down in reverse.
class ConfigurationProvider : public ::testing::Test
{
protected:
    // file_lock is process-wide and some tests set it to 1. Clearing it here means a test that
    // stops early at a failed assertion cannot leave later tests seeing a write in progress.
    ~ConfigurationProvider() override { file_lock = 0; }

    std::string path() const { return root / HWMON_CONFIG_FILE; }

    // The directory is made first so the file can be created. The bytes follow the format's own
    // layout from fileBytes: the header, then each destination followed by ';'.
    void writeConfig(const Config& config)
    {
        hwmon_testing::makeDirs(root / "/usr/local/share/vov");
        hwmon_testing::writeFile(path(), fileBytes(config));
    }

    Config fileConfig()
    {
        // Reads back through ReadConfigFile, so the check covers what the library sees rather than
        // raw bytes. The record starts zeroed, and EXPECT rather than ASSERT lets a failed read
        // still return whatever the record decodes to.
        std::vector<unsigned char> record(HWMON_CONFIG_RECORD_SIZE);
        EXPECT_EQ(ReadConfigFile(record.data()), 0);
        return configOf(record);
    }

    // Calls getInstance with both flags false and an empty property list. The recorder's calls()
    // gives the handler calls as text, such as "processing deliver complete" when an instance was
    // delivered.
    InstanceRecorder get(HM_SMBIOSConfiguration& p, const CIMObjectPath& name = instanceName())
    {
        InstanceRecorder h;
        p.getInstance(context, name, false, false, CIMPropertyList(), h);
        return h;
    }

    PlainRecorder modify(HM_SMBIOSConfiguration& p, const CIMInstance& instance,
                         const CIMObjectPath& name = instanceName())
    {
        PlainRecorder h;
        p.modifyInstance(context, name, instance, false, CIMPropertyList(), h);
        return h;
    }

    // modifyInstance of the working trap destinations alone; the calls.
    std::string setDestinations(HM_SMBIOSConfiguration& p,
                                const std::vector<std::string>& destinations)
    {
        return modify(p, modified({property("EventTrapAddress",
                                            CIMValue(strings(destinations)))}))
            .calls();
    }

    MethodRecorder invoke(HM_SMBIOSConfiguration& p, const char* method,
                          const Array<CIMParamValue>& in,
                          const CIMObjectPath& reference = CIMObjectPath(kClass))
    {
        MethodRecorder h;
        p.invokeMethod(context, reference, CIMName(method), in, h);
        return h;
    }

    // GetConfig or SetConfig with one uint32 "Flag"; the returned mask.
    Uint32 callWithFlag(HM_SMBIOSConfiguration& p, const char* method, Uint32 flag)
    {
        Array<CIMParamValue> in;
        in.append(CIMParamValue("Flag", CIMValue(flag)));
        // Every answered call is expected to go through processing, deliver and complete. EXPECT
        // is used because ASSERT cannot appear in a function that returns a value.
        MethodRecorder h = invoke(p, method, in);
        EXPECT_EQ(h.calls(), "processing deliver complete");
        // Without exactly one return value, 0xDEAD is returned; no test expects that result, so
        // the caller's own check fails as well.
        if (h.returnValues.size() != 1)
            return 0xDEAD;
        EXPECT_EQ(h.returnValues[0].getType(), CIMTYPE_UINT32);
        Uint32 result = 0;
        h.returnValues[0].get(result);
        return result;
    }

    // Makes `config` the working values (through a file and GetConfig) and
    // puts the file back as it was.
    void setWorking(HM_SMBIOSConfiguration& p, const Config& config)
    {
        // An empty saved copy is treated as no file, and the file is then removed again, so the
        // test sees the same file state it had before.
        std::string old = hwmon_testing::fileExists(path()) ? hwmon_testing::readFile(path()) : "";
        writeConfig(config);
        // 0x1F selects all five fields, so GetConfig replaces every working value with the file's.
        // A failure here ends only this helper, and the caller goes on.
        ASSERT_EQ(callWithFlag(p, "GetConfig", 0x1F), 0x1Fu);
        if (old.empty())
            ASSERT_EQ(unlink(path().c_str()), 0);
        else
            hwmon_testing::writeFile(path(), old);
    }

    // Reads the working values through the provider's getters rather than the file, so tests can
    // tell the two apart.
    static Config working(HM_SMBIOSConfiguration& p)
    {
        Config c;
        c.shutdownTempHigh = p.getShutdownTempHigh();
        c.powerOnEnabled = p.getScheduledPowerOnEnabled();
        c.platform = p.getPlatform();
        c.powerOnTime = p.getScheduledPowerOnTime();
        c.destinations = texts(p.getEventTrapAddress());
        return c;
    }

    hwmon_testing::TempRoot root;
    UtcZone utc;
    OperationContext context;
};

// Two configurations that differ in every field.
Config fileA()
{
    // fileA and workingB differ in every field, so any field copied between the file and the
    // working values shows up in a comparison.
    Config c;
    c.shutdownTempHigh = 1;
    c.powerOnEnabled = 0;
    c.platform = 0x0102;
    c.powerOnTime = 1136088000;  // 2006-01-01 04:00:00 UTC
    c.destinations = {"10.0.0.1", "trap.example"};
    return c;
}

Config workingB()
{
    Config c;
    c.shutdownTempHigh = 0;
    c.powerOnEnabled = 1;
    c.platform = 0x0B0B;
    c.powerOnTime = 1700000000;
    c.destinations = {"192.168.1.9", "a-b", "c"};
    return c;
}

// The fields of `selected` where the mask has their bit, the others of
// `rest`.
Config mix(unsigned mask, const Config& selected, const Config& rest)
{
    // Starts from rest and takes a field from selected for each set bit: 0x01 platform, 0x02
    // ShutdownTempHigh, 0x04 destinations, 0x08 power-on enabled, 0x10 power-on time. For example,
    // mask 0x05 with workingB over fileA gives platform 0x0B0B and three destinations, plus
    // fileA's other three fields.
    Config c = rest;
    if (mask & 0x01)
        c.platform = selected.platform;
    if (mask & 0x02)
        c.shutdownTempHigh = selected.shutdownTempHigh;
    if (mask & 0x04)
        c.destinations = selected.destinations;
    if (mask & 0x08)
        c.powerOnEnabled = selected.powerOnEnabled;
    if (mask & 0x10)
        c.powerOnTime = selected.powerOnTime;
    return c;
}

// Covers each single bit and two mixes: 0x05 is platform and destinations, and 0x1A is
// ShutdownTempHigh, enabled and time. It also covers all five bits, every bit set (expected back
// as 0x1F), and 0x20, which selects nothing, so the result is 0 and nothing moves.
const Uint32 kMasks[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x05, 0x1A, 0x1F, 0xFFFFFFFF, 0x20};

TEST_F(ConfigurationProvider, WorkingValuesComeFromTheFileWhenMade)
{
    {
        // Made in its own scope before the file exists, so it reads nothing and is gone before the
        // file is written. The second provider shows that values are read when a provider is
        // constructed.
        HM_SMBIOSConfiguration p;
        EXPECT_EQ(working(p), Config{}) << "no file";
    }
    writeConfig(fileA());
    HM_SMBIOSConfiguration p;
    EXPECT_EQ(working(p), fileA());
}

TEST_F(ConfigurationProvider, TheInstanceShowsTheFile)
{
    writeConfig(fileA());
    HM_SMBIOSConfiguration p;
    InstanceRecorder h = get(p);
    ASSERT_EQ(h.calls(), "processing deliver complete");
    const CIMInstance& instance = h.instances[0];
    EXPECT_EQ(instance.getClassName(), CIMName(kClass));

    // Properties are checked by position, so the order Name, Platform, ShutdownTempHigh, enabled,
    // time, destinations is part of what the test expects.
    struct Expected
    {
        const char* name;
        CIMValue value;
        Uint32 arraySize;
    };
    // ShutdownTempHigh 1 shows as true and enabled 0 as false. 1136088000 seconds shows as a
    // date-time with a +000 offset, because the fixture runs in UTC.
    const Expected expected[] = {
        {"Name", CIMValue(String(kClass)), 0},
        {"Platform", CIMValue(Uint16(0x0102)), 0},
        {"ShutdownTempHigh", CIMValue(Boolean(true)), 0},
        {"ScheduledPowerOn_Enabled", CIMValue(Boolean(false)), 0},
        {"ScheduledPowerOn_Time", CIMValue(CIMDateTime("20060101040000.000000+000")), 0},
        {"EventTrapAddress", CIMValue(strings({"10.0.0.1", "trap.example"})), 2},
    };
    ASSERT_EQ(instance.getPropertyCount(), std::size(expected));
    for (Uint32 i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        CIMConstProperty property = instance.getProperty(i);
        EXPECT_EQ(property.getName(), CIMName(expected[i].name));
        EXPECT_TRUE(property.getValue() == expected[i].value) << property.getValue().toString();
        EXPECT_EQ(property.getArraySize(), expected[i].arraySize);
    }
    // Property 4 is the time. Its text form is checked too, since that text depends on the zone
    // set by UtcZone.
    EXPECT_EQ(instance.getProperty(4).getValue().toString(), "20060101040000.000000+000");

    InstanceRecorder all;
    // Enumeration yields the same instance, and the name it gives leads back to that instance
    // through getInstance.
    p.enumerateInstances(context, CIMObjectPath(kClass), false, false, CIMPropertyList(), all);
    ASSERT_EQ(all.calls(), "processing deliver complete");
    EXPECT_TRUE(all.instances[0].identical(instance));

    PathRecorder names;
    p.enumerateInstanceNames(context, CIMObjectPath(kClass), names);
    ASSERT_EQ(names.calls(), "processing deliver complete");
    EXPECT_EQ(names.paths[0].toString(), "HM_SMBIOSConfiguration.Name=\"HM_SMBIOSConfiguration\"");
    EXPECT_TRUE(get(p, names.paths[0]).instances.at(0).identical(instance));
}

TEST_F(ConfigurationProvider, NoTimeShowsTheClearedDateTime)
{
    Config config = fileA();
    // A time of -1 is expected to show as the cleared CIMDateTime. Its text is the all-zero
    // interval form, with ':' in place of an offset sign.
    config.powerOnTime = -1;
    writeConfig(config);
    HM_SMBIOSConfiguration p;
    InstanceRecorder h = get(p);
    ASSERT_EQ(h.instances.size(), 1u);
    const CIMInstance& instance = h.instances[0];
    CIMConstProperty time = instance.getProperty(instance.findProperty("ScheduledPowerOn_Time"));
    EXPECT_TRUE(time.getValue() == CIMValue(CIMDateTime()));
    EXPECT_EQ(time.getValue().toString(), "00000000000000.000000:000");
}

TEST_F(ConfigurationProvider, TheKeyMatchesTheClassNameIgnoringCase)
{
    writeConfig(fileA());
    HM_SMBIOSConfiguration p;
    struct Case
    {
        const char* key;
        const char* keyName;
        bool found;
    };
    const Case cases[] = {
        {"HM_SMBIOSConfiguration", "Name", true},
        {"hm_smbiosconfiguration", "Name", true},
        {"HM_SMBIOSConfiguration", "name", true},
        {"HM_SMBIOSConfiguration ", "Name", false},
        {"Other", "Name", false},
        {"HM_SMBIOSConfiguration", "Key", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.keyName) + "=" + c.key);
        // A match ignores the case of both the key name and its value, but not a trailing space. A
        // miss is answered with processing and complete, with nothing delivered and no exception.
        EXPECT_EQ(get(p, instanceName(c.key, c.keyName)).calls(),
                  c.found ? "processing deliver complete" : "processing complete");
    }
}

TEST_F(ConfigurationProvider, WithoutAReadableFileNothingIsServed)
{
    // The first pass has no file. The second has a file but holds file_lock, so the read is
    // refused in both passes and the working values stay zero.
    for (bool busy : {false, true})
    {
        SCOPED_TRACE(busy ? "a write in progress" : "no file");
        if (busy)
        {
            writeConfig(fileA());
            file_lock = 1;  // as if WriteConfigFile were running in this process
        }
        HM_SMBIOSConfiguration p;
        EXPECT_EQ(working(p), Config{});
        EXPECT_EQ(get(p).calls(), "processing complete");
        InstanceRecorder all;
        p.enumerateInstances(context, CIMObjectPath(kClass), false, false, CIMPropertyList(), all);
        EXPECT_EQ(all.calls(), "processing complete");
        PathRecorder names;
        p.enumerateInstanceNames(context, CIMObjectPath(kClass), names);
        EXPECT_EQ(names.calls(), "processing complete");
        // GetConfig reports zero fields selected and leaves the working values as they were.
        EXPECT_EQ(callWithFlag(p, "GetConfig", 0x1F), 0u);
        EXPECT_EQ(working(p), Config{});
        if (busy)
        {
            // SetConfig also reports 0 while the lock is held, and once the lock is cleared the
            // file still holds fileA.
            EXPECT_EQ(callWithFlag(p, "SetConfig", 0x1F), 0u);
            file_lock = 0;
            EXPECT_EQ(fileConfig(), fileA()) << "the busy file was not written";
        }
    }
}

TEST_F(ConfigurationProvider, ChangesReachTheFileOnlyThroughSetConfig)
{
    Config config = fileA();
    config.shutdownTempHigh = 0;
    writeConfig(config);
    HM_SMBIOSConfiguration p;
    // modifyInstance changes the working value at once, but not the file or the instance, which
    // getInstance builds from the file. Property 2 is ShutdownTempHigh.
    ASSERT_EQ(modify(p, modified({property("ShutdownTempHigh", CIMValue(Boolean(true)))})).calls(),
              "processing complete");
    EXPECT_TRUE(p.getShutdownTempHigh());
    EXPECT_EQ(get(p).instances.at(0).getProperty(2).getValue().toString(), "FALSE");
    EXPECT_EQ(hwmon_testing::readFile(path()), fileBytes(config));

    // Only SetConfig with bit 0x02 carries the change into the file. The file's first header byte
    // is ShutdownTempHigh, and the instance now shows TRUE.
    EXPECT_EQ(callWithFlag(p, "SetConfig", 0x02), 0x02u);
    EXPECT_EQ(hwmon_testing::readFile(path())[0], '\x01');
    EXPECT_EQ(get(p).instances.at(0).getProperty(2).getValue().toString(), "TRUE");
}

TEST_F(ConfigurationProvider, SetConfigWritesTheSelectedFields)
{
    for (Uint32 mask : kMasks)
    {
        SCOPED_TRACE(mask);
        // Each mask starts from a new file of fileA and working values of workingB. SetConfig
        // writes only the selected fields of workingB over fileA and leaves the working values
        // alone.
        writeConfig(fileA());
        HM_SMBIOSConfiguration p;
        setWorking(p, workingB());
        EXPECT_EQ(callWithFlag(p, "SetConfig", mask), mask & 0x1F);
        EXPECT_EQ(hwmon_testing::readFile(path()), fileBytes(mix(mask, workingB(), fileA())));
        EXPECT_EQ(working(p), workingB());
    }
}

TEST_F(ConfigurationProvider, SetConfigWithoutAFileStartsFromZeros)
{
    // The provider is made before any file exists. GetConfig then loads workingB, and the file is
    // removed so SetConfig has nothing to start from.
    HM_SMBIOSConfiguration p;
    writeConfig(workingB());
    ASSERT_EQ(callWithFlag(p, "GetConfig", 0x1F), 0x1Fu);
    ASSERT_EQ(unlink(path().c_str()), 0);
    EXPECT_EQ(callWithFlag(p, "SetConfig", 0x04), 0x04u);
    // With no file, the unselected fields are written as zeros, so the file holds workingB's three
    // destinations and an otherwise zero header.
    EXPECT_EQ(hwmon_testing::readFile(path()), fileBytes(mix(0x04, workingB(), Config{})));
}

TEST_F(ConfigurationProvider, SetConfigKeepsAtMostEightDestinations)
{
    writeConfig(fileA());
    HM_SMBIOSConfiguration p;
    std::vector<std::string> nine;
    for (int i = 1; i <= 9; ++i)
        nine.push_back("10.0.0." + std::to_string(i));
    // modifyInstance accepts all nine entries into the working list. SetConfig writes only the
    // first eight and leaves the other fields as fileA had them.
    ASSERT_EQ(setDestinations(p, nine), "processing complete");
    EXPECT_EQ(callWithFlag(p, "SetConfig", 0x04), 0x04u);
    Config expected = fileA();
    expected.destinations.assign(nine.begin(), nine.begin() + 8);
    EXPECT_EQ(hwmon_testing::readFile(path()), fileBytes(expected));
}

TEST_F(ConfigurationProvider, GetConfigReloadsTheSelectedFields)
{
    for (Uint32 mask : kMasks)
    {
        SCOPED_TRACE(mask);
        // The reverse of SetConfig: the selected fields of fileA replace those of workingB, and
        // the file stays untouched.
        writeConfig(fileA());
        HM_SMBIOSConfiguration p;
        setWorking(p, workingB());
        EXPECT_EQ(callWithFlag(p, "GetConfig", mask), mask & 0x1F);
        EXPECT_EQ(working(p), mix(mask, fileA(), workingB()));
        EXPECT_EQ(hwmon_testing::readFile(path()), fileBytes(fileA()));
    }
    // The file still holds fileA after the loop. Two reloads of the destinations must each replace
    // the list, not add to it.
    HM_SMBIOSConfiguration p;
    EXPECT_EQ(callWithFlag(p, "GetConfig", 0x04), 0x04u);
    EXPECT_EQ(callWithFlag(p, "GetConfig", 0x04), 0x04u);
    EXPECT_EQ(texts(p.getEventTrapAddress()), fileA().destinations) << "no duplicates";
}

TEST_F(ConfigurationProvider, MethodParameterRules)
{
    struct Case
    {
        const char* name;
        std::vector<CIMParamValue> in;
        bool answered;
        Uint32 result;  // with the working values of workingB() and a file of fileA()
    };
    // A one-element uint32 array, for the case where the right type arrives as an array.
    Array<Uint32> masks;
    masks.append(0x02);
    // The parameter name ignores case, but a wrong name, type, array or null value is answered
    // with 0 and changes nothing. Two parameters or none get no answer at all.
    const Case cases[] = {
        {"Flag", {CIMParamValue("Flag", CIMValue(Uint32(0x02)))}, true, 0x02},
        {"flag in lower case", {CIMParamValue("flag", CIMValue(Uint32(0x02)))}, true, 0x02},
        {"another name", {CIMParamValue("Mask", CIMValue(Uint32(0x02)))}, true, 0},
        {"uint16", {CIMParamValue("Flag", CIMValue(Uint16(0x02)))}, true, 0},
        {"uint32 array", {CIMParamValue("Flag", CIMValue(masks))}, true, 0},
        {"null uint32", {CIMParamValue("Flag", CIMValue(CIMTYPE_UINT32, false))}, true, 0},
        {"two parameters",
         {CIMParamValue("Flag", CIMValue(Uint32(0x02))),
          CIMParamValue("Other", CIMValue(Uint32(1)))},
         false, 0},
        {"no parameter", {}, false, 0},
    };
    for (const char* method : {"GetConfig", "SetConfig"})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(method) + ": " + c.name);
            writeConfig(fileA());
            HM_SMBIOSConfiguration p;
            setWorking(p, workingB());
            Array<CIMParamValue> in;
            for (const CIMParamValue& v : c.in)
                in.append(v);
            MethodRecorder h = invoke(p, method, in);
            if (!c.answered)
            {
                EXPECT_EQ(h.calls(), "processing complete");
            }
            else
            {
                ASSERT_EQ(h.calls(), "processing deliver complete");
                EXPECT_TRUE(h.returnValues[0] == CIMValue(c.result));
            }
            // Only the cases answered with 0x02 move anything. SetConfig writes workingB's
            // ShutdownTempHigh of 0 into the file, and GetConfig loads fileA's 1 into the working
            // values.
            bool changed = c.result != 0;
            bool set = std::string(method) == "SetConfig";
            EXPECT_EQ(hwmon_testing::readFile(path()),
                      fileBytes(changed && set ? mix(c.result, workingB(), fileA()) : fileA()));
            EXPECT_EQ(working(p),
                      changed && !set ? mix(c.result, fileA(), workingB()) : workingB());
        }
    }
}

TEST_F(ConfigurationProvider, MethodsOfOtherNamesOrClassesAreNotAnswered)
{
    writeConfig(fileA());
    HM_SMBIOSConfiguration p;
    Array<CIMParamValue> flag;
    flag.append(CIMParamValue("Flag", CIMValue(Uint32(0x1F))));
    // An unknown method, or a reference to another class, gets no answer, while the method name
    // itself ignores case.
    EXPECT_EQ(invoke(p, "Reset", flag).calls(), "processing complete");
    EXPECT_EQ(invoke(p, "SetConfig", flag, CIMObjectPath("HM_Door")).calls(),
              "processing complete");
    EXPECT_EQ(invoke(p, "setconfig", flag).calls(), "processing deliver complete");
}

TEST_F(ConfigurationProvider, ModifyInstanceTypeRules)
{
    struct Case
    {
        const char* name;
        std::vector<CIMProperty> properties;
        Config expected;  // starting from fileA()
    };
    // The expected working values after each case, all built from fileA, which every provider here
    // loads first.
    Config enabled = fileA();
    enabled.powerOnEnabled = 1;
    Config cleared = fileA();
    cleared.shutdownTempHigh = 0;
    Config noDestinations = fileA();
    noDestinations.destinations.clear();
    Config offsetTime = fileA();
    // 12:00 at an offset of +060 minutes is 11:00 UTC. 1136116800 is fileA's 04:00 plus 28800
    // seconds, that is 12:00 UTC, so one hour less gives the expected time.
    offsetTime.powerOnTime = 1136116800 - 3600;  // 12:00 at UTC+1
    // Wrong types, null values, an interval and properties this method does not change are all
    // passed over, leaving fileA. A time in 2100 is passed over too, since its seconds do not fit
    // a signed 32-bit count, which ends in 2038.
    const Case cases[] = {
        {"boolean as a string", {property("ShutdownTempHigh", CIMValue("false"))}, fileA()},
        {"boolean as uint8",
         {property("ScheduledPowerOn_Enabled", CIMValue(Uint8(1)))}, fileA()},
        {"names ignore case",
         {property("scheduledpoweron_enabled", CIMValue(Boolean(true)))}, enabled},
        {"null boolean",
         {property("ShutdownTempHigh", CIMValue(CIMTYPE_BOOLEAN, false))}, fileA()},
        {"boolean", {property("ShutdownTempHigh", CIMValue(Boolean(false)))}, cleared},
        {"date-time with an offset",
         {property("ScheduledPowerOn_Time", CIMValue(CIMDateTime("20060101120000.000000+060")))},
         offsetTime},
        {"interval", {property("ScheduledPowerOn_Time", CIMValue(CIMDateTime()))}, fileA()},
        {"null date-time",
         {property("ScheduledPowerOn_Time", CIMValue(CIMTYPE_DATETIME, false))}, fileA()},
        {"beyond the file's 32 bits",
         {property("ScheduledPowerOn_Time", CIMValue(CIMDateTime("21000101000000.000000+000")))},
         fileA()},
        {"destinations as one string",
         {property("EventTrapAddress", CIMValue("10.9.9.9"))}, fileA()},
        {"no destinations", {property("EventTrapAddress", CIMValue(Array<String>()))},
         noDestinations},
        {"not changed here",
         {property("Platform", CIMValue(Uint16(9))), property("Name", CIMValue("x")),
          property("Unknown", CIMValue(Uint32(1)))},
         fileA()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeConfig(fileA());
        HM_SMBIOSConfiguration p;
        // Every case still ends in processing and complete, whatever was taken or passed over.
        EXPECT_EQ(modify(p, modified(c.properties)).calls(), "processing complete");
        EXPECT_EQ(working(p), c.expected);
    }

    writeConfig(fileA());
    HM_SMBIOSConfiguration p;
    CIMInstance instance = modified({property("ShutdownTempHigh", CIMValue(Boolean(false)))});
    // A name of another class is answered but changes nothing.
    EXPECT_EQ(modify(p, instance, instanceName(kClass, "Name", "HM_Door")).calls(),
              "processing complete");
    EXPECT_EQ(working(p), fileA()) << "another class";
}

TEST_F(ConfigurationProvider, ATimeOfAnotherTypeIsRejected)
{
    writeConfig(fileA());
    HM_SMBIOSConfiguration p;
    PlainRecorder h;
    CIMInstance instance =
        modified({property("ShutdownTempHigh", CIMValue(Boolean(false))),
                  property("ScheduledPowerOn_Time", CIMValue("20060101120000.000000+000")),
                  property("ScheduledPowerOn_Enabled", CIMValue(Boolean(true)))});
    // Unlike the types passed over above, a time sent as a string raises
    // CIM_ERR_INVALID_PARAMETER, and the handler stops after processing with no complete.
    try
    {
        p.modifyInstance(context, instanceName(), instance, false, CIMPropertyList(), h);
        ADD_FAILURE() << "no exception";
    }
    catch (const CIMException& e)
    {
        EXPECT_EQ(e.getCode(), CIM_ERR_INVALID_PARAMETER);
        EXPECT_EQ(e.getMessage(), "Property type wrong");
    }
    EXPECT_EQ(h.calls(), "processing");
    // What came before the time was taken, what came after it was not.
    Config expected = fileA();
    // ShutdownTempHigh, listed before the time, is now 0, while the enabled flag listed after it
    // keeps fileA's 0.
    expected.shutdownTempHigh = 0;
    EXPECT_EQ(working(p), expected);
}

TEST_F(ConfigurationProvider, TrapDestinationsAreChecked)
{
    // The rejected entries are: empty, 24 characters, one holding the ';' that ends each entry in
    // the file, a space, a colon, an underscore, bytes outside ASCII, and shell characters. Each
    // is the second entry, so the message names entry 1.
    const std::string bad[] = {
        "",
        std::string(24, 'a'),
        "10.0.0.1;10.0.0.2",
        "host name",
        "10.0.0.1:162",
        "under_score",
        "h\xC3\xB4te",
        "$(reboot)",
    };
    for (const std::string& entry : bad)
    {
        SCOPED_TRACE(entry);
        writeConfig(fileA());
        HM_SMBIOSConfiguration p;
        PlainRecorder h;
        CIMInstance instance = modified(
            {property("ShutdownTempHigh", CIMValue(Boolean(false))),
             property("EventTrapAddress", CIMValue(strings({"10.0.0.9", entry})))});
        // The check rejects the whole change. ShutdownTempHigh, listed before the list, stays as
        // fileA had it, unlike the wrongly typed time, which left earlier properties applied.
        try
        {
            p.modifyInstance(context, instanceName(), instance, false, CIMPropertyList(), h);
            ADD_FAILURE() << "accepted";
        }
        catch (const CIMException& e)
        {
            EXPECT_EQ(e.getCode(), CIM_ERR_INVALID_PARAMETER);
            std::string message(e.getMessage().getCString());
            EXPECT_NE(message.find("EventTrapAddress entry 1 \"" + entry + "\""), std::string::npos)
                << message;
        }
        EXPECT_EQ(h.calls(), "processing");
        EXPECT_EQ(working(p), fileA()) << "nothing changed";
    }

    // 23 characters is the longest entry accepted. Upper case, hyphens and dots are allowed, even
    // as "-.-".
    const std::vector<std::string> good = {"10.0.0.1", std::string(23, 'a'),
                                           "trap-host.example.COM", "-.-"};
    // This provider loads the fileA left by the last pass. The entries survive SetConfig and a
    // read back through ReadConfigFile unchanged.
    HM_SMBIOSConfiguration p;
    EXPECT_EQ(setDestinations(p, good), "processing complete");
    EXPECT_EQ(texts(p.getEventTrapAddress()), good);
    EXPECT_EQ(callWithFlag(p, "SetConfig", 0x04), 0x04u);
    EXPECT_EQ(fileConfig().destinations, good);
}

TEST_F(ConfigurationProvider, TestTrapSendsToEachWorkingDestination)
{
    writeConfig(fileA());
    // TestTrap runs trapgen once per working destination, in order, with "-d" and the destination.
    // It returns true whether trapgen exits 0 or 1.
    for (int exitStatus : {0, 1})
    {
        SCOPED_TRACE(exitStatus);
        trapgen_testing::TrapgenRecorder trapgen(exitStatus);
        HM_SMBIOSConfiguration p;
        ASSERT_EQ(setDestinations(p, {"10.0.0.1", "trap.example", "10.0.0.3"}),
                  "processing complete");
        MethodRecorder h = invoke(p, "TestTrap", Array<CIMParamValue>());
        ASSERT_EQ(h.calls(), "processing deliver complete");
        EXPECT_TRUE(h.returnValues[0] == CIMValue(Boolean(true)));
        EXPECT_EQ(trapgen.runs(),
                  (std::vector<std::vector<std::string>>{
                      {"-d", "10.0.0.1"}, {"-d", "trap.example"}, {"-d", "10.0.0.3"}}));
    }

    trapgen_testing::TrapgenRecorder trapgen;
    HM_SMBIOSConfiguration p;
    // With an empty working list, nothing runs and TestTrap returns false.
    ASSERT_EQ(setDestinations(p, {}), "processing complete");
    MethodRecorder h = invoke(p, "TestTrap", Array<CIMParamValue>());
    ASSERT_EQ(h.calls(), "processing deliver complete");
    EXPECT_TRUE(h.returnValues[0] == CIMValue(Boolean(false)));
    EXPECT_TRUE(trapgen.runs().empty());
}

TEST_F(ConfigurationProvider, TestTrapReportsARunThatHangs)
{
    // A stand-in trapgen that never ends for one destination.
    hwmon_testing::TempDir bin("hung-trapgen");
    // The script appends its second argument, the destination after "-d", to the runs file, and
    // sleeps only for hang.example.
    hwmon_testing::writeFile(bin / "trapgen",
                             "#!/bin/sh\n"
                             "echo \"$2\" >> " + bin / "runs\n"
                             "[ \"$2\" = hang.example ] && exec sleep 600\n"
                             "exit 0\n",
                             0755);
    // PATH lists the script's directory first so this trapgen is found. The timeout variable is
    // set to 300 so the hung run is expected to be cut off long before its 600-second sleep ends.
    hwmon_testing::ScopedEnv path("PATH", (bin.path() + ":/usr/bin:/bin").c_str());
    hwmon_testing::ScopedEnv limit("HWMON_COMMAND_TIMEOUT_MS", "300");
    writeConfig(fileA());
    HM_SMBIOSConfiguration p;
    ASSERT_EQ(setDestinations(p, {"10.0.0.1", "hang.example", "10.0.0.3"}),
              "processing complete");
    try
    {
        // The hang is expected as CIM_ERR_FAILED naming the destination. It is reported only after
        // the remaining destinations were tried, as the runs file shows.
        invoke(p, "TestTrap", Array<CIMParamValue>());
        ADD_FAILURE() << "a run that hangs is not reported";
    }
    catch (const CIMException& e)
    {
        EXPECT_EQ(e.getCode(), CIM_ERR_FAILED);
        EXPECT_THAT(std::string(e.getMessage().getCString()),
                    HasSubstr("trapgen did not finish within its time limit and was killed "
                              "(destination hang.example)"));
    }
    // Every destination had its turn.
    EXPECT_EQ(hwmon_testing::readFile(bin / "runs"), "10.0.0.1\nhang.example\n10.0.0.3\n");
}

// A reader that reports a write in progress a number of times first.
int g_busyCalls = 0;
// busyThenRead counts its calls in g_calls and answers HWMON_CONFIG_ERR_BUSY for the first
// g_busyCalls of them, then sets record[0] and succeeds. Both counters are reset before each case.
int g_calls = 0;
int busyThenRead(unsigned char* record)
{
    ++g_calls;
    if (g_calls <= g_busyCalls)
        return HWMON_CONFIG_ERR_BUSY;
    record[0] = 1;
    return 0;
}

TEST_F(ConfigurationProvider, ReadsAgainWhileAWriteIsInProgress)
{
    struct Case
    {
        int busyCalls;
        int status;
        int calls;
    };
    // With a limit of 5 tries, 0 busy answers take 1 call, and 4 take 5 calls, succeeding on the
    // last. 5 or 9 busy answers stop after 5 calls with status -2.
    const Case cases[] = {{0, 0, 1}, {1, 0, 2}, {4, 0, 5}, {5, -2, 5}, {9, -2, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.busyCalls);
        g_busyCalls = c.busyCalls;
        g_calls = 0;
        unsigned char record[HWMON_CONFIG_RECORD_SIZE];
        EXPECT_EQ(ZYNPEG::readConfigRetrying(record, busyThenRead, 5), c.status);
        EXPECT_EQ(g_calls, c.calls);
    }
}

// Requests of one provider run on several server threads at once.
TEST_F(ConfigurationProvider, ConcurrentRequestsShareTheWorkingValues)
{
    // One thread switches the working list between one and four entries. Meanwhile this thread
    // alternates GetConfig and SetConfig, with mask 0x1F on every third call and 0x04 otherwise.
    writeConfig(fileA());
    HM_SMBIOSConfiguration p;
    const std::vector<std::string> one = {"10.0.0.1"};
    const std::vector<std::string> many = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"};
    std::thread modifier([&] {
        for (int i = 0; i < 300; ++i)
            setDestinations(p, i % 2 ? one : many);
    });
    for (int i = 0; i < 300; ++i)
    {
        Array<CIMParamValue> in;
        in.append(CIMParamValue("Flag", CIMValue(Uint32(i % 3 ? 0x04 : 0x1F))));
        MethodRecorder h;
        p.invokeMethod(context, CIMObjectPath(kClass), CIMName(i % 2 ? "SetConfig" : "GetConfig"),
                       in, h);
        std::vector<std::string> list = texts(p.getEventTrapAddress());
        // Each list read must be one of the three whole lists, never a mix. GetConfig brings back
        // fileA's two entries, or whatever list a SetConfig wrote.
        EXPECT_TRUE(list == one || list == many || list == fileA().destinations);
    }
    modifier.join();
    // After both threads finish, the file must also hold one whole list.
    Config file = fileConfig();
    EXPECT_TRUE(file.destinations == one || file.destinations == many ||
                file.destinations == fileA().destinations);
}
}  // namespace
