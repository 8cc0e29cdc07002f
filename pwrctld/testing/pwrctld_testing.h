// pwrctld_testing.h - helpers of the power control daemon's tests: the
// guard that keeps every test away from this machine's real poweroff and
// reboot, stand-in commands, time zones and calendar entries.
#ifndef PWRCTLD_TESTING_PWRCTLD_TESTING_H
#define PWRCTLD_TESTING_PWRCTLD_TESTING_H

#include <Pegasus/Common/CIMInstance.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "hwmon_testing.h"

namespace pwrctld_testing
{
// Success only when `root` (as HWMON_ROOT) names a directory other than
// "/", so the power commands resolve to stand-ins; the form without an
// argument checks the environment's HWMON_ROOT. Every test that runs the
// daemon or its command search checks this first.
::testing::AssertionResult safeRoot(const char *root);
::testing::AssertionResult safeRoot();

// A stand-in for a power command at `path`: appends "<its path> <number of
// arguments>" to `log` and exits with `status`.
void writeStandIn(const std::string &path, const std::string &log, int status = 0,
                  unsigned mode = 0755);

// The lines of a stand-in log (empty when it never ran).
std::vector<std::string> logLines(const std::string &log);

// Sets TZ (and the C library's idea of the zone) for a scope.
class ScopedZone
{
public:
    explicit ScopedZone(const char *tz);
    ~ScopedZone();

private:
    std::unique_ptr<hwmon_testing::ScopedEnv> _env;
};

// Seconds since the epoch of a local date and time in the current zone.
std::time_t localTime(int year, int month, int day, int hour, int minute, int second);

// A calendar entry with the key InstanceID `id`.
Pegasus::CIMInstance calendarEntry(const std::string &id, uint8_t actionType,
                                   uint8_t actionPointType, uint32_t actionPoint);
// Its path (class and key).
Pegasus::CIMObjectPath calendarPath(const std::string &id);

std::string str(const Pegasus::String &s);
}  // namespace pwrctld_testing

#endif
