// The polling service: which entries are new, and how a poll reacts to the
// event-log library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>

#include "DurableFile.h"
#include "HwmonTree.h"
#include "SensorWatch.h"
#include "SmbiosSelService.h"
#include "StatusReport.h"
#include "hwmon_testing.h"
#include "sel_records.h"

namespace seltrap
{
namespace
{
using namespace seltrap_testing;

// Raw entries named by one letter each, for the cursor rules.
std::vector<std::string> rawLog(const std::string &names)
{
    std::vector<std::string> raw;
    for (char name : names)
        raw.push_back(std::string("entry ") + name);
    return raw;
}

SelCursor cursorOver(const std::string &names, std::optional<uint32_t> token = std::nullopt)
{
    SelCursor cursor;
    cursor.count = static_cast<uint32_t>(names.size());
    if (!names.empty())
    {
        cursor.first = rawLog(names).front();
        cursor.last = rawLog(names).back();
    }
    cursor.token = token;
    return cursor;
}

TEST(MatchCursorTest, DetectionRules)
{
    struct Case
    {
        const char *name;
        SelCursor cursor;
        const char *log;
        std::optional<uint32_t> token;
        uint32_t start;
        const char *replaced;  // a word of the reason; "" when the log is the cursor's
    };
    const Case cases[] = {
        {"unchanged log", cursorOver("AB"), "AB", std::nullopt, 2, ""},
        {"grown log: only the entries not forwarded yet", cursorOver("AB"), "ABCD", std::nullopt,
         2, ""},
        {"nothing forwarded yet: every entry", cursorOver(""), "AB", std::nullopt, 0, ""},
        {"nothing forwarded, empty log", cursorOver(""), "", std::nullopt, 0, ""},
        {"cleared and refilled with the same first entry, shorter", cursorOver("AB"), "A",
         std::nullopt, 0, "fewer than the 2 forwarded"},
        {"cleared to empty", cursorOver("AB"), "", std::nullopt, 0, "it has 0 entries"},
        {"refilled to the same count, another last entry", cursorOver("AB"), "AC", std::nullopt,
         0, "entry 2"},
        {"refilled to more entries, another last entry", cursorOver("AB"), "ACD", std::nullopt, 0,
         "entry 2"},
        {"another first entry", cursorOver("AB"), "XBC", std::nullopt, 0, "first entry"},
        {"one entry forwarded, the same first and last", cursorOver("A"), "AB", std::nullopt, 1,
         ""},
        {"same entries, another token, no new entry: written anew", cursorOver("AB", 7), "AB", 8,
         0, "change token went from 0x00000007 to 0x00000008"},
        {"same entries, same token", cursorOver("AB", 7), "AB", 7, 2, ""},
        {"another token with new entries: the log grew", cursorOver("AB", 7), "ABC", 8, 2, ""},
        {"a token appears: not compared", cursorOver("AB"), "AB", 8, 2, ""},
        {"the token disappears: not compared", cursorOver("AB", 7), "AB", std::nullopt, 2, ""},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        const CursorMatch match = matchCursor(c.cursor, rawLog(c.log), c.token);
        EXPECT_EQ(match.start, c.start);
        if (*c.replaced)
            EXPECT_NE(match.replaced.find(c.replaced), std::string::npos) << match.replaced;
        else
            EXPECT_EQ(match.replaced, "");
    }
}

TEST(StoredEntryTest, RawBytesAndChangeToken)
{
    LogBuf entry{};
    entry.index = 3;
    entry.type = 0x10;
    entry.length = 12;
    const uint8_t date[6] = {0x24, 0x05, 0x17, 0x10, 0x30, 0x00};
    std::copy(std::begin(date), std::end(date), entry.dateTime);
    const uint8_t data[12] = {0x11, 0, 0, 0, 0xEE, 0xEE};  // bytes past the length are not the entry's
    std::copy(std::begin(data), std::end(data), entry.data);
    EXPECT_EQ(rawEntryBytes(entry), std::string("\x10\x0c\x24\x05\x17\x10\x30\x00\x11\x00\x00\x00", 12));
    entry.length = 40;  // longer than the data the library keeps: its 12 bytes
    EXPECT_EQ(rawEntryBytes(entry).size(), 8u + 12u);
    entry.length = 8;
    EXPECT_EQ(rawEntryBytes(entry).size(), 8u);

    // Type 15, formatted area of 0x17 bytes: the double word at 0x0C.
    unsigned char structure[0x17] = {15, 0x17, 0x00, 0x0F};
    structure[0x0C] = 0x78;
    structure[0x0D] = 0x56;
    structure[0x0E] = 0x34;
    structure[0x0F] = 0x12;
    EXPECT_EQ(changeToken(structure, sizeof structure), 0x12345678u);
    structure[1] = 0x0F;  // formatted area ends inside the token
    EXPECT_EQ(changeToken(structure, sizeof structure), std::nullopt);
    structure[1] = 0x17;
    structure[0] = 16;  // another structure
    EXPECT_EQ(changeToken(structure, sizeof structure), std::nullopt);
    EXPECT_EQ(changeToken(nullptr, 0), std::nullopt);
}

TEST(TrapgenFailureTest, EachOutcomeSaysWhy)
{
    struct Case
    {
        int status;
        int error;
        const char *text;
    };
    const Case cases[] = {
        {0, 0, ""},
        {-1, ENOENT, "trapgen could not be started: No such file or directory"},
        {-1, EACCES, "trapgen could not be started: Permission denied"},
        {1, 0, "trapgen could not send it (exit status 1)"},
        {2, 0, "trapgen refused its arguments (exit status 2)"},
        {3, 0, "the receiver did not acknowledge it (trapgen exit status 3)"},
        {128 + 9, 0, "trapgen was ended by signal 9"},
        {-2, 0, "trapgen did not finish within its time limit and was killed"},
        {4, 0, "trapgen failed (exit status 4)"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(trapgenFailure(c.status, c.error), c.text);
    }
}

// An entry named by a letter: a "CPU 1 Temp" event (one PET id) at minute
// letter - 'A' past 10:00.
SelRecord entryNamed(char name)
{
    return selRecord(0x10, {0x11, 0, 0, 0}, selTime(2024, 5, 17, 10, name - 'A'));
}

std::vector<SelRecord> logOf(const std::string &names)
{
    std::vector<SelRecord> log;
    for (char name : names)
        log.push_back(entryNamed(name));
    return log;
}

// A poll against a scripted event-log library and a recording trapgen.
class PollTest : public testing::Test
{
protected:
    PollTest() : _zone("TZ", "UTC0")
    {
        tzset();
        hwmon_testing::makeDirs(root / "/var");
        hwmon_testing::writeFile(root / kConfigPath, configFile(1, "10.0.0.5;"));
        service = makeService();
    }
    ~PollTest() override
    {
        service.reset();
        tzset();
    }

    // The library: the current entries and change token, or a status /
    // exception to report.
    std::vector<SelRecord> entries;
    std::optional<uint32_t> token;
    int countStatus = 0;
    int fillStatus = 0;
    bool throwOnCount = false;
    // trapgen: the status every run gives (errno `runErrno` with -1), and
    // the runs so far.
    int runStatus = 0;
    int runErrno = 0;
    std::vector<std::vector<std::string>> runs;
    bool stop = false;  // what the stop request answers
    bool stopAfterRun = false;  // a stop request arrives with the next trapgen run
    std::function<void()> afterRawRead;  // the log changing while it is read

    hwmon_testing::TempRoot root;
    std::unique_ptr<SmbiosSelService> service;

    EventLogSource source()
    {
        EventLogSource source;
        source.records = [this](unsigned short start, unsigned short *count, SelRecord *out) {
            if (start == 0)
            {
                if (throwOnCount)
                    throw std::runtime_error("driver gone");
                *count = static_cast<unsigned short>(entries.size());
                return countStatus;
            }
            if (fillStatus != 0)
                return fillStatus;
            if (entries.empty())
                return static_cast<int>(SMBIOS_E_NOT_FOUND);
            *count = std::min<unsigned short>(*count, static_cast<unsigned short>(entries.size()));
            std::copy(entries.begin(), entries.begin() + *count, out);
            return 0;
        };
        source.raw = [this](std::vector<std::string> &raw, std::optional<uint32_t> &t) {
            for (const SelRecord &record : entries)
                raw.push_back(rawOf(record));
            t = token;
            if (afterRawRead)
                afterRawRead();
            return 0;
        };
        return source;
    }

    std::unique_ptr<SmbiosSelService> makeService(ServiceOptions options = {})
    {
        options.stopRequested = [this] { return stop; };
        return std::make_unique<SmbiosSelService>(
            source(),
            [this](const std::vector<std::string> &args) {
                runs.push_back(args);
                stop = stop || stopAfterRun;
                errno = runErrno;
                return runStatus;
            },
            options);
    }

    // The daemon stopped and started again with `options`; what it printed.
    std::string restart(ServiceOptions options = {})
    {
        service.reset();
        testing::internal::CaptureStdout();
        service = makeService(options);
        return testing::internal::GetCapturedStdout();
    }

    int poll(std::string *printed = nullptr)
    {
        testing::internal::CaptureStdout();
        int result = service->poll();
        std::string out = testing::internal::GetCapturedStdout();
        if (printed)
            *printed = out;
        return result;
    }
    // The specific-trap numbers sent so far, in order.
    std::vector<std::string> specifics() const
    {
        std::vector<std::string> out;
        for (const auto &run : runs)
            out.push_back(run.at(11));
        return out;
    }
    // The entries (by name) of the runs so far, in order.
    std::string sentNames() const
    {
        struct tm base = toTm(selTime(2024, 5, 17, 10, 0));
        const int32_t start = petTimestamp(base);
        std::string names;
        for (const auto &run : runs)
        {
            const auto h = std::find(run.begin(), run.end(), "H");
            if (h == run.end() || h + 1 == run.end() || (h + 1)->size() != 96)
                return names + "?";
            const auto stamp = std::stoul((h + 1)->substr(2 + 36, 8), nullptr, 16);
            names += static_cast<char>('A' + (static_cast<int32_t>(stamp) - start) / 60);
        }
        return names;
    }
    // The log lines of a trap trapgen could not start for 10.0.0.5 (no such
    // program) and of one refused for "bad host".
    static void expectNotSentLines(const std::string &printed)
    {
        EXPECT_NE(printed.find("trap to 10.0.0.5 not sent: trapgen could not be started: No "
                               "such file or directory\n"),
                  std::string::npos)
            << printed;
        EXPECT_NE(printed.find("trap to \"bad host\" not sent: not a host name or address\n"),
                  std::string::npos)
            << printed;
    }
    std::string stateFile() const { return root / "/var/lib/seltrapd/state"; }
    std::string outboxFile(const std::string &destination) const
    {
        return root / ("/var/lib/seltrapd/outbox/" + destination + ".queue");
    }

private:
    hwmon_testing::ScopedEnv _zone;
};

TEST_F(PollTest, LibraryFailuresLeaveWhatWasKnown)
{
    std::string printed;
    // Empty log: every poll ends with "not found"; the cursor starts at 0.
    EXPECT_EQ(poll(&printed), static_cast<int>(SMBIOS_E_NOT_FOUND));
    EXPECT_EQ(printed, "SmbiosSelService polling info:\n"
                       "call VRXSMBIOSGetSmbiosSELRecords error:0x20100002\n");
    EXPECT_TRUE(runs.empty());
    entries = {entryNamed('A')};
    EXPECT_EQ(poll(), 0);  // written after start: sent
    EXPECT_EQ(sentNames(), "A");

    entries.push_back(selRecord(7, {}, selTime(2024, 5, 17, 11)));
    countStatus = SMBIOS_E_FAILED;
    EXPECT_EQ(poll(&printed), static_cast<int>(SMBIOS_E_FAILED));
    EXPECT_EQ(printed, "SmbiosSelService polling info:\n"
                       "call VRXSMBIOSGetSmbiosSELRecords error:0x20100001\n");
    countStatus = 0;
    fillStatus = SMBIOS_E_NOT_FOUND;
    EXPECT_EQ(poll(), static_cast<int>(SMBIOS_E_NOT_FOUND));
    fillStatus = 0;
    throwOnCount = true;
    EXPECT_EQ(poll(&printed), -1);
    EXPECT_EQ(printed, "SmbiosSelService polling info:\n"
                       "call VRXSMBIOSGetSmbiosSELRecords unknown error\n");
    EXPECT_EQ(runs.size(), 1u);

    throwOnCount = false;
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(specifics(), (std::vector<std::string>{"66817", "917504"}));  // PET id 50, once
}

// The library reads the log anew at each call: a log that changes between
// the calls is read again, and one that never holds still is left for the
// next poll.
TEST_F(PollTest, ALogChangingWhileItIsReadIsReadAgain)
{
    entries = logOf("A");
    poll();
    bool changed = false;  // once: an entry appended during the first read
    afterRawRead = [&] {
        if (!changed)
            entries.push_back(entryNamed(static_cast<char>('A' + entries.size())));
        changed = true;
    };
    entries = logOf("AB");
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(sentNames(), "BC");

    afterRawRead = [&] { token = token.value_or(0) + 1; };
    std::string printed;
    EXPECT_EQ(poll(&printed), -1);
    EXPECT_NE(printed.find("event log changed while it was read: read again at the next poll\n"),
              std::string::npos)
        << printed;
    afterRawRead = nullptr;
    entries = logOf("ABCD");
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(sentNames(), "BCD");
}

TEST_F(PollTest, EntriesPresentAtTheFirstStartAreNotSent)
{
    entries = logOf("AB");
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(poll(), 0);
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(hwmon_testing::fileExists(stateFile()));
    entries = logOf("ABC");
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(sentNames(), "C");
}

// The log between polls, and what each poll sends. The first step is the
// log when the daemon starts without a state file.
TEST_F(PollTest, ChangesOfTheLogBetweenPolls)
{
    struct Step
    {
        const char *log;
        std::optional<uint32_t> token;
        const char *sent;  // by this poll
    };
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"cleared, refilled with the same first entry, grown to 2 and 3: all three sent",
         {{"AB", {}, ""}, {"A", {}, "A"}, {"AC", {}, "C"}, {"AC", {}, ""}, {"ACD", {}, "D"}}},
        {"grown by several", {{"A", {}, ""}, {"ABCD", {}, "BCD"}, {"ABCD", {}, ""}}},
        {"refilled to the same count", {{"AB", {}, ""}, {"AC", {}, "AC"}}},
        {"refilled to more entries, same first entry", {{"AB", {}, ""}, {"ACDE", {}, "ACDE"}}},
        {"cleared to empty, then refilled", {{"AB", {}, ""}, {"", {}, ""}, {"AB", {}, "AB"}}},
        {"written anew with the same entries: the change token tells",
         {{"AB", 1, ""}, {"AB", 2, "AB"}, {"AB", 2, ""}, {"ABC", 3, "C"}}},
        {"empty at start", {{"", {}, ""}, {"A", {}, "A"}, {"AB", {}, "B"}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::remove(stateFile().c_str());
        restart();
        runs.clear();
        std::string sent;
        for (const Step &step : c.steps)
        {
            SCOPED_TRACE(step.log);
            entries = logOf(step.log);
            token = step.token;
            poll();
            EXPECT_EQ(sentNames(), sent + step.sent);
            sent = sentNames();
        }
    }
}

// A log the machine cannot give (not supported by the driver, or no
// event-log structure) is reported once, not at every poll.
TEST_F(PollTest, AnUnreadableLogIsReportedOnce)
{
    struct Case
    {
        int status;
        const char *explanation;
    };
    const Case cases[] = {
        {SMBIOS_E_NOT_SUPPORTED,
         "the event log of this machine cannot be read (see the driver's log); no traps will come from it\n"},
        {SMBIOS_E_NOT_FOUND, "this machine's SMBIOS table has no event log; no traps will come from it\n"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.status);
        countStatus = c.status;
        std::string printed;
        char error[64];
        std::snprintf(error, sizeof error, "call VRXSMBIOSGetSmbiosSELRecords error:0x%x\n", c.status);
        EXPECT_EQ(poll(&printed), c.status);
        EXPECT_EQ(printed, std::string("SmbiosSelService polling info:\n") + error + c.explanation);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(poll(&printed), c.status);
            EXPECT_EQ(printed, "SmbiosSelService polling info:\n");
        }
        // Readable again, then not: said again.
        countStatus = 0;
        entries = {selRecord(1)};
        EXPECT_EQ(poll(), 0);
        countStatus = c.status;
        EXPECT_EQ(poll(&printed), c.status);
        EXPECT_NE(printed.find(c.explanation), std::string::npos) << printed;
    }
    EXPECT_TRUE(runs.empty());
}

TEST_F(PollTest, SendingPollPrintsEachStep)
{
    entries = {selRecord(1)};
    ASSERT_EQ(poll(), 0);
    entries.push_back(selRecord(8, {0x09, 0, 0, 0}, selTime(1998, 1, 1, 0, 0, 10)));
    std::string printed;
    ASSERT_EQ(poll(&printed), 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(printed,
              "SmbiosSelService polling info:\n"
              "number is :2\n"
              "have new SEL\n"
              "char:1\nchar:0\nchar:.\nchar:0\nchar:.\nchar:0\nchar:.\nchar:5\n"
              "about trap info begin **************\n"
              "timestamp:10\n"
              "utcoffset:0\n"
              "eventTypeRawData:8\n"
              "get post error 0 key:0\n"
              "get post error 1 key:3\n"
              "pet id:58\n"
              "pet id:61\n"
              "about trap info over **************\n"
              "There has no matched pet id!!!\n"
              "commandline is trapgen -d 10.0.0.5:162 -i " + runs[0][3] +
                  " -c public -o 1.3.6.1.4.1.3183.1.1 -g 6 -s 1011456"
                  " -v 1.3.6.1.4.1.3183.1.1.1 H 0x" + std::string(36, '0') + "0000000a" + "0000" +
                  "100008FF002200A002" + std::string(12, '0') + "19" + "0000041a" + "003B" + "C1" +
                  " -s POST Err - Slave PIC (82259 #2) error\n"
              "\n\n");
}

TEST_F(PollTest, ARestartGoesOnAtTheCursor)
{
    entries = logOf("A");
    poll();
    entries = logOf("AB");
    poll();
    EXPECT_EQ(sentNames(), "B");

    // Written while the daemon was stopped: sent after the restart, once.
    entries = logOf("ABCD");
    EXPECT_EQ(restart(), "state " + stateFile() + ": 2 entries of the event log forwarded\n");
    poll();
    poll();
    EXPECT_EQ(sentNames(), "BCD");
    // Nothing new while it was stopped: nothing sent again.
    restart();
    poll();
    EXPECT_EQ(sentNames(), "BCD");
    // Cleared and refilled while it was stopped: the new log from its start.
    entries = logOf("AE");
    restart();
    std::string printed;
    poll(&printed);
    EXPECT_EQ(sentNames(), "BCDAE");
    EXPECT_NE(printed.find("event log was cleared or replaced (it has 2 entries, fewer than the 4 "
                           "forwarded): its 2 entries are forwarded from the first\n"),
              std::string::npos)
        << printed;
}

TEST_F(PollTest, TheCursorMovesAfterEachEntryAndAStopWaitsForIt)
{
    hwmon_testing::writeFile(root / kConfigPath, configFile(2, "10.0.0.5;trap-host;"));
    entries = logOf("A");
    poll();
    entries = logOf("ABCD");
    // Asked to stop while B goes out: B goes to both destinations, then the
    // poll ends with the cursor after B.
    stopAfterRun = true;
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(sentNames(), "BB");
    SelState state;
    std::string error;
    ASSERT_EQ(loadState(stateFile(), state, error), StateLoad::Loaded) << error;
    EXPECT_EQ(state.cursor.count, 2u);
    EXPECT_EQ(state.cursor.last, rawOf(entryNamed('B')));
    EXPECT_EQ(state.destinations.at("10.0.0.5").sent, 1u);
    EXPECT_EQ(state.destinations.at("trap-host").sent, 1u);

    // A stop asked for before the poll forwards nothing.
    runs.clear();
    EXPECT_EQ(poll(), 0);
    EXPECT_TRUE(runs.empty());

    stop = stopAfterRun = false;
    restart();
    poll();
    EXPECT_EQ(sentNames(), "CCDD");
}

TEST_F(PollTest, ADamagedStateFileForwardsTheWholeLogAgain)
{
    entries = logOf("AB");
    poll();
    struct Case
    {
        const char *name;
        std::string content;
        const char *reason;
    };
    const Case cases[] = {
        {"garbage", "not a state file\n", "no checksum line"},
        {"a flipped byte", "", "checksum mismatch"},
        {"another format", sealed("seltrapd-state 2\n"), "does not begin with"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string content = c.content;
        if (content.empty())
        {
            content = hwmon_testing::readFile(stateFile());
            content[content.find("cursor 2") + 7] = '1';
        }
        hwmon_testing::writeFile(stateFile(), content);
        runs.clear();
        const std::string printed = restart();
        EXPECT_NE(printed.find("state file " + stateFile() + " is damaged ("), std::string::npos)
            << printed;
        EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
        EXPECT_NE(printed.find("the whole event log is forwarded again"), std::string::npos);
        EXPECT_EQ(hwmon_testing::readFile(stateFile() + ".damaged"), content);
        poll();
        EXPECT_EQ(sentNames(), "AB");
        SelState state;
        std::string error;
        EXPECT_EQ(loadState(stateFile(), state, error), StateLoad::Loaded) << error;
    }
}

TEST_F(PollTest, EveryTrapNotSentIsLoggedAndCounted)
{
    hwmon_testing::writeFile(root / kConfigPath, configFile(2, "10.0.0.5;bad host;"));
    entries = logOf("A");
    poll();
    runStatus = -1;
    runErrno = ENOENT;
    entries = logOf("AB");
    std::string printed;
    poll(&printed);
    expectNotSentLines(printed);
    // SNMPv1 traps are not sent again.
    runStatus = 0;
    poll();
    EXPECT_EQ(sentNames(), "B");
    const SelState &state = service->state();
    EXPECT_EQ(state.destinations.at("10.0.0.5"), (DeliveryCounters{0, 1, 0, 0}));
    EXPECT_EQ(state.destinations.at("bad host"), (DeliveryCounters{0, 1, 0, 0}));
    EXPECT_EQ(state.cursor.count, 2u);
}

// The counters of destinations no longer configured do not pile up in the
// state file.
TEST_F(PollTest, CountersOfOldDestinationsAreForgottenWhenTheyPileUp)
{
    entries = logOf("A");
    poll();
    SelState state = service->state();
    for (size_t i = 0; i < kKeptDestinations; ++i)
        state.destinations["old-" + std::to_string(i)] = {1, 0, 0, 0};
    std::string error;
    ASSERT_TRUE(saveState(stateFile(), state, error)) << error;
    restart();
    entries = logOf("AB");
    poll();
    EXPECT_EQ(service->state().destinations.size(), kKeptDestinations + 1) << "not more yet";

    hwmon_testing::writeFile(root / kConfigPath, configFile(1, "10.0.0.6;"));
    entries = logOf("ABC");
    poll();
    EXPECT_EQ(service->state().destinations,
              (std::map<std::string, DeliveryCounters>{{"10.0.0.6", {1, 0, 0, 0}}}));
    ASSERT_EQ(loadState(stateFile(), state, error), StateLoad::Loaded) << error;
    EXPECT_EQ(state.destinations.size(), 1u);
}

class InformPollTest : public PollTest
{
protected:
    InformPollTest()
    {
        hwmon_testing::writeFile(root / kConfigPath, configFile(2, "10.0.0.5;trap-host;"));
        restart(informOptions());
        entries = logOf("A");
        poll();
    }
    static ServiceOptions informOptions(size_t outboxLimit = 1000)
    {
        ServiceOptions options;
        options.delivery.inform = true;
        options.delivery.informTimeoutMs = 250;
        options.delivery.informRetries = 1;
        options.delivery.outboxLimit = outboxLimit;
        return options;
    }
    DeliveryCounters counters(const std::string &destination) const
    {
        return service->state().destinations.at(destination);
    }
};

TEST_F(InformPollTest, UnacknowledgedInformsWaitAndGoOutInOrder)
{
    // Informs, with the inform options before the trap's own.
    entries = logOf("AB");
    poll();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(runs[0].begin(), runs[0].begin() + 7),
              (std::vector<std::string>{"-I", "-t", "0.250", "-r", "1", "-d", "10.0.0.5:162"}));

    // The receivers stop answering: C and D wait, in order.
    runStatus = 3;
    entries = logOf("ABC");
    std::string printed;
    poll(&printed);
    EXPECT_NE(printed.find("inform to 10.0.0.5 not delivered: the receiver did not acknowledge it "
                           "(trapgen exit status 3); queued\n"),
              std::string::npos)
        << printed;
    entries = logOf("ABCD");
    runs.clear();
    poll(&printed);
    EXPECT_EQ(runs.size(), 2u) << "one try per destination and poll while its outbox is not empty";
    EXPECT_NE(printed.find("inform to trap-host not delivered: the receiver did not acknowledge it "
                           "(trapgen exit status 3); 1 traps wait in its outbox\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("inform to trap-host not sent: 1 earlier traps wait in its outbox; "
                           "queued\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(counters("10.0.0.5"), (DeliveryCounters{1, 2, 2, 0}));
    EXPECT_TRUE(hwmon_testing::fileExists(outboxFile("trap-host")));

    // A restart keeps them; once the receivers answer, they go out first.
    restart(informOptions());
    EXPECT_EQ(counters("trap-host").queued, 2u);
    runStatus = 0;
    runs.clear();
    entries = logOf("ABCDE");
    poll(&printed);
    EXPECT_EQ(sentNames(), "CDCDEE");
    EXPECT_NE(printed.find("outbox for 10.0.0.5: 2 queued traps delivered, 0 wait\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(counters("10.0.0.5"), (DeliveryCounters{4, 2, 0, 0}));
    EXPECT_FALSE(hwmon_testing::fileExists(outboxFile("10.0.0.5")));
}

TEST_F(InformPollTest, AFullOutboxDropsItsOldestTrap)
{
    restart(informOptions(2));
    runStatus = 3;
    entries = logOf("ABCD");
    std::string printed;
    poll(&printed);
    EXPECT_NE(printed.find("outbox for 10.0.0.5 is full (2 traps): dropped its oldest trap (1 "
                           "dropped so far)\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(counters("10.0.0.5"), (DeliveryCounters{0, 1, 2, 1}));
    runStatus = 0;
    runs.clear();
    poll();
    EXPECT_EQ(sentNames(), "CDCD");
}

TEST_F(InformPollTest, TheOutboxOfARemovedDestinationIsDropped)
{
    runStatus = 3;
    entries = logOf("AB");
    poll();
    hwmon_testing::writeFile(root / kConfigPath, configFile(1, "10.0.0.5;"));
    runStatus = 0;
    runs.clear();
    std::string printed;
    poll(&printed);
    EXPECT_EQ(sentNames(), "B");
    EXPECT_NE(printed.find("outbox for trap-host dropped: 1 traps wait for a destination that is "
                           "no longer configured\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(counters("trap-host"), (DeliveryCounters{0, 1, 0, 1}));
    EXPECT_FALSE(hwmon_testing::fileExists(outboxFile("trap-host")));
}

TEST_F(InformPollTest, WithoutInformTheQueuedTrapsWait)
{
    runStatus = 3;
    entries = logOf("AB");
    poll();
    EXPECT_NE(restart().find("outbox for 10.0.0.5 holds 1 traps from a run with --inform: they are "
                             "sent when seltrapd runs with --inform again\n"),
              std::string::npos);
    runStatus = 0;
    runs.clear();
    entries = logOf("ABC");
    poll();
    EXPECT_EQ(sentNames(), "CC");
    EXPECT_EQ(runs[0][0], "-d");
    EXPECT_TRUE(hwmon_testing::fileExists(outboxFile("10.0.0.5")));
}

// The sensor watch's traps go out through the service, as the entries' do:
// counted per destination in the state file, and with --inform queued in
// the same outboxes and retried in order with them.
class SensorTrapTest : public InformPollTest
{
protected:
    SensorTrapTest()
    {
        tree.add(hwmonfs_testing::HwmonTree::fixture("coretemp"), 0);
        restartAll(informOptions());
    }
    ~SensorTrapTest() override { watch.reset(); }

    // The daemon (service and watch) stopped and started again.
    std::string restartAll(ServiceOptions options)
    {
        watch.reset();
        const std::string printed = restart(options);
        watch = std::make_unique<SensorWatch>(*service, tree.files(), tree.sysDir());
        return printed;
    }
    void setReading(const char *value, std::string *printed = nullptr)
    {
        tree.set(0, "temp1_input", value);
        testing::internal::CaptureStdout();
        watch->poll();
        const std::string out = testing::internal::GetCapturedStdout();
        if (printed)
            *printed = out;
    }
    // "destination: text" of each run so far, in order.
    std::vector<std::string> sentTexts() const
    {
        std::vector<std::string> out;
        for (const auto &run : runs)
        {
            const auto d = std::find(run.begin(), run.end(), "-d");
            auto text = std::find(run.begin(), run.end(), "-s");
            if (d == run.end() || d + 1 == run.end() || text == run.end())
                return {"?"};
            text = std::find(text + 1, run.end(), "-s");
            std::string line = *(d + 1) + ":";
            for (auto word = text == run.end() ? text : text + 1; word != run.end(); ++word)
                line += " " + *word;
            out.push_back(line);
        }
        return out;
    }
    SelState stateOnDisk() const
    {
        SelState state;
        std::string error;
        EXPECT_EQ(loadState(stateFile(), state, error), StateLoad::Loaded) << error;
        return state;
    }

    hwmonfs_testing::HwmonTree tree{root / "/sys"};
    std::unique_ptr<SensorWatch> watch;
};

const char kCritical[] = "Package id 0 101.0 C above critical 100.0 C";
const char kBackToNormal[] = "Package id 0 50.0 C back below critical 100.0 C";

// SNMPv1 traps: one that fails is logged and counted, on disk, and not sent
// again; so is one for a destination that is not a host name.
TEST_F(SensorTrapTest, AFailedSensorTrapIsLoggedAndCounted)
{
    hwmon_testing::writeFile(root / kConfigPath, configFile(2, "10.0.0.5;bad host;"));
    restartAll({});
    runStatus = -1;
    runErrno = ENOENT;
    std::string printed;
    setReading("101000", &printed);
    expectNotSentLines(printed);
    SelState state = stateOnDisk();
    EXPECT_EQ(state.destinations.at("10.0.0.5"), (DeliveryCounters{0, 1, 0, 0}));
    EXPECT_EQ(state.destinations.at("bad host"), (DeliveryCounters{0, 1, 0, 0}));
    EXPECT_EQ(state.cursor.count, 1u) << "the event log's cursor is kept";
    EXPECT_FALSE(hwmon_testing::fileExists(outboxFile("10.0.0.5")));

    runStatus = 0;
    runs.clear();
    poll();
    EXPECT_TRUE(runs.empty()) << "an SNMPv1 trap is not sent again";
    setReading("50000");
    EXPECT_EQ(sentTexts(), std::vector<std::string>{"10.0.0.5:162: " + std::string(kBackToNormal)});
    EXPECT_EQ(stateOnDisk().destinations.at("10.0.0.5"), (DeliveryCounters{1, 1, 0, 0}));
}

// With --inform: sensor traps the receivers do not acknowledge wait in the
// outboxes, the entries' traps queue behind them, a restart keeps them,
// and once the receivers answer they all go out in order, also when the
// event log cannot be read at that poll.
TEST_F(SensorTrapTest, WithInformSensorTrapsWaitAndGoOutInOrder)
{
    runStatus = 3;
    std::string printed;
    setReading("101000", &printed);
    EXPECT_NE(printed.find("inform to 10.0.0.5 not delivered: the receiver did not acknowledge it "
                           "(trapgen exit status 3); queued\n"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(hwmon_testing::fileExists(outboxFile("10.0.0.5")));
    EXPECT_EQ(stateOnDisk().destinations.at("trap-host"), (DeliveryCounters{0, 1, 1, 0}));

    entries = logOf("AB");
    poll();  // one try per destination for the trap that waits; B queued behind it
    runs.clear();
    setReading("50000", &printed);
    EXPECT_TRUE(runs.empty()) << "queued behind the traps that wait";
    EXPECT_NE(printed.find("inform to 10.0.0.5 not sent: 2 earlier traps wait in its outbox; "
                           "queued\n"),
              std::string::npos)
        << printed;

    EXPECT_EQ(restartAll(informOptions()), "state " + stateFile() +
                                               ": 2 entries of the event log forwarded\n");
    EXPECT_EQ(counters("10.0.0.5"), (DeliveryCounters{0, 2, 3, 0}));
    runStatus = 0;
    countStatus = SMBIOS_E_NOT_SUPPORTED;
    runs.clear();
    poll(&printed);
    const std::vector<std::string> inOrder = {
        "10.0.0.5:162: " + std::string(kCritical),     "10.0.0.5:162: CPU 1 Temp",
        "10.0.0.5:162: " + std::string(kBackToNormal), "trap-host:162: " + std::string(kCritical),
        "trap-host:162: CPU 1 Temp",                   "trap-host:162: " + std::string(kBackToNormal)};
    EXPECT_EQ(sentTexts(), inOrder) << printed;
    EXPECT_EQ(stateOnDisk().destinations.at("10.0.0.5"), (DeliveryCounters{3, 2, 0, 0}));
    EXPECT_FALSE(hwmon_testing::fileExists(outboxFile("10.0.0.5")));
    EXPECT_FALSE(hwmon_testing::fileExists(outboxFile("trap-host")));
}

// A sensor trap before the daemon could read the event log writes the
// counters without a place in the log: after a restart the daemon still
// starts at the log's current count, as without a state file.
TEST_F(SensorTrapTest, ASensorTrapBeforeTheLogWasReadKeepsTheFirstStartRule)
{
    std::remove(stateFile().c_str());
    restartAll({});
    countStatus = SMBIOS_E_NOT_SUPPORTED;
    poll();
    setReading("101000");
    SelState state = stateOnDisk();
    EXPECT_FALSE(state.cursor.placed);
    EXPECT_EQ(state.destinations.at("10.0.0.5").sent, 1u);
    EXPECT_NE(hwmon_testing::readFile(stateFile()).find("\ncursor none\n"), std::string::npos);

    countStatus = 0;
    entries = logOf("AB");
    testing::internal::CaptureStdout();
    EXPECT_EQ(printStatus(source(), root / "/var/lib/seltrapd"), 0);
    const std::string status = testing::internal::GetCapturedStdout();
    EXPECT_NE(status.find("cursor: none yet (seltrapd has not read the event log: it starts at "
                          "the log's current count)\nevent log: 2 entries, change token none\n"),
              std::string::npos)
        << status;
    EXPECT_EQ(restartAll({}), "state " + stateFile() +
                                  ": the event log was not read yet; forwarding starts at its "
                                  "current count\n");
    runs.clear();
    poll();
    EXPECT_TRUE(runs.empty()) << "entries present at the first read are not sent";
    entries = logOf("ABC");
    poll();
    EXPECT_EQ(sentNames(), "CC");
    state = stateOnDisk();
    EXPECT_TRUE(state.cursor.placed);
    EXPECT_EQ(state.cursor.count, 3u);
    EXPECT_EQ(state.destinations.at("10.0.0.5").sent, 2u) << "the sensor's trap and C";
}
}  // namespace
}  // namespace seltrap
