// ConfigFile.cpp - reading and replacing the management configuration file,
// and the test trap to a destination of it.
//
// Readers in other processes (the trap daemon) take no lock, so the file is
// never rewritten in place: a new file is written beside it, brought to
// disk and renamed over the old one. A reader, a crash or a power loss sees
// the old or the new file whole.
#include "hwmon_config.h"

#include "hwmon_file.h"
#include "hwmon_root.h"
#include "trapgen_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" {
int file_lock = 0;
}

namespace
{
constexpr size_t kListSize = HWMON_CONFIG_MAX_DESTINATIONS * HWMON_CONFIG_SLOT_SIZE;
constexpr char kSeparator = ';';
constexpr mode_t kDirectoryMode = 0755;
constexpr mode_t kFileMode = 0644;

void setFileLock(int value)
{
    __atomic_store_n(&file_lock, value, __ATOMIC_SEQ_CST);
}

bool fileLockSet()
{
    return __atomic_load_n(&file_lock, __ATOMIC_SEQ_CST) != 0;
}

// The next non-empty text of a ';'-separated list, consumed from `list`;
// empty at the end.
std::string_view nextText(std::string_view &list)
{
    size_t start = list.find_first_not_of(kSeparator);
    if (start == std::string_view::npos)
    {
        list = {};
        return {};
    }
    size_t end = list.find(kSeparator, start);
    std::string_view text = list.substr(start, end == std::string_view::npos ? end : end - start);
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    return text;
}

int readConfig(unsigned char *record)
{
    hwmon::FileDescriptor file(
        ::open(hwmon::rootPath(HWMON_CONFIG_FILE).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return HWMON_CONFIG_ERR_FAILED;
    // The header and as much of the list as the slots can take.
    char bytes[HWMON_CONFIG_HEADER_SIZE + kListSize];
    ssize_t size = hwmon::readFully(file.get(), bytes, sizeof bytes);
    if (size < 0)
        return HWMON_CONFIG_ERR_FAILED;
    return hwmon::parseConfigFile(std::string_view(bytes, static_cast<size_t>(size)), record);
}

// Creates the missing directories of an absolute `path` with mode 0755.
bool makeDirectories(const std::string &path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), kDirectoryMode) == 0)
            ::chmod(prefix.c_str(), kDirectoryMode);  // whatever the umask
        else if (errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// Holds file_lock while a write is in progress.
class FileLockHolder
{
public:
    FileLockHolder() { setFileLock(1); }
    ~FileLockHolder() { setFileLock(0); }
    FileLockHolder(const FileLockHolder &) = delete;
    FileLockHolder &operator=(const FileLockHolder &) = delete;
};

int writeConfig(const unsigned char *record)
{
    std::string path = hwmon::rootPath(HWMON_CONFIG_FILE);
    if (!makeDirectories(path.substr(0, path.rfind('/'))))
        return HWMON_CONFIG_ERR_FAILED;
    FileLockHolder writing;
    std::string error;
    if (hwmon::replaceFile(path, hwmon::configFileContent(record),
                           hwmon::FileMode{kFileMode, true}, error) != 0)
        return HWMON_CONFIG_ERR_FAILED;
    return 0;
}
}  // namespace

int hwmon::parseConfigFile(std::string_view bytes, unsigned char *record)
{
    std::memset(record, 0, HWMON_CONFIG_RECORD_SIZE);
    if (bytes.size() < HWMON_CONFIG_HEADER_SIZE)
        return HWMON_CONFIG_ERR_FAILED;
    std::memcpy(record, bytes.data(), HWMON_CONFIG_HEADER_SIZE);
    std::string_view list = bytes.substr(HWMON_CONFIG_HEADER_SIZE, kListSize);
    unsigned count = record[HWMON_CONFIG_DESTINATION_COUNT];
    if (count > HWMON_CONFIG_MAX_DESTINATIONS)
        return HWMON_CONFIG_ERR_FAILED;
    // The list is text: it ends at the first NUL byte.
    std::string_view rest = list.substr(0, list.find('\0'));
    for (unsigned i = 0; i < count; ++i)
    {
        std::string_view text = nextText(rest);
        if (text.empty())
            return HWMON_CONFIG_ERR_FAILED;
        unsigned char *slot = record + HWMON_CONFIG_SLOTS + i * HWMON_CONFIG_SLOT_SIZE;
        size_t length = std::min<size_t>(text.size(), HWMON_CONFIG_DESTINATION_MAX);
        std::memcpy(slot, text.data(), length);
        slot[length] = '\0';
    }
    return 0;
}

// The header and N texts, each followed by ';'.
std::string hwmon::configFileContent(const unsigned char *record)
{
    std::string content(reinterpret_cast<const char *>(record), HWMON_CONFIG_HEADER_SIZE);
    unsigned count = std::min<unsigned>(record[HWMON_CONFIG_DESTINATION_COUNT],
                                        HWMON_CONFIG_MAX_DESTINATIONS);
    for (unsigned i = 0; i < count; ++i)
    {
        const char *slot = reinterpret_cast<const char *>(record + HWMON_CONFIG_SLOTS +
                                                          i * HWMON_CONFIG_SLOT_SIZE);
        content.append(slot, strnlen(slot, HWMON_CONFIG_SLOT_SIZE));
        content += kSeparator;
    }
    return content;
}

extern "C" {

int ReadConfigFile(unsigned char *record)
{
    if (record == nullptr)
        return HWMON_CONFIG_ERR_FAILED;
    if (fileLockSet())
        return HWMON_CONFIG_ERR_BUSY;
    try
    {
        return readConfig(record);
    }
    catch (...)
    {
        return HWMON_CONFIG_ERR_FAILED;
    }
}

int WriteConfigFile(unsigned char *record)
{
    if (record == nullptr)
        return HWMON_CONFIG_ERR_FAILED;
    try
    {
        return writeConfig(record);
    }
    catch (...)
    {
        return HWMON_CONFIG_ERR_FAILED;
    }
}

}  // extern "C"

extern "C" int sendTestTrap(const char* address)
{
    if (address == nullptr)
    {
        return -1;
    }
    try
    {
        const int status = trapgen::runTrapgen({"-d", address});
        return status == trapgen::kTrapgenTimedOut ? HWMON_TRAPGEN_TIMED_OUT : status;
    }
    catch (...)
    {
        return -1;
    }
}
