// Signals reaching pwrctld while it works on the repository: during its
// start, while it waits for a repository another program holds, and in a
// storm while it refreshes its availability record. Each is taken in turn
// once the work at hand is done: the daemon goes on, the repository stays
// whole, and SIGTERM still ends it with status 0.
#include "FaultTesting.h"
#include "AgentMachine.h"
#include "PowerCtrl.h"
#include "pwrctld_harness.h"
#include "pwrctld_testing.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using fault_testing::RepositoryLockHolder;
using pwrctld_testing::DaemonHarness;

const char kNothingPlanned[] = "pwrctld: no power off or reboot planned\n";

size_t occurrences(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// "running", or how the daemon ended.
std::string state(hwmon_testing::Subprocess &daemon)
{
    const int status = daemon.wait(0ms);
    if (status == -1)
        return "running";
    if (WIFSIGNALED(status))
        return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "ended with status " + std::to_string(WEXITSTATUS(status));
}

TEST(PwrctldSignals, ArrivingWhileTheStartWaitsForTheRepository)
{
    DaemonHarness h;
    {
        RepositoryLockHolder holder(h.repositoryPath());
        ASSERT_TRUE(h.start());
        ASSERT_TRUE(hwmon_testing::waitUntil(
            [&] { return agent_testing::waitingForFileLock(h.daemon->pid()) || !h.daemon->running(); }));
        ASSERT_TRUE(h.daemon->running()) << h.output();
        // A calendar writer asks for a reload, an alarm comes early.
        for (int sig : {SIGUSR1, SIGALRM, SIGUSR1})
            ASSERT_TRUE(h.daemon->signal(sig));
    }
    ASSERT_TRUE(h.awaitOutput(kNothingPlanned)) << "the start did not finish: "
                                                 << state(*h.daemon);
    ASSERT_TRUE(h.awaitOutput(kNothingPlanned)) << "the reload asked for at the start was lost";
    EXPECT_TRUE(h.daemon->running());
    EXPECT_EQ(h.history().size(), 1u);
    EXPECT_TRUE(h.stop());
}

TEST(PwrctldSignals, AStormWhileTheRecordIsRefreshed)
{
    DaemonHarness h;
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.awaitOutput(kNothingPlanned));
    // Reloads and alarms as fast as they can be sent, while the record is
    // written every 100 ms (no entry is planned, so an alarm does nothing).
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(h.daemon->signal(i % 2 ? SIGALRM : SIGUSR1)) << "gone after " << i << " signals";
    const std::string endTime = h.recordValue(0, "EndTime");
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return h.recordValue(0, "EndTime") != endTime; }))
        << "the refreshes stopped";
    EXPECT_TRUE(h.daemon->running());
    EXPECT_TRUE(h.stop());
    EXPECT_GE(occurrences(h.output(), kNothingPlanned), 2u);
    EXPECT_THAT(h.output(), ::testing::Not(::testing::HasSubstr("Error")));
    EXPECT_EQ(h.history().size(), 1u);
    EXPECT_TRUE(h.ran().empty());
    EXPECT_THAT(hwmon_testing::hiddenEntries(h.repositoryPath()), ::testing::IsEmpty());
}
}  // namespace
