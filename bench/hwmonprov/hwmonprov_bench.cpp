// hwmonprov_bench - EnumerateInstances of HM_TemperatureSensor (the twelve
// probes of the sample server image) per second:
//
//   BM_InProcessBaseline  the provider's enumerateInstances called in this
//                         process with a handler that keeps the instances:
//                         the same work without the server;
//   BM_ThroughServer      the request wbemcli ei sends, over one keep-alive
//                         connection with Basic authentication, to
//                         bin/cimserver with libhwmonprov registered.
//
// Both run in one process against one /dev/smbios driver; the ratio
// printed at the end is the server's time per enumeration over the
// baseline's.
//
//     cmake -B build -DHWMON_BUILD_BENCH=ON && cmake --build build --target hwmonprov_bench
//     build/bin/hwmonprov_bench
#include "HM_TemperatureSensor.h"
#include "ResponseRecorder.h"

#include "CimHttpClient.h"
#include "CimServerFixture.h"
#include "FloorReporter.h"
#include "SmbiosDriverFixture.h"
#include "hwmon_testing.h"
#include "smbios_access.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace
{
using cimserver_testing::CimHttpClient;
using cimserver_testing::CimServerFixture;

const char kClass[] = "HM_TemperatureSensor";
const size_t kProbes = 12;

// The driver and the server for the whole run.
class Machine
{
public:
    Machine()
    {
        smbiosdrv_testing::DriverOptions driverOptions;
        driverOptions.image = hwmon_testing::buildPath("images/server.dmi");
        _driver = std::make_unique<smbiosdrv_testing::SmbiosDriverFixture>(_root, driverOptions);
        if (!_driver->start() || OpenSMBIOSHANDLE() != 0)
            std::fprintf(stderr, "hwmonprov_bench: the driver did not start\n");

        CimServerFixture::Options options;
        options.mof = CimServerFixture::baseSchema();
        options.mof.push_back({hwmon_testing::sourcePath("schema/hwmon.mof"), "root/cimv2"});
        options.mof.push_back({hwmon_testing::sourcePath("schema/hwmonprov-registration.mof"),
                               "root/PG_InterOp"});
        options.providerModules = {hwmon_testing::buildPath("lib/libhwmonprov.so")};
        options.env["HWMON_ROOT"] = _root.path();
        options.logLevel = "warning";
        server = std::make_unique<CimServerFixture>(options);
    }
    ~Machine() { CloseSMBIOSHANDLE(); }

    std::unique_ptr<CimServerFixture> server;

private:
    hwmon_testing::TempRoot _root;
    std::unique_ptr<smbiosdrv_testing::SmbiosDriverFixture> _driver;
};

Machine& machine()
{
    static Machine m;
    return m;
}

void BM_InProcessBaseline(benchmark::State& state)
{
    machine();
    ZYNPEG::HM_TemperatureSensor provider;
    OperationContext context;
    CIMObjectPath classPath(kClass);
    for (auto _ : state)
    {
        provider_testing::InstanceRecorder handler;
        provider.enumerateInstances(context, classPath, false, false, CIMPropertyList(), handler);
        if (handler.instances.size() != kProbes)
            state.SkipWithError("the provider did not deliver the probes");
        benchmark::DoNotOptimize(handler.instances);
    }
}

// What wbemcli ei sends for a class.
std::string enumerateParams()
{
    return CimHttpClient::classNameParam(kClass) +
           CimHttpClient::booleanParam("LocalOnly", false) +
           CimHttpClient::booleanParam("DeepInheritance", true) +
           CimHttpClient::booleanParam("IncludeQualifiers", false) +
           CimHttpClient::booleanParam("IncludeClassOrigin", false);
}

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

void BM_ThroughServer(benchmark::State& state)
{
    CimServerFixture& server = *machine().server;
    CimHttpClient client(server.port(), server.user(), server.password());
    std::string params = enumerateParams();
    CimHttpClient::Response first = client.intrinsic("EnumerateInstances", "root/cimv2", params);
    if (first.status != 200 || count(first.body, "<VALUE.NAMEDINSTANCE>") != kProbes)
    {
        std::fprintf(stderr, "hwmonprov_bench: HTTP %d\n%s\n", first.status,
                     first.body.substr(0, 2000).c_str());
        state.SkipWithError("the server did not answer with the probes");
        return;
    }
    for (auto _ : state)
    {
        CimHttpClient::Response r = client.intrinsic("EnumerateInstances", "root/cimv2", params);
        if (r.status != 200)
            state.SkipWithError("request failed");
        benchmark::DoNotOptimize(r.body);
    }
}
}  // namespace

BENCHMARK(BM_InProcessBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThroughServer)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::FloorReporter reporter(
        "The peer is the provider itself, called in the benchmark's process with a handler "
        "that keeps the instances: the same twelve probes read through the same /dev/smbios "
        "driver, without HTTP, CIM-XML or the server.",
        {{"BM_ThroughServer", "BM_InProcessBaseline", "HM_TemperatureSensor through cimserver",
          "the provider called in-process",
          "the same GET_STRUCT round trips, plus HTTP, the request's and the answer's "
          "CIM-XML and the server's copy of each instance"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
