#include "NICData.h"

#include "NICDataTesting.h"
#include "NicFixture.h"
#include "ResponseRecorder.h"

#include <Pegasus/Provider/ProviderException.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <filesystem>

PEGASUS_USING_PEGASUS;

namespace
{
using nic_testing::NicFixture;
using provider_testing::Property;
using provider_testing::propertiesOf;
using provider_testing::text;
using provider_testing::valueOf;

// What one adapter instance must carry, in property order.
struct Adapter
{
    std::string name;
    Uint32 index;
    std::string description;
    std::string encapsulation;
    std::string mac;
    std::string addresses;  // the array's elements joined by one space
    Uint64 received;
    Uint64 transmitted;

    std::vector<Property> properties() const
    {
        return {
            {"SystemName", "string", nic_testing::kHostName},
            {"SystemCreationClassName", "string", "CIM_ComputerSystem"},
            {"CreationClassName", "string", "SM_NetworkAdapter"},
            {"DeviceID", "string", name},
            {"Caption", "string", description},
            {"ProductName", "string", description},
            {"Manufacturer", "string", ""},
            {"Name", "string", name},
            {"Index", "uint32", std::to_string(index)},
            {"Description", "string", description},
            {"AdapterType", "string", encapsulation},
            {"PermanentAddress", "string", mac},
            {"MACAddress", "string", mac},
            {"NetworkAddresses", "string[]", addresses},
            {"OctetsReceived", "uint64", std::to_string(received)},
            {"OctetsTransmitted", "uint64", std::to_string(transmitted)},
        };
    }
};

const std::vector<Adapter> kClassicAdapters = {
    {"eth0", 0, "Intel Corporation 82557/8/9 [Ethernet Pro 100] (rev 8).", "Ethernet",
     "00-0C-29-3A-5B-7C", "192.168.10.5 192.168.10.6", 5000000000ULL, 123456789},
    {"eth1", 1, "3Com Corporation 3c905C-TX/TX-M [Tornado] (rev 120).", "Ethernet",
     "00-E0-81-05-0A-FF", "", 0, 0},
    // An alias without an address is an adapter of its own; /proc/pci has
    // no third Ethernet controller for it.
    {"eth1:2", 2, "", "Ethernet", "00-E0-81-05-0A-FF", "", 0, 0},
};

const std::vector<Adapter> kCurrentAdapters = {
    {"eth0", 0, "Red Hat, Inc. Virtio network device", "Ethernet", "52-54-00-12-34-56",
     "192.0.2.10 192.0.2.11", 6000000000ULL, 250000},
    {"ens4", 1, "Intel Corporation 82540EM Gigabit Ethernet Controller (rev 03)", "Ethernet",
     "52-54-00-AB-CD-0E", "", 0, 0},
};

class NICDataTest : public NicFixture
{
protected:
    std::vector<CIMInstance> refreshAndRead()
    {
        getSMNIC();
        std::vector<CIMInstance> instances;
        NICData data;
        data.processing();
        for (CIMInstance* i = data.GetFirstNICData(); i != nullptr; i = data.GetNextNICData())
            instances.push_back(*i);
        data.complete();
        return instances;
    }

    void expectAdapters(const std::vector<Adapter>& expected)
    {
        std::vector<CIMInstance> instances = refreshAndRead();
        ASSERT_EQ(instances.size(), expected.size());
        for (size_t i = 0; i < expected.size(); i++)
        {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(instances[i].getClassName(), CIMName("SM_NetworkAdapter"));
            EXPECT_EQ(instances[i].getQualifierCount(), 0u);
            EXPECT_EQ(propertiesOf(instances[i]), expected[i].properties());
        }
    }

