// TrapConfig.cpp - the daemon's reader of the configuration file.
#include "TrapConfig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "hwmon_root.h"

namespace seltrap
{
int loadTrapConfig(ConfigRecord *config)
{
    if (!config)
        return -1;
    // "rb+": the file must be writable, as for the provider that owns it.
    FILE *file = std::fopen(hwmon::rootPath(HWMON_CONFIG_FILE).c_str(), "rb+");
    if (!file)
    {
        std::printf("fopen error\n");
        return -1;
    }
    std::string bytes;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    std::fclose(file);
    return parseTrapConfig(bytes, config);
}

int parseTrapConfig(std::string_view bytes, ConfigRecord *config)
{
    if (!config)
        return -1;
    std::memset(config, 0, sizeof *config);
    if (bytes.size() < sizeof config->header)
    {
        std::printf("fread error\n");
        return -1;
    }
    std::memcpy(config->header, bytes.data(), sizeof config->header);
    size_t next = sizeof config->header;
    bool atEnd = false;
    for (int i = 0; i < destinationCount(*config) && !atEnd; ++i)
    {
        char *slot = config->destinations[i];
        size_t length = 0;
        for (;;)
        {
            int c = next < bytes.size() ? static_cast<unsigned char>(bytes[next++]) : EOF;
            if (c == EOF || c == 0xFF)  // a 0xFF byte ends the list as well
            {
                atEnd = true;
                break;
            }
            if (c == ';')
                break;
            if (length + 1 < kDestinationSlot)  // longer texts are cut
            {
                slot[length++] = static_cast<char>(c);
                std::printf("char:%c\n", c);
            }
        }
        slot[length] = '\0';
    }
    return atEnd ? -1 : 0;
}

int destinationCount(const ConfigRecord &config)
{
    return std::min<int>(config.header[HWMON_CONFIG_DESTINATION_COUNT], kMaxDestinations);
}
}  // namespace seltrap
