// SmbiosDevice.h - the requests of the /dev/smbios driver, apart from the
// file system that carries them.
//
// One SmbiosDevice serves one structure table, the event-log area its
// first type-15 structure names (EventLogSource.h: a --event-log file, or
// this machine's memory or ports) and the CMOS ports (an emulated bank, or
// this machine's extended bank). handle() answers one request: `record`
// holds the request's record (as many bytes as its code names), which the
// device reads and rewrites in place; buffers named by address inside a
// record are reached through CallerMemory. Results: 0 on success, or a
// negative errno:
//
//   -ENOTTY   unknown request code
//   -EINVAL   record of the wrong size; READ_LOG outside the log area or at
//             another address; a port the emulated bank does not have
//   -ENOENT   GET_STRUCT with a cursor value that names no structure
//   -EFAULT   a buffer address the caller cannot receive or supply
//   -EOPNOTSUPP  READ_LOG or a log CONTROL with no event log the driver
//             can read (no type-15 structure, firmware calls, ...); clearing
//             a log in the platform's memory or ports; CONTROL with another
//             sub-function or control byte
//   -EPERM    a port request other than a write of index port 0x72 or a
//             read of data port 0x73 while the ports are this machine's
//   -EIO      the event log or the CMOS ports cannot be read (the reason
//             goes to the driver's log, once until it changes)
//
// Requests may come from many threads at once: the table is read-only,
// the CMOS bank and every port sequence are guarded by mutexes, and
// clearing a log file replaces it atomically under a mutex.
#ifndef SMBIOSDRV_SMBIOS_DEVICE_H
#define SMBIOSDRV_SMBIOS_DEVICE_H

#include "EventLogSource.h"
#include "MachineIo.h"
#include "SmbiosTable.h"

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// Where the driver's messages go: a syslog priority and the text.
using Reporter = std::function<void(int priority, const std::string &message)>;

// What the device serves besides the table.
struct DeviceSources
{
    std::string eventLogPath;       // --event-log: a copy of the area; empty: none
    PhysicalMemory *memory = nullptr;  // this machine's memory and ports: set only
    PortIo *ports = nullptr;           // when the table is the machine's own
    std::optional<CmosBank> cmos;   // an emulated bank; unset: the machine's CMOS
                                    // ports when `ports` is set, else zeros
    std::string tableOrigin;        // where the table came from, for messages
    // A copy of the area held in memory, taking the place of eventLogPath
    // (tests and fuzzing); cleared in memory.
    std::optional<std::vector<uint8_t>> eventLogBytes;
};

class SmbiosDevice
{
public:
    SmbiosDevice(smbiosimage::SmbiosTable table, CallerMemory &memory, DeviceSources sources,
                 Reporter report = Reporter());
    // An emulated machine: the log from a file (`eventLogPath` empty: none),
    // an emulated CMOS bank.
    SmbiosDevice(smbiosimage::SmbiosTable table, CallerMemory &memory,
                 const std::string &eventLogPath = std::string(), const CmosBank &cmos = CmosBank{});
    SmbiosDevice(const SmbiosDevice &) = delete;
    SmbiosDevice &operator=(const SmbiosDevice &) = delete;

    int handle(pid_t caller, uint32_t code, uint8_t *record, size_t size);

    // Says once what serves the event log and the CMOS ports ("event log:
    // ...", "CMOS: ..."), with what the driver noticed about the area.
    void reportSources() const;

    const smbiosimage::SmbiosTable &table() const { return _table; }
    // The GET_STRUCT cursor value of structure `index`: what a caller sends
    // to fetch it and receives after the structure before it.
    uint16_t cursor(size_t index) const { return _cursors[index]; }
    // A snapshot of the emulated CMOS bank.
    CmosBank cmos() const;

private:
    int getInfo(uint8_t *record);
    int getStruct(pid_t caller, uint8_t *record);
    int control(uint8_t *record);
    int readLog(pid_t caller, uint8_t *record);
    int portIn(uint8_t *record);
    int portOut(uint8_t *record);
    int machineCmosPort(uint8_t *record, bool out);
    int emulatedPortIn(uint8_t *record);
    int emulatedPortOut(uint8_t *record);
    void assignCursors();

    // A source that fails is reported when the reason changes, and once
    // when it works again, not at every request.
    class Problems
    {
    public:
        Problems(const Reporter &report, const char *subject) : _report(report), _subject(subject) {}
        void failed(const std::string &why);
        void succeeded();

    private:
        const Reporter &_report;
        const char *_subject;
        std::mutex _mutex;
        std::string _last;
    };

    smbiosimage::SmbiosTable _table;
    CallerMemory &_memory;
    Reporter _report;
    std::vector<uint16_t> _cursors;
    std::unordered_map<uint16_t, size_t> _byCursor;
    LogArea _logArea;
    std::mutex _portMutex;  // every sequence on this machine's ports
    EventLogSource _log;
    Problems _logProblems{_report, "event log"};
    PortIo *_cmosPorts = nullptr;  // the machine's CMOS ports, or null: emulated
    std::string _cmosSummary;
    Problems _cmosProblems{_report, "CMOS ports"};
    mutable std::mutex _cmosMutex;
    CmosBank _cmos{};
    uint8_t _rtcIndex = 0;       // latched by port 0x70
    uint8_t _extendedIndex = 0;  // latched by port 0x72
};
}  // namespace smbiosdrv

#endif
