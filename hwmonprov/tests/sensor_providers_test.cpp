// The temperature, voltage, fan and door providers called in-process
// against the /dev/smbios driver serving images made for each case.
#include "ResponseRecorder.h"
#include "repository_support.h"

#include "HM_Door.h"
#include "HM_Tachometer.h"
#include "HM_TemperatureSensor.h"
#include "HM_VoltageSensor.h"
#include "library_fixture.h"
#include "smbios_internal.h"

#include <Pegasus/Common/Exception.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace hwmonprov_testing;
using namespace provider_testing;
using namespace smbios_testing;
using smbiosimage::ImageBuilder;
using ZYNPEG::OrvikPegProv;

// One provider kind: its class, how many records a request holds, and a
// structure of the kind for a given handle.
struct ProviderKind
{
    const char* className;
    unsigned capacity;
    uint16_t firstHandle;
    std::function<OrvikPegProv*()> make;
    std::function<Structure(uint16_t handle)> structure;
    // What enumerateInstanceNames answers when the library filled no record
    // yet reported neither failure nor "not found".
    std::string namesWithoutRecords;
    // What getInstance answers for a reference without a "DeviceID" key.
    std::string getWithoutKey;
};

void PrintTo(const ProviderKind& kind, std::ostream* os)
{
    *os << kind.className;
}

const ProviderKind kKinds[] = {
    {"HM_TemperatureSensor", 12, 0x2800,
     [] { return new ZYNPEG::HM_TemperatureSensor; },
     [](uint16_t h) { return temperatureProbe(h, "Inlet", 0x63, 850, 0xFF38, 350); },
     "processing", "processing complete"},
    {"HM_VoltageSensor", 24, 0x1A00,
     [] { return new ZYNPEG::HM_VoltageSensor; },
     [](uint16_t h) { return voltageProbe(h, "12V", 0x63, 12600, 11400, 12000); },
     "processing complete", "processing complete"},
    {"HM_Tachometer", 8, 0x1B00,
     [] { return new ZYNPEG::HM_Tachometer; },
     [](uint16_t h) { return coolingDevice(h, 0x63, 4000); },
     "processing complete", "processing complete"},
    {"HM_Door", 4, 0x0300,
     [] { return new ZYNPEG::HM_Door; },
     [](uint16_t h) { return chassis(h, 4); },
     "processing complete", ""},
};

std::string deviceId(uint16_t handle)
{
    return std::to_string(handle);
}

CIMObjectPath referenceTo(const char* className, const std::string& keyName,
                          const std::string& key)
{
    Array<CIMKeyBinding> keys;
    keys.append(CIMKeyBinding(CIMName(keyName.c_str()), String(key.c_str()),
                              CIMKeyBinding::STRING));
    return CIMObjectPath(String(), CIMNamespaceName(), CIMName(className), keys);
}

std::string stringProperty(const CIMInstance& instance, const char* name)
{
    Uint32 i = instance.findProperty(CIMName(name));
    if (i == PEG_NOT_FOUND)
        return "<absent>";
    String value;
    instance.getProperty(i).getValue().get(value);
    return std::string(value.getCString());
}

// Runs the three read operations of a provider.
class Requests
{
public:
    explicit Requests(OrvikPegProv* provider) : _provider(provider) {}

    InstanceRecorder enumerate(bool includeQualifiers = false)
    {
        InstanceRecorder h;
        _provider->enumerateInstances(_context, CIMObjectPath(_provider->getClassName()),
                                      includeQualifiers, false, CIMPropertyList(), h);
        return h;
    }
    PathRecorder names()
    {
        PathRecorder h;
        _provider->enumerateInstanceNames(_context, CIMObjectPath(_provider->getClassName()), h);
        return h;
    }
    InstanceRecorder get(const CIMObjectPath& reference, bool includeQualifiers = false)
    {
        InstanceRecorder h;
        _provider->getInstance(_context, reference, includeQualifiers, false,
                               CIMPropertyList(), h);
        return h;
    }
    InstanceRecorder get(const std::string& key)
    {
        return get(referenceTo(_provider->getClassName(), "DeviceID", key));
    }

private:
    OrvikPegProv* _provider;
    OperationContext _context;
};

