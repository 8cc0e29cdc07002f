// hwmon_bench - the hwmon sensors over a tree of the ten fixture chips
// (222 attribute files), per operation:
//
//   BM_ReadFilesFloor       list the hwmon class and each chip, and read
//                           every attribute file once: the floor;
//   BM_MetricsCollect       one /metrics snapshot in-process: the node
//                           exporter's samples, the sensor states, the text;
//   BM_MetricsScrape        GET /metrics from bin/cimserver, every scrape
//                           collecting a fresh snapshot (maximum age 0);
//   BM_NumericSensorInProcess  HM_NumericSensor's enumerateInstances;
//   BM_NumericSensorThroughServer  EnumerateInstances of HM_NumericSensor
//                           from bin/cimserver over a keep-alive connection.
//
//     cmake -B build -DHWMON_BUILD_BENCH=ON && cmake --build build --target hwmon_bench
//     build/bin/hwmon_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "AgentMetrics.h"
#include "CimHttpClient.h"
#include "CimServerFixture.h"
#include "FloorReporter.h"
#include "HM_NumericSensor.h"
#include "HwmonChips.h"
#include "HwmonTree.h"
#include "NodeHwmon.h"
#include "ResponseRecorder.h"
#include "hwmon_testing.h"

namespace
{
using cimserver_testing::CimHttpClient;
using cimserver_testing::CimServerFixture;

// Benchmarks five ways of reading the hwmon sensors of a fixture sysfs tree, from plain file reads
// to requests through the CIM server, and reports each as a ratio over the plain-read floor. One
// Machine, reached through machine(), holds the temporary root, the tree of fixture chips under
// its /sys, and a server started with the hwmon schema and provider module pointed at that root.
// It is built on the first call and lives for the whole process, so every benchmark reads the same
// tree and talks to the same server. main hands FloorReporter the result names, which must match
// the registered benchmarks as UseRealTime names them.
const char* const kFixtures[] = {"coretemp", "k10temp",  "nct6798",   "it8728",
                                 "drivetemp", "nvme",    "acpitz",    "acpitz-zone1",
                                 "pmbus-psu", "lm90-faulty"};

// The shared fixture: the chip tree on disk and the server that serves it, both built in the
// constructor.
class Machine
{
public:
    Machine()
    {
        // Each chip gets the next number in list order, so the ten fixtures take 0 to 9.
        unsigned number = 0;
        for (const char* chip : kFixtures)
            tree.add(hwmonfs_testing::HwmonTree::fixture(chip), number++, true);
        CimServerFixture::Options options;
        options.mof = CimServerFixture::baseSchema();
        options.mof.push_back({hwmon_testing::sourcePath("schema/hwmon.mof"), "root/cimv2"});
        options.mof.push_back({hwmon_testing::sourcePath("schema/hwmonprov-registration.mof"),
                               "root/PG_InterOp"});
        options.providerModules = {hwmon_testing::buildPath("lib/libhwmonprov.so")};
        // The server's provider reads the same root the in-process benchmarks read, so both sides
        // see one tree.
        options.env["HWMON_ROOT"] = root.path();
        options.env["HWMON_METRICS_MAX_AGE_MS"] = "0";
        options.logLevel = "warning";
        server = std::make_unique<CimServerFixture>(options);
    }

