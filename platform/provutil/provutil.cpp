// provutil.cpp - command and file helpers of the inventory providers.

#include "provutil.h"

#include "hwmon_command.h"
#include "hwmon_root.h"
#include "hwmon_text.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Counts directory entries and matching lines, copies a numbered matching line, creates private
// temporary files, runs programs without a shell under a time limit, finds system commands and
// repairs UTF-8 text. The grep helpers share contains() for matching. Two templates, countMatches
// and copyMatch, take a line source: forEachLine for a file or forEachLineOf for an in-memory
// text, so the file and text variants behave alike. system_out and provutil_run_argv both go
// through runToFile. It spawns the program with redirected descriptors and an environment from
// commandEnvironment, then waits through hwmon::waitForCommand with the limit from
// hwmon::commandTimeLimit.
extern char** environ;

namespace
{
// The standard system directories searched for a command, in order.
constexpr const char* kCommandDirs[] = {"/sbin", "/usr/sbin", "/bin", "/usr/bin"};
// How long a command may run.
constexpr std::chrono::milliseconds kCommandTimeLimit{5000};

char lowerAscii(char c)
{
    // Only A to Z are folded; bytes outside ASCII, those of UTF-8 sequences included, compare
    // unchanged.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// True when `text` (`length` bytes, NULs allowed) contains `pattern`.
bool contains(const char* text, size_t length, const char* pattern, int flags)
{
    // An empty pattern (n = 0) passes the loop test at i = 0 even for an empty text and returns
    // true there, which is why every name and line contains it.
    size_t n = std::strlen(pattern);
    if (n > length)
        return false;
    for (size_t i = 0; i + n <= length; i++)
    {
        size_t j = 0;
        if (flags & PROVUTIL_ICASE)
            while (j < n && lowerAscii(text[i + j]) == lowerAscii(pattern[j]))
                j++;
        else
            while (j < n && text[i + j] == pattern[j])
                j++;
        // j reaches n only when all n bytes at offset i agree; "ide" against "ide0" matches at i =
        // 0.
        if (j == n)
            return true;
    }
    return false;
}

bool validFlags(int flags)
{
    // Any bit other than PROVUTIL_ICASE, such as 0x2 or 0x4, makes the caller fail with -1 instead
    // of being ignored.
    return (flags & ~PROVUTIL_FLAGS_MASK) == 0;
}

using hwmon::forEachLine;

// Counts the entries of `dir` whose names contain `pattern` (all of them
// for a null pattern); -1 when the directory cannot be read.
int countEntries(const char* dir, const char* pattern, int flags)
{
    if (dir == nullptr)
        return -1;
    DIR* d = opendir(dir);
    if (d == nullptr)
        return -1;
    int count = 0;
    // readdir also yields "." and "..", so they count too; with a null or empty pattern every
    // entry counts, giving 6 for a directory of four files.
    while (const dirent* e = readdir(d))
        if (pattern == nullptr || contains(e->d_name, std::strlen(e->d_name), pattern, flags))
            count++;
    closedir(d);
    return count;
}

// The environment of a command: this process's, with LC_ALL=C so that
// the output is never translated. Pointers into `storage` and environ.
std::vector<char*> commandEnvironment(std::string& storage)
{
    // env keeps a pointer into storage, so storage must outlive posix_spawn; the other entries
    // point straight into environ.
    storage = "LC_ALL=C";
    std::vector<char*> env;
    for (char** e = environ; e != nullptr && *e != nullptr; e++)
        if (std::strncmp(*e, "LC_ALL=", 7) != 0)
            env.push_back(*e);
    env.push_back(storage.data());
    env.push_back(nullptr);
    return env;
}

int runToFile(const char* const argv[], const char* outfile)
{
    if (argv == nullptr || argv[0] == nullptr || outfile == nullptr)
        return -1;
    // O_NOFOLLOW makes open fail when outfile is a symbolic link; O_CLOEXEC keeps the descriptor
    // from being inherited on exec, while the dup2 action still gives the child a copy as its
    // standard output.
    int out = open(outfile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        return -1;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The server's sockets and files stay out of the command.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    // SIGPIPE returns to its default action in the child, and the empty mask below unblocks every
    // signal, whatever this process ignores or blocks.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // A group of its own, so that a command that hangs is killed with all
    // it started.
    posix_spawnattr_setpgroup(&attr, 0);
    // The attributes set above take effect only with these flags.
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    // Stays -1 when posix_spawn reports failure or the wait reports Failed.
    int result = -1;
    // Building the environment allocates and can throw; the catch lets the cleanup below run, so
    // attr, actions and out are released on every path.
    try
    {
        std::string storage;
        std::vector<char*> env = commandEnvironment(storage);
        pid_t pid;
        if (posix_spawn(&pid, argv[0], &actions, &attr, const_cast<char* const*>(argv),
                        env.data()) == 0)
        {
            int status;
            switch (hwmon::waitForCommand(pid, hwmon::commandTimeLimit(kCommandTimeLimit), status))
            {
            case hwmon::CommandWait::Exited:
                // A normal exit gives its status, so exit 3 gives 3; a signal gives 128 plus its
                // number, so SIGTERM (15) gives 143.
                if (WIFEXITED(status))
                    result = WEXITSTATUS(status);
                else if (WIFSIGNALED(status))
                    result = 128 + WTERMSIG(status);
                break;
            case hwmon::CommandWait::TimedOut:
                result = PROVUTIL_TIMED_OUT;
                break;
            case hwmon::CommandWait::Failed:
                break;
            }
        }
    }
    catch (...)
    {
        result = -1;
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(out);
    return result;
}

bool isExecutableFile(const char* path)
{
    struct stat st;
    // stat follows symbolic links, so a link to an executable counts; S_ISREG rejects directories,
    // whose search bit would pass the X_OK test.
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

}  // namespace

extern "C" int n_ls(const char* dir)
{
    // A null pattern makes countEntries count every entry.
    return countEntries(dir, nullptr, 0);
}

extern "C" int n_ls_grep(const char* dir, const char* pattern, int flags)
{
    // Unlike the internal null pattern of n_ls, a null pattern here is an error.
    if (pattern == nullptr || !validFlags(flags))
        return -1;
    return countEntries(dir, pattern, flags);
}

namespace
{
// Calls visit(line, length) for each line of `text`, as forEachLine does
// for a file's.
template <typename Visit>
bool forEachLineOf(std::string_view text, Visit visit)
{
    for (std::string_view line : hwmon::splitLines(text))
    {
        // A false from visit stops the walk at the current line, which copyMatch uses once it has
        // its line.
        if (!visit(line.data(), line.size()))
            break;
    }
    // Text has nothing that can fail to read, so this reports success and countMatches gives -1
    // only for a bad pattern or flags.
    return true;
}

// n_grep over the lines that forEach(visit) gives.
template <typename ForEach>
int countMatches(ForEach forEach, const char* pattern, int flags)
{
    if (pattern == nullptr || !validFlags(flags))
        return -1;
    int count = 0;
    bool ok = forEach([&](const char* line, size_t length) {
        if (contains(line, length, pattern, flags))
            count++;
        return true;
    });
    // A false from the line source, as for a file that cannot be read, turns the count into -1.
    return ok ? count : -1;
}

// s_grep over the lines that forEach(visit) gives; `usable` false for a
// file that is null.
template <typename ForEach>
int copyMatch(bool usable, ForEach forEach, const char* pattern, int number, char* buf, int size)
{
    // Cleared before any check, so every 0 result leaves the empty string: a buffer holding
    // "stale" becomes "" for a missing file.
    if (buf != nullptr && size > 0)
        buf[0] = '\0';
    if (!usable || pattern == nullptr || buf == nullptr || size <= 0 || number < 0)
        return 0;
    // Numbers 0 and 1 both ask for the first match.
    int wanted = number == 0 ? 1 : number;
    int seen = 0;
    bool found = false;
    forEach([&](const char* line, size_t length) {
        // seen counts only matching lines, since ++seen runs after contains succeeds; for number 2
        // the first match raises seen to 1 and is skipped, the second raises it to 2 and is
        // copied. Matching here is case-sensitive.
        if (!contains(line, length, pattern, 0) || ++seen < wanted)
            return true;
        // At most size - 1 bytes are copied: size 9 keeps 8 bytes, and size 1 keeps none, an empty
        // string that still returns 1.
        size_t n = length < size_t(size) - 1 ? length : size_t(size) - 1;
        std::memcpy(buf, line, n);
        buf[n] = '\0';
        found = true;
        return false;
    });
    return found ? 1 : 0;
}
}  // namespace

extern "C" int n_grep(const char* file, const char* pattern, int flags)
{
    // Checked here because forEachLine receives the path unchecked.
    if (file == nullptr)
        return -1;
    return countMatches([&](auto visit) { return forEachLine(file, visit); }, pattern, flags);
}

extern "C" int s_grep(const char* file, const char* pattern, int number, char* buf, int size)
{
    // A null file passes usable as false, so copyMatch clears buf and returns 0 without reading.
    return copyMatch(
        file != nullptr, [&](auto visit) { return forEachLine(file, visit); }, pattern, number,
        buf, size);
}

int n_grep_text(std::string_view text, const char* pattern, int flags)
{
    return countMatches([&](auto visit) { return forEachLineOf(text, visit); }, pattern, flags);
}

int s_grep_text(std::string_view text, const char* pattern, int number, char* buf, int size)
{
    return copyMatch(
        true, [&](auto visit) { return forEachLineOf(text, visit); }, pattern, number, buf, size);
}

extern "C" int createTmpFileName(char* buf, const char* prefix, int size)
{
    if (buf == nullptr || size <= 0)
        return -1;
    // Cleared first so that each failure below leaves an empty buffer.
    buf[0] = '\0';
    if (prefix == nullptr || std::strchr(prefix, '/') != nullptr)
        return -1;
    const char* dir = std::getenv("TMPDIR");
    struct stat st;
    // TMPDIR is used only when it is absolute and names an existing directory; otherwise /tmp.
    if (dir == nullptr || dir[0] != '/' || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
        dir = "/tmp";
    int n = std::snprintf(buf, size_t(size), "%s/%sXXXXXX", dir, prefix);
    // snprintf returns the length it needed, so n >= size means the path was cut; with size 8,
    // "/tmp/get_NICXXXXXX" does not fit.
    if (n < 0 || n >= size)
    {
        buf[0] = '\0';
        return -1;
    }
    // mkostemp creates the file exclusively with mode 0600.
    int fd = mkostemp(buf, O_CLOEXEC);
    if (fd < 0)
    {
        buf[0] = '\0';
        return -1;
    }
    // Only the descriptor is closed; the empty file stays for the caller to use and remove.
    close(fd);
    return 0;
}

extern "C" int provutil_command_time_limit_ms(void)
{
    // The default of 5000 ms goes through hwmon::commandTimeLimit, the same call runToFile uses,
    // so this reports the limit commands actually get.
    return static_cast<int>(hwmon::commandTimeLimit(kCommandTimeLimit).count());
}

extern "C" int system_out(const char* command, const char* outfile)
{
    // The whole command string is the program path, so "/bin/echo hello" names a missing file
    // rather than echo with an argument.
    const char* const argv[] = {command, nullptr};
    return runToFile(argv, outfile);
}

extern "C" int provutil_run_argv(const char* const argv[], const char* outfile)
{
    return runToFile(argv, outfile);
}

extern "C" int provutil_find_command(const char* name, char* out, int size)
{
    if (out == nullptr || size <= 0)
        return -1;
    out[0] = '\0';
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr)
        return -1;
    // fixed holds the unresolved path; hwmon_root_path writes its form under HWMON_ROOT into out,
    // which is then tested.
    char fixed[PATH_MAX];
    for (const char* dir : kCommandDirs)
    {
        int n = std::snprintf(fixed, sizeof fixed, "%s/%s", dir, name);
        // An overlong name or a resolved path that does not fit in out ends the search with an
        // empty out rather than trying later directories.
        if (n < 0 || size_t(n) >= sizeof fixed ||
            hwmon_root_path(fixed, out, size_t(size)) != 0)
        {
            out[0] = '\0';
            return -1;
        }
        // The first executable wins, so /sbin shadows /usr/bin, and a non-executable file in
        // /usr/sbin is passed over.
        if (isExecutableFile(out))
            return 0;
    }
    // None found: the first directory's path, for the caller to report.
    std::snprintf(fixed, sizeof fixed, "%s/%s", kCommandDirs[0], name);
    hwmon_root_path(fixed, out, size_t(size));
    return -1;
}

extern "C" int provutil_fix_utf8(char* text)
{
    if (text == nullptr)
        return 0;
    auto* s = reinterpret_cast<unsigned char*>(text);
    size_t n = std::strlen(text);
    int replaced = 0;
    for (size_t i = 0; i < n;)
    {
        // Each step skips one well-formed sequence whole or replaces a single byte and retries at
        // the next, so both bytes of a cut three-byte sequence become '?', one at a time.
        size_t length = hwmon::utf8SequenceLength(std::string_view(text + i, n - i));
        if (length == 0)
        {
            s[i++] = '?';
            replaced++;
        }
        else
            i += length;
    }
    return replaced;
}
