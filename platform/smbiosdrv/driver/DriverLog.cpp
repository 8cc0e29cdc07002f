// DriverLog.cpp - the driver's messages.
#include "DriverLog.h"

#include <cstdio>

namespace smbiosdrv
{
namespace
{
bool g_syslog = false;
}  // namespace

void report(int priority, const std::string &message)
{
    if (g_syslog)
        syslog(priority, "%s", message.c_str());
    else
        std::fprintf(stderr, "smbiosdrv: %s\n", message.c_str());
}

void reportToSyslog()
{
    g_syslog = true;
    openlog("smbiosdrv", LOG_PID, LOG_DAEMON);
}
}  // namespace smbiosdrv
