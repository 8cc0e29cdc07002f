// smbios_bench - a full temperature enumeration (VRXSMBIOSGetTemperatureInfo,
// 12 records) on the server image, against the floor: the same number of
// raw GET_STRUCT round trips through the device, measured in the same run.
//
//     HWMON_BUILD_DIR=build build/bin/smbios_bench
#include "FloorReporter.h"
#include "library_fixture.h"

#include "SmbiosTable.h"
#include "smbios_ioctl.h"

#include <sys/ioctl.h>
#include <sys/mman.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
using smbios_testing::serverImage;

// The driver serving the server image for the whole run.
class ServerDriver
{
public:
    ServerDriver()
    {
        serverImage().writeImage(_files / "server.dmi");
        smbiosdrv_testing::DriverOptions options;
        options.image = _files / "server.dmi";
        _driver = std::make_unique<smbiosdrv_testing::SmbiosDriverFixture>(_root, options);
        if (!_driver->start() || OpenSMBIOSHANDLE() != 0)
            std::fprintf(stderr, "smbios_bench: the driver did not start\n");
        smbiosimage::SmbiosTable table = smbiosimage::SmbiosTable::fromImage(serverImage().image());
        structures = table.structures().size();
    }
    ~ServerDriver() { CloseSMBIOSHANDLE(); }

    size_t structures = 0;

private:
    hwmon_testing::TempRoot _root;
    hwmon_testing::TempDir _files{"smbios-bench"};
    std::unique_ptr<smbiosdrv_testing::SmbiosDriverFixture> _driver;
};

ServerDriver &driver()
{
    static ServerDriver d;
    return d;
}

// One walk over the whole table: a GET_STRUCT per structure, the way an
// enumeration of one type meets every structure once.
void BM_RawGetStructFloor(benchmark::State &state)
{
    size_t structures = driver().structures;
    void *p = mmap(nullptr, 0x10000, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    for (auto _ : state)
    {
        smbios_ioc_struct record{};
        record.buffer = address;
        for (size_t n = 0; n < structures; ++n)
        {
            if (ioctl(g_hSmbios, SMBIOS_IOC_GET_STRUCT, &record) != 0)
                state.SkipWithError("GET_STRUCT failed");
        }
        benchmark::DoNotOptimize(record.handle);
    }
    munmap(p, 0x10000);
    state.counters["round_trips"] = static_cast<double>(structures);
}

void BM_TemperatureEnumeration(benchmark::State &state)
{
    driver();
    for (auto _ : state)
    {
        SensorTemperature records[12];
        unsigned char count = 12;
        if (VRXSMBIOSGetTemperatureInfo(records, &count, 1) != 0 || count != 0)
            state.SkipWithError("enumeration failed");
        benchmark::DoNotOptimize(records);
    }
}
}  // namespace

BENCHMARK(BM_RawGetStructFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TemperatureEnumeration)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    bench::FloorReporter reporter(
        "Raw GET_STRUCT ioctls through the same mounted driver, one per structure of the "
        "sample server's table: the round trips an enumeration cannot avoid.",
        {{"BM_TemperatureEnumeration", "BM_RawGetStructFloor", "temperature enumeration",
          "raw GET_STRUCT walk of the table",
          "the same walk through the driver; decoding the probes adds little to the round "
          "trips"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
