// seltrapd as a process: the /dev/smbios driver serves an event-log file the
// test changes, and a stand-in trapgen records every run.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "SmbiosSelService.h"
#include "seltrapd_harness.h"
#include "sel_records.h"
#include "trapgen_recorder.h"

namespace
{
using seltrap_testing::configFile;
using seltrap_testing::cpuTempPetData;
using seltrap_testing::petSeconds;
using seltrap_testing::selTime;
using seltrapd_testing::DaemonHarness;
using seltrapd_testing::Entry;
using trapgen_testing::TrapgenRecorder;

// Entries with distinct times; what each maps to is in the comment.
const Entry kBoot = {0x17, {2024, 5, 1, 8, 0, 0}, {}};                    // PET id 0
const Entry kCpuTemp = {0x10, {2024, 5, 17, 10, 30, 0}, {0x11, 0, 0, 0}};  // PET id 8
const Entry kPostError = {0x08, {2024, 5, 17, 10, 31, 0}, {0x09, 0, 0, 0}};  // 58 (no row), 61
const Entry kParity = {0x09, {2024, 5, 17, 10, 32, 0}, {0x02}};            // PET id 55
// kCleared gives a one-entry log, the same count as the fixture's default {kBoot}, but with a
// later time; ClearedAndRefilledLogIsSentFromItsFirstEntry relies on that difference in the first
// entry's time.
const Entry kCleared = {0x16, {2024, 6, 1, 0, 0, 0}, {}};                  // PET id 0

// Destination, specific trap and text of one recorded run.
std::string summary(const std::vector<std::string> &run)
{
    // Indices follow the trapgen argument vector checked in the first test: 0 "-d", 1 destination,
    // 10 "-s", 11 specific trap, 16 "-s", and 17 onward the text words. A run of exactly 17
    // arguments gives an empty text; a shorter one has no text slot at all.
    if (run.size() < 17)
        return "malformed run";
    std::string text;
    // Words are joined with single blanks, so {"CPU", "1", "Temp"} becomes "CPU 1 Temp".
    for (size_t i = 17; i < run.size(); ++i)
        text += (i > 17 ? " " : "") + run[i];
    return run[1] + " " + run[11] + " " + text;
}

// Runs of blanks as one blank.
std::string squeezed(const std::string &text)
{
    // A blank is kept only when the last output character is not a blank (a leading blank is kept
    // once), so "a   b" becomes "a b". This lets the padded --status table be matched whatever its
    // column widths.
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ')
            out += c;
    return out;
}

// Gives one summary per recorded run, in the order the runs were recorded.
std::vector<std::string> summaries(const TrapgenRecorder &recorder)
{
    std::vector<std::string> out;
    for (const auto &run : recorder.runs())
        out.push_back(summary(run));
    return out;
}

class SeltrapdTest : public testing::Test
{
protected:
    // The log passed in exists before the daemon starts, so its entries count as already present
    // and are not sent. Derived fixtures pass longer logs here.
    explicit SeltrapdTest(std::vector<Entry> initial = {kBoot}) : harness(initial) {}

    void SetUp() override
    {
        harness.writeConfig(configFile(2, "10.0.0.5;trap-host;"));
        ASSERT_TRUE(harness.startDriver());
        // TZ is fixed so the host's time zone cannot change what is computed from entry times, and
        // a 50 ms poll keeps the waits short.
        harness.startDaemon({{"SELTRAPD_POLL_MS", "50"}, {"TZ", "UTC0"}});
        // Start-up is over once the first poll has ended.
        ASSERT_TRUE(harness.awaitFullPoll());
    }

