#include "ControllerLog.h"
#include "ControllerProvider.h"
#include "ResponseRecorder.h"
#include "hwmon_testing.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

PEGASUS_USING_PEGASUS;

namespace
{
using hwmon_testing::makeDirs;
using hwmon_testing::ScopedEnv;
using hwmon_testing::TempDir;
using hwmon_testing::TempRoot;
using hwmon_testing::writeFile;
using provider_testing::InstanceRecorder;
using provider_testing::PathRecorder;
using provider_testing::PlainRecorder;
using provider_testing::propertiesOf;
using provider_testing::Property;
using provider_testing::responseCalls;
using provider_testing::valueOf;

std::vector<std::pair<int, std::string>> logged;

void captureLog(int priority, const char* message)
{
    logged.emplace_back(priority, message);
}

std::string host()
{
    char name[128] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

Property str(const char* name, const std::string& value)
{
    return {name, "string", value};
}

// An lspci stand-in that prints `output` (and exits with `status`).
std::string lspciScript(const std::string& output, int status = 0)
{
    return "#!/bin/sh\ncat <<'EOF'\n" + output + "EOF\nexit " + std::to_string(status) + "\n";
}

class ControllerProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logged.clear();
        setControllerLogSink(captureLog);
    }
    void TearDown() override { setControllerLogSink(nullptr); }

    // Initialises `provider` and returns what it enumerates.
    std::vector<CIMInstance> collect(ControllerProvider& provider)
    {
        CIMOMHandle cimom;
        provider.initialize(cimom);
        InstanceRecorder instances;
        provider.enumerateInstances(OperationContext(), CIMObjectPath(), false, false,
                                    CIMPropertyList(), instances);
        EXPECT_EQ(instances.calls(), responseCalls(instances.instances.size()));
        return instances.instances;
    }

    void expectLogged(const std::vector<std::string>& messages)
    {
        std::vector<std::pair<int, std::string>> expected;
        for (const std::string& m : messages)
            expected.emplace_back(LOG_ERR, m);
        EXPECT_EQ(logged, expected);
    }

    // Temporary files left behind by a collection.
    size_t leftoverTemporaryFiles() const
    {
        size_t n = 0;
        for (auto& e : std::filesystem::directory_iterator(tmp.path()))
            n += e.path().filename().string().rfind("SM_PCVideoController", 0) == 0;
        return n;
    }

    TempRoot root;
    TempDir tmp{"ctrlprov-tmp"};
    ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
};

TEST_F(ControllerProviderTest, IdeChannelsInSortedOrderWithTheirChannelText)
{
    writeFile(root / "/proc/ide/ide1/channel", "1\n");
    writeFile(root / "/proc/ide/ide0/channel", "0\n");
    writeFile(root / "/proc/ide/ide3/channel", "0123456789ABCDEFGHIJ\n");
    makeDirs(root / "/proc/ide/ide2");  // no channel file: skipped
    writeFile(root / "/proc/ide/drivers", "ide-disk version 1.18\n");
    makeDirs(root / "/proc/ide/hda");

    SM_IDEController provider;
    std::vector<CIMInstance> instances = collect(provider);
    const std::string channels[] = {"0\n", "1\n", "0123456789ABCDE"};
    ASSERT_EQ(instances.size(), std::size(channels));
    for (size_t i = 0; i < instances.size(); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(instances[i].getClassName(), CIMName("SM_IDEController"));
        EXPECT_EQ(instances[i].getQualifierCount(), 0u);
        const std::vector<Property> expected = {
            str("CreationClassName", "SM_IDEController"),
            str("Caption", "IDE Channel " + channels[i]),
            str("Description", "IDE Channel " + channels[i]),
            str("DeviceID", "IDEChannel_" + channels[i]),
            str("Manufacturer", "Standard IDE Controller"),
            str("SystemCreationClassName", "SM_IDEController"),
            str("SystemName", host()),
        };
        EXPECT_EQ(propertiesOf(instances[i]), expected);
    }
    expectLogged({"ERROR, SM_IDEController::getChannel(): fopen() error!\n"});
}

TEST_F(ControllerProviderTest, NoIdeChannelIsLoggedOnce)
{
    for (bool withDirectory : {false, true})
    {
        SCOPED_TRACE(withDirectory ? "no ide entry" : "no /proc/ide");
        logged.clear();
        if (withDirectory)
            writeFile(root / "/proc/ide/drivers", "");
        SM_IDEController provider;
        EXPECT_TRUE(collect(provider).empty());
        expectLogged({"ERROR, SM_IDEController::initialize(): no /proc/ide/ide*\n"});
    }
}

