// When calendar entries fall due and which one the daemon acts on, for
// fixed moments in fixed time zones.
#include <gtest/gtest.h>

#include "CalendarPlan.h"
#include "pwrctld_testing.h"

namespace pwrctl
{
bool operator==(const Candidate &a, const Candidate &b)
{
    return a.index == b.index && a.interval == b.interval && a.actionType == b.actionType;
}

std::ostream &operator<<(std::ostream &out, const std::optional<Candidate> &c)
{
    if (!c)
        return out << "none";
    return out << "{index " << c->index << ", interval " << c->interval << ", action "
               << int(c->actionType) << "}";
}
}  // namespace pwrctl

namespace
{
using namespace pwrctl;
using pwrctld_testing::localTime;
using pwrctld_testing::ScopedZone;

struct IntervalCase
{
    const char *name;
    const char *tz;
    int hour, minute, second;  // local time on 2 March 2004
    uint8_t pointType;
    uint32_t point;  // daily: seconds after midnight; once: seconds from now
    uint32_t expected;
};

TEST(GetTimeInterval, DailyAndOnceInFixedZones)
{
    const IntervalCase cases[] = {
        {"daily 00:00 at 01:00", "UTC0", 1, 0, 0, POINT_DAILY, 0, 82801},
        {"daily 00:00 at 01:00 east", "XST-8", 1, 0, 0, POINT_DAILY, 0, 82801},
        {"daily 00:00 at 01:00 west", "EST5", 1, 0, 0, POINT_DAILY, 0, 82801},
        {"daily at its own second", "XST-8", 14, 5, 9, POINT_DAILY, 50709, 1},
        {"daily later today", "EST5", 14, 5, 9, POINT_DAILY, 50709 + 10, 11},
        {"daily one second ago", "UTC0", 14, 5, 9, POINT_DAILY, 50708, 86400},
        {"daily midnight at 23:59:59", "NPT-5:45", 23, 59, 59, POINT_DAILY, 0, 2},
        {"daily last second at midnight", "UTC0", 0, 0, 0, POINT_DAILY, 86399, 86400},
        {"once in 100 s", "XST-8", 14, 5, 9, POINT_ONCE, 100, 100},
        {"once now", "UTC0", 14, 5, 9, POINT_ONCE, 0, 0},
        {"unknown point type 2", "UTC0", 14, 5, 9, 2, 100, 0},
        {"unknown point type 255", "UTC0", 14, 5, 9, 255, 100, 0},
    };
    for (const IntervalCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedZone zone(c.tz);
        const std::time_t now = localTime(2004, 3, 2, c.hour, c.minute, c.second);
        const uint32_t point =
            c.pointType == POINT_ONCE ? static_cast<uint32_t>(now) + c.point : c.point;
        EXPECT_EQ(getTimeInterval(c.pointType, point, now), c.expected);
    }
}

TEST(GetTimeInterval, OnceOnlyEntryInThePastNeverFallsDue)
{
    const std::time_t now = 1078236309;
    EXPECT_EQ(getTimeInterval(POINT_ONCE, static_cast<uint32_t>(now - 1), now), 0u);
    EXPECT_EQ(getTimeInterval(POINT_ONCE, 0, now), 0u);
    EXPECT_EQ(getTimeInterval(POINT_ONCE, 4294967295u, now),
              static_cast<uint32_t>(4294967295u - now));
}

TEST(GetTimeInterval, DailyEntryFollowsTheWallClockAcrossADaylightSavingChange)
{
    // 4 April 2004 in a North American zone: 02:00 became 03:00. At 04:00
    // the local day shows 4 hours, though only 3 have passed.
    ScopedZone zone("EST5EDT,M4.1.0,M10.5.0");
    const std::time_t now = localTime(2004, 4, 4, 4, 0, 0);
    EXPECT_EQ(getTimeInterval(POINT_DAILY, 5 * 3600, now), 3601u);
    EXPECT_EQ(getTimeInterval(POINT_DAILY, 0, now), 86401u - 4 * 3600);
}

// A calendar row: nullopt stands for an entry that could not be read.
std::optional<CalendarEntry> entry(uint8_t actionType, uint8_t pointType, uint32_t point)
{
    return CalendarEntry{actionType, pointType, point};
}

struct PlanCase
{
    const char *name;
    std::vector<std::optional<CalendarEntry>> calendar;  // once points relative to now
    uint32_t flags;
    std::vector<size_t> expired;
    std::optional<Candidate> powerOff;
    std::optional<Candidate> powerOn;
};

TEST(PlanCalendar, PicksTheEntriesDueFirstAndExpiresThoseThatCannotFallDue)
{
    constexpr uint32_t both = PLAN_POWER_OFF | PLAN_POWER_ON;
    const uint32_t past = static_cast<uint32_t>(-50);  // 50 s before now
    const PlanCase cases[] = {
        {"empty calendar", {}, both, {}, std::nullopt, std::nullopt},
        {"the nearer of two power-offs",
         {entry(ACTION_POWER_OFF, POINT_ONCE, 100), entry(ACTION_REBOOT, POINT_ONCE, 50)},
         both, {}, Candidate{1, 50, ACTION_REBOOT}, std::nullopt},
        {"the nearer of two, power off",
         {entry(ACTION_REBOOT, POINT_ONCE, 100), entry(ACTION_POWER_OFF, POINT_ONCE, 50)},
         both, {}, Candidate{1, 50, ACTION_POWER_OFF}, std::nullopt},
        {"a tie goes to the earlier entry",
         {entry(ACTION_REBOOT, POINT_ONCE, 70), entry(ACTION_POWER_OFF, POINT_ONCE, 70)},
         both, {}, Candidate{0, 70, ACTION_REBOOT}, std::nullopt},
        {"power-on tie goes to the earlier entry",
         {entry(ACTION_POWER_ON, POINT_ONCE, 70), entry(ACTION_POWER_ON, POINT_ONCE, 70)},
         both, {}, std::nullopt, Candidate{0, 70, ACTION_POWER_ON}},
        {"a passed once-only entry expires; indexes count without it",
         {entry(ACTION_POWER_OFF, POINT_ONCE, past), entry(ACTION_POWER_ON, POINT_ONCE, 10),
          entry(ACTION_REBOOT, POINT_ONCE, 20)},
         both, {0}, Candidate{1, 20, ACTION_REBOOT}, Candidate{0, 10, ACTION_POWER_ON}},
        {"a once-only entry due this second expires",
         {entry(ACTION_POWER_OFF, POINT_ONCE, 0)}, both, {0}, std::nullopt, std::nullopt},
        {"unknown point types expire whatever the action",
         {entry(ACTION_POWER_ON, 2, 10), entry(ACTION_POWER_OFF, 7, 10), entry(9, 255, 10)},
         both, {0, 1, 2}, std::nullopt, std::nullopt},
        {"an unknown action is never selected nor expired",
         {entry(3, POINT_ONCE, 10), entry(ACTION_POWER_OFF, POINT_ONCE, 20)}, both, {},
         Candidate{1, 20, ACTION_POWER_OFF}, std::nullopt},
        {"unreadable entries are left alone",
         {std::nullopt, entry(ACTION_POWER_OFF, POINT_ONCE, 20), std::nullopt}, both, {},
         Candidate{1, 20, ACTION_POWER_OFF}, std::nullopt},
        {"power-on only: no power-off candidate, expiry still happens",
         {entry(ACTION_POWER_OFF, POINT_ONCE, 20), entry(ACTION_POWER_ON, POINT_ONCE, 30),
          entry(ACTION_REBOOT, POINT_ONCE, past)},
         PLAN_POWER_ON, {2}, std::nullopt, Candidate{1, 30, ACTION_POWER_ON}},
        {"power-off only: no power-on candidate",
         {entry(ACTION_POWER_ON, POINT_ONCE, 5), entry(ACTION_POWER_OFF, POINT_ONCE, 20)},
         PLAN_POWER_OFF, {}, Candidate{1, 20, ACTION_POWER_OFF}, std::nullopt},
        {"no flags: only expiry",
         {entry(ACTION_POWER_ON, POINT_ONCE, past), entry(ACTION_POWER_OFF, POINT_ONCE, 20)}, 0,
         {0}, std::nullopt, std::nullopt},
        {"a daily entry beats a later once-only one",
         {entry(ACTION_POWER_OFF, POINT_ONCE, 86400), entry(ACTION_REBOOT, POINT_DAILY, 0)},
         both, {}, Candidate{1, 86401 - 3600, ACTION_REBOOT}, std::nullopt},
    };

    ScopedZone zone("UTC0");
    const std::time_t now = localTime(2004, 3, 2, 1, 0, 0);
    for (const PlanCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        auto calendar = c.calendar;
        for (auto &e : calendar)
            if (e && e->actionPointType == POINT_ONCE)
                e->actionPoint += static_cast<uint32_t>(now);
        const CalendarPlan plan = planCalendar(calendar, now, c.flags);
        EXPECT_EQ(plan.expired, c.expired);
        EXPECT_EQ(plan.powerOff, c.powerOff);
        EXPECT_EQ(plan.powerOn, c.powerOn);
    }
}
}  // namespace