class SensorProviders : public LibraryOnDriver,
                        public ::testing::WithParamInterface<ProviderKind>
{
protected:
    SensorProviders() : provider(GetParam().make()), requests(provider.get()) {}

    // An image holding `count` structures of the kind, after a structure of
    // another kind, in handle order.
    void serveStructures(unsigned count)
    {
        ImageBuilder image;
        image.add(GetParam().className == std::string("HM_Door")
                      ? temperatureProbe(0x2000, "Other", 0x63, 1, 1, 1)
                      : chassis(0x0200, 5));
        for (unsigned i = 0; i < count; ++i)
            image.add(GetParam().structure(handle(i)));
        image.addEndOfTable();
        ASSERT_NO_FATAL_FAILURE(serve(image));
    }

    uint16_t handle(unsigned index) const
    {
        return static_cast<uint16_t>(GetParam().firstHandle + index);
    }

    std::unique_ptr<OrvikPegProv> provider;
    Requests requests;
};

TEST_P(SensorProviders, ServesOneInstancePerStructureUpToTheBuffer)
{
    const ProviderKind& kind = GetParam();
    ASSERT_NO_FATAL_FAILURE(serveStructures(kind.capacity + 1));

    std::string served = "processing";
    for (unsigned i = 0; i < kind.capacity; ++i)
        served += " deliver";
    served += " complete";

    InstanceRecorder instances = requests.enumerate();
    EXPECT_EQ(instances.calls(), served);
    ASSERT_EQ(instances.instances.size(), kind.capacity);
    PathRecorder names = requests.names();
    EXPECT_EQ(names.calls(), served);
    ASSERT_EQ(names.paths.size(), kind.capacity);
    for (unsigned i = 0; i < kind.capacity; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(instances.instances[i].getClassName(), CIMName(kind.className));
        EXPECT_EQ(stringProperty(instances.instances[i], "DeviceID"), deviceId(handle(i)));
        // ClassName.DeviceID="handle", without host or namespace.
        EXPECT_EQ(names.paths[i].toString(),
                  String(kind.className) + ".DeviceID=\"" + deviceId(handle(i)).c_str() + "\"");
        EXPECT_EQ(names.paths[i].getHost(), String());
        EXPECT_TRUE(names.paths[i].getNameSpace().isNull());
    }

    // The last structure served, and the one beyond the buffer.
    InstanceRecorder last = requests.get(deviceId(handle(kind.capacity - 1)));
    EXPECT_EQ(last.calls(), "processing deliver complete");
    InstanceRecorder beyond = requests.get(deviceId(handle(kind.capacity)));
    EXPECT_EQ(beyond.calls(), "processing complete");
}

