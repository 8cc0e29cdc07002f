#include "seltrapd_harness.h"

#include <sys/wait.h>

#include <cstdio>

#include "SmbiosImage.h"
#include "sel_records.h"

namespace seltrapd_testing
{
namespace
{
constexpr uint32_t kLogAddress = 0x000F8000;
constexpr uint16_t kLogLength = 0x800;
const char kPollLine[] = "SmbiosSelService polling info:\n";

smbiosimage::EventLogBuilder logOf(const std::vector<Entry> &entries)
{
    smbiosimage::EventLogBuilder log;
    for (const Entry &e : entries)
        log.add(e.type, e.time, e.data);
    return log;
}
}  // namespace

DaemonHarness::DaemonHarness(const std::vector<Entry> &entries)
{
    hwmon_testing::makeDirs(root / "/var");
    smbiosimage::ImageBuilder image;
    image.add(smbiosimage::Structure(1, 0x0100, 0x1B).setString(0x04, "Maker"));
    image.add(smbiosimage::Structure(15, 0x0F00, 0x17)
                  .setWord(0x04, kLogLength)
                  .setWord(0x08, 0x10)
                  .setByte(0x0A, 0x03)
                  .setByte(0x0B, 0x01)
                  .setDword(0x10, kLogAddress)
                  .setByte(0x14, 0x01));
    image.addEndOfTable();
    image.writeImage(files / "table.dmi");
    setLog(entries);
}

DaemonHarness::~DaemonHarness()
{
    daemon.reset();  // closes /dev/smbios before the driver goes
    _driver.reset();
}

::testing::AssertionResult DaemonHarness::startDriver()
{
    smbiosdrv_testing::DriverOptions options;
    options.image = files / "table.dmi";
    options.eventLog = files / "log.sel";
    _driver = std::make_unique<smbiosdrv_testing::SmbiosDriverFixture>(root, options);
    return _driver->start();
}

void DaemonHarness::startDaemon(const std::map<std::string, std::string> &env,
                                const std::vector<std::string> &args)
{
    hwmon_testing::Subprocess::Options options;
    options.env = env;
    // Appended to: the output of every run of the daemon stays in one file.
    options.stdoutPath = files / "stdout";
    options.stderrPath = files / "stderr";
    std::vector<std::string> argv = {hwmon_testing::buildPath("bin/seltrapd")};
    argv.insert(argv.end(), args.begin(), args.end());
    daemon = std::make_unique<hwmon_testing::Subprocess>(argv, options);
}

::testing::AssertionResult DaemonHarness::stopDaemon()
{
    const int status = daemon->stop(std::chrono::seconds(20));
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "seltrapd did not stop cleanly (wait status "
                                         << status << "); output:\n" << output();
}

int DaemonHarness::status(std::string &out)
{
    hwmon_testing::Subprocess::Options options;
    options.stdoutPath = files / "status";
    std::remove(options.stdoutPath.c_str());
    hwmon_testing::Subprocess status({hwmon_testing::buildPath("bin/seltrapd"), "--status"},
                                     options);
    const int wait = status.wait();
    out = hwmon_testing::readFile(files / "status");
    return wait != -1 && WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
}

void DaemonHarness::setLog(const std::vector<Entry> &entries)
{
    logOf(entries).write(files / "log.sel");
}

void DaemonHarness::append(const Entry &entry)
{
    smbiosimage::appendLogEntry(files / "log.sel",
                                smbiosimage::encodeLogEntry(entry.type, entry.time, entry.data));
}

void DaemonHarness::writeConfig(const std::string &content)
{
    hwmon_testing::writeFile(root / seltrap_testing::kConfigPath, content);
}

std::string DaemonHarness::output() const
{
    const std::string path = files / "stdout";
    return hwmon_testing::fileExists(path) ? hwmon_testing::readFile(path) : "";
}

int DaemonHarness::polls() const
{
    const std::string out = output();
    int count = 0;
    for (size_t pos = out.find(kPollLine); pos != std::string::npos;
         pos = out.find(kPollLine, pos + 1))
        ++count;
    return count;
}

::testing::AssertionResult DaemonHarness::awaitFullPoll(std::chrono::milliseconds timeout)
{
    // The poll running now may have missed the change; the next one sees
    // it, and it has ended once the one after it begins.
    const int target = polls() + 2;
    if (hwmon_testing::waitUntil([&] { return polls() >= target; }, timeout))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "no whole poll within " << timeout.count() << " ms; output:\n" << output()
           << "\nstderr:\n" << (hwmon_testing::fileExists(files / "stderr")
                                    ? hwmon_testing::readFile(files / "stderr") : "");
}
}  // namespace seltrapd_testing
