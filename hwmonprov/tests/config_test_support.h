// config_test_support.h - configuration records and files spelled out
// field by field, for the tests of the file and of its provider.
#ifndef HWMONPROV_CONFIG_TEST_SUPPORT_H
#define HWMONPROV_CONFIG_TEST_SUPPORT_H

#include "hwmon_config.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hwmonprov_testing
{
struct Config
{
    uint8_t shutdownTempHigh = 0;
    uint8_t powerOnEnabled = 0;
    uint16_t platform = 0;
    int32_t powerOnTime = 0;
    std::vector<std::string> destinations;

    bool operator==(const Config& other) const
    {
        return shutdownTempHigh == other.shutdownTempHigh &&
               powerOnEnabled == other.powerOnEnabled && platform == other.platform &&
               powerOnTime == other.powerOnTime && destinations == other.destinations;
    }
};

// The nine header bytes, little-endian, with `count` as the destination
// count.
inline std::string headerBytes(const Config& c, uint8_t count)
{
    uint32_t t = static_cast<uint32_t>(c.powerOnTime);
    const unsigned char bytes[HWMON_CONFIG_HEADER_SIZE] = {
        c.shutdownTempHigh,
        c.powerOnEnabled,
        count,
        static_cast<unsigned char>(c.platform),
        static_cast<unsigned char>(c.platform >> 8),
        static_cast<unsigned char>(t),
        static_cast<unsigned char>(t >> 8),
        static_cast<unsigned char>(t >> 16),
        static_cast<unsigned char>(t >> 24)};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The file as the format defines it: header, then each text and ';'.
inline std::string fileBytes(const Config& c)
{
    std::string bytes = headerBytes(c, static_cast<uint8_t>(c.destinations.size()));
    for (const std::string& d : c.destinations)
        bytes += d + ";";
    return bytes;
}

// A record: header and one slot per destination (cut to the slot).
inline std::vector<unsigned char> recordOf(const Config& c)
{
    std::vector<unsigned char> record(HWMON_CONFIG_RECORD_SIZE, 0);
    std::string header = headerBytes(c, static_cast<uint8_t>(c.destinations.size()));
    std::copy(header.begin(), header.end(), record.begin());
    for (size_t i = 0; i < c.destinations.size() && i < HWMON_CONFIG_MAX_DESTINATIONS; ++i)
    {
        const std::string& d = c.destinations[i];
        std::copy_n(d.begin(), std::min<size_t>(d.size(), HWMON_CONFIG_SLOT_SIZE),
                    record.begin() + HWMON_CONFIG_SLOTS + i * HWMON_CONFIG_SLOT_SIZE);
    }
    return record;
}

// The fields of a record that ReadConfigFile filled.
inline Config configOf(const std::vector<unsigned char>& r)
{
    Config c;
    c.shutdownTempHigh = r[HWMON_CONFIG_SHUTDOWN_TEMP_HIGH];
    c.powerOnEnabled = r[HWMON_CONFIG_POWER_ON_ENABLED];
    c.platform =
        static_cast<uint16_t>(r[HWMON_CONFIG_PLATFORM] | r[HWMON_CONFIG_PLATFORM + 1] << 8);
    const unsigned char* t = &r[HWMON_CONFIG_POWER_ON_TIME];
    c.powerOnTime = static_cast<int32_t>(uint32_t(t[0]) | uint32_t(t[1]) << 8 |
                                         uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24);
    for (unsigned i = 0; i < r[HWMON_CONFIG_DESTINATION_COUNT] && i < HWMON_CONFIG_MAX_DESTINATIONS;
         ++i)
    {
        const char* slot =
            reinterpret_cast<const char*>(&r[HWMON_CONFIG_SLOTS + i * HWMON_CONFIG_SLOT_SIZE]);
        c.destinations.emplace_back(slot, strnlen(slot, HWMON_CONFIG_SLOT_SIZE));
    }
    return c;
}
}  // namespace hwmonprov_testing

#endif
