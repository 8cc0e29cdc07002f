// CIM date-time text in several time zones: the offset in force at the
// instant written, round trips, and text that does not follow the pattern.
#include "smbios_access.h"

#include "hwmon_testing.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace
{
// Runs a test body with TZ set, and restores the zone afterwards.
class Zone
{
public:
    explicit Zone(const char *tz) : _env("TZ", tz) { tzset(); }
    ~Zone() { tzset(); }

private:
    hwmon_testing::ScopedEnv _env;
};

std::string dateTime(long seconds)
{
    char text[32];
    EXPECT_EQ(GetDateTimeString(text, sizeof text, seconds), 4);
    return text;
}

std::string localTime(long seconds)
{
    char text[32];
    EXPECT_EQ(GetLocalTimeString(text, sizeof text, seconds), 4);
    return text;
}

// Zones as POSIX rules, so the tests need no time-zone database.
constexpr const char *kShanghai = "CST-8";
constexpr const char *kNewYork = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char *kKolkata = "IST-5:30";
constexpr const char *kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char *kLordHowe = "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0";
constexpr const char *kChatham = "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45";

constexpr long kNoonJan2006Utc = 1136116800;  // 2006-01-01 12:00:00 UTC
constexpr long kNoonJul2006Utc = 1152705600;  // 2006-07-12 12:00:00 UTC

struct WriteCase
{
    const char *zone;
    long seconds;
    const char *expected;
};

TEST(GetDateTimeString, WritesLocalTimeAndTheOffsetInForce)
{
    const WriteCase cases[] = {
        {"UTC0", kNoonJan2006Utc, "20060101120000.000000+000"},
        {kShanghai, 1136088000, "20060101120000.000000+480"},
        {kNewYork, kNoonJan2006Utc, "20060101070000.000000-300"},
        {kNewYork, kNoonJul2006Utc, "20060712080000.000000-240"},
        {"<-0330>3:30", kNoonJan2006Utc, "20060101083000.000000-210"},
        {kKolkata, kNoonJan2006Utc, "20060101173000.000000+330"},
        {"UTC0", -5, "19700101000000.000000+000"},
        {kShanghai, -5, "19700101080000.000000+480"},
    };
    for (const WriteCase &c : cases)
    {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
        Zone zone(c.zone);
        EXPECT_EQ(dateTime(c.seconds), c.expected);
    }
}

TEST(GetDateTimeString, CutsToTheBufferSize)
{
    Zone zone("UTC0");
    char text[10] = "xxxxxxxxx";
    GetDateTimeString(text, 8, kNoonJan2006Utc);
    EXPECT_STREQ(text, "2006010");
    EXPECT_EQ(text[8], 'x');
}

struct ReadCase
{
    const char *zone;
    const char *text;
    long expected;
};

TEST(GetTimeFromString, ReadsTheInstantTheTextDenotes)
{
    const ReadCase cases[] = {
        {kShanghai, "20060101120000.000000+480", 1136088000},
        {kShanghai, "20060101120000.000000+000", kNoonJan2006Utc},
        {"UTC0", "20060101120000.000000+000", kNoonJan2006Utc},
        {kNewYork, "20060101120000.000000+000", kNoonJan2006Utc},
        {kNewYork, "20060712080000.000000-240", kNoonJul2006Utc},
        {"UTC0", "20060712080000.000000-240", kNoonJul2006Utc},
        {"UTC0", "19700101000000.000000+000", 0},
        {"UTC0", "20000229235959.000000+000", 951868799},
        {"UTC0", "20060101120000.123456+000", kNoonJan2006Utc},
    };
    for (const ReadCase &c : cases)
    {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        Zone zone(c.zone);
        long seconds = -7;
        ASSERT_EQ(GetTimeFromString(&seconds, c.text), 0);
        EXPECT_EQ(seconds, c.expected);
    }
}

TEST(GetTimeFromString, RefusesTextOutsideThePattern)
{
    const char *bad[] = {
        "",
        "2006",
        "20060101120000.000000",           // no offset
        "20060101120000.000000+48",        // short offset
        "20060101120000.000000+4800",      // too long
        "20060101120000:000000+480",       // interval form
        "2006010112000a.000000+480",
        " 0060101120000.000000+480",
        "20061301120000.000000+480",       // month 13
        "20060230120000.000000+480",       // 30 February
        "20060101240000.000000+480",
        "20060101126000.000000+480",
        "20060101120000.000000*480",
        "000000000000000000000000000000",
    };
    for (const char *text : bad)
    {
        SCOPED_TRACE(text);
        long seconds = 42;
        EXPECT_EQ(GetTimeFromString(&seconds, text), -1);
        EXPECT_EQ(seconds, 42);
    }
    EXPECT_EQ(GetTimeFromString(nullptr, "20060101120000.000000+480"), -1);
}

TEST(DateTimeRoundTrip, EveryZoneReadsBackTheInstantWritten)
{
    const char *zones[] = {"UTC0", kShanghai, kNewYork, kBerlin,
                           "<-0330>3:30", kLordHowe, kChatham};
    const long instants[] = {0, kNoonJan2006Utc, kNoonJul2006Utc, 1143334800, 1162090800,
                             1710054000, 2000000000};
    for (const char *z : zones)
    {
        Zone zone(z);
        for (long t : instants)
        {
            SCOPED_TRACE(std::string(z) + " " + std::to_string(t));
            long back = -1;
            ASSERT_EQ(GetTimeFromString(&back, dateTime(t).c_str()), 0);
            EXPECT_EQ(back, t);
        }
    }
}

TEST(LocalTime, ShiftsByTheOffsetInForce)
{
    Zone zone(kNewYork);
    EXPECT_EQ(getlocaltime(kNoonJan2006Utc), kNoonJan2006Utc - 5 * 3600);
    EXPECT_EQ(getlocaltime(kNoonJul2006Utc), kNoonJul2006Utc - 4 * 3600);
    // The shifted time written as UTC digits with the offset: the same text
    // as the local date-time of the instant.
    EXPECT_EQ(localTime(kNoonJan2006Utc), "20060101120000.000000-300");
    EXPECT_EQ(localTime(getlocaltime(kNoonJul2006Utc)), dateTime(kNoonJul2006Utc));
    EXPECT_EQ(localTime(getlocaltime(kNoonJan2006Utc)), dateTime(kNoonJan2006Utc));
    EXPECT_EQ(localTime(-1), "19700101000000.000000-300");
}
}  // namespace
