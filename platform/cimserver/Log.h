// Log.h - the CIM server's log: one line per event, to standard error or
// the system log, filtered by level. Safe to call from every thread.
//
// Nothing secret ever goes through here: no passwords, no Authorization
// headers. Text from the network is passed through logSafe() first so a
// client cannot forge log lines.
#ifndef CIMSERVER_LOG_H
#define CIMSERVER_LOG_H

#include <sstream>
#include <string>

namespace cimserver
{

enum class LogLevel
{
    Error = 0,
    Warning = 1,
    Info = 2,
    Debug = 3
};

enum class LogTarget
{
    Stderr,
    Syslog
};

// "error", "warning", "info" or "debug"; false for anything else.
bool parseLogLevel(const std::string& text, LogLevel& level);

// Sets where lines go and the most detailed level written. Call before
// threads start. The default is standard error at Info.
void setLogTarget(LogTarget target, const char* syslogIdent = "cimserver");
void setLogLevel(LogLevel level);
bool logEnabled(LogLevel level);

void logMessage(LogLevel level, const std::string& message);

// Text received from a client, made fit for one log line: control
// characters become '?', and anything past maxLength is cut with "...".
std::string logSafe(const std::string& text, size_t maxLength = 128);

}  // namespace cimserver

// CIMSERVER_LOG(Info, "listening on " << address);
#define CIMSERVER_LOG(LEVEL, STREAM)                                                          \
    do                                                                                        \
    {                                                                                         \
        if (::cimserver::logEnabled(::cimserver::LogLevel::LEVEL))                            \
        {                                                                                     \
            std::ostringstream cimserverLogStream_;                                           \
            cimserverLogStream_ << STREAM;                                                    \
            ::cimserver::logMessage(::cimserver::LogLevel::LEVEL, cimserverLogStream_.str()); \
        }                                                                                     \
    } while (0)

#endif
