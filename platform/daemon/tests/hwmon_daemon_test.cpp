// Running as a daemon: the original process exits only once the daemon is
// ready (0) or gone before that (1), the daemon is detached (own session,
// not the starter's child, in "/", standard files on /dev/null once
// ready), and the pid file holds its pid, locked, until it ends.
#include "hwmon_daemon.h"

#include "hwmon_testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace
{
using namespace std::chrono_literals;

std::string link(const std::string &path)
{
    char target[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n < 0 ? std::string() : std::string(target, size_t(n));
}

// Writes `text` to `path` whole: the test sees the file only complete.
void publish(const std::string &path, const std::string &text)
{
    std::ofstream(path + ".new") << text;
    std::rename((path + ".new").c_str(), path.c_str());
}

// Blocks until the other end of `fd` is closed.
void waitForClose(int fd)
{
    char c;
    while (::read(fd, &c, 1) != 0)
    {
    }
}

// A starter process that becomes a daemon. The daemon writes what it is
// to "facts" (pid, session, parent, working directory), takes the pid
// file, waits until the test lets it report (release()), reports when
// `reports`, writes where its standard output went to "stdout", and ends
// when the test lets it (stop()), removing the pid file.
class Started
{
public:
    Started(const std::string &dir, bool reports) : _dir(dir)
    {
        int release[2], stop[2];
        if (::pipe(release) != 0 || ::pipe(stop) != 0)
            throw std::runtime_error("pipe");
        _starter = ::fork();
        if (_starter < 0)
            throw std::runtime_error("fork");
        if (_starter == 0)
        {
            ::close(release[1]);
            ::close(stop[1]);
            run(release[0], stop[0], reports);
        }
        ::close(release[0]);
        ::close(stop[0]);
        _release = release[1];
        _stop = stop[1];
    }
    ~Started()
    {
        release();
        stop();
        if (_starter > 0 && !_reaped)
            ::waitpid(_starter, nullptr, 0);
    }

    void release() { closeFd(_release); }
    void stop() { closeFd(_stop); }

    // The starter's exit status, -1 while it runs (after `timeout`).
    int starterStatus(std::chrono::milliseconds timeout)
    {
        int status = -1;
        hwmon_testing::waitUntil(
            [&] {
                int raw;
                if (::waitpid(_starter, &raw, WNOHANG) != _starter)
                    return false;
                _reaped = true;
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return true;
            },
            timeout);
        return status;
    }
    pid_t starter() const { return _starter; }

private:
    static void closeFd(int &fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    [[noreturn]] void run(int release, int stop, bool reports)
    {
        try
        {
            hwmon::Daemon daemon;
            hwmon::PidFile pidFile(_dir + "/daemon.pid");
            publish(_dir + "/facts", std::to_string(::getpid()) + " " +
                                         std::to_string(::getsid(0)) + " " +
                                         std::to_string(::getppid()) + " " +
                                         link("/proc/self/cwd") + "\n");
            waitForClose(release);
            if (!reports)
                ::_exit(3);
            daemon.ready();
            publish(_dir + "/stdout", link("/proc/self/fd/1") + "\n");
            waitForClose(stop);
        }
        catch (...)
        {
            ::_exit(4);
        }
        ::_exit(0);
    }

    std::string _dir;
    pid_t _starter = -1;
    bool _reaped = false;
    int _release = -1;
    int _stop = -1;
};

struct Facts
{
    pid_t pid = 0, session = 0, parent = 0;
    std::string cwd;
};

Facts factsIn(const std::string &dir)
{
    Facts facts;
    hwmon_testing::waitUntil([&] { return hwmon_testing::fileExists(dir + "/facts"); }, 10s);
    std::istringstream(hwmon_testing::readFile(dir + "/facts")) >> facts.pid >> facts.session >>
        facts.parent >> facts.cwd;
    return facts;
}

TEST(DaemonTest, TheStarterExitsZeroOnlyOnceTheDetachedDaemonIsReady)
{
    hwmon_testing::TempDir dir;
    Started started(dir.path(), true);
    const Facts facts = factsIn(dir.path());
    EXPECT_EQ(started.starterStatus(300ms), -1) << "the starter ended before the daemon was ready";

    EXPECT_NE(facts.pid, started.starter());
    EXPECT_NE(facts.session, ::getsid(0)) << "the daemon is in a session of its own";
    EXPECT_NE(facts.session, facts.pid)
        << "the daemon does not lead its session, so it can never acquire a terminal";
    EXPECT_NE(facts.parent, started.starter()) << "the daemon is the child of a second fork";
    EXPECT_EQ(facts.cwd, "/");
    EXPECT_EQ(hwmon_testing::readFile(dir / "daemon.pid"), std::to_string(facts.pid) + "\n");
    EXPECT_THROW(hwmon::PidFile(dir / "daemon.pid"), std::runtime_error)
        << "a second process takes the pid file of a running one";

    started.release();
    EXPECT_EQ(started.starterStatus(10s), 0);
    ASSERT_TRUE(hwmon_testing::waitUntil(
        [&] { return hwmon_testing::fileExists(dir / "stdout"); }, 10s));
    EXPECT_EQ(hwmon_testing::readFile(dir / "stdout"), "/dev/null\n");

    started.stop();
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return hwmon_testing::processGone(facts.pid); }, 10s));
    EXPECT_FALSE(hwmon_testing::fileExists(dir / "daemon.pid")) << "the pid file is removed";
}

TEST(DaemonTest, ADaemonEndingBeforeItIsReadyMakesTheStarterFail)
{
    hwmon_testing::TempDir dir;
    Started started(dir.path(), false);
    const Facts facts = factsIn(dir.path());
    EXPECT_EQ(started.starterStatus(300ms), -1);
    started.release();
    EXPECT_EQ(started.starterStatus(10s), 1);
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return hwmon_testing::processGone(facts.pid); }, 10s));
}

TEST(PidFileTest, HoldsThePidUntilReleasedAndRefusesWhatItCannotWrite)
{
    hwmon_testing::TempDir dir;
    const std::string path = dir / "x.pid";
    {
        hwmon::PidFile pidFile(path);
        EXPECT_EQ(hwmon_testing::readFile(path), std::to_string(::getpid()) + "\n");
    }
    EXPECT_FALSE(hwmon_testing::fileExists(path));
    // A stale pid file (no one holds it) is taken over.
    hwmon_testing::writeFile(path, "99999999\nleft over\n");
    {
        hwmon::PidFile pidFile(path);
        EXPECT_EQ(hwmon_testing::readFile(path), std::to_string(::getpid()) + "\n");
    }
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), path.c_str()), 0);
    EXPECT_THROW(hwmon::PidFile{path}, std::runtime_error) << "a symbolic link is not followed";
    EXPECT_FALSE(hwmon_testing::fileExists(dir / "elsewhere"));
    EXPECT_THROW(hwmon::PidFile{dir / "missing/x.pid"}, std::runtime_error);
}
}  // namespace