    // Declared before harness, so it is constructed first and destroyed last.
    TrapgenRecorder recorder;
    DaemonHarness harness;
};

TEST_F(SeltrapdTest, NewEntriesAreSentOnceInOrderIdThenDestination)
{
    // One more full poll after start-up, so any forwarding of the start-up entry would already
    // show here.
    ASSERT_TRUE(harness.awaitFullPoll());
    EXPECT_TRUE(recorder.runs().empty()) << "entries present at start-up are not sent";
    // The event-action log does not exist until the first trap has been sent.
    EXPECT_FALSE(hwmon_testing::fileExists(harness.root / "/var/tyveventaction.log"));

    harness.append(kCpuTemp);
    harness.append(kPostError);
    ASSERT_TRUE(harness.awaitFullPoll());
    ASSERT_TRUE(harness.awaitFullPoll());
    // Order is entry by entry in log order, and within each entry destination by destination.
    const std::vector<std::string> expected = {
        "10.0.0.5:162 66817 CPU 1 Temp",
        "trap-host:162 66817 CPU 1 Temp",
        "10.0.0.5:162 1011456 POST Err - Slave PIC (82259 #2) error",
        "trap-host:162 1011456 POST Err - Slave PIC (82259 #2) error",
    };
    EXPECT_EQ(summaries(recorder), expected);

    // The whole argument vector of the first trap.
    const std::string petData = "0x" + cpuTempPetData(petSeconds(selTime(2024, 5, 17, 10, 30)), 0);
    // Shows every field in order: destination, local address, community, enterprise OID, generic
    // 6, specific trap, one varbind of hex data, then the text split into words.
    const std::vector<std::string> first = {
        "-d", "10.0.0.5:162", "-i", seltrap::localIpAddress(), "-c", "public",
        "-o", "1.3.6.1.4.1.3183.1.1", "-g", "6", "-s", "66817",
        "-v", "1.3.6.1.4.1.3183.1.1.1", "H", petData, "-s", "CPU", "1", "Temp"};
    ASSERT_FALSE(recorder.runs().empty());
    EXPECT_EQ(recorder.runs()[0], first);
    const std::string out = harness.output();
    EXPECT_NE(out.find("have new SEL\n"), std::string::npos);
    EXPECT_NE(out.find("commandline is trapgen -d trap-host:162 -i "), std::string::npos);
    EXPECT_NE(out.find(" -s POST Err - Slave PIC (82259 #2) error\n"), std::string::npos);
    // kPostError's first mapping has no row (see its constant), so this line is logged, yet the
    // entry is still sent under its second id.
    EXPECT_NE(out.find("There has no matched pet id!!!\n"), std::string::npos);

    // The event-action log exists after the first trap, and stays empty.
    EXPECT_EQ(hwmon_testing::readFile(harness.root / "/var/tyveventaction.log"), "");

    // Later polls send nothing again; one more entry sends only that entry.
    harness.append(kParity);
    ASSERT_TRUE(harness.awaitFullPoll());
    ASSERT_TRUE(harness.awaitFullPoll());
    std::vector<std::string> more = expected;
    // Only kParity's two runs are added; nothing earlier is repeated.
    more.push_back("10.0.0.5:162 1273604 Bus#:xx/Dev#:xx/Fun#:xx");
    more.push_back("trap-host:162 1273604 Bus#:xx/Dev#:xx/Fun#:xx");
    EXPECT_EQ(summaries(recorder), more);
}

TEST_F(SeltrapdTest, ClearedAndRefilledLogIsSentFromItsFirstEntry)
{
    // Refilled with as many entries as before: the first entry's time tells.
    harness.setLog({kCleared});
    ASSERT_TRUE(harness.awaitFullPoll());
    // The replacing entry is sent even though the count did not change.
    EXPECT_EQ(summaries(recorder), (std::vector<std::string>{"10.0.0.5:162 0 CPU 1 Temp",
                                                             "trap-host:162 0 CPU 1 Temp"}));

    // Cleared to empty: every poll reports it and sends nothing.
    harness.setLog({});
    ASSERT_TRUE(harness.awaitFullPoll());
    // An empty log makes the event-log read report an error on each poll.
    EXPECT_NE(harness.output().find("call VRXSMBIOSGetSmbiosSELRecords error:0x20100002\n"),
              std::string::npos);
    // Still only the two runs from before the log was emptied.
    EXPECT_EQ(recorder.runs().size(), 2u);

    // Refilled: all entries count as new.
    harness.setLog({kCpuTemp, kParity});
    ASSERT_TRUE(harness.awaitFullPoll());
    // Both refill entries are sent, including kCpuTemp, which was already present at start-up but
    // in a different log.
    EXPECT_EQ(summaries(recorder),
              (std::vector<std::string>{"10.0.0.5:162 0 CPU 1 Temp", "trap-host:162 0 CPU 1 Temp",
                                        "10.0.0.5:162 66817 CPU 1 Temp",
                                        "trap-host:162 66817 CPU 1 Temp",
                                        "10.0.0.5:162 1273604 Bus#:xx/Dev#:xx/Fun#:xx",
                                        "trap-host:162 1273604 Bus#:xx/Dev#:xx/Fun#:xx"}));
}

class ThreeEntriesTest : public SeltrapdTest
{
protected:
    ThreeEntriesTest() : SeltrapdTest({kBoot, kCpuTemp, kParity}) {}
};

// A shorter log was cleared and written anew, even when its first entry is
// the same: every entry of it is sent.
TEST_F(ThreeEntriesTest, ShrunkLogIsANewLog)
{
    // Two entries after three forwarded: the first entry is unchanged, yet the lower count alone
    // marks the log as a new one.
    harness.setLog({kBoot, kCpuTemp});
    ASSERT_TRUE(harness.awaitFullPoll());
    ASSERT_TRUE(harness.awaitFullPoll());
    // 2 entries × 2 destinations gives 4 runs; kBoot is sent this time.
    EXPECT_EQ(summaries(recorder),
              (std::vector<std::string>{"10.0.0.5:162 0 CPU 1 Temp", "trap-host:162 0 CPU 1 Temp",
                                        "10.0.0.5:162 66817 CPU 1 Temp",
                                        "trap-host:162 66817 CPU 1 Temp"}));
    EXPECT_NE(harness.output().find("event log was cleared or replaced (it has 2 entries, fewer "
                                    "than the 3 forwarded)"),
              std::string::npos);
}

class TwoEntriesTest : public SeltrapdTest
{
protected:
    TwoEntriesTest() : SeltrapdTest({kBoot, kCpuTemp}) {}
};

// The log held 2 entries; it was cleared and refilled with the same first
// entry, then grew to 2 and to 3: each poll sees it, and all three are sent.
TEST_F(TwoEntriesTest, ClearedRefilledAndGrownSendsAllThree)
{
    // A count of 1 after 2 forwarded marks a new log, so kBoot is sent; the later growth to 2 and
    // then 3 entries adds kPostError and kParity, giving 3 × 2 runs.
    harness.setLog({kBoot});
    ASSERT_TRUE(harness.awaitFullPoll());
    harness.setLog({kBoot, kPostError});
    ASSERT_TRUE(harness.awaitFullPoll());
    ASSERT_TRUE(harness.awaitFullPoll());
    harness.append(kParity);
    ASSERT_TRUE(harness.awaitFullPoll());
    EXPECT_EQ(summaries(recorder),
              (std::vector<std::string>{
                  "10.0.0.5:162 0 CPU 1 Temp", "trap-host:162 0 CPU 1 Temp",
                  "10.0.0.5:162 1011456 POST Err - Slave PIC (82259 #2) error",
                  "trap-host:162 1011456 POST Err - Slave PIC (82259 #2) error",
                  "10.0.0.5:162 1273604 Bus#:xx/Dev#:xx/Fun#:xx",
                  "trap-host:162 1273604 Bus#:xx/Dev#:xx/Fun#:xx"}));
}

// Entries written while the daemon is stopped are sent after its restart;
// a clean stop sends nothing twice.
TEST_F(SeltrapdTest, RestartSendsWhatWasWrittenMeanwhileAndNothingTwice)
{
    harness.append(kCpuTemp);
    ASSERT_TRUE(harness.awaitFullPoll());
    ASSERT_EQ(recorder.runs().size(), 2u);
    // "Terminated" in the message is the standard description of SIGTERM.
    ASSERT_TRUE(harness.stopDaemon());
    EXPECT_NE(harness.output().find("seltrapd: stopped by Terminated\n"), std::string::npos);

    // These entries are written while no daemon is running, so only the saved state can tell them
    // apart from old entries.
    harness.append(kPostError);
    harness.append(kParity);
    harness.startDaemon({{"SELTRAPD_POLL_MS", "50"}, {"TZ", "UTC0"}});
    ASSERT_TRUE(harness.awaitFullPoll());
    ASSERT_TRUE(harness.awaitFullPoll());
    // At restart the daemon reports the count loaded from its state file: kBoot and kCpuTemp.
    EXPECT_NE(harness.output().find(": 2 entries of the event log forwarded\n"),
              std::string::npos);
    const std::vector<std::string> expected = {
        "10.0.0.5:162 66817 CPU 1 Temp",
        "trap-host:162 66817 CPU 1 Temp",
        "10.0.0.5:162 1011456 POST Err - Slave PIC (82259 #2) error",
        "trap-host:162 1011456 POST Err - Slave PIC (82259 #2) error",
        "10.0.0.5:162 1273604 Bus#:xx/Dev#:xx/Fun#:xx",
        "trap-host:162 1273604 Bus#:xx/Dev#:xx/Fun#:xx",
    };
    EXPECT_EQ(summaries(recorder), expected);

    ASSERT_TRUE(harness.stopDaemon());
    harness.startDaemon({{"SELTRAPD_POLL_MS", "50"}, {"TZ", "UTC0"}});
    ASSERT_TRUE(harness.awaitFullPoll());
    ASSERT_TRUE(harness.awaitFullPoll());
    // After a clean stop and restart, no run is added.
    EXPECT_EQ(summaries(recorder), expected);

    // The state file: private, and what --status reports.
    struct stat st;
    ASSERT_EQ(stat((harness.root / "/var/lib/seltrapd/state").c_str(), &st), 0);
    // Only the owner may read or write the state file and its directory.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(stat((harness.root / "/var/lib/seltrapd").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    std::string status;
    ASSERT_EQ(harness.status(status), 0) << status;
    EXPECT_NE(status.find("state file: " + harness.root / "/var/lib/seltrapd/state\n"),
              std::string::npos)
        << status;
    // The cursor covers all four entries, kBoot included, because it was present at the first
    // start-up even though it was never sent.
    EXPECT_NE(status.find("cursor: 4 entries forwarded (first 1708240501080000, last 0909"),
              std::string::npos)
        << status;
    EXPECT_NE(status.find("event log: 4 entries, change token 0x00000000: every entry "
                          "forwarded\n"),
              std::string::npos)
        << status;
    // Three entries were sent to each destination: kCpuTemp, kPostError and kParity.
    EXPECT_NE(squeezed(status).find("destination sent failed queued dropped\n"
                                    "10.0.0.5 3 0 0 0\ntrap-host 3 0 0 0\n"),
              std::string::npos)
        << status;
    EXPECT_EQ(status.find("add 1 is"), std::string::npos) << "the library's lines stay out";

    // Stopped first, or its next poll may forward the entry before the
    // status is read.
    ASSERT_TRUE(harness.stopDaemon());
    // Appended while the daemon is stopped, so --status sees one entry beyond the cursor.
    harness.append(kCleared);
    ASSERT_EQ(harness.status(status), 0) << status;
    EXPECT_NE(status.find("event log: 5 entries, change token 0x00000000: 1 after the cursor "
                          "wait to be forwarded\n"),
              std::string::npos)
        << status;
}

TEST_F(SeltrapdTest, MissingConfigurationIsRetriedAtTheNextPoll)
{
    // The configuration is removed after start-up, so the next poll fails to read it while the new
    // entry waits.
    std::remove((harness.root / seltrap_testing::kConfigPath).c_str());
    harness.append(kCpuTemp);
    ASSERT_TRUE(harness.awaitFullPoll());
    ASSERT_TRUE(harness.awaitFullPoll());
    EXPECT_TRUE(recorder.runs().empty());
    // The three lines must appear in this order within one poll.
    EXPECT_NE(harness.output().find("have new SEL\nfopen error\nread config file error,result:-1\n"),
              std::string::npos);

    // Writing the configuration again, with one destination, lets a later poll send the waiting
    // entry once.
    harness.writeConfig(configFile(1, "10.0.0.5;"));
    ASSERT_TRUE(harness.awaitFullPoll());
    ASSERT_TRUE(harness.awaitFullPoll());
    // The entry kept waiting while the configuration was missing and is sent exactly once.
    EXPECT_EQ(summaries(recorder), (std::vector<std::string>{"10.0.0.5:162 66817 CPU 1 Temp"}));
}

TEST_F(SeltrapdTest, SecondInstanceIsRefused)
{
    hwmon_testing::Subprocess::Options options;
    options.stdoutPath = harness.files / "second.out";
    // Started with no environment overrides, beside the fixture's running daemon.
    hwmon_testing::Subprocess second({hwmon_testing::buildPath("bin/seltrapd")}, options);
    const int status = second.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // Being refused the lock is not an error exit.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(hwmon_testing::readFile(harness.files / "second.out"), "file locked!\n");
    // The refused instance leaves the first one running.
    EXPECT_TRUE(harness.daemon->running());
}
TEST_F(SeltrapdTest, NoOtherUserCanHoldTheLock)
{
    const std::string lock = harness.root / "/var/ZarovuZarEve_SemFile";
    struct stat st;
    ASSERT_EQ(stat(lock.c_str(), &st), 0);
    // The lock file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // openAsUser has to switch users, which needs root.
    if (geteuid() != 0)
        GTEST_SKIP() << "trying the lock as user nobody needs root";
    // Even with every directory on the way open to others.
    ASSERT_EQ(chmod(harness.root.path().c_str(), 0755), 0);
    // openAsUser gives back the errno of the failed open.
    EXPECT_EQ(hwmon_testing::openAsUser(lock, O_RDONLY), EACCES);
    EXPECT_TRUE(harness.daemon->running());
}
}  // namespace

