// The repository's cost over the floor of plain files holding the same
// bytes, measured in the same run:
//
// - enumerating the instances (and instance names) of a class against
//   reading its index and instance files whole, nothing parsed: once the
//   repository object has read them (it keeps what it read until the
//   repository changes), and as the first read after a change, which
//   reads and parses every file;
// - creating an instance against writing its file as durably as the
//   repository does (temporary file, fsync, rename, fsync of the
//   directory), nothing checked and no index.
//
// The class is the power-control calendar entry of the agent's schema.
//
//   build/bin/repository_bench [--benchmark_filter=...]
#include "FloorReporter.h"

#include <Pegasus/Compiler/MofCompiler.h>
#include <Pegasus/Repository/CIMRepository.h>

#include <hwmon_testing.h>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

PEGASUS_USING_PEGASUS;

namespace
{
const CIMNamespaceName kNameSpace("root/dravon");
const char kClass[] = "SM_PowerControlCalendar";
const Sint64 kSizes[] = {10, 100, 1000};

hwmon_testing::TempDir* g_dir;

CIMInstance entry(const std::string& id)
{
    CIMInstance instance(kClass);
    instance.addProperty(CIMProperty("InstanceID", CIMValue(String(id.c_str()))));
    instance.addProperty(CIMProperty("ActionType", CIMValue(Uint8(1))));
    instance.addProperty(CIMProperty("ActionPointType", CIMValue(Uint8(0))));
    instance.addProperty(CIMProperty("ActionPoint", CIMValue(Uint32(3600))));
    return instance;
}

// A repository at root with the schema's power-control classes.
void compileSchema(const std::string& root)
{
    MofCompiler::Options options;
    options.repository = root;
    options.nameSpace = kNameSpace;
    MofCompiler(options).compile({hwmon_testing::sourcePath("schema/qualifiers.mof"),
                                  hwmon_testing::sourcePath("schema/powerctl.mof")});
}

// A repository with the schema's power-control classes and count entries.
std::string repositoryWith(Sint64 count)
{
    std::string root = *g_dir / ("repository-" + std::to_string(count));
    if (hwmon_testing::fileExists(root))
        return root;
    compileSchema(root);
    CIMRepository repository(root.c_str());
    for (Sint64 i = 0; i < count; i++)
        repository.createInstance(kNameSpace, entry("entry-" + std::to_string(i)));
    return root;
}

std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    while (struct dirent* e = d ? readdir(d) : nullptr)
    {
        if (e->d_name[0] != '.')
            out.push_back(dir + "/" + e->d_name);
    }
    if (d)
        closedir(d);
    return out;
}

std::string instanceDir(const std::string& root)
{
    return root + "/namespaces/root#dravon/instances/" + kClass;
}

size_t readWhole(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[16384];
    size_t total = 0;
    ssize_t n;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0)
        total += size_t(n);
    close(fd);
    return total;
}

