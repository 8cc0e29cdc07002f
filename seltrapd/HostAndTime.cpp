// HostAndTime.cpp - this host's address, the trap times, the poll period.
#include "HostAndTime.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace seltrap
{
namespace
{
constexpr unsigned kDefaultPollMs = 10000;
}  // namespace

std::string localIpAddress()
{
    char name[256] = {};
    if (gethostname(name, 255) != 0)
        return "";
    const hostent *host = gethostbyname(name);
    if (!host || host->h_addrtype != AF_INET || !host->h_addr_list || !host->h_addr_list[0])
        return "";
    in_addr address;
    std::memcpy(&address, host->h_addr_list[0], sizeof address);
    return inet_ntoa(address);
}

struct tm toTm(const SelTime &time)
{
    struct tm out = {};
    out.tm_sec = time.tm_sec;
    out.tm_min = time.tm_min;
    out.tm_hour = time.tm_hour;
    out.tm_mday = time.tm_mday;
    out.tm_mon = time.tm_mon;
    out.tm_year = time.tm_year;
    out.tm_wday = time.tm_wday;
    out.tm_yday = time.tm_yday;
    out.tm_isdst = time.tm_isdst;
    return out;
}

std::string selTimeString(const struct tm &time)
{
    char buffer[30];
    if (std::strftime(buffer, sizeof buffer, "%Y%m%d%H%M%S.000000", &time) == 0)
        return "";
    return buffer;
}

int32_t petTimestamp(struct tm &time)
{
    // Both times as the record gives them (daylight flag 0): the difference
    // is the wall-clock distance to the PET epoch.
    struct tm epoch = {};
    epoch.tm_year = 98;
    epoch.tm_mday = 1;
    const time_t base = std::mktime(&epoch);
    return static_cast<int32_t>(std::mktime(&time) - base);
}

int16_t utcOffsetMinutes(const struct tm &normalised)
{
    return static_cast<int16_t>(normalised.tm_gmtoff / 60);
}

unsigned pollPeriodMs()
{
    const char *setting = std::getenv("SELTRAPD_POLL_MS");
    if (!setting || !*setting)
        return kDefaultPollMs;
    char *end = nullptr;
    unsigned long value = std::strtoul(setting, &end, 10);
    return *end == '\0' && value >= 1 && value <= 600000 ? static_cast<unsigned>(value)
                                                         : kDefaultPollMs;
}
}  // namespace seltrap
