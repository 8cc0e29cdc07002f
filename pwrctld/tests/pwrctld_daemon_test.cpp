// pwrctld as a process against a real repository: start-up and its
// failures, the alarm running a stand-in command, the signals, and the
// availability history across simulated boots.
#include <Pegasus/Common/CIMDateTime.h>

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CalendarPlan.h"
#include "HistoryTime.h"
#include "PowerCtrl.h"
#include "pwrctld_harness.h"
#include "pwrctld_testing.h"

namespace
{
using namespace pwrctl;
using namespace pwrctld_testing;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

uint32_t secondsFromNow(long seconds)
{
    return static_cast<uint32_t>(std::time(nullptr) + seconds);
}

// The time of day `seconds` from now, as a daily entry gives it.
uint32_t timeOfDayFromNow(long seconds)
{
    const std::time_t then = std::time(nullptr) + seconds;
    struct tm local;
    localtime_r(&then, &local);
    return static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

bool exitedWith(int status, int code)
{
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

TEST(PwrctldHarness, RefusesToStartTheDaemonWithoutASafeRoot)
{
    hwmon_testing::TempDir files("pwrctld-refuse");
    for (const char *root : {"", "/", "//"})
    {
        SCOPED_TRACE(root);
        std::unique_ptr<hwmon_testing::Subprocess> daemon;
        EXPECT_FALSE(startPwrctld(root, {"--foreground"}, {}, files / "out", daemon));
        EXPECT_EQ(daemon, nullptr);
    }
    hwmon_testing::ScopedEnv unset("HWMON_ROOT", nullptr);
    EXPECT_FALSE(safeRoot());
}

// Makes this test process the reaper of its orphaned descendants while it
// lives, so a daemon that left its starting process can be found, stopped
// and reaped here.
class ChildReaper
{
public:
    ChildReaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~ChildReaper()
    {
        for (pid_t pid : children())
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    // The pids of this process's children that run bin/pwrctld.
    static std::vector<pid_t> children()
    {
        std::vector<pid_t> found;
        const std::string self = std::to_string(getpid());
        DIR *proc = opendir("/proc");
        for (struct dirent *e; proc && (e = readdir(proc));)
        {
            const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
            if (pid <= 0)
                continue;
            std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
            std::string line;
            std::getline(stat, line);
            // pid (comm) state ppid ...
            const size_t close = line.rfind(')');
            if (close == std::string::npos || line.find("(pwrctld)") == std::string::npos)
                continue;
            std::istringstream rest(line.substr(close + 2));
            std::string state, ppid;
            rest >> state >> ppid;
            if (ppid == self && state != "Z")
                found.push_back(pid);
        }
        if (proc)
            closedir(proc);
        return found;
    }
};

TEST(PwrctldStartUp, ARepositoryThatCannotBeOpenedEndsTheStartWithStatusOne)
{
    struct Case
    {
        const char *name;
        bool compile;  // a repository without the daemon's classes otherwise
        bool create;   // an empty directory otherwise
        const char *reason;
    } cases[] = {
        {"missing directory", false, false, "repository"},
        {"no daemon classes", false, true, "root/dravon"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        hwmon_testing::TempRoot root;
        hwmon_testing::TempDir files("pwrctld-files");
        if (c.create)
            Pegasus::CIMRepository(
                (root / REPOSITORY_PATH).c_str(), Pegasus::CIMRepository::MODE_CREATE);
        ChildReaper reaper;
        std::unique_ptr<hwmon_testing::Subprocess> daemon;
        // The design's start-up, with the fork.
        ASSERT_TRUE(startPwrctld(root.path(), {}, {}, files / "out", daemon));
        EXPECT_TRUE(exitedWith(daemon->wait(10s), 1));
        const std::string output = hwmon_testing::readFile(files / "out");
        EXPECT_THAT(output, ::testing::StartsWith("VOZuzavUzazore Error: "));
        EXPECT_THAT(output, HasSubstr(c.reason));
        EXPECT_EQ(output.back(), '\n');
        EXPECT_THAT(ChildReaper::children(), IsEmpty()) << "no daemon left";
    }
}

TEST(PwrctldStartUp, BecomesADaemonInASessionOfItsOwn)
{
    DaemonHarness h;
    ChildReaper reaper;
    std::unique_ptr<hwmon_testing::Subprocess> starter;
    ASSERT_TRUE(startPwrctld(h.root.path(), {}, {{"PWRCTLD_REFRESH_MS", "100"}},
                             h.files / "out", starter));
    EXPECT_TRUE(exitedWith(starter->wait(10s), 0)) << "the starting process exits 0";

    std::vector<pid_t> daemons;
    ASSERT_TRUE(hwmon_testing::waitUntil([&] {
        daemons = ChildReaper::children();
        return !daemons.empty();
    }));
    ASSERT_EQ(daemons.size(), 1u);
    const pid_t pid = daemons[0];
    // The starting process may exit before its child has called setsid().
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return getsid(pid) == pid; }))
        << "session " << getsid(pid) << " of daemon " << pid;
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return h.history().size() == 1; }))
        << "the daemon opened the availability record";

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(exitedWith(status, 0));
}

