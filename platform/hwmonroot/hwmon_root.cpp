#include "hwmon_root.h"

#include <cstdlib>
#include <cstring>

namespace
{
/* The root prefix without trailing slashes; empty for "/" or unset. */
std::string rootPrefix()
{
    const char *root = std::getenv("HWMON_ROOT");
    std::string prefix = root ? root : "";
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    return prefix;
}
}

std::string hwmon::rootPath(const std::string &fixed)
{
    return rootPrefix() + fixed;
}

extern "C" int hwmon_root_path(const char *fixed, char *out, size_t size)
{
    if (out == nullptr || size == 0)
        return -1;
    out[0] = '\0';
    if (fixed == nullptr || fixed[0] != '/')
        return -1;
    try
    {
        std::string path = hwmon::rootPath(fixed);
        if (path.size() + 1 > size)
            return -1;
        std::memcpy(out, path.c_str(), path.size() + 1);
        return 0;
    }
    catch (...)
    {
        return -1;
    }
}
