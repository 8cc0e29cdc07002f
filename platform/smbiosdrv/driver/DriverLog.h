// DriverLog.h - where the driver's messages go: standard error as
// "smbiosdrv: MESSAGE", or syslog once it runs as a daemon.
#ifndef SMBIOSDRV_DRIVER_LOG_H
#define SMBIOSDRV_DRIVER_LOG_H

#include <syslog.h>

#include <string>

namespace smbiosdrv
{
// `priority` is syslog's (LOG_ERR, LOG_WARNING, LOG_INFO).
void report(int priority, const std::string &message);
// From now on to syslog (ident "smbiosdrv", with the pid, facility daemon).
void reportToSyslog();
}  // namespace smbiosdrv

#endif
