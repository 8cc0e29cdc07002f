// FuzzSupport.cpp - helpers shared by the fuzz targets.
#include "FuzzSupport.h"

#include "hwmon_text.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace hwmon_fuzz
{
namespace
{
constexpr const char kScratchPrefix[] = "hwmon-fuzz-";

std::string g_scratch;

void removeScratch()
{
    if (!g_scratch.empty())
        removeTree(g_scratch);
}

// Scratch directories of runs that ended without removing theirs (a crash
// ends a run with abort()): every one whose process is gone.
void removeStaleScratch(const std::string &base)
{
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(base, ec))
    {
        std::string name = entry.path().filename();
        // Comparing sizeof minus one characters leaves out the terminating NUL, so only the bare
        // prefix is matched; for "hwmon-fuzz-4242-a1B2c3" the next two lines leave pid "4242".
        if (name.compare(0, sizeof kScratchPrefix - 1, kScratchPrefix) != 0)
            continue;
        std::string pid = name.substr(sizeof kScratchPrefix - 1);
        pid = pid.substr(0, pid.find('-'));
        // Signal 0 only probes whether the process exists, and only ESRCH counts as gone, so a
        // live process owned by another user (EPERM) keeps its directory.
        if (!pid.empty() && kill(std::atoi(pid.c_str()), 0) != 0 && errno == ESRCH)
            fs::remove_all(entry.path(), ec);
    }
}

bool usableDirectory(const char *path)
{
    struct stat st;
    // A relative path, a null TMPDIR or an unwritable directory is refused, which lets scratchDir
    // fall back to /tmp.
    return path != nullptr && path[0] == '/' && stat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
           access(path, W_OK | X_OK) == 0;
}
}  // namespace

void fail(const char *file, int line, const char *condition, const std::string &message)
{
    std::fprintf(stderr, "\n%s:%d: property failed: %s\n    %s\n", file, line, condition,
                 message.c_str());
    std::fflush(stderr);
    std::abort();
}

uint8_t InputReader::byte()
{
    // Past the end the reader stays put and yields 0, which gives the zero values and empty texts
    // promised in the header.
    if (_size == 0)
        return 0;
    --_size;
    return *_data++;
}

uint16_t InputReader::word()
{
    uint16_t low = byte();
    // Low byte first: bytes 0x34, 0x12 give 0x1234; with one byte left the high byte is 0.
    return static_cast<uint16_t>(low | byte() << 8);
}

size_t InputReader::below(size_t bound)
{
    if (bound == 0)
        return 0;
    size_t value = word();
    // The value comes from one 16-bit word, so for bound 10 and word 1234 the result is 4.
    return value % bound;
}

std::string InputReader::text(size_t max)
{
    std::string out;
    // A NUL byte is consumed but not appended, so the next read starts after it.
    while (_size > 0 && out.size() < max)
    {
        char c = static_cast<char>(byte());
        if (c == '\0')
            break;
        out += c;
    }
    return out;
}

std::vector<uint8_t> InputReader::rest()
{
    std::vector<uint8_t> out(_data, _data + _size);
    _data += _size;
    _size = 0;
    return out;
}

std::string InputReader::restText()
{
    std::vector<uint8_t> bytes = rest();
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> lines(const std::string &text)
{
    const std::vector<std::string_view> views = hwmon::splitLines(text);
    return std::vector<std::string>(views.begin(), views.end());
}

std::string toText(const uint8_t *data, size_t size)
{
    return std::string(reinterpret_cast<const char *>(data), size);
}

const std::string &scratchDir()
{
    if (!g_scratch.empty())
        return g_scratch;
    // The order is /dev/shm, then TMPDIR, then /tmp.
    const char *base = usableDirectory("/dev/shm") ? "/dev/shm" : std::getenv("TMPDIR");
    if (!usableDirectory(base))
        base = "/tmp";
    // Directories left behind by aborted runs are cleared first, because abort() skips the atexit
    // handler.
    removeStaleScratch(base);
    std::string pattern =
        std::string(base) + "/" + kScratchPrefix + std::to_string(getpid()) + "-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the directory's real path.
    if (mkdtemp(pattern.data()) == nullptr)
    {
        std::perror("fuzz: cannot make a scratch directory");
        std::abort();
    }
    g_scratch = pattern;
    // The early return above keeps this handler from being registered more than once.
    std::atexit(removeScratch);
    return g_scratch;
}

void writeFile(const std::string &path, const std::string &content)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < content.size())
    {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        // A call interrupted by a signal is retried; a short write advances done and loops for the
        // rest.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            // errno is saved first because close may change it.
            int error = errno;
            close(fd);
            throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
}

void makeDirs(const std::string &path)
{
    fs::create_directories(path);
}

void replaceTree(const std::string &from, const std::string &to)
{
    removeTree(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

void removeTree(const std::string &path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

bool terminated(const char *text, size_t size)
{
    return std::memchr(text, '\0', size) != nullptr;
}
}  // namespace hwmon_fuzz
