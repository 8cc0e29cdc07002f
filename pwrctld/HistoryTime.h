// HistoryTime.h - the times of the availability history: the boot time
// from /proc/uptime and the date-time text the records carry.
#ifndef PWRCTLD_HISTORYTIME_H
#define PWRCTLD_HISTORYTIME_H

#include <ctime>
#include <string>

namespace pwrctl
{
// The CIM date-time text of the moment `t` as the local clock shows it:
// the 14 digits of the local date and time, ".000000", and the offset from
// UTC in force at that moment in minutes, signed and three digits wide
// ("20040302140509.000000+480", "...-300"): 25 characters, naming the
// right instant whatever the machine's time zone.
std::string dateTimeText(std::time_t t);

// The boot time in seconds since the epoch: `now` minus the whole seconds
// of the first number in /proc/uptime (resolved under HWMON_ROOT). 0 when
// the file is missing, lacks its owner-read bit, cannot be opened, or does
// not start with a number of seconds.
std::time_t getStartUpTime(std::time_t now);
}  // namespace pwrctl

#endif
