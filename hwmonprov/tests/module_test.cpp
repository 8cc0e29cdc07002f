// The module entry and the base behaviour: which provider each registered
// name makes, the repository path, and the operations that answer nothing.
#include "HM_SMBIOSConfiguration.h"
#include "OrvikPegProv.h"
#include "ResponseRecorder.h"

#include "hwmon_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

extern "C" Pegasus::CIMProvider* PegasusCreateProvider(const Pegasus::String& providerName);

namespace
{
using namespace provider_testing;
using ZYNPEG::OrvikPegProv;

struct Deleter
{
    void operator()(CIMProvider* p) const { delete p; }
};
using ProviderPtr = std::unique_ptr<CIMProvider, Deleter>;

ProviderPtr create(const char* name)
{
    return ProviderPtr(PegasusCreateProvider(String(name)));
}

// Every provider reads its configuration (if any) under a fresh root.
class ProviderModule : public ::testing::Test
{
protected:
    hwmon_testing::TempRoot root;
};

TEST_F(ProviderModule, MakesTheProviderOfEachRegisteredNameIgnoringCase)
{
    struct Case
    {
        const char* name;
        const char* className;  // null: no provider
    };
    const Case cases[] = {
        {"HM_TemperatureSensor", "HM_TemperatureSensor"},
        {"HM_VoltageSensor", "HM_VoltageSensor"},
        {"HM_Tachometer", "HM_Tachometer"},
        {"HM_BinarySensor", "HM_BinarySensor"},
        {"HM_Door", "HM_Door"},
        {"HM_NumericSensor", "HM_NumericSensor"},
        {"HM_SMBIOSConfiguration", "HM_SMBIOSConfiguration"},
        {"HM_IPMIConfiguration", "HM_IPMIConfiguration"},
        {"hm_door", "HM_Door"},
        {"HM_SMBIOSCONFIGURATION", "HM_SMBIOSConfiguration"},
        {"HM_Fan", nullptr},
        {"", nullptr},
        {"HM_Door ", nullptr},
        {"HM_", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProviderPtr provider = create(c.name);
        if (c.className == nullptr)
        {
            EXPECT_EQ(provider, nullptr);
            continue;
        }
        auto* base = dynamic_cast<OrvikPegProv*>(provider.get());
        ASSERT_NE(base, nullptr);
        EXPECT_STREQ(base->getClassName(), c.className);
        EXPECT_EQ(base->getNameSpace(), "root/cimv2");
        // Instances and methods reach the same object.
        EXPECT_NE(dynamic_cast<CIMInstanceProvider*>(provider.get()), nullptr);
        EXPECT_NE(dynamic_cast<CIMMethodProvider*>(provider.get()), nullptr);
    }
}

TEST_F(ProviderModule, EveryCallMakesANewProvider)
{
    ProviderPtr first = create("HM_Door");
    ProviderPtr second = create("HM_Door");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first.get(), second.get());
}

TEST_F(ProviderModule, RepositoryLiesUnderPegasusHome)
{
    {
        hwmon_testing::ScopedEnv home("PEGASUS_HOME", nullptr);
        EXPECT_EQ(dynamic_cast<OrvikPegProv*>(create("HM_Door").get())->getRepositoryPath(),
                  "/repository");
    }
    {
        hwmon_testing::ScopedEnv home("PEGASUS_HOME", "/opt/peg");
        EXPECT_EQ(dynamic_cast<OrvikPegProv*>(create("HM_Door").get())->getRepositoryPath(),
                  "/opt/peg/repository");
    }
}

// The calls each operation of the base makes on its handler.
struct BaseAnswers
{
    std::string getInstance;
    std::string enumerateInstances;
    std::string enumerateInstanceNames;
    std::string modifyInstance;
    std::string createInstance;
    std::string deleteInstance;
    std::string invokeMethod;
};

BaseAnswers answersOf(CIMProvider* provider, const char* className)
{
    auto* p = dynamic_cast<OrvikPegProv*>(provider);
    OperationContext context;
    CIMObjectPath classPath(className);
    CIMObjectPath instancePath(String(className) + ".DeviceID=\"1\"");
    CIMInstance instance{CIMName(className)};
    CIMPropertyList all;
    BaseAnswers answers;
    {
        InstanceRecorder h;
        p->getInstance(context, instancePath, false, false, all, h);
        answers.getInstance = h.calls();
    }
    {
        InstanceRecorder h;
        p->enumerateInstances(context, classPath, false, false, all, h);
        answers.enumerateInstances = h.calls();
    }
    {
        PathRecorder h;
        p->enumerateInstanceNames(context, classPath, h);
        answers.enumerateInstanceNames = h.calls();
    }
    {
        PlainRecorder h;
        p->modifyInstance(context, instancePath, instance, false, all, h);
        answers.modifyInstance = h.calls();
    }
    {
        PathRecorder h;
        p->createInstance(context, instancePath, instance, h);
        answers.createInstance = h.calls();
    }
    {
        PlainRecorder h;
        p->deleteInstance(context, instancePath, h);
        answers.deleteInstance = h.calls();
    }
    {
        MethodRecorder h;
        p->invokeMethod(context, instancePath, CIMName("GetConfig"), Array<CIMParamValue>(), h);
        answers.invokeMethod = h.calls();
    }
    return answers;
}

TEST_F(ProviderModule, ClassesWithoutInstancesAnswerOnlyEnumerationsEmpty)
{
    for (const char* name : {"HM_IPMIConfiguration"})
    {
        SCOPED_TRACE(name);
        ProviderPtr provider = create(name);
        BaseAnswers a = answersOf(provider.get(), name);
        EXPECT_EQ(a.getInstance, "");
        EXPECT_EQ(a.enumerateInstances, "processing complete");
        EXPECT_EQ(a.enumerateInstanceNames, "");
        EXPECT_EQ(a.modifyInstance, "");
        EXPECT_EQ(a.createInstance, "");
        EXPECT_EQ(a.deleteInstance, "");
        EXPECT_EQ(a.invokeMethod, "");
        CIMOMHandle cimom;
        provider->initialize(cimom);
        EXPECT_TRUE(provider->tryTerminate());
    }
}

TEST_F(ProviderModule, ReadOnlyProvidersIgnoreChangesAndMethods)
{
    for (const char* name :
         {"HM_TemperatureSensor", "HM_VoltageSensor", "HM_Tachometer", "HM_Door",
          "HM_NumericSensor", "HM_BinarySensor"})
    {
        SCOPED_TRACE(name);
        ProviderPtr provider = create(name);
        BaseAnswers a = answersOf(provider.get(), name);
        EXPECT_EQ(a.modifyInstance, "");
        EXPECT_EQ(a.createInstance, "");
        EXPECT_EQ(a.deleteInstance, "");
        EXPECT_EQ(a.invokeMethod, "");
    }
}
}  // namespace
