#include "SignalWaiter.h"

#include <sys/select.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

namespace pwrctl
{
namespace
{
volatile sig_atomic_t gotStop = 0;
volatile sig_atomic_t gotAlarm = 0;
volatile sig_atomic_t gotReload = 0;

void _actionoff(int)
{
    gotAlarm = 1;
}

void _change(int)
{
    gotReload = 1;
}

void _teminate(int)
{
    gotStop = 1;
}

struct Handler
{
    int signal;
    void (*handler)(int);
};

constexpr Handler kHandlers[] = {
    {SIGUSR1, _change}, {SIGALRM, _actionoff}, {SIGTERM, _teminate}, {SIGINT, _teminate}};

[[noreturn]] void fail(const char *call)
{
    throw std::runtime_error(std::string(call) + ": " + std::strerror(errno));
}
}  // namespace

SignalWaiter::SignalWaiter()
{
    static_assert(std::size(kHandlers) == std::size(decltype(_previousActions){}));
    sigset_t watched;
    sigemptyset(&watched);
    for (const Handler &h : kHandlers)
        sigaddset(&watched, h.signal);
    if (sigprocmask(SIG_BLOCK, &watched, &_previousMask) != 0)
        fail("sigprocmask");
    _waitMask = _previousMask;
    for (const Handler &h : kHandlers)
        sigdelset(&_waitMask, h.signal);

    gotStop = gotAlarm = gotReload = 0;
    for (size_t i = 0; i < std::size(kHandlers); ++i)
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = kHandlers[i].handler;
        // While one handler runs the others wait; they only set flags.
        action.sa_mask = watched;
        if (sigaction(kHandlers[i].signal, &action, &_previousActions[i]) != 0)
            fail("sigaction");
    }
}

SignalWaiter::~SignalWaiter()
{
    for (size_t i = 0; i < std::size(kHandlers); ++i)
        sigaction(kHandlers[i].signal, &_previousActions[i], nullptr);
    sigprocmask(SIG_SETMASK, &_previousMask, nullptr);
}

SignalEvents SignalWaiter::wait(std::chrono::milliseconds timeout)
{
    if (!gotStop && !gotAlarm && !gotReload)
    {
        const auto ms = std::max<std::chrono::milliseconds::rep>(timeout.count(), 0);
        const struct timespec wait = {static_cast<time_t>(ms / 1000),
                                      static_cast<long>(ms % 1000) * 1000000L};
        // Lets the signals in and sleeps in one step: returns early (EINTR)
        // after a handler ran, even for a signal pending before the call.
        letIn(&wait);
    }
    // One wait lets one handler run; take in the others that are pending,
    // so a stop is seen together with whatever came with it.
    const struct timespec none = {0, 0};
    while (anyPending())
        letIn(&none);

    // The signals are blocked again here, so the flags cannot change
    // between reading and clearing them.
    SignalEvents events;
    events.stop = gotStop;
    events.alarm = gotAlarm;
    events.reload = gotReload;
    gotStop = gotAlarm = gotReload = 0;
    return events;
}

void SignalWaiter::letIn(const struct timespec *wait)
{
    if (pselect(0, nullptr, nullptr, nullptr, wait, &_waitMask) < 0 && errno != EINTR)
        fail("pselect");
}

bool SignalWaiter::anyPending() const
{
    sigset_t pending;
    if (sigpending(&pending) != 0)
        fail("sigpending");
    for (const Handler &h : kHandlers)
        if (sigismember(&pending, h.signal) == 1)
            return true;
    return false;
}
}  // namespace pwrctl
