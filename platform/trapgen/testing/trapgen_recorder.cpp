#include "trapgen_recorder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace trapgen_testing
{
namespace
{
std::string pathWith(const std::string &dir)
{
    const char *path = std::getenv("PATH");
    return dir + ":" + (path ? path : "/usr/bin:/bin");
}
}  // namespace

TrapgenRecorder::TrapgenRecorder(int exitStatus)
    : _dir("trapgen-recorder"), _bin(_dir / "bin"), _path("PATH", pathWith(_bin).c_str())
{
    hwmon_testing::makeDirs(_dir / "runs");
    // Numbered files keep the order; each argument ends with a NUL byte.
    hwmon_testing::writeFile(
        _bin + "/trapgen",
        "#!/bin/sh\n"
        "runs='" + _dir / "runs" + "'\n"
        "n=$(ls \"$runs\" | wc -l)\n"
        "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$runs/$(printf %06d \"$n\")\"\n"
        "exit " + std::to_string(exitStatus) + "\n",
        0755);
}

std::vector<std::vector<std::string>> TrapgenRecorder::runs() const
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(_dir / "runs"))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::vector<std::string>> out;
    for (const auto &file : files)
    {
        std::string content = hwmon_testing::readFile(file);
        std::vector<std::string> args;
        size_t start = 0;
        for (size_t nul; (nul = content.find('\0', start)) != std::string::npos; start = nul + 1)
            args.push_back(content.substr(start, nul - start));
        out.push_back(args);
    }
    return out;
}
}  // namespace trapgen_testing
