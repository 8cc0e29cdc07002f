// DeviceClient.h - raw driver requests for the tests, as a client process
// sends them: records filled byte by byte, buffers in the low 4 GiB so
// their 32-bit addresses are exact.
#ifndef SMBIOSDRV_TESTS_DEVICE_CLIENT_H
#define SMBIOSDRV_TESTS_DEVICE_CLIENT_H

#include "ByteOrder.h"
#include "smbios_ioctl.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace smbiosdrv_tests
{
// A buffer of `size` bytes below 4 GiB that ends right before an
// inaccessible guard page, so a driver writing one byte too many fails
// the request (EFAULT) instead of going unnoticed.
class LowBuffer
{
public:
    explicit LowBuffer(size_t size) : _size(size)
    {
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        _mappedSize = (size + page - 1) / page * page + page;
        void *p = ::mmap(nullptr, _mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT,
                         -1, 0);
        if (p == MAP_FAILED)
            throw std::runtime_error("mmap MAP_32BIT failed");
        _mapping = static_cast<uint8_t *>(p);
        ::mprotect(_mapping + _mappedSize - page, page, PROT_NONE);
        _data = _mapping + _mappedSize - page - size;
    }
    ~LowBuffer() { ::munmap(_mapping, _mappedSize); }
    LowBuffer(const LowBuffer &) = delete;
    LowBuffer &operator=(const LowBuffer &) = delete;

    uint8_t *data() { return _data; }
    size_t size() const { return _size; }
    uint32_t address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(_data)); }
    std::vector<uint8_t> bytes(size_t n) const { return std::vector<uint8_t>(_data, _data + n); }

private:
    uint8_t *_mapping;
    size_t _mappedSize;
    uint8_t *_data;
    size_t _size;
};

// Request results as ioctl gives them: the return value, or -errno.
class DeviceClient
{
public:
    explicit DeviceClient(const std::string &path) : _fd(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~DeviceClient()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    DeviceClient(const DeviceClient &) = delete;
    DeviceClient &operator=(const DeviceClient &) = delete;

    bool isOpen() const { return _fd >= 0; }

    int request(unsigned long code, uint8_t *record)
    {
        int r = ::ioctl(_fd, code, record);
        return r < 0 ? -errno : r;
    }

    struct Info
    {
        uint16_t largest, count;
        uint8_t major, minor;
    };
    int getInfo(Info &info)
    {
        std::array<uint8_t, 6> r{};
        int result = request(SMBIOS_IOC_GET_INFO, r.data());
        info = {smbiosimage::getWord(&r[0]), smbiosimage::getWord(&r[2]), r[4], r[5]};
        return result;
    }

    // Fetches the structure at `cursor` into `buffer`; `cursor` becomes the
    // next one on success.
    int getStruct(uint16_t &cursor, uint32_t buffer, uint8_t flag = 0)
    {
        std::array<uint8_t, 12> r{};
        smbiosimage::putLittleEndian(&r[0], cursor, 2);
        smbiosimage::putLittleEndian(&r[4], buffer, 4);
        r[8] = flag;
        int result = request(SMBIOS_IOC_GET_STRUCT, r.data());
        if (result == 0)
            cursor = smbiosimage::getWord(&r[0]);
        return result;
    }

    int control(uint16_t subFunction, uint8_t control, uint32_t *data = nullptr)
    {
        std::array<uint8_t, 12> r{};
        smbiosimage::putLittleEndian(&r[0], subFunction, 2);
        smbiosimage::putLittleEndian(&r[4], 0xDEADBEEF, 4);
        r[8] = control;
        int result = request(SMBIOS_IOC_CONTROL, r.data());
        if (data)
            *data = smbiosimage::getDword(&r[4]);
        return result;
    }

    int readLog(uint32_t address, uint16_t offset, uint16_t length, uint32_t buffer)
    {
        std::array<uint8_t, 12> r{};
        smbiosimage::putLittleEndian(&r[0], address, 4);
        smbiosimage::putLittleEndian(&r[4], offset, 2);
        smbiosimage::putLittleEndian(&r[6], length, 2);
        smbiosimage::putLittleEndian(&r[8], buffer, 4);
        return request(SMBIOS_IOC_READ_LOG, r.data());
    }

    int portIn(uint16_t port, uint8_t &value)
    {
        std::array<uint8_t, 4> r{};
        smbiosimage::putLittleEndian(&r[0], port, 2);
        int result = request(SMBIOS_IOC_PORT_IN, r.data());
        value = r[2];
        return result;
    }

    int portOut(uint16_t port, uint8_t value)
    {
        std::array<uint8_t, 4> r{};
        smbiosimage::putLittleEndian(&r[0], port, 2);
        r[2] = value;
        return request(SMBIOS_IOC_PORT_OUT, r.data());
    }

    // A walk as the library does it: cursor 0, then each returned cursor
    // until 0xFFFF, into a buffer of exactly the largest size GET_INFO
    // reports. Stops after `limit` structures, so a walk that would not
    // end shows as too many structures.
    struct Walk
    {
        std::vector<std::vector<uint8_t>> structures;
        std::vector<uint16_t> cursors;  // returned after each structure
        int error = 0;                  // of the request that failed
    };
    Walk walk(size_t limit = 100000)
    {
        Walk w;
        Info info{};
        if ((w.error = getInfo(info)) != 0)
            return w;
        LowBuffer buffer(info.largest);
        uint16_t cursor = SMBIOS_HANDLE_FIRST;
        while (cursor != SMBIOS_HANDLE_END && w.structures.size() < limit)
        {
            if ((w.error = getStruct(cursor, buffer.address())) != 0)
                break;
            const uint8_t *b = buffer.data();
            size_t end = b[1];
            while (end + 1 < info.largest && (b[end] != 0 || b[end + 1] != 0))
                ++end;
            w.structures.push_back(buffer.bytes(std::min<size_t>(end + 2, info.largest)));
            w.cursors.push_back(cursor);
        }
        return w;
    }

private:
    int _fd;
};
}  // namespace smbiosdrv_tests

#endif