TEST_P(SensorProviders, GetInstanceMatchesTheDecimalHandle)
{
    ASSERT_NO_FATAL_FAILURE(serveStructures(2));
    const char* className = GetParam().className;

    // A path the provider named finds the instance it enumerated.
    PathRecorder names = requests.names();
    ASSERT_EQ(names.paths.size(), 2u);
    InstanceRecorder byPath = requests.get(names.paths[1]);
    ASSERT_EQ(byPath.calls(), "processing deliver complete");
    EXPECT_TRUE(byPath.instances[0].identical(requests.enumerate().instances[1]));

    struct Case
    {
        const char* name;
        std::string keyName;
        std::string key;
        bool found;
    };
    const Case cases[] = {
        {"key name in another case", "deviceid", deviceId(handle(0)), true},
        {"leading zero", "DeviceID", "0" + deviceId(handle(0)), false},
        {"hexadecimal", "DeviceID", "0x" + std::to_string(handle(0)), false},
        {"unknown handle", "DeviceID", "65000", false},
        {"empty key", "DeviceID", "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InstanceRecorder h = requests.get(referenceTo(className, c.keyName, c.key));
        EXPECT_EQ(h.calls(), c.found ? "processing deliver complete" : "processing complete");
        if (c.found)
        {
            EXPECT_EQ(stringProperty(h.instances[0], "DeviceID"), deviceId(handle(0)));
        }
    }

    InstanceRecorder withoutKey = requests.get(referenceTo(className, "Name", deviceId(handle(0))));
    EXPECT_EQ(withoutKey.calls(), GetParam().getWithoutKey);
    EXPECT_TRUE(withoutKey.instances.empty());
}

TEST_P(SensorProviders, MachineWithoutTheStructureAnswersEmpty)
{
    ASSERT_NO_FATAL_FAILURE(serveStructures(0));
    EXPECT_EQ(requests.enumerate().calls(), "processing complete");
    EXPECT_EQ(requests.names().calls(), "processing complete");
    EXPECT_EQ(requests.get(deviceId(handle(0))).calls(), "processing complete");
}

TEST_P(SensorProviders, UnreadableDataAnswersEmpty)
{
    ASSERT_NO_FATAL_FAILURE(serveStructures(2));
    stopDriver();
    EXPECT_EQ(requests.enumerate().calls(), "processing complete");
    EXPECT_EQ(requests.names().calls(), "processing complete");
    EXPECT_EQ(requests.get(deviceId(handle(0))).calls(), "processing complete");
}

// A driver that refuses every request as unsupported: the library reports
// neither failure nor "not found", and fills nothing.
int refuseRequest(int, unsigned long, void*)
{
    return -95;
}

TEST_P(SensorProviders, NoRecordsUnderAnotherStatus)
{
    auto previous = hwmon::smbios::setDriverRequestForTesting(refuseRequest);
    struct Restore
    {
        hwmon::smbios::DriverRequestFunction previous;
        ~Restore() { hwmon::smbios::setDriverRequestForTesting(previous); }
    } restore{previous};
    unsigned char count = 1;
    SensorTemperature probe;
    int status = VRXSMBIOSGetTemperatureInfo(&probe, &count, 1);
    ASSERT_NE(status, SMBIOS_E_FAILED);
    ASSERT_NE(status, SMBIOS_E_NOT_FOUND);

    EXPECT_EQ(requests.enumerate().calls(), "processing complete");
    EXPECT_EQ(requests.get(deviceId(handle(0))).calls(), "processing complete");
    PathRecorder names;
    try
    {
        provider->enumerateInstanceNames(OperationContext(),
                                         CIMObjectPath(GetParam().className), names);
        EXPECT_EQ(names.calls(), GetParam().namesWithoutRecords);
    }
    catch (const CIMException& e)
    {
        EXPECT_EQ(names.calls(), GetParam().namesWithoutRecords);
        EXPECT_EQ(e.getCode(), CIM_ERR_NOT_FOUND);
        EXPECT_EQ(e.getMessage(), GetParam().className);
    }
}

TEST_P(SensorProviders, RepositoryErrorsPassThroughUncompleted)
{
    ASSERT_NO_FATAL_FAILURE(serveStructures(1));
    hwmon_testing::TempDir home("hwmonprov-home");
    hwmon_testing::ScopedEnv pegasusHome("PEGASUS_HOME", home.path().c_str());
    std::unique_ptr<OrvikPegProv> p(GetParam().make());  // no repository there
    Requests withoutRepository(p.get());

    InstanceRecorder instances;
    EXPECT_THROW(p->enumerateInstances(OperationContext(), CIMObjectPath(GetParam().className),
                                       true, false, CIMPropertyList(), instances),
                 CIMException);
    EXPECT_EQ(instances.calls(), "processing");
    InstanceRecorder one;
    EXPECT_THROW(p->getInstance(OperationContext(),
                                referenceTo(GetParam().className, "DeviceID", deviceId(handle(0))),
                                true, false, CIMPropertyList(), one),
                 CIMException);
    EXPECT_EQ(one.calls(), "processing");
    // Without qualifiers the repository is not consulted.
    EXPECT_EQ(withoutRepository.enumerate(false).calls(), "processing deliver complete");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SensorProviders, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<ProviderKind>& info) {
                             return std::string(info.param.className);
                         });

// ---- the properties of each kind --------------------------------------

struct Expected
{
    const char* name;
    CIMValue value;
    Uint32 arraySize = 0;
};

Array<String> possibleStates()
{
    Array<String> states;
    for (const char* s : {"Other", "Unknown", "OK", "Non-critical", "Critical", "Non-recoverable"})
        states.append(String(s));
    return states;
}

void expectProperties(const CIMInstance& instance, const std::vector<Expected>& expected)
{
    ASSERT_EQ(instance.getPropertyCount(), expected.size());
    for (Uint32 i = 0; i < expected.size(); ++i)
    {
        CIMConstProperty p = instance.getProperty(i);
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(p.getName(), CIMName(expected[i].name));
        EXPECT_EQ(p.getValue().getType(), expected[i].value.getType());
        EXPECT_TRUE(p.getValue() == expected[i].value) << p.getValue().toString();
        EXPECT_EQ(p.getArraySize(), expected[i].arraySize);
        EXPECT_TRUE(p.getReferenceClassName().isNull());
        EXPECT_TRUE(p.getClassOrigin().isNull());
        EXPECT_FALSE(p.getPropagated());
    }
    EXPECT_EQ(instance.getQualifierCount(), 0u);
}

