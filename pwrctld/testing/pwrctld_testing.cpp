#include "pwrctld_testing.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "PowerCtrl.h"

using namespace Pegasus;

namespace pwrctld_testing
{
::testing::AssertionResult safeRoot(const char *root)
{
    std::string prefix = root ? root : "";
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    if (prefix.empty())
        return ::testing::AssertionFailure()
               << "refusing to run pwrctld: HWMON_ROOT is unset or \"/\", so poweroff and "
                  "reboot would be this machine's own";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult safeRoot()
{
    return safeRoot(std::getenv("HWMON_ROOT"));
}

void writeStandIn(const std::string &path, const std::string &log, int status, unsigned mode)
{
    hwmon_testing::writeFile(path,
                             "#!/bin/sh\n"
                             "echo \"$0 $#\" >> '" + log + "'\n"
                             "exit " + std::to_string(status) + "\n",
                             mode);
}

std::vector<std::string> logLines(const std::string &log)
{
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

ScopedZone::ScopedZone(const char *tz) : _env(std::make_unique<hwmon_testing::ScopedEnv>("TZ", tz))
{
    tzset();
}

ScopedZone::~ScopedZone()
{
    _env.reset();
    tzset();
}

std::time_t localTime(int year, int month, int day, int hour, int minute, int second)
{
    struct tm fields = {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

CIMObjectPath calendarPath(const std::string &id)
{
    Array<CIMKeyBinding> keys;
    keys.append(CIMKeyBinding("InstanceID", id.c_str(), CIMKeyBinding::STRING));
    return CIMObjectPath(String(), CIMNamespaceName(pwrctl::NAMESPACE), pwrctl::PWCTL_CALENDAR,
                         keys);
}

CIMInstance calendarEntry(const std::string &id, uint8_t actionType, uint8_t actionPointType,
                          uint32_t actionPoint)
{
    CIMInstance entry(pwrctl::PWCTL_CALENDAR);
    entry.addProperty(CIMProperty("InstanceID", CIMValue(String(id.c_str()))));
    entry.addProperty(CIMProperty(pwrctl::PROPERTY_NAME_ACTIONTYPE, CIMValue(Uint8(actionType))));
    entry.addProperty(
        CIMProperty(pwrctl::PROPERTY_NAME_ACTIONPOINTTYPE, CIMValue(Uint8(actionPointType))));
    entry.addProperty(
        CIMProperty(pwrctl::PROPERTY_NAME_ACTIONPOINT, CIMValue(Uint32(actionPoint))));
    return entry;
}

std::string str(const String &s)
{
    return static_cast<const char *>(s.getCString());
}
}  // namespace pwrctld_testing
