// hwmon_daemon.h - running as a daemon, the same way in every program that
// offers it (cimserver --daemon, smbiosdrv without --foreground).
//
//   hwmon::Daemon daemon;              // the original process waits here
//   hwmon::PidFile pidFile(path);      // in the daemon: its own pid
//   ... start serving ...
//   daemon.ready();                    // now the original process exits 0
//
// The original process exits 0 only once the daemon reports that it runs,
// and 1 when the daemon ends or fails before that, so whoever started the
// program learns from its status whether the start succeeded. Until
// ready() the daemon still has the terminal's standard error, so its
// start-up failures are seen there.
#ifndef HWMON_DAEMON_H
#define HWMON_DAEMON_H

#include <string>

namespace hwmon
{
class Daemon
{
public:
    // Forks away from the terminal. The original process waits until the
    // daemon calls ready() and then exits 0; it exits 1 when the daemon
    // ends without calling it. Returns in the daemon: in a session of its
    // own, the child of a second fork (so it can never acquire a terminal
    // again), with "/" as working directory. Throws std::runtime_error
    // when the pipe or the first fork cannot be made (nothing forked).
    // The report's pipe stays open until ready() or the daemon's end (not
    // the object's), so the messages of a failing start are all written
    // when the waiting process exits 1.
    Daemon();
    Daemon(const Daemon &) = delete;
    Daemon &operator=(const Daemon &) = delete;

    // Reports the start to the waiting process (it exits 0), then points
    // standard input, output and error at /dev/null. False when the report
    // could not be written (errno tells why; the waiting process exits 1).
    bool ready();

private:
    int _pipe = -1;
};

// Holds the pid file, locked (flock), while the process runs: opened
// without following a symbolic link, close-on-exec, mode 0644, holding the
// process id and a line feed. Removed by the destructor. Throws
// std::runtime_error when it cannot be opened or written, or when another
// running process holds it.
class PidFile
{
public:
    explicit PidFile(const std::string &path);
    ~PidFile();
    PidFile(const PidFile &) = delete;
    PidFile &operator=(const PidFile &) = delete;

    const std::string &path() const { return _path; }

private:
    std::string _path;
    int _fd;
};
}  // namespace hwmon

#endif
