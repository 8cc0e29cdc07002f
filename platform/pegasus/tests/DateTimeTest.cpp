// CIM datetimes: parsing, validation, differences across UTC offsets.
#include <Pegasus/Common/CIMDateTime.h>
#include <Pegasus/Common/Exception.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

// Table-driven gtest checks of CIMDateTime: the 25-character text form, its validation,
// conversions to and from microseconds and fields, and comparisons across UTC offsets. Each row
// runs under SCOPED_TRACE so that a failure names its text. Rejected input is checked with
// expectThrowWithReason against a fragment of the exception message. Timestamps carry a signed
// three-digit offset in minutes after character 22, intervals carry ":000", and '*' marks wildcard
// digits.
PEGASUS_USING_PEGASUS;

namespace
{
// Converts through getCString, so that EXPECT_EQ can compare with C strings and print readable
// text.
std::string str(const String& s)
{
    return std::string(s.getCString());
}

TEST(DateTime, ValidTextsAreKeptAsWritten)
{
    struct Case
    {
        const char* text;
        bool interval;
        Sint32 offset;
    };
    // Covers leap day 2004-02-29, the lowest and highest years, the widest offsets (+480, -999),
    // the largest interval, and wildcards that run from some point to the end of the microseconds.
    const Case cases[] = {
        {"20060101120000.000000+480", false, 480},
        {"19991224120000.000000-300", false, -300},
        {"20040229000000.000000+000", false, 0},
        {"00000101000000.000000+000", false, 0},
        {"99991231235959.999999-999", false, -999},
        {"00000000000000.000000:000", true, 0},
        {"99999999235959.999999:000", true, 0},
        {"2006010112****.******+000", false, 0},
        {"20060101120000.123***+060", false, 60},
        {"**************.******+000", false, 0},
        {"00000001******.******:000", true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        CIMDateTime dt(c.text);
        // The text must round-trip exactly, wildcards included.
        EXPECT_EQ(str(dt.toString()), c.text);
        EXPECT_EQ(dt.isInterval(), c.interval);
        EXPECT_EQ(dt.isTimeStamp(), !c.interval);
        EXPECT_EQ(dt.getUtcOffSet(), c.offset);
    }
}

TEST(DateTime, InvalidTextsAreRefusedWithReasonAndChangeNothing)
{
    struct Case
    {
        const char* text;
        const char* reason;
    };
    // Positions in the reasons count from 1: 15 is '.', 22 the sign, 23 to 25 the offset digits.
    // Lengths 24 and 26 fail before any field is read. A wildcard offset (+***) is refused.
    // Interval offsets must be ":000". 2005-02-29 and 04-31 are valid ranges but nonexistent days.
    // Once a wildcard starts, every later digit must be '*'. The ISO-style text has 25 characters
    // and its '8' sits at 22, where the sign belongs; '0' also stands at 15, so the sign has to be
    // checked before the '.'.
    const Case cases[] = {
        {"", "25 characters"},
        {"2006010112000.000000+480", "25 characters"},
        {"20060101120000.000000+4800", "25 characters"},
        {"20061301120000.000000+480", "month is out of range"},
        {"20060001120000.000000+480", "month is out of range"},
        {"20060100120000.000000+480", "day is out of range"},
        {"20060132120000.000000+480", "day is out of range"},
        {"20050229000000.000000+000", "does not exist"},
        {"20060431000000.000000+000", "does not exist"},
        {"20060101240000.000000+000", "hours is out of range"},
        {"20060101126000.000000+000", "minutes is out of range"},
        {"20060101120060.000000+000", "seconds is out of range"},
        {"20060101120000,000000+480", "character 15"},
        {"20060101120000.000000*480", "character 22"},
        {"20060101120000.000000+4a0", "character 24"},
        {"2006010112000a.000000+480", "character 14"},
        {"20060101120000.000000+***", "character 23"},
        {"00000001000000.000000:001", "\":000\""},
        {"00000001240000.000000:000", "hours is out of range"},
        {"2006*101120000.000000+000", "all digits or all '*'"},
        {"200601011200**.000000+000", "must be '*'"},
        {"20060101120000.1*3***+000", "after the first '*'"},
        {"2006010112****.000000+000", "after the first '*'"},
        {"20060101120000.000000 480", "character 22"},
        {"2006-01-01T12:00:00+08:00", "character 22"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Starts from a known value so that a failing set can be shown to leave the object
        // unchanged.
        CIMDateTime dt("20000101000000.000000+000");
        expectThrowWithReason<InvalidDateTimeFormatException>([&] { dt.set(c.text); }, c.reason);
        EXPECT_EQ(str(dt.toString()), "20000101000000.000000+000");
        EXPECT_THROW(CIMDateTime{String(c.text)}, InvalidDateTimeFormatException);
    }
    // Characters outside ASCII are refused too.
    String text("20060101120000.000000+480");
    // Keeps the length at 25, so only the per-character check can reject it.
    text[3] = Char16(0x0661);  // ARABIC-INDIC DIGIT ONE
    EXPECT_THROW(CIMDateTime{text}, InvalidDateTimeFormatException);
}

TEST(DateTime, DifferenceHonoursEachOffset)
{
    struct Case
    {
        const char* start;
        const char* finish;
        Sint64 usec;
    };
    // getDifference(start, finish) is finish minus start in microseconds, with each side taken to
    // UTC by subtracting its offset. For example, 12:00 at +480 is 04:00 UTC, and 23:00 on 31 Dec
    // at -300 is also 04:00 UTC, so the result is 0. Likewise 12:00 at +060 is 11:00 UTC, one hour
    // before 12:00 at +000. The largest interval is 99999999 days plus 86399.999999 s, which is
    // 8639999999999999999 µs and still fits in Sint64.
    const Case cases[] = {
        // The same instant written at UTC+8 and at UTC-5.
        {"20060101120000.000000+480", "20051231230000.000000-300", 0},
        {"20051231230000.000000-300", "20060101040000.000000+000", 0},
        {"20060101120000.000000+000", "20060101120001.500000+000", 1500000},
        {"20060101120001.500000+000", "20060101120000.000000+000", -1500000},
        {"20041231235959.000000+000", "20050101000000.000000+000", 1000000},
        {"20040228000000.000000+000", "20040301000000.000000+000", 2LL * 86400 * 1000000},
        {"20050228000000.000000+000", "20050301000000.000000+000", 86400LL * 1000000},
        {"20060101120000.000000+060", "20060101120000.000000+000", 3600LL * 1000000},
        {"19700101000000.000000+000", "20380119031408.000000+000", 2147483648LL * 1000000},
        {"00000101000000.000000+000", "99991231235959.999999+000", 315569519999999999LL},
        // Intervals.
        {"00000001000000.000000:000", "00000000000001.000000:000", -86399LL * 1000000},
        {"00000000000000.000000:000", "99999999235959.999999:000", 8639999999999999999LL},
        // Wildcard fields count as zero.
        {"2006010112****.******+000", "20060101120030.000000+000", 30000000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.start) + " -> " + c.finish);
        EXPECT_EQ(CIMDateTime::getDifference(CIMDateTime(c.start), CIMDateTime(c.finish)), c.usec);
    }
    // A timestamp and an interval cannot be subtracted, so mixing them throws.
    EXPECT_THROW(CIMDateTime::getDifference(CIMDateTime("20060101120000.000000+480"),
                                            CIMDateTime("00000001000000.000000:000")),
                 InvalidDateTimeFormatException);
}

// Rows compare the instant after the offset is applied, which is why east (UTC+8) and west (UTC-5)
// are equal.
TEST(DateTime, ComparisonsAreByInstant)
{
    CIMDateTime east("20060101120000.000000+480");
    CIMDateTime west("20051231230000.000000-300");
    CIMDateTime later("20060101120001.000000+480");
    EXPECT_TRUE(east == west);
    EXPECT_TRUE(east.equal(west));
    EXPECT_FALSE(east != west);
    EXPECT_TRUE(east < later);
    EXPECT_TRUE(later >= west);
    EXPECT_FALSE(later <= west);
    CIMDateTime interval("00000001000000.000000:000");
    // == with an interval yields false, while equal() and < throw TypeMismatchException for the
    // same pair.
    EXPECT_FALSE(east == interval);
    EXPECT_THROW(east.equal(interval), TypeMismatchException);
    EXPECT_THROW((void)(east < interval), TypeMismatchException);
    // Wildcards must match position for position.
    EXPECT_FALSE(CIMDateTime("2006010112****.******+000") ==
                 CIMDateTime("20060101120000.000000+000"));
    // The first pair marks the same instant but differs in wildcard positions, so it is unequal.
    EXPECT_TRUE(CIMDateTime("2006010112****.******+000") ==
                CIMDateTime("2006010112****.******+000"));
}

TEST(DateTime, DefaultAndClearedValueIsTheZeroInterval)
{
    // Both default construction and clear() give the zero interval, not a timestamp.
    CIMDateTime dt;
    EXPECT_EQ(str(dt.toString()), "00000000000000.000000:000");
    EXPECT_TRUE(dt.isInterval());
    dt.set("20060101120000.000000+480");
    dt.clear();
    EXPECT_EQ(str(dt.toString()), "00000000000000.000000:000");
}

TEST(DateTime, MicrosecondConversions)
{
    // In the (microseconds, isInterval) constructor, 86400000001 µs is one day plus one
    // microsecond.
    CIMDateTime interval(Uint64(86400) * 1000000 + 1, true);
    EXPECT_EQ(str(interval.toString()), "00000001000000.000001:000");
    EXPECT_EQ(interval.toMicroSeconds(), Uint64(86400) * 1000000 + 1);

    CIMDateTime epoch(Uint64(0), false);
    // Timestamp microseconds count from 1 January of year 0, 00:00 UTC, so 0 prints as
    // "00000101000000".
    EXPECT_EQ(str(epoch.toString()), "00000101000000.000000+000");
    CIMDateTime unix("19700101000000.000000+000");
    CIMDateTime fromMicro(unix.toMicroSeconds(), false);
    EXPECT_EQ(fromMicro, unix);
    // UTC+1 at midnight of 1 January of year 0 lies before the epoch.
    EXPECT_THROW(CIMDateTime("00000101000000.000000+060").toMicroSeconds(),
                 DateTimeOutOfRangeException);
    // 100000000 days needs nine digits, one more than the day field holds.
    EXPECT_THROW(CIMDateTime(Uint64(100000000) * 86400 * 1000000, true),
                 DateTimeOutOfRangeException);
    // Uint64(-1) is the largest Uint64, far past the year 9999.
    EXPECT_THROW(CIMDateTime(Uint64(-1), false), DateTimeOutOfRangeException);
}

TEST(DateTime, FromFields)
{
    // The eighth argument keeps that many microsecond digits and turns the rest into '*', so
    // 123456 with 3 prints "123***". The ninth argument is the offset in minutes.
    EXPECT_EQ(str(CIMDateTime(2006, 1, 1, 12, 0, 0, 0, 6, 480).toString()),
              "20060101120000.000000+480");
    EXPECT_EQ(str(CIMDateTime(2004, 3, 2, 14, 5, 9, 123456, 3, -300).toString()),
              "20040302140509.123***-300");
    EXPECT_EQ(str(CIMDateTime(2006, 1, 1, 12, CIMDateTime::WILDCARD, CIMDateTime::WILDCARD, 0,
                              0, 0)
                      .toString()),
              "2006010112****.******+000");
    // The six-argument form builds an interval from days, hours, minutes, seconds, microseconds
    // and significant digits.
    EXPECT_EQ(str(CIMDateTime(1, 2, 3, 4, 5, 6).toString()), "00000001020304.000005:000");
    EXPECT_THROW(CIMDateTime(2005, 2, 29, 0, 0, 0, 0, 6, 0), DateTimeOutOfRangeException);
    EXPECT_THROW(CIMDateTime(2006, 13, 1, 0, 0, 0, 0, 6, 0), DateTimeOutOfRangeException);
    // An offset of 1000 does not fit in three digits.
    EXPECT_THROW(CIMDateTime(2006, 1, 1, 0, 0, 0, 0, 6, 1000), DateTimeOutOfRangeException);
    // A wildcard minute followed by a concrete second breaks the rule that wildcards run to the
    // end.
    EXPECT_THROW(CIMDateTime(2006, 1, 1, 0, CIMDateTime::WILDCARD, 0, 0, 0, 0),
                 DateTimeOutOfRangeException);
    EXPECT_THROW(CIMDateTime(0, 24, 0, 0, 0, 6), DateTimeOutOfRangeException);
}

TEST(DateTime, CurrentDateTimeIsNowWithTheLocalOffset)
{
    time_t before = time(nullptr);
    CIMDateTime now = CIMDateTime::getCurrentDateTime();
    time_t after = time(nullptr);
    ASSERT_TRUE(now.isTimeStamp());
    CIMDateTime unixEpoch("19700101000000.000000+000");
    // Seconds since the Unix epoch must lie between the two time() readings taken around the call.
    Sint64 seconds = CIMDateTime::getDifference(unixEpoch, now) / 1000000;
    EXPECT_GE(seconds, Sint64(before));
    EXPECT_LE(seconds, Sint64(after));
    struct tm local;
    localtime_r(&after, &local);
    // tm_gmtoff is in seconds east of UTC, and CIM offsets are in minutes.
    EXPECT_EQ(now.getUtcOffSet(), Sint32(local.tm_gmtoff / 60));
}
}
