// FaultTesting.h - what the fault tests share besides the agent machine:
// another program holding the repository's lock.
#ifndef FAULT_TESTING_H
#define FAULT_TESTING_H

#include "hwmon_testing.h"

#include <memory>
#include <string>

namespace fault_testing
{
// bin/hold-repository-lock on `repository`: holds its write lock (the read
// lock when `shared`) from construction until release() or destruction.
// Throws std::runtime_error when it does not get the lock in time.
class RepositoryLockHolder
{
public:
    explicit RepositoryLockHolder(const std::string &repository, bool shared = false);
    ~RepositoryLockHolder();
    RepositoryLockHolder(const RepositoryLockHolder &) = delete;
    RepositoryLockHolder &operator=(const RepositoryLockHolder &) = delete;

    void release();

private:
    hwmon_testing::TempDir _dir{"lock-holder"};
    std::unique_ptr<hwmon_testing::Subprocess> _process;
};
}  // namespace fault_testing

#endif
