// InProcessDriver.cpp - the driver's request handling under the library's
// test seam.
#include "InProcessDriver.h"

#include "SmbiosImage.h"
#include "smbios_internal.h"
#include "smbios_ioctl.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hwmon_fuzz
{
namespace
{
InProcessDriver *g_driver = nullptr;

// The library's request path: what ioctl() would return, -1 with errno
// set for a refused request.
int request(int, unsigned long code, void *record)
{
    int result = g_driver->device().handle(getpid(), static_cast<uint32_t>(code),
                                           static_cast<uint8_t *>(record), _IOC_SIZE(code));
    if (result == 0)
        return 0;
    if (result == -EOPNOTSUPP)
        return -EOPNOTSUPP;  // the library's own mapping of EOPNOTSUPP
    errno = -result;
    return -1;
}

bool isBounce(uint32_t address, size_t size)
{
    using namespace hwmon::smbios;
    return address == bounceAddress(bounceBuffer()) && size <= kBounceSize;
}
}  // namespace

int InProcessDriver::OwnMemory::read(pid_t, uint32_t address, uint8_t *to, size_t size)
{
    if (!isBounce(address, size))
        return -EFAULT;
    std::memcpy(to, hwmon::smbios::bounceBuffer(), size);
    return 0;
}

int InProcessDriver::OwnMemory::write(pid_t, uint32_t address, const uint8_t *from, size_t size)
{
    if (!isBounce(address, size))
        return -EFAULT;
    std::memcpy(hwmon::smbios::bounceBuffer(), from, size);
    return 0;
}

namespace
{
smbiosdrv::DeviceSources sourcesWith(std::optional<std::vector<uint8_t>> eventLog)
{
    smbiosdrv::DeviceSources sources;
    sources.cmos = smbiosdrv::CmosBank{};
    sources.tableOrigin = "an image";
    sources.eventLogBytes = std::move(eventLog);
    return sources;
}
}  // namespace

InProcessDriver::InProcessDriver(smbiosimage::SmbiosTable table,
                                 std::optional<std::vector<uint8_t>> eventLog)
    : _device(std::move(table), _memory, sourcesWith(std::move(eventLog)))
{
    g_driver = this;
    hwmon::smbios::setDriverRequestForTesting(request);
}

InProcessDriver::~InProcessDriver()
{
    hwmon::smbios::setDriverRequestForTesting(nullptr);
    g_driver = nullptr;
}

smbiosimage::SmbiosTable firmwareTable(const std::vector<uint8_t> &bytes)
{
    smbiosimage::ImageBuilder builder;
    builder.setEntryPoint(smbiosimage::EntryPointKind::Smbios3)
        .setVersion(3, 2)
        .setTableLength(static_cast<uint32_t>(bytes.size()));
    return smbiosimage::SmbiosTable::fromFirmware(builder.entryPoint(0x000F0000), bytes);
}
}  // namespace hwmon_fuzz
