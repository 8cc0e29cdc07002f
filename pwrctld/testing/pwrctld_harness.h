// pwrctld_harness.h - pwrctld as a process, under a temporary HWMON_ROOT:
//
//   ROOT/usr/local/share/pegasus/repository  compiled with bin/cimmofl from
//                                            schema/qualifiers.mof and
//                                            schema/powerctl.mof
//   ROOT/proc/uptime                         the uptime the test sets
//   ROOT/sbin/poweroff, ROOT/sbin/reboot     stand-ins that append their path
//                                            to ROOT/ran.log
//
// The test reads and writes the repository as any other program would,
// while the daemon runs. Given a repository of its own (a CIM server's),
// the daemon's repository path is a link to it instead.
#ifndef PWRCTLD_TESTING_PWRCTLD_HARNESS_H
#define PWRCTLD_TESTING_PWRCTLD_HARNESS_H

#include <Pegasus/Common/CIMInstance.h>
#include <Pegasus/Repository/CIMRepository.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hwmon_testing.h"

namespace pwrctld_testing
{
// Compiles the daemon's classes into a new repository at `path`; throws
// with cimmofl's output when it fails.
void compilePowerRepository(const std::string &path);

// Starts bin/pwrctld with `args` and HWMON_ROOT=`root` (plus `env`), its
// standard output and error appended to `outputPath`. Refuses, starting
// nothing, unless safeRoot(root).
::testing::AssertionResult startPwrctld(const std::string &root,
                                        const std::vector<std::string> &args,
                                        const std::map<std::string, std::string> &env,
                                        const std::string &outputPath,
                                        std::unique_ptr<hwmon_testing::Subprocess> &daemon);

class DaemonHarness
{
public:
    // `sharedRepository`: an existing repository holding the daemon's
    // classes; empty: a new one is compiled.
    explicit DaemonHarness(const std::string &sharedRepository = std::string());

    // The daemon's repository path, and the repository itself as another
    // program opens it.
    std::string repositoryPath() const;
    Pegasus::CIMRepository &repository();

    void setUptime(long seconds);
    void addEntry(const std::string &id, uint8_t actionType, uint8_t actionPointType,
                  uint32_t actionPoint);
    void removeEntry(const std::string &id);
    std::vector<std::string> entryIds();
    Pegasus::Array<Pegasus::CIMInstance> history();
    // A property of history record `index` as text ("" when absent).
    std::string recordValue(Pegasus::Uint32 index, const char *property);

    // Starts pwrctld --foreground with a 100 ms refresh.
    ::testing::AssertionResult start(const std::map<std::string, std::string> &env = {});
    // Waits for the next occurrence of `text` in the daemon's output after
    // what earlier calls consumed.
    ::testing::AssertionResult awaitOutput(
        const std::string &text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::string output() const;
    // Stops the daemon (SIGTERM) and expects exit status 0.
    ::testing::AssertionResult stop();
    // The stand-in runs so far.
    std::vector<std::string> ran() const;

    hwmon_testing::TempRoot root;
    hwmon_testing::TempDir files{"pwrctld-files"};
    std::unique_ptr<hwmon_testing::Subprocess> daemon;
    const std::string runLog = root / "/ran.log";

private:
    std::unique_ptr<Pegasus::CIMRepository> _repository;
    size_t _consumed = 0;
};
}  // namespace pwrctld_testing

#endif
