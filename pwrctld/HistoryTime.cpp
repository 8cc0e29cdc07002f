#include "HistoryTime.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "hwmon_root.h"

namespace pwrctl
{
namespace
{
// /proc/uptime holds two short numbers; anything longer is not uptime.
constexpr size_t kMaxUptimeText = 64;

struct FileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};
}  // namespace

std::string dateTimeText(std::time_t t)
{
    struct tm local;
    long offsetMinutes = 0;
    if (localtime_r(&t, &local) != nullptr)
        offsetMinutes = local.tm_gmtoff / 60;
    // The digits are taken from UTC moved by the whole-minute offset, so
    // digits and offset name exactly `t` even in the rare zone whose
    // offset has seconds; everywhere else they are the local clock's.
    const std::time_t shifted = t + offsetMinutes * 60;
    struct tm fields;
    char digits[16] = "";
    if (gmtime_r(&shifted, &fields) == nullptr ||
        std::strftime(digits, sizeof digits, "%Y%m%d%H%M%S", &fields) == 0)
        return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "%s.000000%+04ld", digits, offsetMinutes);
    return text;
}

std::time_t getStartUpTime(std::time_t now)
{
    const std::string path = hwmon::rootPath("/proc/uptime");
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !(st.st_mode & S_IRUSR))
        return 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
    if (!file)
        return 0;

    // The first number ends at a space, a carriage return or the end of
    // the file (or at a 0xFF byte).
    std::string text;
    for (int c; (c = std::fgetc(file.get())) != EOF && c != ' ' && c != '\r' && c != 0xFF;)
    {
        if (text.size() == kMaxUptimeText)
            return 0;
        text += static_cast<char>(c);
    }
    // Whole seconds: the parse stops at the decimal point.
    char *end = nullptr;
    const long uptime = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || uptime < 0)
        return 0;
    return now - uptime;
}
}  // namespace pwrctl
