// NicFixture.h - a temporary HWMON_ROOT with a stand-in ifconfig that
// prints recorded outputs, PCI device lists, and host name sources that
// never leave the machine.
#ifndef NicFixture_h
#define NicFixture_h

#include "NetworkAdapterProvider.h"
#include "ResponseRecorder.h"
#include "hwmon_testing.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace nic_testing
{
// Recorded outputs of one ifconfig layout: `ifconfig -a` and, per
// interface, `ifconfig NAME`.
struct IfconfigOutputs
{
    std::string all;
    std::map<std::string, std::string> interfaces;
};

// The classic layout (net-tools 1.60): eth0 with an alias eth0:1 that has
// an address, eth1 (printed with single hex digits, no address) with an
// alias eth1:2 that has none, and the loopback.
IfconfigOutputs classicOutputs();
// The current layout (net-tools 2.10): eth0 with alias eth0:1, ens4
// without an address, and the loopback.
IfconfigOutputs currentOutputs();
// `count` adapters eth0.. in the current layout.
IfconfigOutputs manyAdapters(int count);

// /proc/pci of a 2.4 kernel with two Ethernet controllers.
extern const char* const kProcPci;
// lspci with two Ethernet controllers.
extern const char* const kLspci;

class NicFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs the stand-in ifconfig at `fixedPath` (under the root).
    void installIfconfig(const IfconfigOutputs& outputs,
                         const std::string& fixedPath = "/sbin/ifconfig");
    // Installs an lspci stand-in at `fixedPath` printing `output`.
    void installLspci(const std::string& output, const std::string& fixedPath = "/usr/bin/lspci");
    void installProcPci(const std::string& content);

    // The argument lists ifconfig was called with, in order.
    std::vector<std::string> ifconfigCalls() const;
    // The providers' command output files left in the temporary
    // directory.
    size_t temporaryFiles() const;

    hwmon_testing::TempRoot root;
    hwmon_testing::TempDir data{"nicprov-data"};
    hwmon_testing::TempDir tmp{"nicprov-tmp"};
    hwmon_testing::ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
};

// The fixture with an initialised provider, and its requests.
class AdapterProviderFixture : public NicFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    provider_testing::InstanceRecorder enumerate();
    provider_testing::InstanceRecorder get(const Pegasus::CIMObjectPath& path);

    Pegasus::NetworkAdapterProvider provider;
};

// The path of the adapter `deviceId` on the fixture's host, as a client
// sends it (with host and namespace).
Pegasus::CIMObjectPath adapterReference(const char* deviceId);

// The host name the fixture's sources give.
extern const char* const kHostName;
}  // namespace nic_testing

#endif