    NICData data;
};

TEST_F(NICDataTest, ClassicLayoutWithProcPci)
{
    installIfconfig(nic_testing::classicOutputs());
    installProcPci(nic_testing::kProcPci);
    installLspci("00:09.0 Ethernet controller: must not be used\n");
    data.initialize();
    expectAdapters(kClassicAdapters);
    // One run for all interfaces, then one per listed interface.
    EXPECT_EQ(ifconfigCalls(),
              (std::vector<std::string>{"-a", "eth0", "eth0:1", "eth1", "eth1:2"}));
    EXPECT_EQ(temporaryFiles(), 0u);
}

// /proc/pci lines whose "Ethernet controller:" a 128-byte line buffer does
// not hold whole - past its 127th byte, or after a NUL byte - give their
// adapters no description; the others keep theirs and the refresh ends.
TEST_F(NICDataTest, ProcPciLinesTheLineBufferCannotHoldGiveNoDescription)
{
    installIfconfig(nic_testing::classicOutputs());
    installProcPci(std::string("PCI devices found:\n") +
                   "    " + std::string(110, 'x') + " Ethernet controller: cut off\n" +
                   "    Ethernet controller: 3Com Corporation 3c905C-TX/TX-M [Tornado] (rev 120).\n" +
                   std::string("  \0 Ethernet controller: after a NUL byte\n", 42));
    data.initialize();
    const std::vector<CIMInstance> instances = refreshAndRead();
    ASSERT_EQ(instances.size(), 3u);
    const std::string descriptions[] = {
        "", "3Com Corporation 3c905C-TX/TX-M [Tornado] (rev 120).", ""};
    for (size_t i = 0; i < instances.size(); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(valueOf(instances[i], "Description"), descriptions[i]);
        EXPECT_EQ(valueOf(instances[i], "ProductName"), descriptions[i]);
    }
}

TEST_F(NICDataTest, CurrentLayoutWithLspci)
{
    installIfconfig(nic_testing::currentOutputs(), "/usr/sbin/ifconfig");
    installLspci(nic_testing::kLspci);
    data.initialize();
    expectAdapters(kCurrentAdapters);
    EXPECT_EQ(temporaryFiles(), 0u);
}

TEST_F(NICDataTest, AliasesAreFoldedByHardwareAddress)
{
    installIfconfig(nic_testing::classicOutputs());
    data.initialize();
    data.processing();
    data.get_NIC();
    // eth0:1 went into eth0's entry: three adapters from four names.
    EXPECT_EQ(networkAdapterNum, 3);
    String mac("00-0C-29-3A-5B-7C");
    NetworkAdapterEntry* eth0 = data.findHWAddr(mac);
    ASSERT_NE(eth0, nullptr);
    EXPECT_EQ(eth0, networkAdapterTable[0]);
    ASSERT_EQ(eth0->NetworkAddresses.size(), 2u);
    EXPECT_EQ(eth0->NetworkAddresses[1], String("192.168.10.6"));
    String other("00-0c-29-3a-5b-7c");
    EXPECT_EQ(data.findHWAddr(other), nullptr);  // exact comparison
    data.clearinstances();
    data.save_NICInstances();
    for (NetworkAdapterEntry* entry : networkAdapterTable)
        EXPECT_EQ(entry, nullptr);  // released with the instance build
    EXPECT_EQ(data.findHWAddr(mac), nullptr);
    data.complete();
}

TEST_F(NICDataTest, AddNicRefusals)
{
    installIfconfig(nic_testing::manyAdapters(MAX_NETWORK_ADAPTERS));
    data.processing();
    data.get_NIC();
    EXPECT_EQ(networkAdapterNum, MAX_NETWORK_ADAPTERS);
    char name[] = "eth0";
    EXPECT_EQ(data.add_NIC(name), -1);  // full table
    EXPECT_EQ(data.add_NIC(nullptr), -1);
    data.save_NICInstances();
    data.complete();
}

TEST_F(NICDataTest, AtMostSixteenAdapters)
{
    installIfconfig(nic_testing::manyAdapters(20));
    data.initialize();
    std::vector<CIMInstance> instances = refreshAndRead();
    ASSERT_EQ(instances.size(), size_t(MAX_NETWORK_ADAPTERS));
    for (size_t i = 0; i < instances.size(); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(valueOf(instances[i], "Name"), "eth" + std::to_string(i));
        EXPECT_EQ(valueOf(instances[i], "Index"), std::to_string(i));
        EXPECT_EQ(valueOf(instances[i], "NetworkAddresses"), "10.0." + std::to_string(i) + ".1");
    }
    // The 17th and later are never asked about.
    EXPECT_EQ(ifconfigCalls().size(), 1u + MAX_NETWORK_ADAPTERS);
}

TEST_F(NICDataTest, NothingToList)
{
    struct Case
    {
        const char* name;
        bool install;
        std::string all;
    };
    const Case cases[] = {
        {"only the loopback (classic)", true,
         "lo        Link encap:Local Loopback  \n          inet addr:127.0.0.1  Mask:255.0.0.0\n"},
        {"only the loopback (current)", true,
         "lo: flags=73<UP,LOOPBACK,RUNNING>  mtu 65536\n"
         "        inet 127.0.0.1  netmask 255.0.0.0\n"
         "        loop  txqueuelen 1000  (Local Loopback)\n"},
        {"no ifconfig", false, ""},
    };
    data.initialize();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.install)
            installIfconfig({c.all, {}});
        else
            std::filesystem::remove(root / "/sbin/ifconfig");
        EXPECT_TRUE(refreshAndRead().empty());
        EXPECT_EQ(networkAdapterNum, 0);
        EXPECT_EQ(temporaryFiles(), 0u);
    }
}

TEST_F(NICDataTest, WalkCursor)
{
    installIfconfig(nic_testing::currentOutputs());
    data.initialize();
    getSMNIC();
    data.processing();
    CIMInstance* first = data.GetFirstNICData();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(valueOf(*first, "Name"), "eth0");
    CIMInstance* second = data.GetNextNICData();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(valueOf(*second, "Name"), "ens4");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(data.GetNextNICData(), nullptr);  // stays null past the end
    data.complete();

    // A new walk starts at the first instance again.
    data.processing();
    CIMInstance* again = data.GetFirstNICData();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(valueOf(*again, "Name"), "eth0");
    data.complete();
}

