// InProcessDriver.h - the /dev/smbios driver's request handling, called
// by the SMBIOS access library in the same process instead of through
// FUSE: the library's requests reach smbiosdrv::SmbiosDevice exactly as
// the mounted driver would pass them on, and the structures arrive in the
// library's bounce buffer byte for byte as the driver delivers them.
//
//     InProcessDriver driver(table, eventLogArea);   // while it lives
//     VRXSMBIOSGetTemperatureInfo(...);
#ifndef HWMON_FUZZ_IN_PROCESS_DRIVER_H
#define HWMON_FUZZ_IN_PROCESS_DRIVER_H

#include "SmbiosDevice.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace hwmon_fuzz
{
class InProcessDriver
{
public:
    // `eventLog`: a copy of the log area the driver serves (held in
    // memory); none: the table's log is not read.
    explicit InProcessDriver(smbiosimage::SmbiosTable table,
                             std::optional<std::vector<uint8_t>> eventLog = std::nullopt);
    ~InProcessDriver();
    InProcessDriver(const InProcessDriver &) = delete;
    InProcessDriver &operator=(const InProcessDriver &) = delete;

    smbiosdrv::SmbiosDevice &device() { return _device; }

private:
    // The caller's memory is this process's; the only buffer the library
    // names is its bounce buffer.
    class OwnMemory : public smbiosdrv::CallerMemory
    {
    public:
        int read(pid_t caller, uint32_t address, uint8_t *to, size_t size) override;
        int write(pid_t caller, uint32_t address, const uint8_t *from, size_t size) override;
    };

    OwnMemory _memory;
    smbiosdrv::SmbiosDevice _device;
};

// A table made of `bytes` as firmware would present it (an SMBIOS 3.x
// entry point announcing their length); throws smbiosimage::ImageError
// when they hold no valid structure.
smbiosimage::SmbiosTable firmwareTable(const std::vector<uint8_t> &bytes);
}  // namespace hwmon_fuzz

#endif
