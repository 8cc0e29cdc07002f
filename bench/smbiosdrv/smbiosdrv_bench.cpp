// Requests per second through the mounted /dev/smbios driver, reported as
// a ratio against a floor measured in the same run: a FUSE ioctl that the
// driver refuses at once (an unknown request without a record), so the
// floor holds the kernel and FUSE round trip and nothing else.
//
//   build/bin/smbiosdrv_bench            (as root, FUSE usable)
#include "DeviceClient.h"
#include "SmbiosDriverFixture.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace
{
smbiosdrv_tests::DeviceClient *g_client;

// The floor: no record, no copy, answered with ENOTTY.
void BM_TrivialIoctlFloor(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_client->request(_IO(SMBIOS_IOC_MAGIC, 0x00), nullptr));
}

// GET_INFO: a 6-byte record copied by the kernel, no access to the caller.
void BM_GetInfo(benchmark::State &state)
{
    smbiosdrv_tests::DeviceClient::Info info{};
    for (auto _ : state)
        benchmark::DoNotOptimize(g_client->getInfo(info));
}

// GET_STRUCT along the sample server's table, starting over at its end:
// the record both ways plus the structure written into this process.
void BM_GetStruct(benchmark::State &state)
{
    smbiosdrv_tests::DeviceClient::Info info{};
    g_client->getInfo(info);
    smbiosdrv_tests::LowBuffer buffer(info.largest);
    uint16_t cursor = SMBIOS_HANDLE_FIRST;
    for (auto _ : state)
    {
        if (g_client->getStruct(cursor, buffer.address()) != 0)
        {
            state.SkipWithError("GET_STRUCT failed");
            break;
        }
        if (cursor == SMBIOS_HANDLE_END)
            cursor = SMBIOS_HANDLE_FIRST;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TrivialIoctlFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GetInfo)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GetStruct)->Unit(benchmark::kMicrosecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : ConsoleReporter(::isatty(1) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;  // microseconds per request
};
}  // namespace

int main(int argc, char **argv)
{
    setenv("HWMON_BUILD_DIR", HWMON_DEFAULT_BUILD_DIR, 0);
    setenv("HWMON_SOURCE_DIR", HWMON_DEFAULT_SOURCE_DIR, 0);
    benchmark::Initialize(&argc, argv);

    hwmon_testing::TempRoot root;
    smbiosdrv_testing::DriverOptions options;
    options.image = hwmon_testing::buildPath("images/server.dmi");
    smbiosdrv_testing::SmbiosDriverFixture driver(root, options);
    if (::testing::AssertionResult started = driver.start(); !started)
    {
        std::fprintf(stderr, "smbiosdrv_bench: %s\n", started.message());
        return 1;
    }
    auto client = std::make_unique<smbiosdrv_tests::DeviceClient>(driver.devicePath());
    g_client = client.get();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double floor = reporter.times["BM_TrivialIoctlFloor"];
    for (const char *name : {"BM_GetInfo", "BM_GetStruct"})
    {
        const double t = reporter.times[name];
        if (floor > 0 && t > 0)
            std::printf("%-14s %10.0f requests/s  %5.2f x the trivial FUSE ioctl floor (%.2f us)\n", name,
                        1e6 / t, t / floor, floor);
    }
    client.reset();
    return driver.stop() ? 0 : 1;
}
