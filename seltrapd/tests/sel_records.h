// sel_records.h - building event-log records and configuration files for
// the seltrapd tests.
#ifndef SELTRAPD_TESTS_SEL_RECORDS_H
#define SELTRAPD_TESTS_SEL_RECORDS_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

// The configuration file: header (count at byte 2) and the raw list bytes.
inline std::string configFile(uint8_t count, const std::string &list)
{
    std::string header = {0, 0, static_cast<char>(count), 0, 0, '\xff', '\xff', '\xff', '\xff'};
    return header + list;
}

constexpr char kConfigPath[] = "/usr/local/share/vov/smbiosConfiguration.dat";
}  // namespace seltrap_testing

#endif
