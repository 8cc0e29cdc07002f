// sel_records.h - building event-log records and configuration files for
// the seltrapd tests.
#ifndef SELTRAPD_TESTING_SEL_RECORDS_H
#define SELTRAPD_TESTING_SEL_RECORDS_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "SmbiosSelService.h"
#include "smbios_access.h"

namespace seltrap_testing
{
// A local date and time as the library hands it (daylight flag 0).
inline SelTime selTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    SelTime t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

inline SelRecord selRecord(uint16_t eventType, const std::vector<uint8_t> &data = {},
                           SelTime time = selTime(2024, 5, 17, 10, 30))
{
    SelRecord r;
    std::memset(&r, 0, sizeof r);
    r.eventType = eventType;
    std::copy_n(data.begin(), std::min(data.size(), sizeof r.variableData), r.variableData);
    r.eventTime = time;
    return r;
}

// Stands in for the stored bytes of the entry a record was made from: its
// type and length first (as stored), then every byte of the record, so two
// records differ in their bytes exactly when they differ.
inline std::string rawOf(const SelRecord &record)
{
    std::string raw = {static_cast<char>(record.eventType), static_cast<char>(record.entryLength)};
    raw.append(reinterpret_cast<const char *>(&record), sizeof record);
    return raw;
}

// The configuration file: header (count at byte 2) and the raw list bytes.
inline std::string configFile(uint8_t count, const std::string &list)
{
    std::string header = {0, 0, static_cast<char>(count), 0, 0, '\xff', '\xff', '\xff', '\xff'};
    return header + list;
}

// Wall-clock seconds from 1998-01-01 00:00:00 to `time`, in any zone.
inline long petSeconds(const SelTime &time)
{
    struct tm at = seltrap::toTm(time);
    struct tm epoch = seltrap::toTm(selTime(1998, 1, 1));
    return static_cast<long>(timegm(&at) - timegm(&epoch));
}

// The 94 PET data digits trapgen is given for row 8 ("CPU 1 Temp").
inline std::string cpuTempPetData(long timestamp, int16_t utcOffset)
{
    char times[13];
    std::snprintf(times, sizeof times, "%08lx%04x", static_cast<unsigned long>(timestamp) & 0xFFFFFFFFul,
                  static_cast<unsigned>(static_cast<uint16_t>(utcOffset)));
    return std::string(36, '0') + times + "103010FF0003000000" + std::string(12, '0') + "19" +
           "0000041a" + "003B" + "C1";
}

constexpr char kConfigPath[] = "/usr/local/share/vov/smbiosConfiguration.dat";
}  // namespace seltrap_testing

#endif
