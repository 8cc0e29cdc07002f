// The daemon's signals in this process: recorded by the handlers, let in
// only while waiting, none lost between a look and the wait.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>

#include "SignalWaiter.h"

namespace
{
using namespace std::chrono_literals;
using pwrctl::SignalEvents;
using pwrctl::SignalWaiter;

bool blocked(int sig)
{
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, sig) == 1;
}

TEST(SignalWaiter, BlocksTheFourSignalsWhileAliveAndRestoresTheMask)
{
    {
        SignalWaiter waiter;
        for (int sig : {SIGUSR1, SIGALRM, SIGTERM, SIGINT})
            EXPECT_TRUE(blocked(sig)) << sig;
    }
    for (int sig : {SIGUSR1, SIGALRM, SIGTERM, SIGINT})
        EXPECT_FALSE(blocked(sig)) << sig;
}

TEST(SignalWaiter, ASignalSentBeforeTheWaitEndsIt)
{
    struct Case
    {
        std::vector<int> sent;
        bool stop, alarm, reload;
    } cases[] = {
        {{SIGUSR1}, false, false, true},
        {{SIGALRM}, false, true, false},
        {{SIGTERM}, true, false, false},
        {{SIGINT}, true, false, false},
        {{SIGUSR1, SIGALRM, SIGTERM}, true, true, true},
    };
    SignalWaiter waiter;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.sent.front());
        // Blocked now: pending until the wait lets them in.
        for (int sig : c.sent)
            ASSERT_EQ(raise(sig), 0);
        const auto started = std::chrono::steady_clock::now();
        const SignalEvents events = waiter.wait(60s);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
        EXPECT_EQ(events.stop, c.stop);
        EXPECT_EQ(events.alarm, c.alarm);
        EXPECT_EQ(events.reload, c.reload);
    }
}

TEST(SignalWaiter, NothingArrivedAfterTheTimeout)
{
    SignalWaiter waiter;
    const auto started = std::chrono::steady_clock::now();
    const SignalEvents events = waiter.wait(20ms);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 20ms);
    EXPECT_FALSE(events.stop || events.alarm || events.reload);

    // A negative timeout is a look without waiting.
    raise(SIGUSR1);
    EXPECT_TRUE(waiter.wait(-5ms).reload);
    EXPECT_FALSE(waiter.wait(0ms).reload) << "an event is reported once";
}
}  // namespace
