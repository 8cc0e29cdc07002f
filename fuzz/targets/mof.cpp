// Fuzz target: the MOF compiler (cimmofl's library), with the input as the
// text of a MOF file (compileText: nothing is written but the repository)
// compiled into a repository that already holds the agent's qualifier
// declarations and core classes; the repository is copied afresh only
// after an input that changed it. A fault in the MOF must be a
// MofError naming its place, a refusal of the repository a CIMException,
// and either way nothing may have been written: a run is all or nothing.
#include "FuzzSupport.h"

#include <Pegasus/Common/Exception.h>
#include <Pegasus/Compiler/MofCompiler.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

namespace
{
namespace fs = std::filesystem;
using Pegasus::MofCompiler;

std::string g_base;
std::string g_work;
std::string g_input;

// What a repository holds, as the names, sizes and change times of its
// files: a write replaces at least one file.
using Fingerprint = std::map<std::string, std::pair<uintmax_t, long long>>;
Fingerprint g_fingerprint;

Fingerprint fingerprint(const std::string &dir)
{
    Fingerprint out;
    for (const auto &entry : fs::recursive_directory_iterator(dir))
    {
        struct stat st;
        if (lstat(entry.path().c_str(), &st) == 0)
            out[entry.path().string()] = {uintmax_t(st.st_size),
                                          st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return out;
}

void resetWork()
{
    hwmon_fuzz::replaceTree(g_base, g_work);
    g_fingerprint = fingerprint(g_work);
}

MofCompiler::Options optionsFor(const std::string &repository)
{
    MofCompiler::Options options;
    options.repository = repository;
    options.nameSpace = Pegasus::CIMNamespaceName("root/cimv2");
    return options;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string &scratch = hwmon_fuzz::scratchDir();
    g_base = scratch + "/base";
    g_work = scratch + "/work";
    // Includes of the input are looked for beside this name, where
    // there is nothing.
    g_input = scratch + "/input/fuzz.mof";
    const std::string schema = HWMON_FUZZ_SCHEMA_DIR;
    MofCompiler(optionsFor(g_base)).compile({schema + "/qualifiers.mof", schema + "/cim_core.mof"});
    resetWork();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try
    {
        MofCompiler(optionsFor(g_work)).compileText(g_input, hwmon_fuzz::toText(data, size));
        // Back to the base for the next input (a run may also have made
        // a namespace, and nothing else).
        if (fingerprint(g_work) != g_fingerprint)
            resetWork();
        return 0;
    }
    catch (const Pegasus::MofError &e)
    {
        FUZZ_CHECK(!e.position().file.empty() && e.position().line > 0,
                   "an error without its place: " << e.what());
    }
    catch (const Pegasus::CIMException &)
    {
    }
    FUZZ_CHECK(fingerprint(g_work) == g_fingerprint, "a failed run changed the repository");
    return 0;
}
