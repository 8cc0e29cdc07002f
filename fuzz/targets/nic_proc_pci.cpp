// Fuzz target: the network adapter collector's whole refresh with the
// input as /proc/pci, where it finds the descriptions of the Ethernet
// controllers it pairs with the adapters. A stand-in ifconfig under a
// scratch HWMON_ROOT lists two adapters; every refresh must end with both
// adapters listed, whatever /proc/pci holds.
#include "FuzzSupport.h"
#include "NICData.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace
{
std::string g_procPci;

const char kIfconfig[] = R"(#!/bin/sh
eth0='eth0      Link encap:Ethernet  HWaddr 00:0C:29:3A:5B:7C
          inet addr:192.0.2.2  Bcast:192.0.2.255  Mask:255.255.255.0
          RX bytes:1000 (1.0 KB)  TX bytes:2000 (2.0 KB)
'
eth1='eth1      Link encap:Ethernet  HWaddr 00:0C:29:3A:5B:7D
          RX bytes:0 (0.0 B)  TX bytes:0 (0.0 B)
'
case "$1" in
-a) printf '%s\n%s' "$eth0" "$eth1" ;;
eth0) printf '%s' "$eth0" ;;
eth1) printf '%s' "$eth1" ;;
esac
)";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string &root = hwmon_fuzz::scratchDir();
    setenv("HWMON_ROOT", root.c_str(), 1);
    hwmon_fuzz::makeDirs(root + "/sbin");
    hwmon_fuzz::makeDirs(root + "/proc");
    hwmon_fuzz::makeDirs(root + "/tmp");
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    hwmon_fuzz::writeFile(root + "/sbin/ifconfig", kIfconfig);
    chmod((root + "/sbin/ifconfig").c_str(), 0755);
    g_procPci = root + "/proc/pci";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    hwmon_fuzz::writeFile(g_procPci, hwmon_fuzz::toText(data, size));
    Pegasus::getSMNIC();
    Pegasus::NICData collector;
    const Pegasus::Array<Pegasus::CIMInstance> adapters = collector.GetAllNICDatas();
    FUZZ_CHECK(adapters.size() == 2, adapters.size() << " adapters listed");
    return 0;
}