TEST_F(ControllerProviderTest, GetChannelKeepsTheLineEndAndCutsToTheField)
{
    struct Case
    {
        const char* name;
        std::string content;
        int length;
        std::string expected;
    };
    const Case cases[] = {
        {"digit and line feed", "0\nsecond line\n", 16, "0\n"},
        {"cut to length - 1", "0123456789ABCDEFGHIJ\n", 16, "0123456789ABCDE"},
        {"no line end", "1", 16, "1"},
        {"empty file", "", 16, ""},
        {"one-byte field", "0\n", 1, ""},
    };
    SM_IDEController provider;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile(tmp / "channel", c.content);
        char field[32];
        std::memset(field, 'x', sizeof field);
        EXPECT_EQ(provider.getChannel((tmp / "channel").c_str(), field, c.length), 0);
        EXPECT_EQ(std::string(field), c.expected);
    }
    char field[16];
    EXPECT_EQ(provider.getChannel((tmp / "missing").c_str(), field, sizeof field), -1);
    expectLogged({"ERROR, SM_IDEController::getChannel(): fopen() error!\n"});
}

std::vector<Property> scsiProperties(const std::string& driver)
{
    return {
        str("CreationClassName", "SM_SCSIController"),
        str("DeviceID", "scsi_" + driver),
        str("Caption", "scsi_" + driver),
        str("Description", "scsi_" + driver),
        str("DriverName", driver),
        str("Name", driver),
        str("SystemCreationClassName", "SM_SCSIController"),
        str("SystemName", host()),
    };
}

TEST_F(ControllerProviderTest, ScsiHostDriversOfProcScsi)
{
    writeFile(root / "/proc/scsi/scsi", "Attached devices:\n");
    makeDirs(root / "/proc/scsi/sym53c8xx");
    makeDirs(root / "/proc/scsi/aic7xxx");

    SM_SCSIController provider;
    std::vector<CIMInstance> instances = collect(provider);
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(propertiesOf(instances[0]), scsiProperties("aic7xxx"));
    EXPECT_EQ(propertiesOf(instances[1]), scsiProperties("sym53c8xx"));
    expectLogged({});
}

TEST_F(ControllerProviderTest, ScsiWithoutDriversIsLogged)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"only the scsi entry", {"/proc/scsi/scsi"}},
        {"neither /proc/scsi nor sysfs hosts", {}},
        {"sysfs hosts without driver names", {"/sys/class/scsi_host/host0/proc_name"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempRoot caseRoot;
        logged.clear();
        for (const std::string& f : c.files)
            writeFile(caseRoot / f, "");
        SM_SCSIController provider;
        EXPECT_TRUE(collect(provider).empty());
        expectLogged({"ERROR, SM_SCSIController::initialize(): no /proc/scsi/ driver info\n"});
    }
}

TEST_F(ControllerProviderTest, ScsiHostDriversOfSysfsWhenProcScsiIsMissing)
{
    writeFile(root / "/sys/class/scsi_host/host0/proc_name", "virtio_scsi\n");
    writeFile(root / "/sys/class/scsi_host/host1/proc_name", "ahci\n");
    writeFile(root / "/sys/class/scsi_host/host2/proc_name", "ahci\n");
    makeDirs(root / "/sys/class/scsi_host/host3");  // no proc_name: left out

    SM_SCSIController provider;
    std::vector<CIMInstance> instances = collect(provider);
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(propertiesOf(instances[0]), scsiProperties("ahci"));
    EXPECT_EQ(propertiesOf(instances[1]), scsiProperties("virtio_scsi"));
    expectLogged({});
}

TEST_F(ControllerProviderTest, ProcScsiIsPreferredToSysfs)
{
    writeFile(root / "/proc/scsi/scsi", "");
    writeFile(root / "/sys/class/scsi_host/host0/proc_name", "ahci\n");
    SM_SCSIController provider;
    EXPECT_TRUE(collect(provider).empty());
    expectLogged({"ERROR, SM_SCSIController::initialize(): no /proc/scsi/ driver info\n"});
}

