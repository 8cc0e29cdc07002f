// One SM_NetworkAdapter enumeration, against the commands it runs.
//
// BM_EnumerateThroughServer sends EnumerateInstances of SM_NetworkAdapter
// to a CIM server with the module registered, on a kept-alive connection,
// and waits for the whole answer. BM_Enumerate runs the provider's
// enumerateInstances directly, as the server calls it: one refresh
// (ifconfig -a, then ifconfig NAME per adapter, the PCI device list) and
// the instances delivered.
// BM_ScanCommandsFloor is the floor: the same commands alone, each through
// a temporary file: the ifconfig runs, and the one lspci run of a refresh
// on a kernel without /proc/pci. The ratios printed at the end are the
// enumerations' costs over the floor's; their inverses are the shares of a
// request's time that the commands take.
//
//     cmake -B build -DHWMON_BUILD_BENCH=ON && cmake --build build --target inventory_bench
//     build/bin/inventory_bench
#include "CimHttpClient.h"
#include "CimServerFixture.h"
#include "FloorReporter.h"
#include "NetworkAdapterProvider.h"
#include "hwmon_testing.h"
#include "provutil.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

PEGASUS_USING_PEGASUS;

namespace
{
class CountingHandler : public InstanceResponseHandler
{
public:
    void processing() override {}
    void complete() override {}
    void deliver(const CIMInstance&) override { delivered++; }
    using InstanceResponseHandler::deliver;
    size_t delivered = 0;
};

// The interface names the provider lists on this machine.
std::vector<std::string> adapterNames()
{
    NetworkAdapterProvider provider;
    CIMOMHandle cimom;
    provider.initialize(cimom);
    CountingHandler handler;
    provider.enumerateInstances(OperationContext(), CIMObjectPath("SM_NetworkAdapter"), false,
                                false, CIMPropertyList(), handler);
    std::vector<std::string> names;
    const Array<CIMInstance> instances = NICData().GetAllNICDatas();
    for (Uint32 i = 0; i < instances.size(); i++)
    {
        const CIMConstInstance instance = instances[i];
        String name;
        instance.getProperty(instance.findProperty("Name")).getValue().get(name);
        names.push_back(static_cast<const char*>(name.getCString()));
    }
    provider.terminate();
    return names;
}

// Runs `argv` with its output through a temporary file, as the collector
// does.
void runThroughFile(const char* const argv[])
{
    char file[256];
    if (createTmpFileName(file, "inventory_bench", sizeof file) != 0)
        return;
    provutil_run_argv(argv, file);
    unlink(file);
}

void BM_EnumerateThroughServer(benchmark::State& state)
{
    using cimserver_testing::CimHttpClient;
    using cimserver_testing::CimServerFixture;
    CimServerFixture::Options options;
    options.mof = CimServerFixture::baseSchema();
    options.mof.push_back({hwmon_testing::sourcePath("schema/inventory.mof"), "root/cimv2"});
    options.mof.push_back(
        {hwmon_testing::sourcePath("schema/nicprov-registration.mof"), "root/PG_InterOp"});
    options.providerModules = {hwmon_testing::buildPath("lib/libnicprov.so")};
    options.env["HWMON_ROOT"] = "/";
    options.logLevel = "error";
    std::unique_ptr<CimServerFixture> server;
    try
    {
        server = std::make_unique<CimServerFixture>(options);
    }
    catch (const std::exception& e)
    {
        state.SkipWithError(e.what());
        return;
    }
    CimHttpClient client(server->port(), server->user(), server->password());
    const std::string params = CimHttpClient::classNameParam("SM_NetworkAdapter");
    size_t bytes = 0;
    for (auto _ : state)
    {
        CimHttpClient::Response r = client.intrinsic("EnumerateInstances", "root/cimv2", params);
        if (r.status != 200)
        {
            state.SkipWithError("EnumerateInstances failed");
            break;
        }
        bytes = r.body.size();
    }
    state.counters["response_bytes"] = double(bytes);
}

void BM_Enumerate(benchmark::State& state)
{
    NetworkAdapterProvider provider;
    CIMOMHandle cimom;
    provider.initialize(cimom);
    size_t delivered = 0;
    for (auto _ : state)
    {
        CountingHandler handler;
        provider.enumerateInstances(OperationContext(), CIMObjectPath("SM_NetworkAdapter"),
                                    false, false, CIMPropertyList(), handler);
        delivered = handler.delivered;
    }
    provider.terminate();
    state.counters["adapters"] = double(delivered);
}

// The commands of one refresh, alone.
void BM_ScanCommandsFloor(benchmark::State& state)
{
    std::vector<std::string> arguments{"-a"};
    for (const std::string& name : adapterNames())
        arguments.push_back(name);
    char ifconfig[PATH_MAX];
    provutil_find_command("ifconfig", ifconfig, sizeof ifconfig);
    char lspci[PATH_MAX];
    provutil_find_command("lspci", lspci, sizeof lspci);
    // A refresh lists the PCI devices once when it finds an adapter and the
    // kernel has no /proc/pci.
    const bool runsLspci = arguments.size() > 1 && access("/proc/pci", F_OK) != 0;
    for (auto _ : state)
    {
        for (const std::string& argument : arguments)
        {
            const char* const argv[] = {ifconfig, argument.c_str(), nullptr};
            runThroughFile(argv);
        }
        if (runsLspci)
        {
            const char* const argv[] = {lspci, nullptr};
            runThroughFile(argv);
        }
    }
    state.counters["ifconfig_runs"] = double(arguments.size());
    state.counters["lspci_runs"] = runsLspci ? 1 : 0;
}
}  // namespace

BENCHMARK(BM_EnumerateThroughServer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Enumerate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanCommandsFloor)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The server fixture finds the programs, modules and schema here.
    setenv("HWMON_BUILD_DIR", HWMON_BUILD_DIR, 0);
    setenv("HWMON_SOURCE_DIR", HWMON_SOURCE_DIR, 0);
    benchmark::Initialize(&argc, argv);
    const char* commands = "the scan's commands alone (ifconfig, lspci)";
    bench::FloorReporter reporter(
        "The commands one scan runs, alone: ifconfig -a, ifconfig NAME for each adapter, and "
        "lspci once where the kernel has no /proc/pci, each writing through a temporary file "
        "as the provider runs them. Measured on this machine's own adapters.",
        {{"BM_EnumerateThroughServer", "BM_ScanCommandsFloor",
          "SM_NetworkAdapter through cimserver", commands,
          "every request rescans: a process per command, each writing through a temporary "
          "file, is nearly all of it; parsing and the server add little"},
         {"BM_Enumerate", "BM_ScanCommandsFloor", "the provider's enumeration in-process",
          commands, "the commands, then parsing their output and building the instances"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
