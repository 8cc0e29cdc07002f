// The times of the availability history: date-time texts in several zones
// and the boot time from a stand-in /proc/uptime.
#include <Pegasus/Common/CIMDateTime.h>

#include <gtest/gtest.h>

#include "HistoryTime.h"
#include "pwrctld_testing.h"

namespace
{
using namespace pwrctl;
using pwrctld_testing::localTime;
using pwrctld_testing::ScopedZone;
using pwrctld_testing::str;

// 2004-03-02 14:05:09 UTC
constexpr std::time_t kMoment = 1078236309;

TEST(DateTimeText, LocalDigitsAndTheOffsetInForce)
{
    struct Case
    {
        const char *tz;
        const char *expected;  // the text of 14:05:09 local time on 2 March 2004
    } cases[] = {
        {"XST-8", "20040302140509.000000+480"},
        {"UTC0", "20040302140509.000000+000"},
        {"EST5EDT,M4.1.0,M10.5.0", "20040302140509.000000-300"},
        {"NPT-5:45", "20040302140509.000000+345"},
        {"XXX0:30", "20040302140509.000000-030"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tz);
        ScopedZone zone(c.tz);
        const std::string text = dateTimeText(localTime(2004, 3, 2, 14, 5, 9));
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(text.size(), 25u);
    }
}

TEST(DateTimeText, NamesTheSameInstantInEveryZone)
{
    const Pegasus::CIMDateTime utc("20040302140509.000000+000");
    for (const char *tz : {"XST-8", "UTC0", "EST5EDT,M4.1.0,M10.5.0", "NPT-5:45", "XXX0:30"})
    {
        SCOPED_TRACE(tz);
        ScopedZone zone(tz);
        const Pegasus::CIMDateTime local(dateTimeText(kMoment).c_str());
        EXPECT_EQ(Pegasus::CIMDateTime::getDifference(utc, local), 0);
    }
}

TEST(DateTimeText, SummerTimeHasItsOwnOffset)
{
    ScopedZone zone("EST5EDT,M4.1.0,M10.5.0");
    EXPECT_EQ(dateTimeText(localTime(2004, 7, 1, 12, 0, 0)), "20040701120000.000000-240");
}

TEST(DateTimeText, TheEpochInAWesternZone)
{
    ScopedZone zone("EST5");
    EXPECT_EQ(dateTimeText(0), "19691231190000.000000-300");
}

class StartUpTime : public ::testing::Test
{
protected:
    void writeUptime(const std::string &content, unsigned mode = 0444)
    {
        hwmon_testing::writeFile(uptime, content, mode);
    }

    hwmon_testing::TempRoot root;
    const std::string uptime = root / "/proc/uptime";
};

TEST_F(StartUpTime, NowLessTheWholeSecondsOfTheFirstNumber)
{
    struct Case
    {
        const char *name;
        std::string content;
        std::time_t expected;  // 0, or seconds before kMoment
    } cases[] = {
        {"kernel format", "350735.47 234388.90\n", 350735},
        {"carriage return", "1000.99\r\n", 1000},
        {"end of file", "1000", 1000},
        {"0xFF byte", std::string("12\xff" "34 5"), 12},
        {"whole seconds only", "42 7\n", 42},
        {"just booted", "0.31 0.12\n", 0},
        {"no number", "up 1000\n", -1},
        {"empty", "", -1},
        {"negative", "-5.00 1.00\n", -1},
        {"longer than any uptime", std::string(100, '1') + " 1\n", -1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        writeUptime(c.content);
        EXPECT_EQ(getStartUpTime(kMoment), c.expected < 0 ? 0 : kMoment - c.expected);
    }
}

TEST_F(StartUpTime, ZeroWhenTheFileCannotBeRead)
{
    EXPECT_EQ(getStartUpTime(kMoment), 0) << "missing";

    // Root could open it; the owner-read bit decides.
    writeUptime("1000.00 10.00\n", 0200);
    EXPECT_EQ(getStartUpTime(kMoment), 0) << "no owner-read bit";

    std::remove(uptime.c_str());
    hwmon_testing::makeDirs(uptime);
    EXPECT_EQ(getStartUpTime(kMoment), 0) << "a directory";
}
}  // namespace
