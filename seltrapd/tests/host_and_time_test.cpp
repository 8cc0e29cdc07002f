// The trap times and the poll period.
#include <gtest/gtest.h>

#include <ctime>

#include "HostAndTime.h"
#include "hwmon_testing.h"
#include "sel_records.h"

namespace seltrap
{
namespace
{
using namespace seltrap_testing;

// Runs `body` with the time zone set to `tz` (a POSIX TZ string).
template <typename Body>
void inZone(const char *tz, Body body)
{
    hwmon_testing::ScopedEnv zone("TZ", tz);
    tzset();
    body();
    tzset();
}

TEST(TrapTimeTest, SelTimeString)
{
    EXPECT_EQ(selTimeString(toTm(selTime(2003, 12, 31, 23, 59, 59))), "20031231235959.000000");
    EXPECT_EQ(selTimeString(toTm(selTime(1985, 1, 2, 3, 4, 5))), "19850102030405.000000");
}

TEST(TrapTimeTest, TimestampIsLocalSecondsSince1998)
{
    for (const char *tz : {"UTC0", "CST-8", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"})
    {
        SCOPED_TRACE(tz);
        inZone(tz, [] {
            struct tm t = toTm(selTime(1998, 1, 1, 0, 0, 10));
            EXPECT_EQ(petTimestamp(t), 10);
            // Wall-clock distance also across a daylight-saving change.
            t = toTm(selTime(1998, 7, 1, 12, 0, 0));
            EXPECT_EQ(petTimestamp(t), 181 * 86400 + 12 * 3600);
            t = toTm(selTime(1997, 12, 31, 23, 59, 0));
            EXPECT_EQ(petTimestamp(t), -60);
        });
    }
}

TEST(TrapTimeTest, UtcOffsetInForceAtTheEntry)
{
    struct Case
    {
        const char *tz;
        int16_t january, july;
    };
    const Case cases[] = {
        {"UTC0", 0, 0},
        {"CST-8", 480, 480},                               // UTC+8, no daylight saving
        {"CET-1CEST,M3.5.0,M10.5.0/3", 60, 120},           // UTC+1 with daylight saving
        {"EST5EDT,M3.2.0,M11.1.0", -300, -240},            // west of UTC
        {"ACST-9:30ACDT,M10.1.0,M4.1.0/3", 630, 570},      // southern summer in January
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tz);
        inZone(c.tz, [&] {
            struct tm january = toTm(selTime(2024, 1, 15, 12));
            petTimestamp(january);
            EXPECT_EQ(utcOffsetMinutes(january), c.january);
            struct tm july = toTm(selTime(2024, 7, 15, 12));
            petTimestamp(july);
            EXPECT_EQ(utcOffsetMinutes(july), c.july);
        });
    }
}

TEST(PollPeriodTest, TenSecondsUnlessATestShortensIt)
{
    struct Case
    {
        const char *setting;
        unsigned ms;
    };
    const Case cases[] = {{nullptr, 10000}, {"", 10000}, {"250", 250},   {"1", 1},
                          {"0", 10000},     {"-5", 10000}, {"12x", 10000}, {"600001", 10000}};
    for (const Case &c : cases)
    {
        hwmon_testing::ScopedEnv env("SELTRAPD_POLL_MS", c.setting);
        EXPECT_EQ(pollPeriodMs(), c.ms) << (c.setting ? c.setting : "(unset)");
    }
}
}  // namespace
}  // namespace seltrap
