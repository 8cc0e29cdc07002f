// SmbiosDriverFixture.h - runs the /dev/smbios driver for a test.
//
//     hwmon_testing::TempRoot root;                      // HWMON_ROOT
//     smbiosdrv_testing::DriverOptions options;
//     options.image = hwmon_testing::buildPath("images/server.dmi");
//     options.eventLog = root / "/var/server.sel";       // a copy the test may change
//     smbiosdrv_testing::SmbiosDriverFixture driver(root, options);
//     ASSERT_TRUE(driver.start());                       // mounted, or a clear failure
//     int fd = open(driver.devicePath().c_str(), O_RDWR); ...
//
// start() runs bin/smbiosdrv in the foreground (hwmon_testing::Subprocess,
// --exit-with-parent so a crashed test leaves no driver running) with
// HWMON_ROOT set to the root, and waits (with a deadline) until
// $HWMON_ROOT/dev/smbios is a mount. Where FUSE is unusable it fails with
// hwmon_testing::fuseUnavailableReason(), never silently. stop() and the
// destructor end the driver with SIGTERM and wait until the mount is gone;
// a mount left behind is removed (fusermount3 -uz) and reported as a test
// failure.
#ifndef SMBIOSDRV_SMBIOS_DRIVER_FIXTURE_H
#define SMBIOSDRV_SMBIOS_DRIVER_FIXTURE_H

#include "hwmon_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace smbiosdrv_testing
{
using namespace std::chrono_literals;

struct DriverOptions
{
    std::string image;     // --image; empty: the firmware table under HWMON_ROOT
    std::string eventLog;  // --event-log; empty: no event log
    std::string cmos;      // --cmos; empty: a bank of zeros
    std::vector<std::string> extraArgs;
};

// True when `path` is a mount point of this process's mount namespace
// (read from /proc/self/mountinfo, without touching the mount itself).
bool isMountPoint(const std::string &path);

class SmbiosDriverFixture
{
public:
    SmbiosDriverFixture(const hwmon_testing::TempRoot &root, DriverOptions options);
    ~SmbiosDriverFixture();
    SmbiosDriverFixture(const SmbiosDriverFixture &) = delete;
    SmbiosDriverFixture &operator=(const SmbiosDriverFixture &) = delete;

    // Starts the driver and waits until the device is mounted.
    ::testing::AssertionResult start(std::chrono::milliseconds timeout = 10s);
    // SIGTERM, then waits for the exit and the unmount. Fails when the
    // driver does not exit with status 0 or leaves its mount behind.
    ::testing::AssertionResult stop(std::chrono::milliseconds timeout = 10s);

    // $HWMON_ROOT/dev/smbios
    const std::string &devicePath() const { return _devicePath; }
    // What the driver wrote to standard error so far.
    std::string output() const;
    // The running driver, or null before start() and after stop().
    hwmon_testing::Subprocess *process() { return _process.get(); }

private:
    int terminate(std::chrono::milliseconds timeout);
    ::testing::AssertionResult removeMount(std::chrono::milliseconds timeout);

    std::string _root;
    DriverOptions _options;
    std::string _devicePath;
    hwmon_testing::TempDir _logDir;
    std::unique_ptr<hwmon_testing::Subprocess> _process;
};
}  // namespace smbiosdrv_testing

#endif
