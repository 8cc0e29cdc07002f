// seltrapd killed or restarted while the event log grows, and a receiver
// that is away for a while: Debian's snmptrapd on 127.0.0.1:162 gets every
// entry, in order. The daemon runs the real trapgen.
//
// - SIGKILL at fixed pseudo-random moments (a fixed seed and count) while
//   entries are appended, with the log cleared once: every entry arrives,
//   first in order; a kill may repeat the entry it interrupted, nothing
//   more; after a clean stop and a start nothing is sent again.
// - With --inform: snmptrapd stopped, entries appended, the daemon
//   restarted (cleanly and by SIGKILL), snmptrapd started again: it gets
//   every entry of that time, in order, once.
// - With --inform, a sensor's threshold traps while snmptrapd is stopped:
//   they wait in the outbox with the entries' traps, across a restart,
//   are counted, and arrive in order once it is back.
#include "HwmonTree.h"
#include "SmbiosSelService.h"
#include "seltrapd_harness.h"
#include "sel_records.h"
#include "snmptrapd_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace
{
using namespace std::chrono_literals;
using seltrapd_testing::DaemonHarness;
using seltrapd_testing::Entry;
using trapgen_testing::ReceivedTrap;

const char kPetOid[] = ".1.3.6.1.4.1.3183.1.1.1";
const char kTextOid[] = ".1.3.6.1.4.1.3183.1.1.2";
const std::map<std::string, std::string> kEnv = {{"SELTRAPD_POLL_MS", "40"}, {"TZ", "UTC0"}};

// Entry n: "CPU 1 Temp" (one trap), n seconds past 2024-05-17 10:00:00.
Entry entry(unsigned n)
{
    return {0x10, {2024, 5, 17, 10, n / 60, n % 60}, {0x11, 0, 0, 0}};
}

// The entry a received trap came from, by the timestamp in its PET data.
int entryOf(const ReceivedTrap &trap)
{
    const std::string pet = trap.value(kPetOid);
    if (pet.size() != 94)
        return -1;
    const long base = seltrap_testing::petSeconds(seltrap_testing::selTime(2024, 5, 17, 10));
    return static_cast<int>(std::stol(pet.substr(36, 8), nullptr, 16) - base);
}

std::vector<int> entriesOf(const std::vector<ReceivedTrap> &traps)
{
    std::vector<int> out;
    for (const ReceivedTrap &trap : traps)
        out.push_back(entryOf(trap));
    return out;
}

// Each entry at its first arrival, in arrival order.
std::vector<int> firstArrivals(const std::vector<int> &arrived)
{
    std::vector<int> out;
    std::set<int> seen;
    for (int n : arrived)
        if (seen.insert(n).second)
            out.push_back(n);
    return out;
}

std::string listed(const std::vector<int> &entries)
{
    std::string out;
    for (int n : entries)
        out += std::to_string(n) + " ";
    return out;
}

// PATH with the built trapgen first.
class TrapgenFromTheBuild
{
public:
    TrapgenFromTheBuild()
        : _path("PATH", (hwmon_testing::buildPath("bin") + ":" +
                         (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"))
                            .c_str())
    {
    }

private:
    hwmon_testing::ScopedEnv _path;
};

TEST(DeliveryFaults, KilledAtAnyMomentEveryEntryArrivesInOrder)
{
    constexpr int kRounds = 10;
    constexpr int kClearingRound = 5;
    trapgen_testing::TrapReceiver receiver(162);
    TrapgenFromTheBuild trapgen;
    DaemonHarness harness({entry(0)});
    harness.writeConfig(seltrap_testing::configFile(1, "127.0.0.1;"));
    ASSERT_TRUE(harness.startDriver());
    harness.startDaemon(kEnv);
    ASSERT_TRUE(harness.awaitFullPoll());  // entry 0 is known, not sent

    std::mt19937 random(22);  // fixed: the same moments every run
    std::uniform_int_distribution<int> perRound(1, 3);
    std::uniform_int_distribution<int> killAfterMs(0, 150);
    std::vector<int> expected;
    unsigned next = 1;
    auto arrivedAll = [&] {
        const std::vector<int> arrived = entriesOf(receiver.traps());
        const std::set<int> seen(arrived.begin(), arrived.end());
        return std::all_of(expected.begin(), expected.end(),
                           [&](int n) { return seen.count(n) != 0; });
    };
    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE(round);
        if (round == kClearingRound)
        {
            // Cleared while the daemon runs, once it has sent the old log.
            ASSERT_TRUE(hwmon_testing::waitUntil(arrivedAll, 30s))
                << listed(entriesOf(receiver.traps())) << harness.output();
            harness.setLog({entry(next)});
            expected.push_back(next++);
        }
        for (int n = perRound(random); n > 0; --n)
        {
            harness.append(entry(next));
            expected.push_back(next++);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs(random)));
        ASSERT_TRUE(harness.daemon->signal(SIGKILL));
        harness.daemon->wait();
        harness.startDaemon(kEnv);
    }

    ASSERT_TRUE(hwmon_testing::waitUntil(arrivedAll, 60s))
        << "expected " << listed(expected) << "\nreceived " << listed(entriesOf(receiver.traps()))
        << "\n" << harness.output();
    const std::vector<int> arrived = entriesOf(receiver.traps());
    EXPECT_EQ(firstArrivals(arrived), expected) << listed(arrived);
    EXPECT_LE(arrived.size() - expected.size(), size_t(kRounds))
        << "a kill repeats at most the entry it interrupted: " << listed(arrived);

    // A clean stop: nothing of the old log is sent again.
    ASSERT_TRUE(harness.awaitFullPoll());
    const size_t before = receiver.traps().size();
    ASSERT_TRUE(harness.stopDaemon());
    harness.startDaemon(kEnv);
    ASSERT_TRUE(harness.awaitFullPoll());
    ASSERT_TRUE(harness.awaitFullPoll());
    EXPECT_EQ(receiver.traps().size(), before) << listed(entriesOf(receiver.traps()));
    EXPECT_TRUE(harness.daemon->running());
}

TEST(DeliveryFaults, InformsWaitForAReceiverThatIsAwayAndARestart)
{
    const std::vector<std::string> inform = {"--inform", "--inform-timeout=0.2",
                                             "--inform-retries=0"};
    TrapgenFromTheBuild trapgen;
    DaemonHarness harness({entry(0)});
    harness.writeConfig(seltrap_testing::configFile(1, "127.0.0.1;"));
    ASSERT_TRUE(harness.startDriver());
    std::vector<ReceivedTrap> received;
    {
        trapgen_testing::TrapReceiver receiver(162);
        harness.startDaemon(kEnv, inform);
        ASSERT_TRUE(harness.awaitFullPoll());
        harness.append(entry(1));
        received = receiver.waitForTraps(1, 20s);
        ASSERT_EQ(received.size(), 1u) << receiver.log() << harness.output();
        EXPECT_EQ(received[0].security, "INFORM, SNMP v2c, community public");
    }

    // snmptrapd is stopped: entries wait in the outbox, across a clean
    // restart and a kill of the daemon.
    harness.append(entry(2));
    harness.append(entry(3));
    ASSERT_TRUE(hwmon_testing::waitUntil(
        [&] {
            return harness.output().find("inform to 127.0.0.1 not delivered") != std::string::npos;
        },
        20s))
        << harness.output();
    ASSERT_TRUE(harness.stopDaemon());
    harness.append(entry(4));
    harness.startDaemon(kEnv, inform);
    ASSERT_TRUE(harness.awaitFullPoll());
    ASSERT_TRUE(harness.daemon->signal(SIGKILL));
    harness.daemon->wait();
    harness.append(entry(5));
    harness.startDaemon(kEnv, inform);
    ASSERT_TRUE(harness.awaitFullPoll());
    ASSERT_TRUE(harness.awaitFullPoll());
    std::string status;
    EXPECT_EQ(harness.status(status), 0) << status;
    EXPECT_NE(status.find("127.0.0.1"), std::string::npos) << status;

    // snmptrapd is back: it gets entries 2 to 5, in order, once.
    trapgen_testing::TrapReceiver receiver(162);
    received = receiver.waitForTraps(4, 30s);
    ASSERT_TRUE(harness.awaitFullPoll());
    ASSERT_TRUE(harness.awaitFullPoll());
    received = receiver.traps();
    EXPECT_EQ(entriesOf(received), (std::vector<int>{2, 3, 4, 5}))
        << receiver.log() << harness.output();
    for (const ReceivedTrap &trap : received)
        EXPECT_EQ(trap.security, "INFORM, SNMP v2c, community public");
    EXPECT_EQ(harness.status(status), 0) << status;
    EXPECT_FALSE(hwmon_testing::fileExists(harness.root /
                                           "/var/lib/seltrapd/outbox/127.0.0.1.queue"));
}

TEST(DeliveryFaults, SensorInformsWaitWithTheEntriesAndGoOutInOrder)
{
    const std::vector<std::string> inform = {"--inform", "--inform-timeout=0.2",
                                             "--inform-retries=0"};
    const char critical[] = "Package id 0 101.0 C above critical 100.0 C";
    const char normal[] = "Package id 0 50.0 C back below critical 100.0 C";
    TrapgenFromTheBuild trapgen;
    DaemonHarness harness({entry(0)});
    harness.writeConfig(seltrap_testing::configFile(1, "127.0.0.1;"));
    hwmonfs_testing::HwmonTree tree(harness.root / "/sys");
    tree.add(hwmonfs_testing::HwmonTree::fixture("coretemp"), 0);
    ASSERT_TRUE(harness.startDriver());
    harness.startDaemon(kEnv, inform);
    ASSERT_TRUE(harness.awaitFullPoll());

    // No receiver: the sensor's critical trap waits, the entry appended
    // next and the sensor's return to normal queue behind it.
    tree.set(0, "temp1_input", "101000");
    const auto said = [&](const std::string &line) {
        return hwmon_testing::waitUntil(
            [&] { return harness.output().find(line) != std::string::npos; }, 20s);
    };
    ASSERT_TRUE(said("inform to 127.0.0.1 not delivered")) << harness.output();
    harness.append(entry(1));
    ASSERT_TRUE(said("inform to 127.0.0.1 not sent: 1 earlier traps wait")) << harness.output();
    tree.set(0, "temp1_input", "50000");
    ASSERT_TRUE(said("inform to 127.0.0.1 not sent: 2 earlier traps wait")) << harness.output();
    ASSERT_TRUE(harness.stopDaemon());
    std::string status;
    EXPECT_EQ(harness.status(status), 0) << status;
    std::string counters;  // 127.0.0.1's line: sent, failed, queued, dropped
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 10, "127.0.0.1 ") == 0)
            counters = line;
    unsigned long long sent = 0, failed = 0, queued = 0, dropped = 0;
    ASSERT_EQ(std::sscanf(counters.c_str(), "127.0.0.1 %llu %llu %llu %llu", &sent, &failed,
                          &queued, &dropped),
              4)
        << status;
    EXPECT_EQ(sent, 0u);
    EXPECT_GE(failed, 1u);
    EXPECT_EQ(queued, 3u);
    EXPECT_EQ(dropped, 0u);

    // Started again, with the receiver back: all three, in order, once.
    trapgen_testing::TrapReceiver receiver(162);
    harness.startDaemon(kEnv, inform);
    receiver.waitForTraps(3, 30s);
    ASSERT_TRUE(harness.awaitFullPoll());
    ASSERT_TRUE(harness.awaitFullPoll());
    const std::vector<ReceivedTrap> received = receiver.traps();
    std::vector<std::string> texts;
    for (const ReceivedTrap &trap : received)
        texts.push_back(trap.value(kTextOid));
    EXPECT_EQ(texts, (std::vector<std::string>{critical, "CPU 1 Temp", normal}))
        << receiver.log() << harness.output();
    if (received.size() == 3)
    {
        EXPECT_EQ(entryOf(received[1]), 1);
    }
    for (const ReceivedTrap &trap : received)
        EXPECT_EQ(trap.security, "INFORM, SNMP v2c, community public");
    EXPECT_FALSE(hwmon_testing::fileExists(harness.root /
                                           "/var/lib/seltrapd/outbox/127.0.0.1.queue"));
    seltrap::SelState state;
    std::string error;
    ASSERT_EQ(seltrap::loadState(harness.root / "/var/lib/seltrapd/state", state, error),
              seltrap::StateLoad::Loaded)
        << error;
    EXPECT_EQ(state.destinations.at("127.0.0.1").sent, 3u);
    EXPECT_EQ(state.destinations.at("127.0.0.1").queued, 0u);
}
}  // namespace
