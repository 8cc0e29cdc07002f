#include "pwrctld_harness.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <stdexcept>

#include "PowerCtrl.h"
#include "pwrctld_testing.h"

using namespace Pegasus;

namespace pwrctld_testing
{
void compilePowerRepository(const std::string &path)
{
    hwmon_testing::TempDir dir("pwrctld-mof");
    const std::string output = dir / "cimmofl.out";
    hwmon_testing::Subprocess::Options options;
    options.stdoutPath = output;
    options.stderrPath = output;
    hwmon_testing::Subprocess cimmofl({hwmon_testing::buildPath("bin/cimmofl"), "-R", path, "-n",
                                       pwrctl::NAMESPACE,
                                       hwmon_testing::sourcePath("schema/qualifiers.mof"),
                                       hwmon_testing::sourcePath("schema/powerctl.mof")},
                                      options);
    const int status = cimmofl.wait(std::chrono::seconds(30));
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("cimmofl failed: " + hwmon_testing::readFile(output));
}

::testing::AssertionResult startPwrctld(const std::string &root,
                                        const std::vector<std::string> &args,
                                        const std::map<std::string, std::string> &env,
                                        const std::string &outputPath,
                                        std::unique_ptr<hwmon_testing::Subprocess> &daemon)
{
    ::testing::AssertionResult safe = safeRoot(root.c_str());
    if (!safe)
        return safe;
    hwmon_testing::Subprocess::Options options;
    options.env = env;
    options.env["HWMON_ROOT"] = root;
    options.stdoutPath = outputPath;
    options.stderrPath = outputPath;
    std::vector<std::string> argv{hwmon_testing::buildPath("bin/pwrctld")};
    argv.insert(argv.end(), args.begin(), args.end());
    daemon = std::make_unique<hwmon_testing::Subprocess>(argv, options);
    return ::testing::AssertionSuccess();
}

DaemonHarness::DaemonHarness(const std::string &sharedRepository)
{
    if (sharedRepository.empty())
    {
        compilePowerRepository(repositoryPath());
    }
    else
    {
        const std::string link = repositoryPath();
        hwmon_testing::makeDirs(link.substr(0, link.rfind('/')));
        if (::symlink(sharedRepository.c_str(), link.c_str()) != 0)
            throw std::runtime_error("symlink " + link + ": " + std::strerror(errno));
    }
    setUptime(1000);
    writeStandIn(root / "/sbin/poweroff", runLog);
    writeStandIn(root / "/sbin/reboot", runLog);
}

std::string DaemonHarness::repositoryPath() const
{
    return root / pwrctl::REPOSITORY_PATH;
}

CIMRepository &DaemonHarness::repository()
{
    if (!_repository)
        _repository = std::make_unique<CIMRepository>(repositoryPath().c_str());
    return *_repository;
}

void DaemonHarness::setUptime(long seconds)
{
    hwmon_testing::writeFile(root / "/proc/uptime", std::to_string(seconds) + ".25 12.50\n",
                             0444);
}

void DaemonHarness::addEntry(const std::string &id, uint8_t actionType, uint8_t actionPointType,
                             uint32_t actionPoint)
{
    repository().createInstance(pwrctl::NAMESPACE,
                                calendarEntry(id, actionType, actionPointType, actionPoint));
}

void DaemonHarness::removeEntry(const std::string &id)
{
    repository().deleteInstance(pwrctl::NAMESPACE, calendarPath(id));
}

std::vector<std::string> DaemonHarness::entryIds()
{
    std::vector<std::string> ids;
    const Array<CIMInstance> entries =
        repository().enumerateInstancesForClass(pwrctl::NAMESPACE, pwrctl::PWCTL_CALENDAR);
    for (Uint32 i = 0; i < entries.size(); ++i)
        ids.push_back(str(entries[i].getProperty(entries[i].findProperty("InstanceID"))
                              .getValue()
                              .toString()));
    return ids;
}

Array<CIMInstance> DaemonHarness::history()
{
    return repository().enumerateInstancesForClass(pwrctl::NAMESPACE, pwrctl::AVAILHISTORY);
}

std::string DaemonHarness::recordValue(Uint32 index, const char *property)
{
    const Array<CIMInstance> records = history();
    if (index >= records.size())
        return "";
    const Uint32 i = records[index].findProperty(property);
    return i == PEG_NOT_FOUND ? "" : str(records[index].getProperty(i).getValue().toString());
}

::testing::AssertionResult DaemonHarness::start(const std::map<std::string, std::string> &env)
{
    std::map<std::string, std::string> all = env;
    all.emplace("PWRCTLD_REFRESH_MS", "100");
    return startPwrctld(root.path(), {"--foreground"}, all, files / "pwrctld.out", daemon);
}

std::string DaemonHarness::output() const
{
    return hwmon_testing::fileExists(files / "pwrctld.out")
               ? hwmon_testing::readFile(files / "pwrctld.out")
               : std::string();
}

::testing::AssertionResult DaemonHarness::awaitOutput(const std::string &text,
                                                      std::chrono::milliseconds timeout)
{
    size_t found = std::string::npos;
    hwmon_testing::waitUntil(
        [&] {
            found = output().find(text, _consumed);
            return found != std::string::npos;
        },
        timeout);
    if (found == std::string::npos)
        return ::testing::AssertionFailure()
               << "no \"" << text << "\" in the daemon's output after offset " << _consumed
               << ":\n" << output();
    _consumed = found + text.size();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DaemonHarness::stop()
{
    if (!daemon)
        return ::testing::AssertionFailure() << "not started";
    daemon->signal(SIGTERM);
    const int status = daemon->wait(std::chrono::seconds(10));
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure()
               << "pwrctld ended with wait status " << status << ":\n" << output();
    return ::testing::AssertionSuccess();
}

std::vector<std::string> DaemonHarness::ran() const
{
    return logLines(runLog);
}
}  // namespace pwrctld_testing
