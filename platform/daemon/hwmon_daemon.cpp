// hwmon_daemon.cpp - detaching from the terminal and the pid file.
#include "hwmon_daemon.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace hwmon
{
namespace
{
std::runtime_error failure(const std::string &what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}
}  // namespace

Daemon::Daemon()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw failure("pipe");
    // What is buffered would be written twice, by both processes.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = ::fork();
    if (pid < 0)
    {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        errno = error;
        throw failure("fork");
    }
    if (pid > 0)
    {
        // Anything read is the daemon's report; the end of the pipe without
        // one (every write end closed) is its failure.
        ::close(fds[1]);
        char buffer[32];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) < 0 && errno == EINTR)
        {
        }
        ::_exit(n > 0 ? 0 : 1);
    }
    ::close(fds[0]);
    _pipe = fds[1];
    ::setsid();
    pid = ::fork();
    if (pid < 0)
        ::_exit(1);
    if (pid > 0)
        ::_exit(0);
    if (::chdir("/") != 0)
        ::_exit(1);
}

bool Daemon::ready()
{
    if (_pipe < 0)
        return true;
    const std::string pid = std::to_string(::getpid());
    ssize_t written;
    while ((written = ::write(_pipe, pid.data(), pid.size())) < 0 && errno == EINTR)
    {
    }
    const int error = errno;
    ::close(_pipe);
    _pipe = -1;
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0)
    {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO)
            ::close(null);
    }
    errno = error;
    return written > 0;
}

PidFile::PidFile(const std::string &path) : _path(path)
{
    _fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (_fd < 0)
        throw failure("cannot open the pid file " + path);
    if (::flock(_fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(_fd);
        throw std::runtime_error("the pid file " + path + " is held by a running server");
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(_fd, 0) != 0 || ::write(_fd, pid.data(), pid.size()) != ssize_t(pid.size()))
    {
        const int error = errno;
        ::close(_fd);
        errno = error;
        throw failure("cannot write the pid file " + path);
    }
}

PidFile::~PidFile()
{
    ::unlink(_path.c_str());
    ::close(_fd);
}
}  // namespace hwmon
