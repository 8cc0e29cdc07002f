// HostAndTime.h - the agent address and the times of the traps: this
// host's address, an entry's time as the traps give it, the poll period.
#ifndef SELTRAPD_HOST_AND_TIME_H
#define SELTRAPD_HOST_AND_TIME_H

#include <cstdint>
#include <ctime>
#include <string>

#include "smbios_access.h"

namespace seltrap
{
// Dotted IPv4 address of this host's name, "" when it does not resolve.
std::string localIpAddress();

// The record's time as a native broken-down time.
struct tm toTm(const SelTime &time);
// "%Y%m%d%H%M%S.000000" (21 characters).
std::string selTimeString(const struct tm &time);
// Seconds from 1998-01-01 00:00:00 to the entry's time, both local time;
// normalises `time` in place (mktime).
int32_t petTimestamp(struct tm &time);
// Offset east of UTC in minutes in force at a time normalised by mktime.
int16_t utcOffsetMinutes(const struct tm &normalised);

// Poll period in milliseconds: 10 seconds. Tests set SELTRAPD_POLL_MS
// (1 to 600000) to shorten it.
unsigned pollPeriodMs();
}  // namespace seltrap

#endif
