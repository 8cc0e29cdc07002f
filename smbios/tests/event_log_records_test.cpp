// The event-log area split into entries, and entries converted into the
// 417-byte records: dates, severities, counters and detail texts.
#include "smbios_internal.h"

#include "EventLog.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace hwmon::smbios;
using smbiosimage::EventLogBuilder;
using Bytes = std::vector<uint8_t>;

static_assert(offsetof(SelRecord, eventTime) == 26);
static_assert(offsetof(SelRecord, multipleEventCount) == 70);
static_assert(offsetof(SelRecord, eventTypeText) == 97);
static_assert(offsetof(SelRecord, detailText) == 161);

std::vector<LogBuf> split(const Bytes &area)
{
    std::vector<LogBuf> entries(kMaxLogEntries);
    entries.resize(splitEventLog(area.data(), area.size(), entries.data(), entries.size()));
    return entries;
}

TEST(SplitEventLog, WalksWellFormedEntries)
{
    EventLogBuilder log;
    log.add(0x17, {2024, 3, 1, 8, 30, 0});
    log.add(0x01, {2024, 3, 1, 9, 0, 0}, {0x00, 0x06, 0xFC, 0xFF, 0xFF, 0xFF});
    log.add(0x08, {1999, 12, 31, 23, 59, 59},
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    log.addRaw({0xFF, 0xFF});
    std::vector<LogBuf> entries = split(log.bytes());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(+entries[0].index, 1);
    EXPECT_EQ(+entries[0].type, 0x17);
    EXPECT_EQ(+entries[0].length, 8);
    EXPECT_EQ(+entries[1].index, 2);
    EXPECT_EQ(entries[1].data[1], 0x06);
    EXPECT_EQ(+entries[2].length, 22);
    EXPECT_EQ(entries[2].dateTime[0], 0x99);
    EXPECT_EQ(entries[2].data[11], 12);  // data beyond 12 bytes is dropped
}

TEST(SplitEventLog, StopsAtEndMalformedEntriesAndTheLimit)
{
    struct Case
    {
        const char *name;
        Bytes tail;  // after one good entry
        size_t expected;
    };
    const Case cases[] = {
        {"end_marker", {0xFF, 0x08, 0, 0, 0, 0, 0, 0}, 1},
        {"length_zero_read_bit", {0x17, 0x80, 0, 0, 0, 0, 0, 0}, 1},
        {"length_below_eight", {0x17, 0x07, 0, 0, 0, 0, 0, 0}, 1},
        {"runs_past_the_area", {0x17, 0x20, 0, 0, 0, 0, 0, 0}, 1},
        {"read_bit_ignored", {0x17, 0x88, 0, 0, 0, 0, 0, 0}, 2},
        {"one_byte_left", {0x17}, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EventLogBuilder log;
        log.add(0x17, {2024, 1, 1, 0, 0, 0});
        log.addRaw(c.tail);
        EXPECT_EQ(split(log.bytes()).size(), c.expected);
    }
    EXPECT_EQ(split(Bytes(10, 0)).size(), 0u);  // shorter than the header

    EventLogBuilder full;
    for (int i = 0; i < 300; ++i)
        full.add(0x17, {2024, 1, 1, 0, 0, 0});
    std::vector<LogBuf> entries = split(full.bytes());
    ASSERT_EQ(entries.size(), kMaxLogEntries);
    EXPECT_EQ(entries.back().index, 256);
}

LogBuf entry(uint8_t type, std::initializer_list<uint8_t> dateTime, Bytes data = {})
{
    LogBuf e{};
    e.index = 1;
    e.type = type;
    e.length = static_cast<uint8_t>(8 + data.size());
    std::copy(dateTime.begin(), dateTime.end(), e.dateTime);
    std::copy(data.begin(), data.begin() + std::min<size_t>(data.size(), 12), e.data);
    return e;
}

const LocatorLookup kNoLocator = [](uint16_t, char *, size_t) { return SMBIOS_E_NOT_FOUND; };

SelRecord convert(const LogBuf &e, const LocatorLookup &locator = kNoLocator)
{
    SelRecord r;
    std::memset(&r, 0xAB, sizeof r);
    convertLogEntry(e, &r, locator);
    return r;
}

TEST(LogRecord, BcdDates)
{
    struct Case
    {
        const char *name;
        std::initializer_list<uint8_t> bcd;
        int year, month, day, hour, minute, second;
    };
    const Case cases[] = {
        {"2003", {0x03, 0x12, 0x31, 0x23, 0x59, 0x59}, 103, 11, 31, 23, 59, 59},
        {"1985", {0x85, 0x01, 0x02, 0x03, 0x04, 0x05}, 85, 0, 2, 3, 4, 5},
        {"1980", {0x80, 0x06, 0x15, 0, 0, 0}, 80, 5, 15, 0, 0, 0},
        {"2079", {0x79, 0x06, 0x15, 0, 0, 0}, 179, 5, 15, 0, 0, 0},
        {"invalid_year", {0xA0, 0x06, 0x15, 0, 0, 0}, 0, 5, 15, 0, 0, 0},
        {"month_zero", {0x24, 0x00, 0x15, 0, 0, 0}, 124, 0, 16, 0, 0, 0},
        {"invalid_nibbles", {0x24, 0x1A, 0x3F, 0x2F, 0, 0}, 124, 19, 45, 35, 0, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        SelRecord r = convert(entry(0x17, c.bcd));
        EXPECT_EQ(+r.eventTime.tm_year, c.year);
        EXPECT_EQ(+r.eventTime.tm_mon, c.month);
        EXPECT_EQ(+r.eventTime.tm_mday, c.day);
        EXPECT_EQ(+r.eventTime.tm_hour, c.hour);
        EXPECT_EQ(+r.eventTime.tm_min, c.minute);
        EXPECT_EQ(+r.eventTime.tm_sec, c.second);
        EXPECT_EQ(+r.eventTime.tm_wday, 0);
        EXPECT_EQ(+r.eventTime.tm_isdst, 0);
        EXPECT_EQ(+r.eventTime.tm_zone, 0);
    }
}

TEST(LogRecord, SeveritiesTypeTextsAndPlainDetails)
{
    struct Case
    {
        uint8_t type;
        uint16_t severity;
        const char *typeText;
        const char *detail;
    };
    const Case cases[] = {
        {0x17, 2, "System boot", "No Detail Information"},
        {0x88, 2, "AC Power Recovery", ""},
        {0x16, 2, "Log Area Reset/Cleared", ""},
        {0x00, 2, "Reserved", "No Detail Information"},
        {0x0F, 2, "Reserved", "No Detail Information"},
        {0x12, 2, "System configuration information", "No Detail Information"},
        {0x0B, 16, "CPU Failure", "No Detail Information"},
        {0x50, 16, "No information", "No Detail Information"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.type);
        SelRecord r = convert(entry(c.type, {0x24, 1, 1, 0, 0, 0}, {1, 2, 3, 4}));
        EXPECT_EQ(+r.eventType, c.type);
        EXPECT_EQ(+r.entryLength, 12);
        EXPECT_EQ(+r.severity, c.severity);
        EXPECT_STREQ(r.eventTypeText, c.typeText);
        EXPECT_STREQ(r.detailText, c.detail);
        EXPECT_EQ(+r.dataLength, 0);
        EXPECT_EQ(r.variableData[0], 0);
        EXPECT_EQ(+r.hasMultipleEventCounter, 0);
        for (uint8_t b : r.reserved)
            EXPECT_EQ(b, 0);
    }
}

TEST(LogRecord, EccCounterAndLocator)
{
    Bytes data = {0x00, 0x06, 0xFC, 0xFF, 0xFF, 0xFF};
    auto found = [](uint16_t handle, char *out, size_t size) {
        EXPECT_EQ(handle, 0x0600);
        snprintf(out, size, "DIMM A1");
        return 0;
    };
    SelRecord r = convert(entry(0x01, {0x24, 1, 1, 0, 0, 0}, data), found);
    EXPECT_EQ(+r.hasMultipleEventCounter, 1);
    EXPECT_EQ(+r.multipleEventCounter, 0xFFFFFFFCu);
    EXPECT_EQ(+r.multipleEventCount, 3);
    EXPECT_EQ(+r.dataLength, 2);
    EXPECT_EQ(r.variableData[0], 0x00);
    EXPECT_EQ(r.variableData[1], 0x06);
    EXPECT_EQ(r.variableData[2], 0);
    EXPECT_EQ(+r.severity, 16);
    EXPECT_STREQ(r.detailText, "Single-bit ECC Error - ,DIMM A1");

    r = convert(entry(0x02, {0x24, 1, 1, 0, 0, 0}, data));
    EXPECT_STREQ(r.detailText, "Multi-bit ECC Error - ,Memory Device Locator is not found");
    auto failed = [](uint16_t, char *, size_t) { return SMBIOS_E_FAILED; };
    r = convert(entry(0x07, {0x24, 1, 1, 0, 0, 0}, data), failed);
    EXPECT_STREQ(r.detailText, "Multi-bit ECC Error - ,Looking for Memory Device Locator is failed");

    // An entry too short for the counter: the missing bytes count as 0.
    r = convert(entry(0x01, {0x24, 1, 1, 0, 0, 0}, {0x00, 0x06}));
    EXPECT_EQ(+r.multipleEventCounter, 0u);
    EXPECT_EQ(+r.multipleEventCount, 33);
}

TEST(LogRecord, KeyedDetails)
{
    struct Case
    {
        const char *name;
        uint8_t type;
        Bytes data;
        uint8_t dataLength;
        const char *detail;
    };
    const Case cases[] = {
        {"post_first_only", 0x08, {0x08, 0, 0, 0, 0x80, 0, 0, 0}, 8, "CMOS Battery Failure"},
        {"post_both", 0x08, {0, 0, 0, 0x01, 0x80, 0, 0, 0}, 8,
         "No Information,PCI Memory Conflict"},
        {"pci_found", 0x09, {0x00, 0x07, 0x04, 0x99}, 3, "VGA - PCI Parity/System Error"},
        {"pci_unknown", 0x0A, {0x01, 0x07, 0x04}, 3, "No information"},
        {"system_limit", 0x10, {0x30, 0, 0, 0x80}, 4, "Processor Hot, #1"},
        {"system_limit_unknown", 0x10, {0x31, 0, 0, 0x80}, 4, "No Information"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        SelRecord r = convert(entry(c.type, {0x24, 1, 1, 0, 0, 0}, c.data));
        EXPECT_EQ(+r.dataLength, c.dataLength);
        EXPECT_EQ(0, std::memcmp(r.variableData, c.data.data(), c.dataLength));
        EXPECT_EQ(r.variableData[c.dataLength], 0);
        EXPECT_STREQ(r.detailText, c.detail);
    }
}
}  // namespace
