// SignalWaiter.h - the daemon's asynchronous events: SIGUSR1 (reload the
// calendar), SIGALRM (carry out the selected power-off action), SIGTERM
// and SIGINT (stop).
//
// The handlers only record a signal. The four signals stay blocked while
// the daemon works, and are let in only while it waits, so the work of one
// signal runs to completion on the main loop before the next is looked at,
// and none arriving between a look and the wait is lost.
#ifndef PWRCTLD_SIGNALWAITER_H
#define PWRCTLD_SIGNALWAITER_H

#include <signal.h>

#include <chrono>

namespace pwrctl
{
// What arrived since the last look.
struct SignalEvents
{
    bool stop = false;    // SIGTERM or SIGINT
    bool alarm = false;   // SIGALRM
    bool reload = false;  // SIGUSR1
};

class EventSource
{
public:
    virtual ~EventSource() = default;
    // Waits until a signal has arrived or `timeout` has passed, then
    // returns what arrived and forgets it.
    virtual SignalEvents wait(std::chrono::milliseconds timeout) = 0;
};

// Installs the handlers and blocks the four signals for its lifetime
// (restoring both afterwards). One at a time per process, on its main
// thread.
class SignalWaiter : public EventSource
{
public:
    SignalWaiter();
    ~SignalWaiter() override;
    SignalWaiter(const SignalWaiter &) = delete;
    SignalWaiter &operator=(const SignalWaiter &) = delete;

    SignalEvents wait(std::chrono::milliseconds timeout) override;

private:
    // Waits at most `wait` with the signals let in.
    void letIn(const struct timespec *wait);
    bool anyPending() const;

    sigset_t _previousMask;
    // The mask while waiting: the previous one with the four let in.
    sigset_t _waitMask;
    struct sigaction _previousActions[4];
};
}  // namespace pwrctl

#endif
