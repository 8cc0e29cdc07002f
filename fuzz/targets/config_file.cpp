// Fuzz target: the management configuration file, as both of its readers
// see it - the configuration provider's (ReadConfigFile's parseConfigFile)
// and the trap daemon's (loadTrapConfig's parseTrapConfig) - with the
// file's content as input. What the provider accepts must be written back
// (WriteConfigFile's configFileContent) and read again unchanged, and the
// trap daemon must read the same destinations from those bytes: it is how
// the provider hands them to the daemon.
#include "FuzzSupport.h"
#include "TrapConfig.h"
#include "hwmon_config.h"

#include <cstring>
#include <string>

namespace
{
const unsigned char *slot(const unsigned char *record, unsigned i)
{
    return record + HWMON_CONFIG_SLOTS + i * HWMON_CONFIG_SLOT_SIZE;
}

void checkRecord(const unsigned char *record)
{
    const unsigned count = record[HWMON_CONFIG_DESTINATION_COUNT];
    FUZZ_CHECK(count <= HWMON_CONFIG_MAX_DESTINATIONS, count << " destinations read");
    for (unsigned i = 0; i < count; ++i)
    {
        const char *text = reinterpret_cast<const char *>(slot(record, i));
        FUZZ_CHECK(hwmon_fuzz::terminated(text, HWMON_CONFIG_SLOT_SIZE),
                   "destination " << i << " is not terminated");
        FUZZ_CHECK(text[0] != '\0' && std::strchr(text, ';') == nullptr,
                   "destination " << i << " is \"" << text << "\"");
    }
}

// The trap daemon reads the destinations the provider wrote.
void checkTrapDaemonAgrees(const unsigned char *record, const std::string &written)
{
    const unsigned count = record[HWMON_CONFIG_DESTINATION_COUNT];
    for (unsigned i = 0; i < count; ++i)
    {
        // The daemon's list ends at a 0xFF byte; such a text cannot be
        // handed over.
        if (std::strchr(reinterpret_cast<const char *>(slot(record, i)), '\xFF') != nullptr)
            return;
    }
    seltrap::ConfigRecord config;
    FUZZ_CHECK(seltrap::parseTrapConfig(written, &config) == 0, "the trap daemon refuses the written file");
    FUZZ_CHECK(std::memcmp(config.header, record, HWMON_CONFIG_HEADER_SIZE) == 0,
               "the trap daemon reads another header");
    FUZZ_CHECK(seltrap::destinationCount(config) == int(count), "the trap daemon reads "
                                                                    << seltrap::destinationCount(config)
                                                                    << " of " << count);
    for (unsigned i = 0; i < count; ++i)
        FUZZ_CHECK(std::strcmp(config.destinations[i],
                               reinterpret_cast<const char *>(slot(record, i))) == 0,
                   "destination " << i << ": the daemon reads \"" << config.destinations[i]
                                  << "\", the provider \"" << slot(record, i) << "\"");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes = hwmon_fuzz::toText(data, size);
    seltrap::ConfigRecord config;
    if (seltrap::parseTrapConfig(bytes, &config) == 0)
    {
        for (int i = 0; i < seltrap::destinationCount(config); ++i)
            FUZZ_CHECK(hwmon_fuzz::terminated(config.destinations[i], sizeof config.destinations[i]),
                       "the daemon's destination " << i << " is not terminated");
    }

    unsigned char record[HWMON_CONFIG_RECORD_SIZE];
    if (hwmon::parseConfigFile(bytes, record) != 0)
        return 0;
    checkRecord(record);
    const std::string written = hwmon::configFileContent(record);
    unsigned char again[HWMON_CONFIG_RECORD_SIZE];
    FUZZ_CHECK(hwmon::parseConfigFile(written, again) == 0, "the file written cannot be read");
    FUZZ_CHECK(std::memcmp(record, again, HWMON_CONFIG_HEADER_SIZE) == 0,
               "the header changed through a write");
    for (unsigned i = 0; i < record[HWMON_CONFIG_DESTINATION_COUNT]; ++i)
        FUZZ_CHECK(std::strcmp(reinterpret_cast<const char *>(slot(record, i)),
                               reinterpret_cast<const char *>(slot(again, i))) == 0,
                   "destination " << i << " changed through a write");
    checkTrapDaemonAgrees(record, written);
    return 0;
}
