// Dmidecode.h - runs Debian's dmidecode on an image as a peer and reads
// the structures it decodes.
#ifndef SMBIOSDRV_TESTS_DMIDECODE_H
#define SMBIOSDRV_TESTS_DMIDECODE_H

#include "hwmon_testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace smbiosdrv_tests
{
struct DmiStructure
{
    unsigned handle, type, length;
    bool operator==(const DmiStructure &o) const
    {
        return handle == o.handle && type == o.type && length == o.length;
    }
};

inline std::ostream &operator<<(std::ostream &out, const DmiStructure &s)
{
    return out << "{handle 0x" << std::hex << s.handle << std::dec << ", type " << s.type << ", length "
               << s.length << "}";
}

struct DmidecodeRun
{
    std::string text;  // standard output and error
    std::vector<DmiStructure> structures;
};

constexpr const char kDmidecode[] = "/usr/sbin/dmidecode";

// Runs `dmidecode --from-dump image`; fails the test when dmidecode is
// missing or does not finish.
inline DmidecodeRun runDmidecode(const std::string &image)
{
    DmidecodeRun run;
    if (!hwmon_testing::fileExists(kDmidecode))
    {
        ADD_FAILURE() << kDmidecode << " is missing: install the dmidecode package (scripts/install-deps)";
        return run;
    }
    hwmon_testing::TempDir dir("dmidecode");
    hwmon_testing::Subprocess::Options options;
    options.stdoutPath = dir / "out";
    options.stderrPath = dir / "out";
    hwmon_testing::Subprocess dmidecode({kDmidecode, "--from-dump", image}, options);
    if (dmidecode.wait() == -1)
    {
        ADD_FAILURE() << "dmidecode did not finish on " << image;
        return run;
    }
    run.text = hwmon_testing::readFile(dir / "out");
    std::istringstream lines(run.text);
    std::string line;
    while (std::getline(lines, line))
    {
        DmiStructure s{};
        if (std::sscanf(line.c_str(), "Handle 0x%x, DMI type %u, %u bytes", &s.handle, &s.type, &s.length) == 3)
            run.structures.push_back(s);
    }
    return run;
}
}  // namespace smbiosdrv_tests

#endif
