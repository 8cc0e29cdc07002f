// TrapConfig.h - the trap destinations as the daemon reads them from the
// management configuration file (hwmon_config.h).
#ifndef SELTRAPD_TRAP_CONFIG_H
#define SELTRAPD_TRAP_CONFIG_H

#include "hwmon_config.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace seltrap
{
// The daemon's copy of the head of the configuration file (hwmon_config.h):
// the 9-byte header and 8 destination slots of 24 bytes (201 bytes).
constexpr int kMaxDestinations = HWMON_CONFIG_MAX_DESTINATIONS;
constexpr size_t kDestinationSlot = HWMON_CONFIG_SLOT_SIZE;
struct ConfigRecord
{
    uint8_t header[HWMON_CONFIG_HEADER_SIZE];  // with HWMON_CONFIG_DESTINATION_COUNT
    char destinations[kMaxDestinations][kDestinationSlot];
};
static_assert(sizeof(ConfigRecord) == HWMON_CONFIG_RECORD_SIZE, "ConfigRecord layout");

// Reads the destinations from the configuration file: 0, or -1 (null
// record, file missing or not writable, short header, fewer terminated
// destinations than announced). A destination is cut at 23 characters and
// at most 8 are read.
int loadTrapConfig(ConfigRecord *config);
// The same from the file's bytes, with the same messages (a short header:
// "fread error").
int parseTrapConfig(std::string_view bytes, ConfigRecord *config);
// Number of destination slots to send to: the announced count, at most 8.
int destinationCount(const ConfigRecord &config);
}  // namespace seltrap

#endif
