// trapgen_recorder.h - a stand-in trapgen that records how it was run.
//
// While the object lives, a script named trapgen comes first in PATH; every
// run stores its argument vector (argv[1] on) in a file of its own, so tests
// see each vector exactly, empty words and shell characters included.
#ifndef TRAPGEN_RECORDER_H
#define TRAPGEN_RECORDER_H

#include <string>
#include <vector>

#include "hwmon_testing.h"

namespace trapgen_testing
{
class TrapgenRecorder
{
public:
    // The stand-in exits with `exitStatus`.
    explicit TrapgenRecorder(int exitStatus = 0);

    // The directory holding the stand-in (first in PATH while this lives).
    const std::string &binDir() const { return _bin; }
    // One argument vector per run, in the order of the runs.
    std::vector<std::vector<std::string>> runs() const;

private:
    hwmon_testing::TempDir _dir;
    std::string _bin;
    hwmon_testing::ScopedEnv _path;
};
}  // namespace trapgen_testing

#endif
