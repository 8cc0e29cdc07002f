// CalendarPlan.h - when the entries of the power-control calendar fall due,
// and which of them the daemon acts on next.
//
// Pure functions of (calendar, now): the daemon hands in the clock, so the
// planning can be checked for any moment. Local time is the process's time
// zone (TZ).
#ifndef PWRCTLD_CALENDARPLAN_H
#define PWRCTLD_CALENDARPLAN_H

#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

namespace pwrctl
{
// ActionType
enum : uint8_t
{
    ACTION_POWER_ON = 0,
    ACTION_POWER_OFF = 1,
    ACTION_REBOOT = 2
};

// ActionPointType
enum : uint8_t
{
    POINT_DAILY = 0,
    POINT_ONCE = 1
};

// deployPowerCtrl flags
enum : uint32_t
{
    PLAN_POWER_OFF = 1,  // plan the power-off alarm
    PLAN_POWER_ON = 2    // plan the power-on selection
};

// The three properties of one calendar entry.
struct CalendarEntry
{
    uint8_t actionType;
    uint8_t actionPointType;
    uint32_t actionPoint;
};

// Seconds from `now` until an entry of this point type and action point is
// due; 0 when it never will be again. A daily entry (seconds after local
// midnight) is due at most 86401 seconds ahead and never gives 0: at its
// own second it gives 1. A once-only entry (seconds since the epoch) gives
// 0 from its moment on; any other point type gives 0. Unsigned 32-bit
// arithmetic, as the calendar's fields are.
uint32_t getTimeInterval(uint8_t actionPointType, uint32_t actionPoint, std::time_t now);

struct Candidate
{
    size_t index;       // in the calendar left after the expired entries go
    uint32_t interval;  // seconds until it is due
    uint8_t actionType;
};

struct CalendarPlan
{
    // Entries that can never become due, ascending indexes into the
    // calendar as given; they are deleted whatever the flags.
    std::vector<size_t> expired;
    // The power-off or reboot entry due first (with PLAN_POWER_OFF).
    std::optional<Candidate> powerOff;
    // The power-on entry due first (with PLAN_POWER_ON).
    std::optional<Candidate> powerOn;
};

// Walks the calendar in order. An entry that could not be read (nullopt)
// is neither due nor expired. Only a strictly shorter interval replaces a
// candidate, so the earlier entry wins a tie. An ActionType other than 0,
// 1 and 2 is never selected.
CalendarPlan planCalendar(const std::vector<std::optional<CalendarEntry>> &calendar,
                          std::time_t now, uint32_t flags);
}  // namespace pwrctl

#endif
