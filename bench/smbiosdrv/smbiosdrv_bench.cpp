// Requests per second through the mounted /dev/smbios driver, reported as
// a ratio against a floor measured in the same run: a FUSE ioctl that the
// driver refuses at once (an unknown request without a record), so the
// floor holds the kernel and FUSE round trip and nothing else.
//
//   build/bin/smbiosdrv_bench            (as root, FUSE usable)
#include "DeviceClient.h"
#include "FloorReporter.h"
#include "SmbiosDriverFixture.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

    const char *floor = "FUSE ioctl refused at once";
    bench::FloorReporter reporter(
        "An ioctl the driver refuses at once (an unknown request without a record): the "
        "round trip through the kernel and FUSE, nothing copied.",
        {{"BM_GetInfo/real_time", "BM_TrivialIoctlFloor/real_time", "GET_INFO", floor,
          "a 6-byte record copied both ways by the kernel; the round trip is the cost"},
         {"BM_GetStruct/real_time", "BM_TrivialIoctlFloor/real_time", "GET_STRUCT", floor,
          "the round trip, plus the structure written into the caller with "
          "process_vm_writev"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    client.reset();
    return driver.stop() ? 0 : 1;
}
