// SmbiosDevice.h - the requests of the /dev/smbios driver, apart from the
// file system that carries them.
//
// One SmbiosDevice serves one structure table, an optional event-log file
// and an emulated CMOS bank. handle() answers one request: `record` holds
// the request's record (as many bytes as its code names), which the device
// reads and rewrites in place; buffers named by address inside a record are
// reached through CallerMemory. Results: 0 on success, or a negative errno:
//
//   -ENOTTY   unknown request code
//   -EINVAL   record of the wrong size; READ_LOG outside the log area or at
//             another address; a port that is not emulated
//   -ENOENT   GET_STRUCT with a cursor value that names no structure
//   -EFAULT   a buffer address the caller cannot receive or supply
//   -ENODEV   READ_LOG or a log CONTROL without an event log (no
//             --event-log file, or no type-15 structure naming an area)
//   -EOPNOTSUPP  CONTROL with another sub-function or control byte
//   -EIO      the event-log file cannot be read or replaced
//
// Requests may come from many threads at once: the table is read-only,
// the CMOS bank is guarded by a mutex, and clearing the log replaces the
// file atomically under a mutex.
#ifndef SMBIOSDRV_SMBIOS_DEVICE_H
#define SMBIOSDRV_SMBIOS_DEVICE_H

#include "SmbiosTable.h"

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace smbiosdrv
{
// Access to the memory of the process that sent a request.
class CallerMemory
{
public:
    virtual ~CallerMemory() = default;
    // Copy `size` bytes from / to the caller's `address`; 0 or -EFAULT.
    virtual int read(pid_t caller, uint32_t address, uint8_t *to, size_t size) = 0;
    virtual int write(pid_t caller, uint32_t address, const uint8_t *from, size_t size) = 0;
};

using CmosBank = std::array<uint8_t, 256>;

class SmbiosDevice
{
public:
    // `eventLogPath` empty: no event log.
    SmbiosDevice(smbiosimage::SmbiosTable table, CallerMemory &memory,
                 std::string eventLogPath = std::string(), const CmosBank &cmos = CmosBank{});
    SmbiosDevice(const SmbiosDevice &) = delete;
    SmbiosDevice &operator=(const SmbiosDevice &) = delete;

    int handle(pid_t caller, uint32_t code, uint8_t *record, size_t size);

    const smbiosimage::SmbiosTable &table() const { return _table; }
    // The GET_STRUCT cursor value of structure `index`: what a caller sends
    // to fetch it and receives after the structure before it.
    uint16_t cursor(size_t index) const { return _cursors[index]; }
    // A snapshot of the CMOS bank.
    CmosBank cmos() const;

private:
    int getInfo(uint8_t *record);
    int getStruct(pid_t caller, uint8_t *record);
    int control(uint8_t *record);
    int readLog(pid_t caller, uint8_t *record);
    int portIn(uint8_t *record);
    int portOut(uint8_t *record);
    void assignCursors();
    void findLogArea();

    smbiosimage::SmbiosTable _table;
    CallerMemory &_memory;
    std::string _eventLogPath;
    std::vector<uint16_t> _cursors;
    std::unordered_map<uint16_t, size_t> _byCursor;
    bool _hasLogArea = false;
    uint32_t _logAddress = 0;
    uint16_t _logLength = 0;
    std::mutex _logMutex;
    mutable std::mutex _cmosMutex;
    CmosBank _cmos;
    uint8_t _rtcIndex = 0;       // latched by port 0x70
    uint8_t _extendedIndex = 0;  // latched by port 0x72
};
}  // namespace smbiosdrv

#endif
