#include "CalendarPlan.h"

namespace pwrctl
{
namespace
{
constexpr uint32_t kSecondsPerDay = 86400;

// Seconds since local midnight by the wall clock, the way a daily
// entry's time of day is written.
uint32_t secondsOfLocalDay(std::time_t now)
{
    struct tm local;
    if (localtime_r(&now, &local) == nullptr)
        return 0;
    return static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

// Replaces `best` when `interval` is strictly shorter.
void offer(std::optional<Candidate> &best, size_t index, uint32_t interval, uint8_t actionType)
{
    if (!best || interval < best->interval)
        best = Candidate{index, interval, actionType};
}
}  // namespace

uint32_t getTimeInterval(uint8_t actionPointType, uint32_t actionPoint, std::time_t now)
{
    switch (actionPointType)
    {
    case POINT_DAILY:
    {
        const uint32_t elapsed = secondsOfLocalDay(now);
        // Tomorrow at the same time, plus one second; today one second
        // after the point, so the entry's own second gives 1.
        return elapsed > actionPoint ? kSecondsPerDay + 1 - (elapsed - actionPoint)
                                     : actionPoint - elapsed + 1;
    }
    case POINT_ONCE:
        return now >= static_cast<std::time_t>(actionPoint)
                   ? 0
                   : static_cast<uint32_t>(static_cast<std::time_t>(actionPoint) - now);
    default:
        return 0;
    }
}

CalendarPlan planCalendar(const std::vector<std::optional<CalendarEntry>> &calendar,
                          std::time_t now, uint32_t flags)
{
    CalendarPlan plan;
    for (size_t i = 0; i < calendar.size(); ++i)
    {
        if (!calendar[i])
            continue;
        const CalendarEntry &entry = *calendar[i];
        const uint32_t interval = getTimeInterval(entry.actionPointType, entry.actionPoint, now);
        if (interval == 0)
        {
            plan.expired.push_back(i);
            continue;
        }
        // Where the entry stands once the expired entries before it are gone.
        const size_t kept = i - plan.expired.size();
        if (entry.actionType == ACTION_POWER_ON)
        {
            if (flags & PLAN_POWER_ON)
                offer(plan.powerOn, kept, interval, entry.actionType);
        }
        else if (entry.actionType == ACTION_POWER_OFF || entry.actionType == ACTION_REBOOT)
        {
            if (flags & PLAN_POWER_OFF)
                offer(plan.powerOff, kept, interval, entry.actionType);
        }
    }
    return plan;
}
}  // namespace pwrctl
