// ServerOptions.h - the command line of cimserver, and where the server's
// home is.
#ifndef CIMSERVER_SERVEROPTIONS_H
#define CIMSERVER_SERVEROPTIONS_H

#include "Log.h"

#include <cstddef>
#include <string>

namespace cimserver
{

// The home when neither --home nor PEGASUS_HOME names one; resolved under
// HWMON_ROOT like every fixed path of the agent.
constexpr const char* kDefaultPegasusHome = "/usr/local/share/pegasus";

// The server's home: option when not empty, else $PEGASUS_HOME when set
// and not empty, else the default.
std::string resolvePegasusHome(const std::string& option);

// 127.0.0.0/8, ::1 or "localhost".
bool isLoopbackAddress(const std::string& address);

struct ServerOptions
{
    std::string listenAddress = "127.0.0.1";
    int port = 5988;
    std::string home;         // resolved
    std::string providerDir;  // resolved: <home>/lib unless given
    bool daemon = false;
    std::string pidFile;
    bool authentication = true;
    LogTarget logTarget = LogTarget::Stderr;
    bool logTargetGiven = false;
    LogLevel logLevel = LogLevel::Info;
    size_t workerThreads = 8;
    bool help = false;
    bool version = false;
};

// Parses argv. On a usage error returns false with the reason in error.
// Combinations are checked too: --no-auth only with a loopback address,
// --pid-file only with --daemon.
bool parseServerOptions(int argc, char* argv[], ServerOptions& options, std::string& error);

std::string serverUsage(const char* program);

}  // namespace cimserver

#endif