    // Declared before tree on purpose: members are built in declaration order, and tree's
    // initializer uses root, so moving this line below tree would build the tree from an unbuilt
    // root.
    hwmon_testing::TempRoot root;
    hwmonfs_testing::HwmonTree tree{root / "/sys"};
    std::unique_ptr<CimServerFixture> server;
};

Machine& machine()
{
    // A function-local static is built once, on the first call, so starting the server is paid
    // before the first benchmark's timed loop, never inside one.
    static Machine m;
    return m;
}

void BM_ReadFilesFloor(benchmark::State& state)
{
    const hwmonfs::FileSystem& files = hwmonfs::systemFiles();
    const std::string classDir = machine().tree.sysDir() + "/class/hwmon";
    size_t read = 0;
    for (auto _ : state)
    {
        // Reset each pass so the counter reports the files read in one pass, not a running total
        // over all iterations.
        read = 0;
        for (const std::string& chip : files.list(classDir))
        {
            const std::string dir = classDir + "/" + chip;
            for (const std::string& file : files.list(dir))
            {
                hwmonfs::ReadResult r = files.read(dir + "/" + file, 128);
                // Keeps the result alive so the compiler cannot drop the read.
                benchmark::DoNotOptimize(r);
                read++;
            }
        }
    }
    state.counters["files"] = static_cast<double>(read);
}
BENCHMARK(BM_ReadFilesFloor)->UseRealTime();

void BM_MetricsCollect(benchmark::State& state)
{
    const std::string sys = machine().tree.sysDir();
    for (auto _ : state)
    {
        metrics::Exposition e;
        metrics::collectNodeHwmon(hwmonfs::systemFiles(), sys, e);
        metrics::addSensorStates(hwmonfs::readChips(hwmonfs::systemFiles(), sys), e);
        benchmark::DoNotOptimize(e.text());
    }
}
BENCHMARK(BM_MetricsCollect)->UseRealTime();

void BM_MetricsScrape(benchmark::State& state)
{
    CimServerFixture& server = *machine().server;
    // Built once before the loop, so creating the client is not timed and every scrape goes over
    // the same client.
    CimHttpClient client(server.port(), server.user(), server.password());
    for (auto _ : state)
    {
        CimHttpClient::Response r = client.request("GET", "/metrics", {}, std::string(), "text/plain");
        // A failed scrape marks the benchmark as errored; break leaves the loop at once, since the
        // library expects no more iterations after SkipWithError.
        if (r.status != 200)
        {
            state.SkipWithError("GET /metrics failed");
            break;
        }
    }
}
BENCHMARK(BM_MetricsScrape)->UseRealTime();

void BM_NumericSensorInProcess(benchmark::State& state)
{
    ZYNPEG::HM_NumericSensor provider;
    // Set up once before the loop, so the timed loop holds only the enumeration.
    provider.readFrom(hwmonfs::systemFiles(), machine().tree.sysDir());
    OperationContext context;
    for (auto _ : state)
    {
        // A fresh recorder each iteration, so the instances of earlier passes do not pile up and
        // skew the time.
        provider_testing::InstanceRecorder handler;
        provider.enumerateInstances(context, CIMObjectPath("HM_NumericSensor"), false, false,
                                    CIMPropertyList(), handler);
        benchmark::DoNotOptimize(handler.instances.size());
    }
}
BENCHMARK(BM_NumericSensorInProcess)->UseRealTime();

void BM_NumericSensorThroughServer(benchmark::State& state)
{
    CimServerFixture& server = *machine().server;
    CimHttpClient client(server.port(), server.user(), server.password());
    for (auto _ : state)
    {
        CimHttpClient::Response r = client.intrinsic(
            "EnumerateInstances", "root/cimv2", CimHttpClient::classNameParam("HM_NumericSensor"));
        if (r.status != 200)
        {
            state.SkipWithError("EnumerateInstances failed");
            break;
        }
    }
}
BENCHMARK(BM_NumericSensorThroughServer)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The /real_time suffix is what UseRealTime adds to a benchmark's name; without it the
    // reporter would not find the floor's result.
    const std::string floor = "BM_ReadFilesFloor/real_time";
    const std::string floorLabel = "reading the same 222 sysfs files directly";
    // Each entry names the measured benchmark, its floor, a label for each, and what the measured
    // run does beyond the floor.
    bench::FloorReporter reporter(
        "The floor lists the hwmon class and each chip and reads every attribute file once, "
        "what any reader of the sensors must do.",
        {{"BM_MetricsCollect/real_time", floor, "one /metrics snapshot in-process", floorLabel,
          "the node exporter's reads plus the chips read again for the states, the links "
          "resolved for the chip names, the exposition sorted and written"},
         {"BM_MetricsScrape/real_time", floor, "GET /metrics through cimserver, fresh snapshot",
          floorLabel, "the snapshot, plus HTTP, the login check and the hand-over to the "
          "collecting thread"},
         {"BM_NumericSensorInProcess/real_time", floor, "HM_NumericSensor enumeration in-process",
          floorLabel, "the chips read with their links resolved, then a CIM instance of 17 "
          "properties per sensor"},
         {"BM_NumericSensorThroughServer/real_time", floor,
          "HM_NumericSensor through cimserver", floorLabel,
          "the in-process enumeration plus HTTP, CIM-XML and the server's copy of each "
          "instance"}});
    // Results go through the floor reporter, which prints each ratio once the runs are done.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