class PwrctldTest : public ::testing::Test, public DaemonHarness
{
};

TEST_F(PwrctldTest, AlarmRunsPowerOffAndTheRecordKeepsSayingSo)
{
    addEntry("due", ACTION_POWER_OFF, POINT_ONCE, secondsFromNow(2));
    addEntry("later", ACTION_REBOOT, POINT_ONCE, secondsFromNow(3600));
    ASSERT_TRUE(start());
    ASSERT_TRUE(awaitOutput("next power off in "));

    ASSERT_TRUE(hwmon_testing::waitUntil([&] { return !ran().empty(); }, 10s)) << output();
    EXPECT_THAT(ran(), ElementsAre(root / "/sbin/poweroff 0"));
    EXPECT_THAT(entryIds(), ElementsAre("later")) << "the due once-only entry is deleted";
    EXPECT_EQ(recordValue(0, "ShutdownType"), "2");

    // Refreshes go on (EndTime moves) and keep type 2.
    const std::string endTime = recordValue(0, "EndTime");
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return recordValue(0, "EndTime") != endTime; }, 5s));
    EXPECT_EQ(recordValue(0, "ShutdownType"), "2");
    EXPECT_THAT(ran(), ElementsAre(root / "/sbin/poweroff 0")) << "run once";
    EXPECT_TRUE(stop());
}

TEST_F(PwrctldTest, AFailedRebootPlansTheNextOneAndReopensTheRecord)
{
    writeStandIn(root / "/sbin/reboot", runLog, 1);
    addEntry("daily", ACTION_REBOOT, POINT_DAILY, timeOfDayFromNow(2));
    ASSERT_TRUE(start());
    ASSERT_TRUE(awaitOutput("next reboot in "));

    ASSERT_TRUE(awaitOutput(root / "/sbin/reboot exited with status 1"));
    ASSERT_TRUE(awaitOutput("next reboot in 86"));  // tomorrow
    EXPECT_THAT(ran(), ElementsAre(root / "/sbin/reboot 0"));
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return recordValue(0, "ShutdownType") == "3"; }));
    EXPECT_THAT(entryIds(), ElementsAre("daily"));
    EXPECT_TRUE(stop());
}

TEST_F(PwrctldTest, AMissingCommandPlansTheNextPowerOff)
{
    std::remove((root / "/sbin/poweroff").c_str());
    // Due after the daemon has started, which can take more than a second
    // on a loaded machine: an entry past before then is dropped unrun.
    addEntry("due", ACTION_POWER_OFF, POINT_ONCE, secondsFromNow(3));
    addEntry("later", ACTION_POWER_OFF, POINT_ONCE, secondsFromNow(3600));
    ASSERT_TRUE(start());

    ASSERT_TRUE(awaitOutput("poweroff not found in /sbin, /usr/sbin or /usr/local/sbin"));
    ASSERT_TRUE(awaitOutput("next power off in 35"));
    EXPECT_THAT(entryIds(), ElementsAre("later"));
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return recordValue(0, "ShutdownType") == "3"; }));
    EXPECT_THAT(ran(), IsEmpty());
    EXPECT_TRUE(stop());
}

TEST_F(PwrctldTest, ADeletedAvailabilityRecordComesBack)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(hwmon_testing::waitUntil([&] { return history().size() == 1; }));
    const std::string startTime = recordValue(0, "StartTime");
    // The stand-in uptime stays put while the clock moves: from the next
    // second on, the uptime gives another boot time than the record's.
    const std::time_t opened = std::time(nullptr);
    ASSERT_TRUE(hwmon_testing::waitUntil([&] { return std::time(nullptr) > opened; }));
    // Deleted by another program (a console with the write right).
    repository().deleteInstance(NAMESPACE, history()[0].getPath());
    ASSERT_TRUE(awaitOutput("was deleted; a new one is made for this boot")) << output();
    ASSERT_TRUE(hwmon_testing::waitUntil([&] { return history().size() == 1; }));
    EXPECT_EQ(recordValue(0, "StartTime"), startTime) << "the same boot";
    EXPECT_EQ(recordValue(0, "ShutdownType"), "3");
    EXPECT_TRUE(daemon->running());
    EXPECT_TRUE(stop());
}

TEST_F(PwrctldTest, ReloadSeesEntriesChangedByAnotherProgram)
{
    addEntry("first", ACTION_POWER_OFF, POINT_ONCE, secondsFromNow(600));
    addEntry("second", ACTION_REBOOT, POINT_ONCE, secondsFromNow(1200));
    ASSERT_TRUE(start());
    ASSERT_TRUE(awaitOutput("next power off in "));

    removeEntry("first");
    daemon->signal(SIGUSR1);
    ASSERT_TRUE(awaitOutput("next reboot in "));

    removeEntry("second");
    daemon->signal(SIGUSR1);
    ASSERT_TRUE(awaitOutput("no power off or reboot planned"));

    addEntry("new", ACTION_REBOOT, POINT_ONCE, secondsFromNow(2));
    daemon->signal(SIGUSR1);
    ASSERT_TRUE(awaitOutput("next reboot in "));
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return !ran().empty(); }, 10s)) << output();
    EXPECT_THAT(ran(), ElementsAre(root / "/sbin/reboot 0"));
    EXPECT_TRUE(stop());
}

