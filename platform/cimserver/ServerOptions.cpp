// ServerOptions.cpp - command-line parsing for cimserver.
#include "ServerOptions.h"

#include <hwmon_root.h>

#include <arpa/inet.h>
#include <getopt.h>

#include <cstdlib>
#include <cstring>

namespace cimserver
{

namespace
{
enum OptionId
{
    kHome = 1000,
    kProviderDir,
    kAuth,
    kNoAuth,
    kPidFile,
    kForeground,
    kLog,
    kLogLevel,
    kThreads,
    kVersion
};

constexpr struct option kLongOptions[] = {
    {"listen", required_argument, nullptr, 'l'},
    {"port", required_argument, nullptr, 'p'},
    {"home", required_argument, nullptr, kHome},
    {"provider-dir", required_argument, nullptr, kProviderDir},
    {"auth", required_argument, nullptr, kAuth},
    {"no-auth", no_argument, nullptr, kNoAuth},
    {"daemon", no_argument, nullptr, 'd'},
    {"pid-file", required_argument, nullptr, kPidFile},
    {"foreground", no_argument, nullptr, kForeground},
    {"log", required_argument, nullptr, kLog},
    {"log-level", required_argument, nullptr, kLogLevel},
    {"threads", required_argument, nullptr, kThreads},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0}};

bool parseNumber(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    errno = 0;
    value = strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && errno == 0 && value >= low && value <= high;
}
}  // namespace

std::string resolvePegasusHome(const std::string& option)
{
    if (!option.empty())
        return option;
    const char* env = getenv("PEGASUS_HOME");
    if (env && *env)
        return env;
    return hwmon::rootPath(kDefaultPegasusHome);
}

bool isLoopbackAddress(const std::string& address)
{
    if (address == "localhost")
        return true;
    unsigned char bytes[16];
    if (inet_pton(AF_INET, address.c_str(), bytes) == 1)
        return bytes[0] == 127;
    if (inet_pton(AF_INET6, address.c_str(), bytes) == 1)
    {
        static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::memcmp(bytes, loopback, sizeof loopback) == 0;
    }
    return false;
}

bool parseServerOptions(int argc, char* argv[], ServerOptions& options, std::string& error)
{
    std::string home;
    std::string providerDir;
    long number = 0;
    optind = 0;  // start over (tests parse several command lines)
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":l:p:dh", kLongOptions, nullptr)) != -1)
    {
        switch (c)
        {
        case 'l':
            options.listenAddress = optarg;
            break;
        case 'p':
            if (!parseNumber(optarg, 0, 65535, number))
            {
                error = std::string("invalid port \"") + optarg + "\" (0 to 65535)";
                return false;
            }
            options.port = int(number);
            break;
        case kHome:
            home = optarg;
            break;
        case kProviderDir:
            providerDir = optarg;
            break;
        case kAuth:
            if (std::strcmp(optarg, "on") != 0 && std::strcmp(optarg, "off") != 0)
            {
                error = std::string("--auth takes on or off, not \"") + optarg + "\"";
                return false;
            }
            options.authentication = std::strcmp(optarg, "on") == 0;
            break;
        case kNoAuth:
            options.authentication = false;
            break;
        case 'd':
            options.daemon = true;
            break;
        case kForeground:
            options.daemon = false;
            break;
        case kPidFile:
            options.pidFile = optarg;
            break;
        case kLog:
            if (std::strcmp(optarg, "stderr") != 0 && std::strcmp(optarg, "syslog") != 0)
            {
                error = std::string("--log takes stderr or syslog, not \"") + optarg + "\"";
                return false;
            }
            options.logTarget =
                std::strcmp(optarg, "syslog") == 0 ? LogTarget::Syslog : LogTarget::Stderr;
            options.logTargetGiven = true;
            break;
        case kLogLevel:
            if (!parseLogLevel(optarg, options.logLevel))
            {
                error = std::string("--log-level takes error, warning, info or debug, not \"") +
                        optarg + "\"";
                return false;
            }
            break;
        case kThreads:
            if (!parseNumber(optarg, 1, 256, number))
            {
                error = std::string("invalid --threads \"") + optarg + "\" (1 to 256)";
                return false;
            }
            options.workerThreads = size_t(number);
            break;
        case 'h':
            options.help = true;
            return true;
        case kVersion:
            options.version = true;
            return true;
        case ':':
            error = std::string("option ") + argv[optind - 1] + " needs a value";
            return false;
        default:
            error = std::string("unknown option ") + argv[optind - 1];
            return false;
        }
    }
    if (optind < argc)
    {
        error = std::string("unexpected argument \"") + argv[optind] + "\"";
        return false;
    }
    if (!options.authentication && !isLoopbackAddress(options.listenAddress))
    {
        error = "authentication may only be turned off on a loopback address, not on " +
                options.listenAddress;
        return false;
    }
    if (!options.pidFile.empty() && !options.daemon)
    {
        error = "--pid-file needs --daemon";
        return false;
    }
    if (options.daemon && !options.logTargetGiven)
        options.logTarget = LogTarget::Syslog;
    options.home = resolvePegasusHome(home);
    options.providerDir = providerDir.empty() ? options.home + "/lib" : providerDir;
    return true;
}

std::string serverUsage(const char* program)
{
    return std::string("Usage: ") + program + " [OPTION]...\n" +
           "Serves CIM operations over HTTP (CIM-XML, DMTF DSP0200) from the repository\n"
           "in HOME/repository and from the provider modules registered there.\n"
           "\n"
           "  -l, --listen=ADDRESS     address to listen on (default 127.0.0.1)\n"
           "  -p, --port=PORT          TCP port (default 5988; 0 picks a free one)\n"
           "      --home=DIR           the server's home HOME (default $PEGASUS_HOME,\n"
           "                           else " +
           kDefaultPegasusHome +
           ")\n"
           "      --provider-dir=DIR   where provider modules are (default HOME/lib)\n"
           "      --auth=on|off        HTTP Basic authentication against\n"
           "                           HOME/cimserver.passwd (default on)\n"
           "      --no-auth            same as --auth=off; for a development server on\n"
           "                           a loopback address only\n"
           "  -d, --daemon             run in the background\n"
           "      --pid-file=FILE      with --daemon: write the process id to FILE\n"
           "      --foreground         stay in the foreground (the default)\n"
           "      --log=stderr|syslog  where the log goes (default stderr; syslog with\n"
           "                           --daemon)\n"
           "      --log-level=LEVEL    error, warning, info (default) or debug\n"
           "      --threads=N          worker threads (default 8)\n"
           "  -h, --help               show this help\n"
           "      --version            show the version\n"
           "\n"
           "Users are managed with cimuser. SIGHUP reloads the provider registrations;\n"
           "SIGTERM and SIGINT stop the server.\n";
}

}  // namespace cimserver
