/*
 * Supplies the data and environment the provider tests run in: ifconfig listings in two layouts
 * plus a generated one, PCI listings, and host name hooks that answer with kHostName.
 * installIfconfig writes the listings under the data directory, and a shell script at the ifconfig
 * path under the temporary root that replays them and appends each argument list to a calls file,
 * which ifconfigCalls reads back. NicFixture::SetUp and TearDown reset the host name hooks, the
 * remembered computer system name and the shared NICData list around each test.
 * AdapterProviderFixture initialises its provider after that reset and terminates it before the
 * reset that follows; enumerate and get each issue one request and return what the handler
 * recorded.
 */
#include "NicFixture.h"

#include "NICData.h"
#include "NICDataTesting.h"

#include <cstring>
#include <filesystem>
#include <sstream>

namespace nic_testing
{
using hwmon_testing::writeFile;

// adapterReference uses the same name, so the paths tests build carry the SystemName the provider
// reports.
const char* const kHostName = "testhost";

const char* const kProcPci =
    "PCI devices found:\n"
    "  Bus  0, device   0, function  0:\n"
    "    Host bridge: Intel Corporation 440BX/ZX/DX - 82443BX/ZX/DX Host bridge (rev 3).\n"
    "      Master Capable.  Latency=64.  \n"
    "  Bus  0, device  17, function  0:\n"
    "    Ethernet controller: Intel Corporation 82557/8/9 [Ethernet Pro 100] (rev 8).\n"
    "      IRQ 10.\n"
    "      Master Capable.  Latency=32.  Min Gnt=8.Max Lat=56.\n"
    "  Bus  2, device   4, function  0:\n"
    "    Ethernet controller: 3Com Corporation 3c905C-TX/TX-M [Tornado] (rev 120).\n"
    "      IRQ 11.\n";

const char* const kLspci =
    "00:00.0 Host bridge: Intel Corporation 440FX - 82441FX PMC [Natoma] (rev 02)\n"
    "00:02.0 VGA compatible controller: Device 1234:1111 (rev 02)\n"
    "00:03.0 Ethernet controller: Red Hat, Inc. Virtio network device\n"
    "00:04.0 Ethernet controller: Intel Corporation 82540EM Gigabit Ethernet Controller "
    "(rev 03)\n";

namespace
{
// Each block ends with an empty line, so joining blocks in outputsOf separates interfaces in the
// -a listing by a blank line.
const char* const kClassicEth0 =
    "eth0      Link encap:Ethernet  HWaddr 00:0C:29:3A:5B:7C  \n"
    "          inet addr:192.168.10.5  Bcast:192.168.10.255  Mask:255.255.255.0\n"
    "          inet6 addr: fe80::20c:29ff:fe3a:5b7c/64 Scope:Link\n"
    "          UP BROADCAST RUNNING MULTICAST  MTU:1500  Metric:1\n"
    "          RX packets:5123456 errors:0 dropped:0 overruns:0 frame:0\n"
    "          TX packets:3123456 errors:0 dropped:0 overruns:0 carrier:0\n"
    "          collisions:0 txqueuelen:1000 \n"
    "          RX bytes:5000000000 (4.6 GiB)  TX bytes:123456789 (117.7 MiB)\n"
    "          Interrupt:19 Base address:0x2000 \n"
    "\n";
const char* const kClassicEth0Alias =
    "eth0:1    Link encap:Ethernet  HWaddr 00:0C:29:3A:5B:7C  \n"
    "          inet addr:192.168.10.6  Bcast:192.168.10.255  Mask:255.255.255.0\n"
    "          UP BROADCAST RUNNING MULTICAST  MTU:1500  Metric:1\n"
    "          Interrupt:19 Base address:0x2000 \n"
    "\n";
// The MAC here has single-digit hex groups; the concurrency test expects it reported as
// 00-E0-81-05-0A-FF, padded and joined with hyphens.
const char* const kClassicEth1 =
    "eth1      Link encap:Ethernet  HWaddr 0:E0:81:5:A:FF  \n"
    "          UP BROADCAST MULTICAST  MTU:1500  Metric:1\n"
    "          RX packets:0 errors:0 dropped:0 overruns:0 frame:0\n"
    "          TX packets:0 errors:0 dropped:0 overruns:0 carrier:0\n"
    "          collisions:0 txqueuelen:1000 \n"
    "          RX bytes:0 (0.0 b)  TX bytes:0 (0.0 b)\n"
    "\n";
const char* const kClassicEth1Alias =
    "eth1:2    Link encap:Ethernet  HWaddr 0:E0:81:5:A:FF  \n"
    "          UP BROADCAST MULTICAST  MTU:1500  Metric:1\n"
    "\n";
const char* const kClassicLoopback =
    "lo        Link encap:Local Loopback  \n"
    "          inet addr:127.0.0.1  Mask:255.0.0.0\n"
    "          inet6 addr: ::1/128 Scope:Host\n"
    "          UP LOOPBACK RUNNING  MTU:16436  Metric:1\n"
    "          RX packets:1200 errors:0 dropped:0 overruns:0 frame:0\n"
    "          TX packets:1200 errors:0 dropped:0 overruns:0 carrier:0\n"
    "          collisions:0 txqueuelen:0 \n"
    "          RX bytes:98765 (96.4 KiB)  TX bytes:98765 (96.4 KiB)\n"
    "\n";

// 6000000000 received bytes is above 4294967295, the largest 32-bit unsigned value, so an
// OctetsReceived of exactly 6000000000 can only come from a count kept wider than 32 bits.
const char* const kCurrentEth0 =
    "eth0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n"
    "        inet 192.0.2.10  netmask 255.255.255.0  broadcast 192.0.2.255\n"
    "        inet6 fe80::5054:ff:fe12:3456  prefixlen 64  scopeid 0x20<link>\n"
    "        ether 52:54:00:12:34:56  txqueuelen 1000  (Ethernet)\n"
    "        RX packets 3000000000  bytes 6000000000 (5.5 GiB)\n"
    "        RX errors 0  dropped 0  overruns 0  frame 0\n"
    "        TX packets 1000  bytes 250000 (244.1 KiB)\n"
    "        TX errors 0  dropped 0 overruns 0  carrier 0  collisions 0\n"
    "\n";
const char* const kCurrentEth0Alias =
    "eth0:1: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n"
    "        inet 192.0.2.11  netmask 255.255.255.0  broadcast 192.0.2.255\n"
    "        ether 52:54:00:12:34:56  txqueuelen 1000  (Ethernet)\n"
    "\n";
const char* const kCurrentEns4 =
    "ens4: flags=4098<BROADCAST,MULTICAST>  mtu 1500\n"
    "        ether 52:54:00:ab:cd:0e  txqueuelen 1000  (Ethernet)\n"
    "        RX packets 0  bytes 0 (0.0 B)\n"
    "        RX errors 0  dropped 0  overruns 0  frame 0\n"
    "        TX packets 0  bytes 0 (0.0 B)\n"
    "        TX errors 0  dropped 0 overruns 0  carrier 0  collisions 0\n"
    "\n";
const char* const kCurrentLoopback =
    "lo: flags=73<UP,LOOPBACK,RUNNING>  mtu 65536\n"
    "        inet 127.0.0.1  netmask 255.0.0.0\n"
    "        inet6 ::1  prefixlen 128  scopeid 0x10<host>\n"
    "        loop  txqueuelen 1000  (Local Loopback)\n"
    "        RX packets 12747  bytes 2094234 (1.9 MiB)\n"
    "        RX errors 0  dropped 0  overruns 0  frame 0\n"
    "        TX packets 12747  bytes 2094234 (1.9 MiB)\n"
    "        TX errors 0  dropped 0 overruns 0  carrier 0  collisions 0\n"
    "\n";

// Concatenates the blocks in the given order into the -a output and files each under its name; a
// repeated name keeps its last block in the map while both stay in all.
IfconfigOutputs outputsOf(const std::vector<std::pair<std::string, std::string>>& blocks)
{
    IfconfigOutputs outputs;
    for (const auto& [name, block] : blocks)
    {
        outputs.all += block;
        outputs.interfaces[name] = block;
    }
    return outputs;
}

// Copies kHostName into the caller's buffer, at most size bytes, and reports success with 0.
int fakeHostName(char* name, size_t size)
{
    std::strncpy(name, kHostName, size);
    return 0;
}

// Reports that no official name was found and leaves the output untouched, so the names the tests
// expect are kHostName itself.
bool noOfficialName(const char*, std::string&)
{
    return false;
}
}  // namespace

IfconfigOutputs classicOutputs()
{
    return outputsOf({{"eth0", kClassicEth0},
                      {"eth0:1", kClassicEth0Alias},
                      {"eth1", kClassicEth1},
                      {"eth1:2", kClassicEth1Alias},
                      {"lo", kClassicLoopback}});
}

IfconfigOutputs currentOutputs()
{
    return outputsOf({{"eth0", kCurrentEth0},
                      {"eth0:1", kCurrentEth0Alias},
                      {"ens4", kCurrentEns4},
                      {"lo", kCurrentLoopback}});
}

IfconfigOutputs manyAdapters(int count)
{
    std::vector<std::pair<std::string, std::string>> blocks;
    for (int i = 0; i < count; i++)
    {
        char block[512];
        std::snprintf(block, sizeof block,
                      "eth%d: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n"
                      "        inet 10.0.%d.1  netmask 255.255.255.0  broadcast 10.0.%d.255\n"
                      "        ether 02:00:00:00:00:%02x  txqueuelen 1000  (Ethernet)\n"
                      "        RX packets %d  bytes %d (0.0 B)\n"
                      "        TX packets %d  bytes %d (0.0 B)\n"
                      "\n",
                      i, i, i, i, i, 1000 + i, i, 2000 + i);
        blocks.emplace_back("eth" + std::to_string(i), block);
    }
    blocks.emplace_back("lo", kCurrentLoopback);
    return outputsOf(blocks);
}

// The hooks go in before the remembered name is cleared, so the next lookup uses them;
// NICData().terminate then drops any adapter list left by an earlier test.
void NicFixture::SetUp()
{
    Pegasus::NICDataTesting::setHostNameFunctions(fakeHostName, noOfficialName);
    Pegasus::NICDataTesting::forgetComputerSystemName();
    Pegasus::NICData().terminate();
}

// Clears in the reverse order and passes null hooks, so no test's host name is left for the next.
void NicFixture::TearDown()
{
    Pegasus::NICData().terminate();
    Pegasus::NICDataTesting::forgetComputerSystemName();
    Pegasus::NICDataTesting::setHostNameFunctions(nullptr, nullptr);
}

// The script appends its arguments to the calls file before anything else, so even refused runs
// are counted. It answers only when LC_ALL is C: it prints the -a listing for -a or the named
// block for a known interface, and for any other name it writes a not-found error to stderr and
// exits 1.
void NicFixture::installIfconfig(const IfconfigOutputs& outputs, const std::string& fixedPath)
{
    const std::string dir = data / "ifconfig";
    // create_directories succeeds if the directory already exists, so a second install in one test
    // overwrites the files in place; if-NAME files of the earlier layout that the new one lacks
    // remain.
    std::filesystem::create_directories(dir);
    writeFile(dir + "/all", outputs.all);
    for (const auto& [name, block] : outputs.interfaces)
        writeFile(dir + "/if-" + name, block);
    // Prints the recorded output only when run untranslated, like a
    // translated ifconfig would print something unreadable.
    writeFile(root / fixedPath,
              "#!/bin/sh\n"
              "dir='" + dir + "'\n"
              "echo \"$*\" >> \"$dir/calls\"\n"
              "[ \"$LC_ALL\" = C ] || { echo 'Schnittstelle unbekannt'; exit 1; }\n"
              "[ \"$1\" = -a ] && exec cat \"$dir/all\"\n"
              "[ -f \"$dir/if-$1\" ] && exec cat \"$dir/if-$1\"\n"
              "echo \"$1: error fetching interface information: Device not found\" >&2\n"
              "exit 1\n",
              0755);
}

// The script execs cat on the saved file, so lspci prints exactly output and exits with cat's
// status.
void NicFixture::installLspci(const std::string& output, const std::string& fixedPath)
{
    writeFile(data / "lspci.out", output);
    writeFile(root / fixedPath, "#!/bin/sh\nexec cat '" + (data / "lspci.out") + "'\n", 0755);
}

void NicFixture::installProcPci(const std::string& content)
{
    // Written under the temporary root, where the provider looks for /proc/pci.
    writeFile(root / "/proc/pci", content);
}

// Returns an empty list when the script has not run yet and the calls file does not exist;
// otherwise one entry per run, holding its arguments as $* joined them, e.g. -a or eth0.
std::vector<std::string> NicFixture::ifconfigCalls() const
{
    std::vector<std::string> calls;
    const std::string path = data / "ifconfig/calls";
    if (!hwmon_testing::fileExists(path))
        return calls;
    std::istringstream in(hwmon_testing::readFile(path));
    for (std::string line; std::getline(in, line);)
        calls.push_back(line);
    return calls;
}

// The base SetUp runs first, so the hooks and the empty list are in place before initialize looks
// up the host.
void AdapterProviderFixture::SetUp()
{
    NicFixture::SetUp();
    Pegasus::CIMOMHandle cimom;
    provider.initialize(cimom);
}

// The provider is terminated before the base TearDown resets the hooks and the shared list.
void AdapterProviderFixture::TearDown()
{
    provider.terminate();
    NicFixture::TearDown();
}

// Exceptions from the provider propagate to the caller, which tests catch with EXPECT_THROW and
// try blocks; the recorder is returned by value.
provider_testing::InstanceRecorder AdapterProviderFixture::enumerate()
{
    provider_testing::InstanceRecorder handler;
    provider.enumerateInstances(Pegasus::OperationContext(),
                                Pegasus::CIMObjectPath("SM_NetworkAdapter"), false, false,
                                Pegasus::CIMPropertyList(), handler);
    return handler;
}

provider_testing::InstanceRecorder AdapterProviderFixture::get(const Pegasus::CIMObjectPath& path)
{
    provider_testing::InstanceRecorder handler;
    provider.getInstance(Pegasus::OperationContext(), path, false, false,
                         Pegasus::CIMPropertyList(), handler);
    return handler;
}

// Carries the four keys the provider reports, with DeviceID varying and the rest fixed to
// kHostName and the two class names.
Pegasus::CIMObjectPath adapterReference(const char* deviceId)
{
    using Pegasus::CIMKeyBinding;
    Pegasus::Array<CIMKeyBinding> keys;
    keys.append(CIMKeyBinding("DeviceID", deviceId, CIMKeyBinding::STRING));
    keys.append(CIMKeyBinding("SystemName", kHostName, CIMKeyBinding::STRING));
    keys.append(CIMKeyBinding("CreationClassName", "SM_NetworkAdapter", CIMKeyBinding::STRING));
    keys.append(
        CIMKeyBinding("SystemCreationClassName", "CIM_ComputerSystem", CIMKeyBinding::STRING));
    return Pegasus::CIMObjectPath("localhost:5988", "root/cimv2", "SM_NetworkAdapter", keys);
}

// Counts entries of the TMPDIR directory whose names start with one of the three prefixes; rfind
// at position 0 is a starts-with test, and since no name can start with two of them, each file
// counts once.
size_t NicFixture::temporaryFiles() const
{
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path()))
    {
        const std::string name = entry.path().filename().string();
        for (const char* prefix : {"get_NIC", "add_NIC", "SM_PCVideoController"})
            n += name.rfind(prefix, 0) == 0;
    }
    return n;
}
}  // namespace nic_testing