class SensorProperties : public LibraryOnDriver
{
protected:
    template <typename Provider>
    std::vector<CIMInstance> instancesOf()
    {
        Provider provider;
        InstanceRecorder h;
        provider.enumerateInstances(OperationContext(), CIMObjectPath(provider.getClassName()),
                                    false, false, CIMPropertyList(), h);
        EXPECT_EQ(h.calls().rfind("processing", 0), 0u);
        return h.instances;
    }
};

TEST_F(SensorProperties, TemperatureProbe)
{
    ImageBuilder image;
    image.add(temperatureProbe(0x0034, "CPU1 Core", 0x63, 0x8000, 0xFF38, 0xFF38)
                  .setWord(0x0A, 1000))
        .add(temperatureProbe(0x0035, "Inlet", 0x83, 850, 100, 0x8000).setWord(0x0A, 500))
        .addEndOfTable();
    ASSERT_NO_FATAL_FAILURE(serve(image));
    std::vector<CIMInstance> instances = instancesOf<ZYNPEG::HM_TemperatureSensor>();
    ASSERT_EQ(instances.size(), 2u);
    expectProperties(instances[0], {
                                       {"DeviceID", CIMValue(String("52"))},
                                       {"SensorType", CIMValue(Uint16(2))},
                                       {"BaseUnits", CIMValue(Uint16(2))},
                                       {"RateUnits", CIMValue(Uint16(0))},
                                       {"UnitModifier", CIMValue(Sint32(-1))},
                                       {"CurrentReading", CIMValue(Sint32(-200))},
                                       {"Resolution", CIMValue(Uint32(1))},
                                       {"MaxReadable", CIMValue(Sint32(32768))},
                                       {"MinReadable", CIMValue(Sint32(-200))},
                                       {"CurrentState", CIMValue(String("OK"))},
                                       {"Name", CIMValue(String("CPU1 Core"))},
                                       {"PossibleStates", CIMValue(possibleStates()), 6},
                                   });
    expectProperties(instances[1], {
                                       {"DeviceID", CIMValue(String("53"))},
                                       {"SensorType", CIMValue(Uint16(2))},
                                       {"BaseUnits", CIMValue(Uint16(2))},
                                       {"RateUnits", CIMValue(Uint16(0))},
                                       {"UnitModifier", CIMValue(Sint32(-1))},
                                       {"CurrentReading", CIMValue(Sint32(32768))},
                                       {"Resolution", CIMValue(Uint32(0))},
                                       {"MaxReadable", CIMValue(Sint32(850))},
                                       {"MinReadable", CIMValue(Sint32(100))},
                                       {"CurrentState", CIMValue(String("Non-critical"))},
                                       {"Name", CIMValue(String("Inlet"))},
                                       {"PossibleStates", CIMValue(possibleStates()), 6},
                                   });
}

TEST_F(SensorProperties, VoltageProbe)
{
    ImageBuilder image;
    image.add(voltageProbe(0x1A02, "12V", 0xA3, 12600, 0xD120, 12000).setWord(0x0A, 2500))
        .addEndOfTable();
    ASSERT_NO_FATAL_FAILURE(serve(image));
    std::vector<CIMInstance> instances = instancesOf<ZYNPEG::HM_VoltageSensor>();
    ASSERT_EQ(instances.size(), 1u);
    expectProperties(instances[0], {
                                       {"DeviceID", CIMValue(String("6658"))},
                                       {"SensorType", CIMValue(Uint16(3))},
                                       {"BaseUnits", CIMValue(Uint16(5))},
                                       {"RateUnits", CIMValue(Uint16(0))},
                                       {"UnitModifier", CIMValue(Sint32(-3))},
                                       {"CurrentReading", CIMValue(Sint32(12000))},
                                       {"Resolution", CIMValue(Uint32(2))},
                                       {"MaxReadable", CIMValue(Sint32(12600))},
                                       {"MinReadable", CIMValue(Sint32(-12000))},
                                       {"CurrentState", CIMValue(String("Critical"))},
                                       {"Name", CIMValue(String("12V"))},
                                       {"PossibleStates", CIMValue(possibleStates()), 6},
                                   });
}

