// seltrapd_harness.h - seltrapd as a process against the /dev/smbios driver.
//
// A temporary HWMON_ROOT with /var, the configuration file and the driver
// serving a table with an event-log structure and a log file the test
// rewrites; the daemon runs from the build tree with its standard output in
// a file, and a test waits for whole polls by counting their first line.
#ifndef SELTRAPD_TESTING_SELTRAPD_HARNESS_H
#define SELTRAPD_TESTING_SELTRAPD_HARNESS_H

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EventLog.h"
#include "SmbiosDriverFixture.h"
#include "hwmon_testing.h"

namespace seltrapd_testing
{
using smbiosimage::EventTime;

// One event-log entry as the platform writes it.
struct Entry
{
    uint8_t type;
    EventTime time;
    std::vector<uint8_t> data;
};

class DaemonHarness
{
public:
    // `entries`: the log at start-up.
    explicit DaemonHarness(const std::vector<Entry> &entries);
    ~DaemonHarness();

    // Mounts the driver; a clear failure when FUSE is unusable.
    ::testing::AssertionResult startDriver();
    // Starts seltrapd with `env` added to the environment and `args` as its
    // arguments. Its standard output goes on in the same file.
    void startDaemon(const std::map<std::string, std::string> &env = {},
                     const std::vector<std::string> &args = {});
    // Stops it with SIGTERM; ::testing::AssertionSuccess when it exited 0.
    ::testing::AssertionResult stopDaemon();
    // `seltrapd --status`: its exit status and output.
    int status(std::string &output);

    // Replaces the whole log; appends one entry.
    void setLog(const std::vector<Entry> &entries);
    void append(const Entry &entry);
    void writeConfig(const std::string &content);

    // Polls begun so far (their first line in the daemon's output).
    int polls() const;
    // Waits until a poll has begun and ended after this call: a change made
    // before the call has been seen by a whole poll.
    ::testing::AssertionResult awaitFullPoll(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::string output() const;

    hwmon_testing::TempRoot root;
    hwmon_testing::TempDir files{"seltrapd-files"};
    std::unique_ptr<hwmon_testing::Subprocess> daemon;

private:
    std::unique_ptr<smbiosdrv_testing::SmbiosDriverFixture> _driver;
};
}  // namespace seltrapd_testing

#endif
