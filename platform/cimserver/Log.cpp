// Log.cpp - standard error or syslog, one line per event.
#include "Log.h"

#include <syslog.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <mutex>

namespace cimserver
{

namespace
{
std::atomic<int> g_level{int(LogLevel::Info)};
LogTarget g_target = LogTarget::Stderr;
std::mutex g_stderrMutex;

constexpr const char* kLevelNames[] = {"error", "warning", "info", "debug"};
constexpr int kSyslogPriorities[] = {LOG_ERR, LOG_WARNING, LOG_INFO, LOG_DEBUG};
constexpr size_t kLogLevelCount = size_t(LogLevel::Debug) + 1;
static_assert(std::size(kLevelNames) == kLogLevelCount, "one name per LogLevel");
static_assert(std::size(kSyslogPriorities) == kLogLevelCount, "one priority per LogLevel");
}  // namespace

bool parseLogLevel(const std::string& text, LogLevel& level)
{
    for (size_t i = 0; i < std::size(kLevelNames); i++)
    {
        if (text == kLevelNames[i])
        {
            level = LogLevel(i);
            return true;
        }
    }
    return false;
}

void setLogTarget(LogTarget target, const char* syslogIdent)
{
    g_target = target;
    if (target == LogTarget::Syslog)
        openlog(syslogIdent, LOG_PID, LOG_DAEMON);
}

void setLogLevel(LogLevel level)
{
    g_level = int(level);
}

bool logEnabled(LogLevel level)
{
    return int(level) <= g_level.load(std::memory_order_relaxed);
}

void logMessage(LogLevel level, const std::string& message)
{
    if (!logEnabled(level))
        return;
    if (g_target == LogTarget::Syslog)
    {
        syslog(kSyslogPriorities[int(level)], "%s", message.c_str());
        return;
    }
    char stamp[32];
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::lock_guard<std::mutex> lock(g_stderrMutex);
    fprintf(stderr, "%s cimserver %s: %s\n", stamp, kLevelNames[int(level)], message.c_str());
    fflush(stderr);
}

std::string logSafe(const std::string& text, size_t maxLength)
{
    std::string out;
    for (unsigned char c : text)
    {
        if (out.size() >= maxLength)
        {
            out += "...";
            break;
        }
        out += (c < 0x20 || c == 0x7f) ? '?' : char(c);
    }
    return out;
}

}  // namespace cimserver
