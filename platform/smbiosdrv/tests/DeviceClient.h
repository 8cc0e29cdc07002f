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

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace smbiosdrv_tests
{
// An anonymous mapping below 4 GiB.
class LowBuffer
{
public:
    explicit LowBuffer(size_t size) : _size(size)
    {
        void *p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        if (p == MAP_FAILED)
            throw std::runtime_error("mmap MAP_32BIT failed");
        _data = static_cast<uint8_t *>(p);
    }
    ~LowBuffer() { ::munmap(_data, _size); }
    LowBuffer(const LowBuffer &) = delete;
    LowBuffer &operator=(const LowBuffer &) = delete;

    uint8_t *data() { return _data; }
    size_t size() const { return _size; }
    uint32_t address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(_data)); }
    std::vector<uint8_t> bytes(size_t n) const { return std::vector<uint8_t>(_data, _data + n); }

private:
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

private:
    int _fd;
};
}  // namespace smbiosdrv_tests

#endif