TEST_F(SensorProperties, FansOnly)
{
    ImageBuilder image;
    image.add(coolingDevice(0x1B00, 0x63, 4200))   // fan, OK
        .add(coolingDevice(0x1B01, 0x67, 3000))    // chip fan: another type
        .add(coolingDevice(0x1B02, 0x83, 0x8000))  // fan, non-critical, speed unknown
        .addEndOfTable();
    ASSERT_NO_FATAL_FAILURE(serve(image));
    std::vector<CIMInstance> instances = instancesOf<ZYNPEG::HM_Tachometer>();
    ASSERT_EQ(instances.size(), 2u);
    expectProperties(instances[0], {
                                       {"DeviceID", CIMValue(String("6912"))},
                                       {"CurrentReading", CIMValue(Sint32(4200))},
                                       {"CurrentState", CIMValue(String("OK"))},
                                       {"SensorType", CIMValue(Uint16(5))},
                                       {"BaseUnits", CIMValue(Uint16(38))},
                                       {"RateUnits", CIMValue(Uint16(4))},
                                       {"UnitModifier", CIMValue(Sint32(1))},
                                       {"PossibleStates", CIMValue(possibleStates()), 6},
                                   });
    EXPECT_EQ(stringProperty(instances[1], "DeviceID"), "6914");
    Sint32 speed = 0;
    instances[1].getProperty(instances[1].findProperty("CurrentReading")).getValue().get(speed);
    EXPECT_EQ(speed, 32768);
    EXPECT_EQ(stringProperty(instances[1], "CurrentState"), "Non-critical");
}

TEST_F(SensorProperties, QualifiersComeFromTheRepositoryWhenAsked)
{
    TestRepository repository;
    repository.create({temperatureClass()});
    ImageBuilder image;
    image.add(temperatureProbe(0x0034, "CPU1 Core", 0x63, 900, 0, 300)).addEndOfTable();
    ASSERT_NO_FATAL_FAILURE(serve(image));
    ZYNPEG::HM_TemperatureSensor provider;
    Requests requests(&provider);

    for (const InstanceRecorder& h : {requests.enumerate(true), requests.get(
                                          referenceTo("HM_TemperatureSensor", "DeviceID", "52"),
                                          true)})
    {
        ASSERT_EQ(h.calls(), "processing deliver complete");
        const CIMInstance& instance = h.instances[0];
        EXPECT_EQ(instance.getQualifierCount(), 1u);
        EXPECT_EQ(instance.getProperty(0).getQualifierCount(), 2u) << "DeviceID";
        EXPECT_EQ(instance.getProperty(5).getQualifierCount(), 2u) << "CurrentReading";
        EXPECT_EQ(instance.getProperty(7).getQualifierCount(), 2u) << "MaxReadable";
        EXPECT_EQ(instance.getProperty(1).getQualifierCount(), 0u) << "not in the class";
    }
    EXPECT_EQ(requests.enumerate(false).instances.at(0).getQualifierCount(), 0u);
}

TEST_F(SensorProperties, DoorIsOpenOnlyForTheOpenAndClosedStates)
{
    struct Case
    {
        uint8_t securityStatus;
        const char* open;  // null: no "Open" property
    };
    // As many enclosures as one request serves.
    const Case cases[] = {{4, "TRUE"}, {5, "FALSE"}, {3, nullptr}, {1, nullptr}};
    ImageBuilder image;
    for (uint16_t i = 0; i < std::size(cases); ++i)
        image.add(chassis(static_cast<uint16_t>(3 + i), cases[i].securityStatus));
    image.addEndOfTable();
    ASSERT_NO_FATAL_FAILURE(serve(image));

    std::vector<CIMInstance> instances = instancesOf<ZYNPEG::HM_Door>();
    ASSERT_EQ(instances.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(int(cases[i].securityStatus));
        const CIMInstance& instance = instances[i];
        EXPECT_EQ(stringProperty(instance, "DeviceID"), deviceId(static_cast<uint16_t>(3 + i)));
        if (cases[i].open == nullptr)
        {
            EXPECT_EQ(instance.getPropertyCount(), 1u);
            continue;
        }
        ASSERT_EQ(instance.getPropertyCount(), 2u);
        EXPECT_EQ(instance.getProperty(1).getName(), CIMName("Open"));
        EXPECT_EQ(instance.getProperty(1).getValue().getType(), CIMTYPE_BOOLEAN);
        EXPECT_EQ(instance.getProperty(1).getValue().toString(), cases[i].open);
    }
}
}  // namespace
