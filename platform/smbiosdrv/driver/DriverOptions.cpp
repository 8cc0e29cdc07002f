// DriverOptions.cpp - the driver's command line and its --help text.
#include "DriverOptions.h"

#include <getopt.h>

#include <cstdio>

namespace smbiosdrv
{
extern const char kUsage[] =
    "Usage: smbiosdrv [OPTION]...\n"
    "Serves the SMBIOS driver requests on the file $HWMON_ROOT/dev/smbios\n"
    "(/dev/smbios when HWMON_ROOT is unset), a FUSE mount.\n"
    "\n"
    "  --image FILE       serve the table of FILE, an image in the format of\n"
    "                     `dmidecode --dump-bin`; default: this machine's table\n"
    "                     from /sys/firmware/dmi/tables\n"
    "  --event-log FILE   a copy of the event-log area that the first type-15\n"
    "                     structure names (a 16-byte header, then entries),\n"
    "                     served instead of the area itself; read anew at every\n"
    "                     request, rewritten when cleared. Without it, this\n"
    "                     machine's table is served with its own event log:\n"
    "                     physical memory (access method 3) through /dev/mem, or\n"
    "                     the index/data ports it names (methods 0-2) through\n"
    "                     /dev/port; other methods cannot be read\n"
    "  --cmos FILE        initial contents of an emulated 256-byte CMOS bank\n"
    "                     behind ports 0x70/0x71 and 0x72/0x73. Without it, this\n"
    "                     machine's ports through /dev/port (index writes to 0x72\n"
    "                     and data reads of 0x73 only); with --image, zeros\n"
    "  --foreground       stay in the foreground, messages on standard error\n"
    "  --pid-file FILE    write the driver's process id to FILE\n"
    "  --exit-with-parent with --foreground: stop when the process that started\n"
    "                     the driver ends (test harnesses)\n"
    "  --help             show this text\n"
    "\n"
    "The driver logs at start what serves the table, the event log and the CMOS\n"
    "ports. Reading this machine's memory and ports needs root (CAP_SYS_RAWIO).\n"
    "SIGTERM and SIGINT unmount and stop the driver; if it dies, the mount goes\n"
    "with it.\n";

std::optional<Options> parseOptions(int argc, char **argv, bool &help)
{
    enum
    {
        kImage = 1,
        kEventLog,
        kCmos,
        kPidFile,
        kForeground,
        kExitWithParent,
        kHelp
    };
    static const struct option longOptions[] = {
        {"image", required_argument, nullptr, kImage},
        {"event-log", required_argument, nullptr, kEventLog},
        {"cmos", required_argument, nullptr, kCmos},
        {"pid-file", required_argument, nullptr, kPidFile},
        {"foreground", no_argument, nullptr, kForeground},
        {"exit-with-parent", no_argument, nullptr, kExitWithParent},
        {"help", no_argument, nullptr, kHelp},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    int c;
    while ((c = getopt_long(argc, argv, "", longOptions, nullptr)) != -1)
    {
        switch (c)
        {
        case kImage:
            options.image = optarg;
            break;
        case kEventLog:
            options.eventLog = optarg;
            break;
        case kCmos:
            options.cmos = optarg;
            break;
        case kPidFile:
            options.pidFile = optarg;
            break;
        case kForeground:
            options.foreground = true;
            break;
        case kExitWithParent:
            options.exitWithParent = true;
            break;
        case kHelp:
            help = true;
            return options;
        default:
            return std::nullopt;
        }
    }
    if (optind < argc)
    {
        std::fprintf(stderr, "smbiosdrv: unexpected argument '%s'\n", argv[optind]);
        return std::nullopt;
    }
    return options;
}
}  // namespace smbiosdrv
