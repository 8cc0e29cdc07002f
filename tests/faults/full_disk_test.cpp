// A full disk while the configuration file or the repository is written:
// the write fails with an error, the old state survives whole, no
// temporary file stays behind, and the next write works.
//
// The disk fills at every point of a write: the write runs in a child
// process whose files cannot grow past a limit (RLIMIT_FSIZE, SIGXFSZ
// ignored), for every limit up to the size the write needs. A write past
// the limit then fails with EFBIG exactly where a write on a full disk
// fails with ENOSPC, and the code under test sees the same failed write().
// A real small filesystem would give one failure point per mount (and need
// a mount per size); the limit gives all of them without leaving anything
// mounted.
#include "FaultTesting.h"
#include "PowerCtrl.h"
#include "PowerRepository.h"
#include "pwrctld_harness.h"
#include "pwrctld_testing.h"
#include "hwmon_config.h"

#include <Pegasus/Common/CIMDateTime.h>
#include <Pegasus/Common/CIMProperty.h>
#include <Pegasus/Common/Exception.h>
#include <Pegasus/Repository/CIMRepository.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

namespace
{
using namespace Pegasus;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// Runs `write` in a child process whose files cannot grow past `limit`
// bytes; returns what it returned (0 to 255), or -1 when the child died.
int writeWithFileSizeLimit(rlim_t limit, const std::function<int()> &write)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0)
    {
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit r = {limit, limit};
        int result = setrlimit(RLIMIT_FSIZE, &r) == 0 ? 2 : 3;
        try
        {
            if (result == 2)
                result = write();
        }
        catch (...)
        {
            result = 4;
        }
        _exit(result);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::vector<unsigned char> configRecord(uint8_t flags, std::vector<std::string> destinations)
{
    std::vector<unsigned char> record(HWMON_CONFIG_RECORD_SIZE, 0);
    record[HWMON_CONFIG_SHUTDOWN_TEMP_HIGH] = flags & 1;
    record[HWMON_CONFIG_POWER_ON_ENABLED] = flags >> 1 & 1;
    record[HWMON_CONFIG_DESTINATION_COUNT] = static_cast<unsigned char>(destinations.size());
    for (size_t i = 0; i < destinations.size(); ++i)
        std::strcpy(reinterpret_cast<char *>(&record[HWMON_CONFIG_SLOTS + i * HWMON_CONFIG_SLOT_SIZE]),
                    destinations[i].c_str());
    return record;
}

TEST(FullDisk, TheConfigurationFileKeepsItsOldContent)
{
    hwmon_testing::TempRoot root;
    const std::string file = root / HWMON_CONFIG_FILE;
    const std::string dir = file.substr(0, file.rfind('/'));
    std::vector<unsigned char> old = configRecord(1, {"192.0.2.10", "trap.example.net"});
    std::vector<unsigned char> changed = configRecord(2, {"192.0.2.20", "192.0.2.21", "traps.example"});
    ASSERT_EQ(WriteConfigFile(old.data()), 0);
    const std::string oldContent = hwmon_testing::readFile(file);
    ASSERT_EQ(WriteConfigFile(changed.data()), 0);
    const std::string newContent = hwmon_testing::readFile(file);
    ASSERT_EQ(WriteConfigFile(old.data()), 0);

    for (rlim_t limit = 0; limit <= newContent.size(); ++limit)
    {
        SCOPED_TRACE("room for " + std::to_string(limit) + " bytes");
        const int result =
            writeWithFileSizeLimit(limit, [&] { return WriteConfigFile(changed.data()) == 0 ? 0 : 1; });
        const bool fits = limit == newContent.size();
        EXPECT_EQ(result, fits ? 0 : 1);
        EXPECT_EQ(hwmon_testing::readFile(file), fits ? newContent : oldContent);
        EXPECT_THAT(hwmon_testing::hiddenEntries(dir), ::testing::IsEmpty());
    }
}

CIMInstance historyRecord(const char *start, const char *end, Uint8 shutdownType)
{
    CIMInstance record(pwrctl::AVAILHISTORY);
    record.addProperty(CIMProperty("StartTime", CIMValue(CIMDateTime(start))));
    record.addProperty(CIMProperty("EndTime", CIMValue(CIMDateTime(end))));
    record.addProperty(CIMProperty("BootType", CIMValue(Uint8(1))));
    record.addProperty(CIMProperty("ShutdownType", CIMValue(shutdownType)));
    return record;
}

// What a reader sees of the daemon's classes.
std::string state(const std::string &repository)
{
    CIMRepository r(repository.c_str());
    std::string out;
    for (const char *c : {pwrctl::PWCTL_CALENDAR, pwrctl::AVAILHISTORY})
    {
        const Array<CIMInstance> instances = r.enumerateInstancesForClass(pwrctl::NAMESPACE, c);
        for (Uint32 i = 0; i < instances.size(); ++i)
        {
            out += pwrctld_testing::str(instances[i].getPath().toString()) + "\n";
            for (Uint32 p = 0; p < instances[i].getPropertyCount(); ++p)
                out += "  " + pwrctld_testing::str(instances[i].getProperty(p).getValue().toString()) + "\n";
        }
    }
    return out;
}

TEST(FullDisk, TheRepositoryKeepsItsOldState)
{
    hwmon_testing::TempDir dir("full-disk");
    const std::string pristine = dir / "pristine";
    const std::string work = dir / "repository";
    pwrctld_testing::compilePowerRepository(pristine);
    {
        CIMRepository r(pristine.c_str());
        r.createInstance(pwrctl::NAMESPACE,
                         historyRecord("20240301080000.000000+000", "20240301090000.000000+000", 0));
        r.createInstance(pwrctl::NAMESPACE, pwrctld_testing::calendarEntry("daily", 1, 0, 3600));
    }
    const std::string oldState = state(pristine);

    struct Write
    {
        const char *name;
        std::function<void(CIMRepository &)> apply;
    } writes[] = {
        {"a new availability record",
         [](CIMRepository &r) {
             r.createInstance(pwrctl::NAMESPACE, historyRecord("20240302080000.000000+000",
                                                               "20240302081500.000000+000", 2));
         }},
        {"a record's refresh",
         [](CIMRepository &r) {
             CIMInstance record =
                 historyRecord("20240301080000.000000+000", "20240301093000.000000+000", 2);
             record.setPath(r.enumerateInstanceNamesForClass(pwrctl::NAMESPACE, pwrctl::AVAILHISTORY)[0]);
             Array<CIMName> changed;
             changed.append("EndTime");
             changed.append("ShutdownType");
             r.modifyInstance(pwrctl::NAMESPACE, record, false, CIMPropertyList(changed));
         }},
        {"a calendar entry's deletion",
         [](CIMRepository &r) {
             r.deleteInstance(pwrctl::NAMESPACE, pwrctld_testing::calendarPath("daily"));
         }},
    };
    for (const Write &w : writes)
    {
        SCOPED_TRACE(w.name);
        bool done = false;
        for (rlim_t limit = 0; !done && limit < 65536; limit += 64)
        {
            SCOPED_TRACE("room for " + std::to_string(limit) + " bytes");
            fs::remove_all(work);
            fs::copy(pristine, work, fs::copy_options::recursive);
            const int result = writeWithFileSizeLimit(limit, [&] {
                try
                {
                    CIMRepository r(work.c_str());
                    w.apply(r);
                    return 0;
                }
                catch (const CIMException &)
                {
                    return 1;
                }
            });
            ASSERT_TRUE(result == 0 || result == 1) << "the write ended with " << result;
            done = result == 0;
            EXPECT_THAT(hwmon_testing::hiddenEntries(work), ::testing::IsEmpty());
            if (done)
                EXPECT_NE(state(work), oldState);
            else
            {
                EXPECT_EQ(state(work), oldState);
                // The disk has room again: the write works.
                CIMRepository r(work.c_str());
                w.apply(r);
            }
        }
        EXPECT_TRUE(done) << "the write never fitted";
    }
}

TEST(FullDisk, PwrctldStopsWithTheReasonAndTheHistoryKeepsItsRecords)
{
    pwrctld_testing::DaemonHarness h;
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.awaitOutput("pwrctld: no power off or reboot planned\n"));
    ASSERT_TRUE(h.stop());
    const std::string before = state(h.repositoryPath());
    h.setUptime(10);  // a later boot, which gets a new record

    hwmon_testing::Subprocess::Options options;
    options.env["HWMON_ROOT"] = h.root.path();
    options.stdoutPath = h.files / "full.out";
    options.stderrPath = h.files / "full.out";
    ASSERT_TRUE(pwrctld_testing::safeRoot(h.root.path().c_str()));
    hwmon_testing::Subprocess daemon({"/bin/sh", "-c", "trap '' XFSZ; exec prlimit --fsize=256 \"$@\"",
                                      "sh", hwmon_testing::buildPath("bin/pwrctld"), "--foreground"},
                                     options);
    const int status = daemon.wait(20s);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string output = hwmon_testing::readFile(h.files / "full.out");
    EXPECT_THAT(output, StartsWith("VOZuzavUzazore Error: "));
    EXPECT_THAT(output, HasSubstr("File too large"));
    EXPECT_EQ(state(h.repositoryPath()), before);
    EXPECT_THAT(hwmon_testing::hiddenEntries(h.repositoryPath()), ::testing::IsEmpty());
}
}  // namespace