TEST(VideoControllerDescriptionsTest, TakesVgaControllerLines)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"text ends before the parenthesis",
         {"00:02.0 VGA compatible controller: Intel Corporation HD Graphics 620 (rev 02)\n"},
         {" Intel Corporation HD Graphics 620 "}},
        {"without parenthesis the line feed stays",
         {"01:00.0 VGA compatible controller: Matrox Electronics Systems Ltd. G200eR2\n"},
         {" Matrox Electronics Systems Ltd. G200eR2\n"}},
        {"text starts after the last colon",
         {"00:0f.0 VGA compatible controller: VMware SVGA II Adapter: rev (x)\n"},
         {" rev "}},
        {"VGA without the word controller",
         {"00:02.0 VGA compatible device: Something\n"},
         {}},
        {"case matters", {"00:02.0 vga compatible Controller: Something\n"}, {}},
        {"no colon", {"VGA controller without colon\n"}, {}},
        {"other devices",
         {"00:00.0 Host bridge: Intel Corporation 440FX\n",
          "00:03.0 Ethernet controller: Red Hat, Inc. Virtio network device\n"},
         {}},
        {"two controllers in order",
         {"00:02.0 VGA compatible controller: First (rev 1)\n", "00:1f.0 ISA bridge: x\n",
          "01:00.0 VGA compatible controller: Second\n"},
         {" First ", " Second\n"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(videoControllerDescriptions(c.lines), c.expected);
    }
}

TEST_F(ControllerProviderTest, VideoControllersOfLspci)
{
    writeFile(root / "/sbin/lspci",
              lspciScript("00:00.0 Host bridge: Intel Corporation 440FX - 82441FX PMC\n"
                          "00:02.0 VGA compatible controller: Cirrus Logic GD 5446\n"
                          "00:03.0 VGA compatible device: not taken\n"
                          "01:00.0 VGA compatible controller: Matrox G200eR2 (rev 01)\n"),
              0755);
    SM_PCVideoController provider;
    std::vector<CIMInstance> instances = collect(provider);
    const std::string descriptions[] = {" Cirrus Logic GD 5446\n", " Matrox G200eR2 "};
    ASSERT_EQ(instances.size(), std::size(descriptions));
    for (size_t i = 0; i < instances.size(); i++)
    {
        SCOPED_TRACE(i);
        const std::vector<Property> expected = {
            str("CreationClassName", "SM_PCVideoController"),
            str("Caption", descriptions[i]),
            str("Description", descriptions[i]),
            str("DeviceID", "VideoController" + std::to_string(i + 1)),
            str("Name", descriptions[i]),
            str("SystemCreationClassName", "SM_PCVideoController"),
            str("SystemName", host()),
        };
        EXPECT_EQ(propertiesOf(instances[i]), expected);
    }
    expectLogged({});
    EXPECT_EQ(leftoverTemporaryFiles(), 0u);
}

TEST_F(ControllerProviderTest, LspciIsFoundWhereCurrentSystemsKeepIt)
{
    writeFile(root / "/usr/bin/lspci",
              lspciScript("00:01.0 VGA compatible controller: Device 1234:1111 (rev 02)\n"), 0755);
    SM_PCVideoController provider;
    std::vector<CIMInstance> instances = collect(provider);
    ASSERT_EQ(instances.size(), 1u);
    // The text starts after the last colon, even one of the device id.
    EXPECT_EQ(valueOf(instances[0], "Name"), "1111 ");
    expectLogged({});
}

