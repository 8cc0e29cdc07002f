// smbiosdrv - the /dev/smbios driver in user space.
//
// Mounts a single-file FUSE file system on $HWMON_ROOT/dev/smbios (the file
// is created when missing) and answers the driver's ioctl requests there
// (SmbiosDevice). The structure table comes from an image in the
// `dmidecode --dump-bin` format or, by default, from the running machine
// (sysfs). With the machine's own table, the event-log area and the CMOS
// ports are the machine's too ($HWMON_ROOT/dev/mem, $HWMON_ROOT/dev/port)
// unless files stand in for them; with an image they come from files.
//
// Here: the mount point and the start and stop of the driver. The command
// line is DriverOptions, the file system FuseOperations, the messages
// DriverLog; running as a daemon is hwmon_daemon.h's.
#define FUSE_USE_VERSION 35

#include "DriverLog.h"
#include "DriverOptions.h"
#include "FuseOperations.h"
#include "ProcessMemory.h"
#include "SmbiosDevice.h"
#include "TableSource.h"
#include "hwmon_daemon.h"
#include "hwmon_root.h"

#include <fuse.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace
{
namespace fs = std::filesystem;
using namespace smbiosdrv;

// The reason the path cannot be mounted on, or empty.
std::string mountPointProblem(const std::string &path)
{
    struct statx stx;
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &stx) != 0)
    {
        if (errno == ENOTCONN)
            return path + " is a mount whose driver is gone; unmount it with: fusermount3 -u " + path;
        return path + ": " + std::strerror(errno);
    }
    if ((stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return path + " is already a mount (is another driver running?)";
    if (!S_ISREG(stx.stx_mode))
        return path + " exists and is not a regular file";
    return "";
}

// Creates the mount point file if needed; sets `created` when it did.
bool prepareMountPoint(const std::string &path, bool &created)
{
    created = false;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
    {
        ::close(fd);
        created = true;
    }
    else if (errno != EEXIST)
    {
        report(LOG_ERR, "cannot create " + path + ": " + std::strerror(errno));
        return false;
    }
    std::string problem = mountPointProblem(path);
    if (!problem.empty())
    {
        report(LOG_ERR, problem);
        return false;
    }
    return true;
}

// The pid file at `path` (none when empty); false after a message when it
// cannot be taken.
bool takePidFile(std::optional<hwmon::PidFile> &pidFile, const std::string &path)
{
    if (path.empty())
        return true;
    try
    {
        pidFile.emplace(path);
        return true;
    }
    catch (const std::exception &e)
    {
        report(LOG_ERR, e.what());
        return false;
    }
}

std::string absolute(const std::string &path)
{
    return path.empty() ? path : fs::absolute(path).lexically_normal().string();
}

int serve(const Options &options)
{
    // SIGTERM waits until the request loop's handlers are in place: one that
    // arrives while the driver mounts (the parent of --exit-with-parent
    // ending, a service manager stopping it) then ends the loop at once and
    // the driver unmounts as on any stop, instead of dying with the mount
    // left to fusermount's clean-up.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &term, nullptr);
    if (options.exitWithParent && options.foreground)
    {
        // SIGTERM when the parent ends: a harness that dies (a crashed
        // test) leaves no driver behind. A parent already gone: stop now.
        pid_t parent = ::getppid();
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
            return 1;
    }
    std::optional<smbiosimage::SmbiosTable> table;
    std::optional<smbiosdrv::CmosBank> cmos;
    try
    {
        table.emplace(options.image.empty() ? smbiosdrv::loadFirmwareTable()
                                            : smbiosdrv::loadImageTable(options.image));
        if (!options.cmos.empty())
            cmos = smbiosdrv::loadCmos(options.cmos);
    }
    catch (const std::exception &e)
    {
        report(LOG_ERR, e.what());
        return 1;
    }
    for (const auto &warning : table->warnings())
        report(LOG_WARNING, "warning: " + warning);
    if (!options.eventLog.empty() && ::access(options.eventLog.c_str(), R_OK | W_OK) != 0)
    {
        report(LOG_ERR, "cannot use the event log " + options.eventLog + ": " + std::strerror(errno));
        return 1;
    }

    const std::string pidPath = absolute(options.pidFile);
    const std::string mountPoint = hwmon::rootPath("/dev/smbios");
    bool created = false;
    if (!prepareMountPoint(mountPoint, created))
        return 1;

    const std::string source = options.image.empty() ? "this machine's firmware" : options.image;
    const auto version = std::to_string(table->entryPoint().major) + "." +
                         std::to_string(table->entryPoint().minor);
    const size_t count = table->structures().size();
    smbiosdrv::ProcessMemory memory;
    // The machine's memory and ports serve only the machine's own table.
    smbiosdrv::DevMem physicalMemory(hwmon::rootPath("/dev/mem"));
    smbiosdrv::DevPort ports(hwmon::rootPath("/dev/port"));
    smbiosdrv::DeviceSources sources;
    sources.eventLogPath = absolute(options.eventLog);
    sources.cmos = cmos;
    if (options.image.empty())
    {
        sources.memory = &physicalMemory;
        sources.ports = &ports;
    }
    else
        sources.tableOrigin = "the image " + options.image;
    smbiosdrv::SmbiosDevice device(std::move(*table), memory, sources, report);
    clock_gettime(CLOCK_REALTIME, &g_started);

    const char *fuseArgv[] = {"smbiosdrv", "-o", "auto_unmount,fsname=smbiosdrv,subtype=smbios"};
    struct fuse_args args = FUSE_ARGS_INIT(3, const_cast<char **>(fuseArgv));
    const struct fuse_operations ops = operations();
    struct fuse *fuse = fuse_new(&args, &ops, sizeof ops, &device);
    int status = 1;
    if (!fuse)
        report(LOG_ERR, "cannot set up the FUSE file system");
    else if (fuse_mount(fuse, mountPoint.c_str()) != 0)
        report(LOG_ERR, "cannot mount on " + mountPoint + " (is /dev/fuse usable and fusermount3 installed?)");
    else
    {
        std::optional<hwmon::PidFile> pidFile;
        std::optional<hwmon::Daemon> daemon;
        bool started = true;
        if (options.foreground)
            takePidFile(pidFile, pidPath);  // a failure is reported; the driver still serves
        else
        {
            // The starter exits 0 once the daemon serves; 1 when the pid
            // file cannot be taken, the message still on its terminal.
            daemon.emplace();
            started = takePidFile(pidFile, pidPath);
            if (started)
            {
                reportToSyslog();
                if (!daemon->ready())
                    report(LOG_WARNING,
                           std::string("cannot report the start: ") + std::strerror(errno));
            }
        }
        const bool handled = started && fuse_set_signal_handlers(fuse_get_session(fuse)) == 0;
        ::pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
        if (started && !handled)
            report(LOG_ERR, "cannot install the signal handlers");
        if (handled)
        {
            report(LOG_INFO, "serving " + std::to_string(count) + " structures (SMBIOS " + version +
                                 ") from " + source + " at " + mountPoint);
            device.reportSources();
            struct fuse_loop_config loop = {0, 10};
            // 0, the number of the signal that ended the loop, or -errno.
            int result = fuse_loop_mt(fuse, &loop);
            status = result >= 0 ? 0 : 1;
            if (result < 0)
                report(LOG_ERR, std::string("the request loop failed: ") + std::strerror(-result));
            fuse_remove_signal_handlers(fuse_get_session(fuse));
        }
        fuse_unmount(fuse);
        report(LOG_INFO, "unmounted " + mountPoint);
    }
    if (fuse)
        fuse_destroy(fuse);
    fuse_opt_free_args(&args);
    if (created)
        ::unlink(mountPoint.c_str());
    return status;
}
}  // namespace

int main(int argc, char **argv)
{
    bool help = false;
    std::optional<Options> options = parseOptions(argc, argv, help);
    if (help)
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!options)
    {
        std::fputs("Try 'smbiosdrv --help'.\n", stderr);
        return 2;
    }
    try
    {
        return serve(*options);
    }
    catch (const std::exception &e)
    {
        report(LOG_ERR, e.what());
        return 1;
    }
}
