#include "FileUtil.h"

#include "hwmon_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace smbiosimage
{
namespace
{
std::runtime_error fileError(const std::string &what, const std::string &path, int error)
{
    return std::runtime_error(what + " " + path + ": " + std::strerror(error));
}
}  // namespace

std::vector<uint8_t> readFileBytes(const std::string &path, size_t limit)
{
    hwmon::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        throw fileError("cannot open", path, errno);
    std::string content;
    int error = hwmon::readAll(fd.get(), content, limit);
    if (error == EFBIG)
        throw std::runtime_error(path + " is larger than " + std::to_string(limit) + " bytes");
    if (error != 0)
        throw fileError("cannot read", path, error);
    return std::vector<uint8_t>(content.begin(), content.end());
}

void writeFileAtomically(const std::string &path, const std::vector<uint8_t> &bytes)
{
    hwmon::replaceFileOrThrow(
        path, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
        hwmon::FileMode{0644, true});
}

std::vector<uint8_t> readFileAt(const std::string &path, uint64_t offset, size_t size)
{
    hwmon::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw fileError("cannot open", path, errno);
    std::vector<uint8_t> out(size, 0xFF);
    if (preadFully(fd.get(), out.data(), size, offset) < 0)
        throw fileError("cannot read", path, errno);
    return out;
}

ssize_t preadFully(int fd, uint8_t *to, size_t size, uint64_t offset)
{
    size_t done = 0;
    while (done < size)
    {
        ssize_t n = ::pread(fd, to + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

void writeFileAt(const std::string &path, uint64_t offset, const std::vector<uint8_t> &bytes)
{
    hwmon::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (fd.get() < 0)
        throw fileError("cannot open", path, errno);
    size_t done = 0;
    while (done < bytes.size())
    {
        ssize_t n = ::pwrite(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw fileError("cannot write", path, errno);
        done += static_cast<size_t>(n);
    }
    if (int error = fd.close())
        throw fileError("cannot write", path, error);
}
}  // namespace smbiosimage