TEST_F(ControllerProviderTest, FailedLspciIsLoggedAndItsFileRemoved)
{
    struct Case
    {
        const char* name;
        const char* script;  // nullptr: no lspci at all
    };
    const Case cases[] = {
        {"lspci missing", nullptr},
        {"lspci fails", "#!/bin/sh\necho '00:02.0 VGA compatible controller: X'\nexit 1\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempRoot caseRoot;
        logged.clear();
        if (c.script)
            writeFile(caseRoot / "/sbin/lspci", c.script, 0755);
        SM_PCVideoController provider;
        EXPECT_TRUE(collect(provider).empty());
        expectLogged({"ERROR,SM_PCVideoController::initialize() system_out()"});
        EXPECT_EQ(leftoverTemporaryFiles(), 0u);
    }
}

TEST_F(ControllerProviderTest, AnLspciThatHangsFailsTheProviderUntilItAnswers)
{
    writeFile(root / "/sbin/lspci", "#!/bin/sh\nexec sleep 600\n", 0755);
    ScopedEnv limit("HWMON_COMMAND_TIMEOUT_MS", "300");
    SM_PCVideoController provider;
    CIMOMHandle cimom;
    try
    {
        provider.initialize(cimom);
        ADD_FAILURE() << "an lspci that hangs gives an empty inventory";
    }
    catch (const CIMException& e)
    {
        EXPECT_EQ(e.getCode(), CIM_ERR_FAILED);
        EXPECT_STREQ(e.getMessage().getCString(),
                     ("ctrlprov: " + (root / "/sbin/lspci") +
                      " did not finish within 300 ms and was killed")
                         .c_str());
    }
    expectLogged({"ERROR,SM_PCVideoController::initialize() " + (root / "/sbin/lspci") +
                  " did not finish within 300 ms and was killed"});
    EXPECT_EQ(leftoverTemporaryFiles(), 0u);

    // The server tries a provider whose initialize failed again.
    writeFile(root / "/sbin/lspci",
              lspciScript("00:02.0 VGA compatible controller: Cirrus Logic GD 5446\n"), 0755);
    SM_PCVideoController again;
    EXPECT_EQ(collect(again).size(), 1u);
}

TEST_F(ControllerProviderTest, TextThatIsNotUtf8IsRepaired)
{
    // A description cut inside a multi-byte character, and a Latin-1 one.
    std::string longName(81, 'x');
    writeFile(root / "/sbin/lspci",
              lspciScript("00:02.0 VGA compatible controller: " + longName +
                          "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\n"
                          "00:03.0 VGA compatible controller: Gr\xE4phics\n"),
              0755);
    SM_PCVideoController provider;
    std::vector<CIMInstance> instances = collect(provider);
    ASSERT_EQ(instances.size(), 2u);
    // fgets stops after 127 bytes, inside the sixth two-byte character: its
    // first byte, like every byte that is not UTF-8, is read as ISO 8859-1.
    EXPECT_EQ(valueOf(instances[0], "Name"),
              " " + longName + "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\x83");
    EXPECT_EQ(valueOf(instances[1], "Name"), " Gr\xC3\xA4phics\n");
}

class ControllerRequestTest : public ControllerProviderTest
{
protected:
    void SetUp() override
    {
        ControllerProviderTest::SetUp();
        makeDirs(root / "/proc/scsi/aic7xxx");
        makeDirs(root / "/proc/scsi/megaraid");
        makeDirs(root / "/proc/scsi/sg");
        writeFile(root / "/proc/scsi/scsi", "");
        CIMOMHandle cimom;
        provider.initialize(cimom);
    }

    CIMObjectPath pathOf(const char* driver, const char* className = "SM_SCSIController")
    {
        Array<CIMKeyBinding> keys;
        keys.append(CIMKeyBinding("SystemName", host().c_str(), CIMKeyBinding::STRING));
        keys.append(CIMKeyBinding("DeviceID", (std::string("scsi_") + driver).c_str(),
                                  CIMKeyBinding::STRING));
        keys.append(
            CIMKeyBinding("SystemCreationClassName", "SM_SCSIController", CIMKeyBinding::STRING));
        keys.append(CIMKeyBinding("CreationClassName", "SM_SCSIController", CIMKeyBinding::STRING));
        return CIMObjectPath("localhost", "root/cimv2", className, keys);
    }

    SM_SCSIController provider;
};

TEST_F(ControllerRequestTest, GetInstanceDeliversTheInstanceOfThePath)
{
    struct Case
    {
        const char* name;
        CIMObjectPath path;
        const char* expectedDriver;  // nullptr: nothing delivered
    };
    const Case cases[] = {
        {"first", pathOf("aic7xxx"), "aic7xxx"},
        {"middle", pathOf("megaraid"), "megaraid"},
        {"class name in other case", pathOf("sg", "sm_scsicontroller"), "sg"},
        {"unknown device", pathOf("qla2xxx"), nullptr},
        {"other class", pathOf("sg", "SM_IDEController"), nullptr},
        {"no keys", CIMObjectPath("SM_SCSIController"), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InstanceRecorder handler;
        provider.getInstance(OperationContext(), c.path, true, true, CIMPropertyList(), handler);
        if (c.expectedDriver == nullptr)
        {
            EXPECT_EQ(handler.calls(), responseCalls(0));
            continue;
        }
        EXPECT_EQ(handler.calls(), responseCalls(1));
        EXPECT_EQ(propertiesOf(handler.instances.at(0)), scsiProperties(c.expectedDriver));
    }
}

TEST_F(ControllerRequestTest, NamesFollowTheInstances)
{
    InstanceRecorder instances;
    provider.enumerateInstances(OperationContext(), CIMObjectPath(), false, false,
                                CIMPropertyList(), instances);
    PathRecorder names;
    provider.enumerateInstanceNames(OperationContext(), CIMObjectPath(), names);
    EXPECT_EQ(names.calls(), responseCalls(3));
    ASSERT_EQ(names.paths.size(), instances.instances.size());
    for (size_t i = 0; i < names.paths.size(); i++)
    {
        SCOPED_TRACE(i);
        const CIMObjectPath& path = names.paths[i];
        EXPECT_EQ(path.getHost(), String());
        EXPECT_TRUE(path.getNameSpace().isNull());
        EXPECT_EQ(path.getClassName(), CIMName("SM_SCSIController"));
        ASSERT_EQ(path.getKeyBindings().size(), 4u);
        for (Uint32 k = 0; k < path.getKeyBindings().size(); k++)
        {
            const CIMKeyBinding& key = path.getKeyBindings()[k];
            EXPECT_EQ(key.getType(), CIMKeyBinding::STRING);
            EXPECT_EQ(provider_testing::text(key.getValue()),
                      valueOf(instances.instances[i], provider_testing::text(
                                                          key.getName().getString()).c_str()));
        }
    }
}

TEST_F(ControllerRequestTest, DeliveredInstancesAreCopies)
{
    InstanceRecorder first;
    provider.enumerateInstances(OperationContext(), CIMObjectPath(), false, false,
                                CIMPropertyList(), first);
    ASSERT_FALSE(first.instances.empty());
    // A server trimming properties must not change the stored instances.
    first.instances[0].removeProperty(0);
    InstanceRecorder second;
    provider.enumerateInstances(OperationContext(), CIMObjectPath(), false, false,
                                CIMPropertyList(), second);
    EXPECT_EQ(propertiesOf(second.instances.at(0)), scsiProperties("aic7xxx"));
}

TEST_F(ControllerRequestTest, ChangingOperationsAreNotSupported)
{
    CIMInstance instance("SM_SCSIController");
    const CIMObjectPath path = pathOf("aic7xxx");
    PlainRecorder plain;
    PathRecorder paths;
    auto expectNotSupported = [](const std::function<void()>& operation) {
        try
        {
            operation();
            ADD_FAILURE() << "no exception";
        }
        catch (const CIMNotSupportedException& e)
        {
            EXPECT_EQ(e.getCode(), CIM_ERR_NOT_SUPPORTED);
            EXPECT_EQ(e.getMessage(), String());
        }
    };
    expectNotSupported([&] {
        provider.modifyInstance(OperationContext(), path, instance, false, CIMPropertyList(),
                                plain);
    });
    expectNotSupported(
        [&] { provider.createInstance(OperationContext(), path, instance, paths); });
    expectNotSupported([&] { provider.deleteInstance(OperationContext(), path, plain); });
    EXPECT_TRUE(plain.calls().empty());
    EXPECT_TRUE(paths.calls().empty());

    provider.terminate();  // keeps the instances
    InstanceRecorder after;
    provider.enumerateInstances(OperationContext(), CIMObjectPath(), false, false,
                                CIMPropertyList(), after);
    EXPECT_EQ(after.instances.size(), 3u);
}

TEST(ControllerModuleTest, EntryPointCreatesTheNamedProvider)
{
    const std::string module = hwmon_testing::buildPath("lib/libctrlprov.so");
    std::unique_ptr<void, int (*)(void*)> handle(dlopen(module.c_str(), RTLD_NOW), dlclose);
    ASSERT_TRUE(handle) << dlerror();
    using Entry = CIMProvider* (*)(const String&);
    auto entry = reinterpret_cast<Entry>(dlsym(handle.get(), "PegasusCreateProvider"));
    ASSERT_NE(entry, nullptr);

    struct Case
    {
        const char* name;
        const std::type_info* expectedClass;  // nullptr: no provider
    };
    const Case cases[] = {
        {"SM_IDEController", &typeid(SM_IDEController)},
        {"sm_scsicontroller", &typeid(SM_SCSIController)},
        {"SM_PCVIDEOCONTROLLER", &typeid(SM_PCVideoController)},
        {"nicprov", nullptr},
        {"SM_IDEControllers", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CIMProvider> provider(entry(c.name));
        if (c.expectedClass == nullptr)
        {
            EXPECT_EQ(provider, nullptr);
            continue;
        }
        ASSERT_NE(provider, nullptr);
        EXPECT_TRUE(typeid(*provider) == *c.expectedClass);
    }
}
}  // namespace