namespace
{
// A trap command that cannot be started loses its trap, and says so in the
// daemon's log, naming the destination and the reason.
TEST(SeltrapdTrapgenTest, ATrapgenThatCannotStartIsLogged)
{
    struct Case
    {
        const char *name;
        // The trapgen file is given mode 0644, so it exists but cannot be executed.
        const char *trapgen;  // content of PATH's trapgen; nullptr: none
        const char *reason;
    };
    const Case cases[] = {
        {"missing", nullptr, "trapgen could not be started: No such file or directory"},
        {"not executable", "#!/bin/sh\nexit 0\n", "trapgen could not be started: Permission denied"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        DaemonHarness harness({kBoot});
        // Each case builds its own harness, so the logs and the running daemon do not carry over
        // from the previous case.
        if (c.trapgen)
            hwmon_testing::writeFile(harness.files / "bin/trapgen", c.trapgen, 0644);
        else
            hwmon_testing::makeDirs(harness.files / "bin");
        harness.writeConfig(configFile(1, "10.0.0.5;"));
        ASSERT_TRUE(harness.startDriver());
        // PATH is set to the harness's bin directory alone, so the trap command is looked up only
        // there.
        harness.startDaemon({{"SELTRAPD_POLL_MS", "50"}, {"PATH", harness.files / "bin"}});
        ASSERT_TRUE(harness.awaitFullPoll());
        harness.append(kCpuTemp);
        ASSERT_TRUE(harness.awaitFullPoll());
        EXPECT_NE(harness.output().find(std::string("trap to 10.0.0.5 not sent: ") + c.reason +
                                        "\n"),
                  std::string::npos)
            << harness.output();
        // A trap that cannot be sent does not stop the daemon.
        EXPECT_TRUE(harness.daemon->running());
    }
}
}  // namespace

namespace
{
// Options are read before anything else: a wrong one starts nothing.
TEST(SeltrapdOptionsTest, WrongOptionsAreUsageErrors)
{
    struct Case
    {
        std::vector<std::string> args;
        const char *message;
    };
    // Covers unknown words, inform options given without --inform, and values just outside each
    // stated range.
    const Case cases[] = {
        {{"--infrom"}, "unknown argument '--infrom'"},
        {{"stray"}, "unknown argument 'stray'"},
        {{"--inform-timeout=1"}, "--inform-timeout and --inform-retries need --inform"},
        {{"--inform", "--inform-timeout=0"}, "--inform-timeout: '0' is not 0.001-60 seconds"},
        {{"--inform", "--inform-retries=11"}, "--inform-retries: '11' is not 0-10"},
        {{"--outbox-limit=0"}, "--outbox-limit: '0' is not 1-100000"},
        {{"--outbox-limit=-5"}, "--outbox-limit: '-5' is not 1-100000"},
        {{"--outbox-limit=100001"}, "--outbox-limit: '100001' is not 1-100000"},
    };
    hwmon_testing::TempRoot root;
    hwmon_testing::TempDir dir;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> argv = {hwmon_testing::buildPath("bin/seltrapd")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        hwmon_testing::Subprocess::Options options;
        options.stderrPath = dir / "err";
        // The error file is removed first, so each case reads only its own output.
        std::remove(options.stderrPath.c_str());
        hwmon_testing::Subprocess seltrapd(argv, options);
        const int status = seltrapd.wait();
        // -1 from wait() is rejected before WIFEXITED is used on the status.
        ASSERT_TRUE(status != -1 && WIFEXITED(status)) << status;
        // Exit status 2 is the usage-error exit.
        EXPECT_EQ(WEXITSTATUS(status), 2);
        const std::string err = hwmon_testing::readFile(dir / "err");
        // rfind with position 0 matches only at the start, making this a prefix test: the message
        // line comes first, and the usage text follows.
        EXPECT_EQ(err.rfind(std::string("seltrapd: ") + c.message + "\nUsage: seltrapd", 0), 0u)
            << err;
    }
    // No lock file under the root shows that no case got as far as taking the lock.
    EXPECT_FALSE(hwmon_testing::fileExists(root / "/var/ZarovuZarEve_SemFile"));
}
}  // namespace
