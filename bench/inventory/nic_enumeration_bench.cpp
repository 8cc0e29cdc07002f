// One SM_NetworkAdapter enumeration, and the share of it spent running
// ifconfig.
//
// BM_EnumerateThroughServer sends EnumerateInstances of SM_NetworkAdapter
// to a CIM server with the module registered, on a kept-alive connection,
// and waits for the whole answer. BM_Enumerate runs the provider's
// enumerateInstances directly, as the server calls it: one refresh
// (ifconfig -a, then ifconfig NAME per adapter, the PCI device list) and
// the instances delivered.
// BM_IfconfigRuns is the baseline: the same ifconfig runs alone, each
// through a temporary file; BM_LspciRun the one lspci run of a refresh on
// a kernel without /proc/pci. The ratios baseline / enumeration, printed
// at the end, are the shares of a request's time that the scan's commands
// take.
//
//     cmake -B build -DHWMON_BUILD_BENCH=ON && cmake --build build --target bench_inventory
//     build/bin/bench_inventory
#include "CimHttpClient.h"
#include "CimServerFixture.h"
#include "NetworkAdapterProvider.h"
#include "hwmon_testing.h"
#include "provutil.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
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

double serverSeconds = 0;
double enumerateSeconds = 0;
double ifconfigSeconds = 0;
double lspciSeconds = 0;

// Runs `argv` with its output through a temporary file, as the collector
// does.
void runThroughFile(const char* const argv[])
{
    char file[256];
    if (createTmpFileName(file, "bench_inventory", sizeof file) != 0)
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

void BM_IfconfigRuns(benchmark::State& state)
{
    std::vector<std::string> arguments{"-a"};
    for (const std::string& name : adapterNames())
        arguments.push_back(name);
    char ifconfig[PATH_MAX];
    provutil_find_command("ifconfig", ifconfig, sizeof ifconfig);
    for (auto _ : state)
    {
        for (const std::string& argument : arguments)
        {
            const char* const argv[] = {ifconfig, argument.c_str(), nullptr};
            runThroughFile(argv);
        }
    }
    state.counters["runs"] = double(arguments.size());
}

// Where the kernel has no /proc/pci, a refresh also runs lspci once.
void BM_LspciRun(benchmark::State& state)
{
    char lspci[PATH_MAX];
    provutil_find_command("lspci", lspci, sizeof lspci);
    for (auto _ : state)
    {
        const char* const argv[] = {lspci, nullptr};
        runThroughFile(argv);
    }
}

// Keeps each benchmark's mean time per iteration for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            double seconds = run.GetAdjustedRealTime() /
                             benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.benchmark_name().rfind("BM_EnumerateThroughServer", 0) == 0)
                serverSeconds = seconds;
            else if (run.benchmark_name().rfind("BM_Enumerate", 0) == 0)
                enumerateSeconds = seconds;
            else if (run.benchmark_name().rfind("BM_IfconfigRuns", 0) == 0)
                ifconfigSeconds = seconds;
            else if (run.benchmark_name().rfind("BM_LspciRun", 0) == 0)
                lspciSeconds = seconds;
        }
    }
};
}  // namespace

BENCHMARK(BM_EnumerateThroughServer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Enumerate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IfconfigRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LspciRun)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The server fixture finds the programs, modules and schema here.
    setenv("HWMON_BUILD_DIR", HWMON_BUILD_DIR, 0);
    setenv("HWMON_SOURCE_DIR", HWMON_SOURCE_DIR, 0);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Shares of one request through the server (of the provider call
    // alone when the server could not run).
    const double request = serverSeconds > 0 ? serverSeconds : enumerateSeconds;
    if (request > 0)
    {
        std::printf("provider call / request: %.2f\n", enumerateSeconds / request);
        std::printf("ifconfig runs / request: %.2f\n", ifconfigSeconds / request);
        if (access("/proc/pci", F_OK) != 0)
            std::printf("lspci run / request: %.2f\n", lspciSeconds / request);
    }
    benchmark::Shutdown();
    return 0;
}
