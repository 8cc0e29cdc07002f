// DriverOptions.h - the driver's command line.
#ifndef SMBIOSDRV_DRIVER_OPTIONS_H
#define SMBIOSDRV_DRIVER_OPTIONS_H

#include <optional>
#include <string>

namespace smbiosdrv
{
struct Options
{
    std::string image;
    std::string eventLog;
    std::string cmos;
    std::string pidFile;
    bool foreground = false;
    bool exitWithParent = false;
};

// The --help text.
extern const char kUsage[];

// The options; none (after a message for an unexpected argument) when the
// command line is bad, which ends the driver with status 2 and the usage
// hint. `help` is set by --help.
std::optional<Options> parseOptions(int argc, char **argv, bool &help);
}  // namespace smbiosdrv

#endif