// The floor of enumeration: the class's index and instance files read
// whole, no parsing.
void BM_ReadFilesFloor(benchmark::State& state)
{
    std::vector<std::string> files = filesIn(instanceDir(repositoryWith(state.range(0))));
    for (auto _ : state)
    {
        size_t bytes = 0;
        for (const std::string& f : files)
            bytes += readWhole(f);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_EnumerateInstances(benchmark::State& state)
{
    CIMRepository repository(repositoryWith(state.range(0)).c_str());
    for (auto _ : state)
    {
        Array<CIMInstance> instances = repository.enumerateInstances(kNameSpace, kClass);
        if (instances.size() != Uint32(state.range(0)))
            state.SkipWithError("wrong number of instances");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The first enumeration after a change, as another process's write leaves
// it: a repository object that has read nothing yet.
void BM_EnumerateInstancesCold(benchmark::State& state)
{
    std::string root = repositoryWith(state.range(0));
    std::unique_ptr<CIMRepository> repository;
    for (auto _ : state)
    {
        state.PauseTiming();
        repository = std::make_unique<CIMRepository>(root.c_str());
        state.ResumeTiming();
        Array<CIMInstance> instances = repository->enumerateInstances(kNameSpace, kClass);
        if (instances.size() != Uint32(state.range(0)))
            state.SkipWithError("wrong number of instances");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_EnumerateInstanceNames(benchmark::State& state)
{
    CIMRepository repository(repositoryWith(state.range(0)).c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(repository.enumerateInstanceNames(kNameSpace, kClass));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor of creation: the bytes of one instance file written as durably
// as the repository writes them.
void BM_WriteFileFloor(benchmark::State& state)
{
    std::string root = repositoryWith(1);
    std::string content = hwmon_testing::readFile(instanceDir(root) + "/instanceid=entry-0.xml");
    std::string dir = *g_dir / "floor";
    hwmon_testing::makeDirs(dir);
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    long i = 0;
    for (auto _ : state)
    {
        std::string name = dir + "/file-" + std::to_string(i++);
        std::string temporary = dir + "/.tmp";
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (write(fd, content.data(), content.size()) != ssize_t(content.size()))
            state.SkipWithError("write failed");
        fsync(fd);
        close(fd);
        rename(temporary.c_str(), name.c_str());
        fsync(dirFd);
    }
    close(dirFd);
    state.SetItemsProcessed(state.iterations());
}

void BM_CreateInstance(benchmark::State& state)
{
    std::string root = *g_dir / "create";
    compileSchema(root);
    CIMRepository repository(root.c_str());
    long i = 0;
    for (auto _ : state)
        repository.createInstance(kNameSpace, entry("entry-" + std::to_string(i++)));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ReadFilesFloor)->ArgsProduct({{kSizes[0], kSizes[1], kSizes[2]}})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EnumerateInstances)->ArgsProduct({{kSizes[0], kSizes[1], kSizes[2]}})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EnumerateInstancesCold)->ArgsProduct({{kSizes[0], kSizes[1], kSizes[2]}})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EnumerateInstanceNames)->ArgsProduct({{kSizes[0], kSizes[1], kSizes[2]}})->Unit(benchmark::kMicrosecond)->UseRealTime();
// A few hundred creations: every one rewrites the class's index, so the
// class does not grow without bound.
BENCHMARK(BM_WriteFileFloor)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CreateInstance)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Each enumeration against the files it reads, and creation against one
// durable file write.
std::vector<bench::Comparison> comparisons()
{
    std::vector<bench::Comparison> out;
    for (Sint64 n : kSizes)
    {
        std::string suffix = "/" + std::to_string(n) + "/real_time";
        std::string floor = "BM_ReadFilesFloor" + suffix;
        std::string files = "read " + std::to_string(n) + " instance files and the index";
        out.push_back({"BM_EnumerateInstances" + suffix, floor,
                       "enumerate " + std::to_string(n) + " instances, already read", files,
                       "kept objects copied out (the repository has not changed since "
                       "the last read): no file is opened"});
        out.push_back({"BM_EnumerateInstancesCold" + suffix, floor,
                       "enumerate " + std::to_string(n) + " instances, first read", files,
                       "every instance file parsed (libxml2, then the object model) and "
                       "checked against its class"});
        out.push_back({"BM_EnumerateInstanceNames" + suffix, floor,
                       "enumerate " + std::to_string(n) + " instance names, already read", files,
                       "paths of the kept instances"});
    }
    out.push_back({"BM_CreateInstance/iterations:300/real_time",
                   "BM_WriteFileFloor/iterations:300/real_time", "create an instance",
                   "write one file durably",
                   "two durable writes (the instance file, then the index) and one count of "
                   "the change: fsync dominates"});
    return out;
}
}

int main(int argc, char** argv)
{
    setenv("HWMON_BUILD_DIR", HWMON_DEFAULT_BUILD_DIR, 0);
    setenv("HWMON_SOURCE_DIR", HWMON_DEFAULT_SOURCE_DIR, 0);
    benchmark::Initialize(&argc, argv);
    hwmon_testing::TempDir dir("repository-bench");
    g_dir = &dir;

    bench::FloorReporter reporter(
        "Plain files of the same bytes: enumeration against reading the class's index and "
        "instance files whole, nothing parsed; creation against writing one instance file as "
        "durably as the repository does (temporary file, fsync, rename, fsync of the "
        "directory).",
        comparisons());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
