/*
 * Runs bin/hold-repository-lock on a repository as a child process, so a test can have another
 * process hold the repository's lock. The constructor returns once the child prints "locked\n".
 * The child is stopped by release() or by the destructor.
 */
#include "FaultTesting.h"

#include <stdexcept>

namespace fault_testing
{
RepositoryLockHolder::RepositoryLockHolder(const std::string &repository, bool shared)
{
    hwmon_testing::Subprocess::Options options;
    options.stdoutPath = _dir / "out";
    options.stderrPath = _dir / "err";
    std::vector<std::string> argv = {hwmon_testing::buildPath("bin/hold-repository-lock"),
                                     repository};
    if (shared)
        argv.push_back("--shared");
    _process = std::make_unique<hwmon_testing::Subprocess>(argv, options);
    // The wait ends as soon as the child prints "locked\n" or exits. A child that fails right away
    // is not waited on until the timeout.
    const bool locked = hwmon_testing::waitUntil([&] {
        return (hwmon_testing::fileExists(options.stdoutPath) &&
                hwmon_testing::readFile(options.stdoutPath) == "locked\n") ||
               !_process->running();
    });
    // Checking running() again catches a child that exited after printing "locked". Its stderr is
    // put into the exception message.
    if (!locked || !_process->running())
        throw std::runtime_error("hold-repository-lock did not take the lock: " +
                                 hwmon_testing::readFile(options.stderrPath));
}

RepositoryLockHolder::~RepositoryLockHolder()
{
    release();
}

void RepositoryLockHolder::release()
{
    // Killed, it leaves the lock to the system to release, as any program
    // that ends while it holds it.
    if (_process)
        _process->stop(std::chrono::seconds(5));
    // Resetting after the stop makes a second release(), such as the destructor's after an
    // explicit call, do nothing.
    _process.reset();
}
}  // namespace fault_testing
