#include "IfconfigParser.h"

#include "NicFixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
using nicprov::InterfaceReport;

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(IfconfigParserTest, AdapterNamesOfBothLayouts)
{
    struct Case
    {
        const char* name;
        std::string output;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"classic layout", nic_testing::classicOutputs().all, {"eth0", "eth0:1", "eth1", "eth1:2"}},
        {"current layout", nic_testing::currentOutputs().all, {"eth0", "eth0:1", "ens4"}},
        {"classic loopback only",
         "lo        Link encap:Local Loopback  \n          inet addr:127.0.0.1  Mask:255.0.0.0\n",
         {}},
        {"current loopback only",
         "lo: flags=73<UP,LOOPBACK,RUNNING>  mtu 65536\n"
         "        loop  txqueuelen 1000  (Local Loopback)\n",
         {}},
        {"names cut to 15 characters",
         "averyveryverylongname Link encap:Ethernet  HWaddr 00:01:02:03:04:05\n",
         {"averyveryverylo"}},
        {"current names cut too",
         "averyveryverylongname: flags=4163<UP>  mtu 1500\n        ether 00:01:02:03:04:05\n",
         {"averyveryverylo"}},
        {"a second ether line lists the interface once",
         "eth0: flags=4163<UP>  mtu 1500\n        ether 00:01:02:03:04:05\n"
         "        ether 00:01:02:03:04:06\n",
         {"eth0"}},
        {"a block opened by a bare colon names no interface",
         ": flags=4163<UP>  mtu 1500\n        ether 00:01:02:03:04:05\n", {}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nicprov::parseAdapterNames(linesOf(c.output)), c.expected);
    }
}

TEST(IfconfigParserTest, InterfaceValuesOfBothLayouts)
{
    struct Case
    {
        const char* name;
        std::string output;
        InterfaceReport expected;
    };
    const nic_testing::IfconfigOutputs classic = nic_testing::classicOutputs();
    const nic_testing::IfconfigOutputs current = nic_testing::currentOutputs();
    const Case cases[] = {
        {"classic adapter with 64-bit counter",
         classic.interfaces.at("eth0"),
         {"00-0C-29-3A-5B-7C", "192.168.10.5", "Ethernet", 5000000000ULL, 123456789ULL}},
        {"classic single hex digits, no address",
         classic.interfaces.at("eth1"),
         {"00-E0-81-05-0A-FF", std::nullopt, "Ethernet", 0, 0}},
        {"classic alias without counters",
         classic.interfaces.at("eth1:2"),
         {"00-E0-81-05-0A-FF", std::nullopt, "Ethernet", std::nullopt, std::nullopt}},
        {"classic loopback: one word of its encapsulation",
         classic.interfaces.at("lo"),
         {std::nullopt, "127.0.0.1", "Local", 98765, 98765}},
        {"classic IPv6 only: the first addr: line",
         "eth2      Link encap:Ethernet  HWaddr 00:0C:29:00:00:01  \n"
         "          inet6 addr: fe80::1/64 Scope:Link\n",
         {"00-0C-29-00-00-01", "fe80::1/64", "Ethernet", std::nullopt, std::nullopt}},
        {"current adapter with 64-bit counter",
         current.interfaces.at("eth0"),
         {"52-54-00-12-34-56", "192.0.2.10", "Ethernet", 6000000000ULL, 250000}},
        {"current without address",
         current.interfaces.at("ens4"),
         {"52-54-00-AB-CD-0E", std::nullopt, "Ethernet", 0, 0}},
        {"current IPv6 only",
         "eth2: flags=4163<UP>  mtu 1500\n"
         "        inet6 fe80::1  prefixlen 64  scopeid 0x20<link>\n"
         "        ether 00:0c:29:00:00:01  (Ethernet)\n",
         {"00-0C-29-00-00-01", "fe80::1", "Ethernet", std::nullopt, std::nullopt}},
        {"counters past 64 bits and not numbers",
         "          RX bytes:99999999999999999999999 (x)  TX bytes:n/a\n",
         {std::nullopt, std::nullopt, std::nullopt, UINT64_MAX, 0}},
        {"markers without words",
         "          HWaddr\n          inet addr:\n",
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"a marker past the line buffer is not seen",
         std::string(120, ' ') + "RX bytes:5\n",
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"empty output", "", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InterfaceReport report = nicprov::parseInterface(linesOf(c.output));
        EXPECT_EQ(report.hardwareAddress, c.expected.hardwareAddress);
        EXPECT_EQ(report.networkAddress, c.expected.networkAddress);
        EXPECT_EQ(report.encapsulation, c.expected.encapsulation);
        EXPECT_EQ(report.octetsReceived, c.expected.octetsReceived);
        EXPECT_EQ(report.octetsTransmitted, c.expected.octetsTransmitted);
    }
}

TEST(IfconfigParserTest, HardwareAddressForm)
{
    const std::pair<const char*, const char*> cases[] = {
        {"00:0C:29:3A:5B:7C", "00-0C-29-3A-5B-7C"},
        {"0:c:29:3a:5b:7c", "00-0C-29-3A-5B-7C"},
        {"52:54:00:ab:cd:0e", "52-54-00-AB-CD-0E"},
        // Not six hexadecimal bytes: kept as printed.
        {"80-00-05-49-FE-80-00-00-00-00", "80-00-05-49-FE-80-00-00-00-00"},
        {"00:0C:29:3A:5B", "00:0C:29:3A:5B"},
        {"00:0C:29:3A:5B:7C:01", "00:0C:29:3A:5B:7C:01"},
        {"000:0C:29:3A:5B:7C", "000:0C:29:3A:5B:7C"},
        {"00:0C:29:3A:5B:7G", "00:0C:29:3A:5B:7G"},
        {"00::29:3A:5B:7C", "00::29:3A:5B:7C"},
        {"", ""},
    };
    for (const auto& [word, expected] : cases)
    {
        SCOPED_TRACE(word);
        EXPECT_EQ(nicprov::formatHardwareAddress(word), expected);
    }
}

TEST(IfconfigParserTest, EthernetControllersOfProcPciAndLspci)
{
    EXPECT_EQ(nicprov::parseEthernetControllers(linesOf(nic_testing::kProcPci)),
              (std::vector<std::string>{
                  "Intel Corporation 82557/8/9 [Ethernet Pro 100] (rev 8).",
                  "3Com Corporation 3c905C-TX/TX-M [Tornado] (rev 120)."}));
    EXPECT_EQ(nicprov::parseEthernetControllers(linesOf(nic_testing::kLspci)),
              (std::vector<std::string>{
                  "Red Hat, Inc. Virtio network device",
                  "Intel Corporation 82540EM Gigabit Ethernet Controller (rev 03)"}));
    // The character after the colon is skipped whatever it is; a line
    // ending at the colon gives an empty text; a long line is cut.
    const std::string longLine = "    Ethernet controller: " + std::string(200, 'x');
    EXPECT_EQ(nicprov::parseEthernetControllers(
                  {"Ethernet controller:Xyz", "Ethernet controller:", longLine}),
              (std::vector<std::string>{"yz", "", std::string(127 - 25, 'x')}));
}
}  // namespace