// Whether a thread of the process waits for a file lock (the repository's).
bool waitsForALock(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto &task : std::filesystem::directory_iterator(tasks))
    {
        std::ifstream in(task.path() / "wchan");
        std::string wchan;
        std::getline(in, wchan);
        if (wchan.find("lock_inode_wait") != std::string::npos)
            return true;
    }
    return false;
}

// A reload request and an alarm arriving while the start waits for a
// repository another program holds are taken once the loop runs; they do
// not end the daemon.
TEST_F(PwrctldTest, SignalsDuringTheStartWaitForTheLoop)
{
    repository().write_lock();
    ASSERT_TRUE(start());
    ASSERT_TRUE(hwmon_testing::waitUntil([&] { return waitsForALock(daemon->pid()); }))
        << output();
    for (int sig : {SIGUSR1, SIGALRM})
        ASSERT_TRUE(daemon->signal(sig));
    repository().write_unlock();

    ASSERT_TRUE(awaitOutput("no power off or reboot planned")) << "the start did not finish";
    ASSERT_TRUE(awaitOutput("no power off or reboot planned")) << "the reload was lost";
    EXPECT_TRUE(daemon->running());
    EXPECT_TRUE(ran().empty());
    EXPECT_TRUE(stop());
}

TEST_F(PwrctldTest, StopsWithStatusZeroOnTermOrInt)
{
    for (int sig : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(sig);
        ASSERT_TRUE(start());
        ASSERT_TRUE(awaitOutput("no power off or reboot planned"));
        daemon->signal(sig);
        EXPECT_TRUE(exitedWith(daemon->wait(10s), 0)) << output();
    }
}

TEST_F(PwrctldTest, OneRecordPerBootAcrossRestartsAndBoots)
{
    using Pegasus::CIMDateTime;
    auto runOnce = [&] {
        ASSERT_TRUE(start());
        ASSERT_TRUE(awaitOutput("no power off or reboot planned"));
        ASSERT_TRUE(stop());
    };
    auto shutdownTypes = [&] {
        std::vector<std::string> types;
        for (Pegasus::Uint32 i = 0; i < history().size(); ++i)
            types.push_back(recordValue(i, "ShutdownType"));
        return types;
    };

    // First start in a boot 1000 seconds ago.
    const std::time_t firstBoot = std::time(nullptr) - 1000;
    runOnce();
    ASSERT_THAT(shutdownTypes(), ElementsAre("3"));
    const Pegasus::Sint64 offBy = CIMDateTime::getDifference(
        CIMDateTime(recordValue(0, "StartTime").c_str()),
        CIMDateTime(dateTimeText(firstBoot).c_str()));
    EXPECT_LE(std::abs(offBy), 2000000) << recordValue(0, "StartTime");
    EXPECT_EQ(recordValue(0, "BootType"), "0");
    EXPECT_EQ(recordValue(0, "Comment"), "");

    // Restarted in the same boot: resumed. Only EndTime and ShutdownType
    // are ever written, so a comment added meanwhile stays.
    Pegasus::CIMInstance record = history()[0];
    record.getProperty(record.findProperty("Comment"))
        .setValue(Pegasus::CIMValue(Pegasus::String("kept")));
    repository().modifyInstance(NAMESPACE, record);
    setUptime(1003);
    runOnce();
    ASSERT_THAT(shutdownTypes(), ElementsAre("3"));
    EXPECT_EQ(recordValue(0, "Comment"), "kept");

    // The next boot, 500 seconds ago, closes the open record with 0.
    setUptime(500);
    runOnce();
    ASSERT_THAT(shutdownTypes(), ElementsAre("0", "3"));

    // A run the daemon ended keeps type 2 at the next boot.
    record = history()[1];
    record.getProperty(record.findProperty("ShutdownType"))
        .setValue(Pegasus::CIMValue(Pegasus::Uint8(SHUTDOWN_POWER_CONTROL)));
    repository().modifyInstance(NAMESPACE, record);
    setUptime(5);
    runOnce();
    ASSERT_THAT(shutdownTypes(), ElementsAre("0", "2", "3"));

    // Without a boot time every record seems to be this boot's: the last
    // one is resumed, none closed or created.
    hwmon_testing::writeFile(root / "/proc/uptime", "5.00 1.00\n", 0200);
    const std::string endTime = recordValue(2, "EndTime");
    ASSERT_TRUE(start());
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return recordValue(2, "EndTime") != endTime; }, 5s));
    ASSERT_TRUE(stop());
    EXPECT_THAT(shutdownTypes(), ElementsAre("0", "2", "3"));
}
}  // namespace