TEST_F(NICDataTest, PathsCarryTheFourKeysAndFindEachAdapter)
{
    installIfconfig(nic_testing::currentOutputs());
    data.initialize();
    getSMNIC();
    Array<CIMInstance> all = data.GetAllNICDatas();
    ASSERT_EQ(all.size(), 2u);
    const CIMObjectPath first = adapterPath(all[0]);
    const CIMObjectPath second = adapterPath(all[1]);
    EXPECT_NE(first, second);
    EXPECT_EQ(text(second.toString()),
              "SM_NetworkAdapter.CreationClassName=\"SM_NetworkAdapter\",DeviceID=\"ens4\","
              "SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"testhost\"");

    data.processing();
    CIMInstance* found = data.GetNICData(second);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(valueOf(*found, "DeviceID"), "ens4");
    EXPECT_EQ(data.GetNICData(CIMObjectPath("SM_NetworkAdapter")), nullptr);
    EXPECT_EQ(data.GetNICData(CIMObjectPath(
                  "SM_NetworkAdapter.CreationClassName=\"SM_NetworkAdapter\",DeviceID=\"eth9\","
                  "SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"testhost\"")),
              nullptr);
    data.complete();

    // The copy is the caller's own.
    all[0].removeProperty(0);
    EXPECT_EQ(data.GetAllNICDatas()[0].getPropertyCount(), 16u);
}

TEST_F(NICDataTest, TerminateEmptiesTheListUntilTheNextRefresh)
{
    installIfconfig(nic_testing::currentOutputs());
    data.initialize();
    getSMNIC();
    EXPECT_EQ(data.GetAllNICDatas().size(), 2u);
    data.terminate();
    EXPECT_EQ(data.GetAllNICDatas().size(), 0u);
    getSMNIC();
    EXPECT_EQ(data.GetAllNICDatas().size(), 2u);
}

int failingHostName(char*, size_t)
{
    return -1;
}

int otherHostName(char* name, size_t size)
{
    std::strncpy(name, "otherhost", size);
    return 0;
}

bool officialName(const char* host, std::string& official)
{
    official = std::string(host) + ".example.org";
    return true;
}

TEST_F(NICDataTest, HostNameFailure)
{
    NICDataTesting::setHostNameFunctions(failingHostName, nullptr);
    String name("unchanged");
    EXPECT_FALSE(getUtilGetHostName(name));
    EXPECT_EQ(name, String("unchanged"));
    try
    {
        data.initialize();
        FAIL() << "no exception";
    }
    catch (const CIMOperationFailedException& e)
    {
        EXPECT_EQ(e.getCode(), CIM_ERR_FAILED);
        EXPECT_EQ(e.getMessage(), String("nicprov Can't determine name of computer system"));
    }
}

bool longOfficialName(const char*, std::string& official)
{
    official = std::string(60, 'h') + ".example.org";  // 72 characters
    return true;
}

int longHostName(char* name, size_t size)
{
    std::strncpy(name, std::string(64, 'n').c_str(), size);
    return 0;
}

// The resolver's name is cut to 63 characters; a host name that does not
// resolve is taken as gethostname gives it.
TEST_F(NICDataTest, HostNameLengths)
{
    const struct
    {
        NICDataTesting::HostNameFunction hostName;
        NICDataTesting::OfficialNameFunction officialName;
        std::string expected;
    } cases[] = {
        {otherHostName, longOfficialName, std::string(60, 'h') + ".ex"},
        {otherHostName, officialName, "otherhost.example.org"},
        {longHostName, [](const char*, std::string&) { return false; }, std::string(64, 'n')},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        NICDataTesting::setHostNameFunctions(c.hostName, c.officialName);
        String name;
        ASSERT_TRUE(getUtilGetHostName(name));
        EXPECT_EQ(std::string(name.getCString()), c.expected);
    }
}

TEST_F(NICDataTest, ComputerSystemNameIsReadOnce)
{
    NICDataTesting::setHostNameFunctions(nullptr, officialName);
    // The system's host name, then the resolver's name for it.
    String name;
    ASSERT_TRUE(getUtilGetHostName(name));
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(name, String((std::string(host) + ".example.org").c_str()));

    NICDataTesting::setHostNameFunctions(otherHostName, [](const char*, std::string&) {
        return false;  // does not resolve: the bare name
    });
    data.initialize();
    NICDataTesting::setHostNameFunctions(failingHostName, nullptr);
    data.initialize();  // already set: nothing read, nothing thrown
    installIfconfig(nic_testing::currentOutputs());
    getSMNIC();
    EXPECT_EQ(valueOf(data.GetAllNICDatas()[0], "SystemName"), "otherhost");
}

TEST_F(NICDataTest, BackgroundRefreshLoop)
{
    installIfconfig(nic_testing::currentOutputs());
    data.initialize();
    nic_thread_exit = false;
    nic_thread_running = true;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, runSMNIC, nullptr), 0);
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return data.GetAllNICDatas().size() == 2; }));
    nic_thread_running = false;
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    EXPECT_TRUE(nic_thread_exit);
}
}  // namespace
