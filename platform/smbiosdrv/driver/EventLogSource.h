// EventLogSource.h - where the driver reads the event-log area that the
// first System Event Log structure (type 15) of its table names.
//
// The structure's access method says how the platform keeps the area:
//
//   0, 1, 2  indexed I/O: the access method address holds the index port
//            (word at 0x10) and the data port (word at 0x12); the byte at
//            area offset i is read by writing i to the index (one 8-bit
//            port; two 8-bit ports, low byte at the index port and high
//            byte at the next; one 16-bit port) and reading the data port
//   3        memory-mapped: the area lies at the 32-bit physical address
//   4        general-purpose non-volatile data functions: firmware calls,
//            out of reach from user space
//
// A file given with --event-log stands in for the area whatever the
// method. Without one the area is read from this machine (physical memory
// or I/O ports) only when the table is the machine's own: an image is
// another (or a made-up) machine, whose addresses mean nothing here.
// Each source reads only inside the area; the request's bounds are the
// caller's to check.
#ifndef SMBIOSDRV_EVENT_LOG_SOURCE_H
#define SMBIOSDRV_EVENT_LOG_SOURCE_H

#include "MachineIo.h"
#include "SmbiosTable.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace smbiosdrv
{
// Access methods of the type-15 structure (7.16.3).
enum LogAccessMethod : uint8_t
{
    kLogIndexed8 = 0x00,       // one 8-bit index port, one 8-bit data port
    kLogIndexed2x8 = 0x01,     // two 8-bit index ports, one 8-bit data port
    kLogIndexed16 = 0x02,      // one 16-bit index port, one 8-bit data port
    kLogMemory32 = 0x03,       // memory-mapped, 32-bit physical address
    kLogFirmwareCalls = 0x04,  // general-purpose non-volatile data functions
};

// The area as the first type-15 structure names it.
struct LogArea
{
    bool present = false;  // a type-15 structure long enough to name its area
    uint16_t handle = 0;
    uint8_t accessMethod = 0;
    uint32_t address = 0;    // access method address, as READ_LOG carries it
    uint16_t length = 0;     // log area length
    uint16_t dataStart = 0;  // log data start offset
    std::string problem;     // why there is none
};

LogArea findLogArea(const smbiosimage::SmbiosTable &table);

// Reads of the area: `size` bytes at `offset`, both inside it.
class EventLogReader
{
public:
    virtual ~EventLogReader() = default;
    // 0, or a negative errno with the reason in `why`.
    virtual int read(size_t offset, uint8_t *to, size_t size, std::string &why) = 0;
    // Empties the log, keeping its header. -EOPNOTSUPP where the driver
    // must not write the area (the platform's own memory or ports).
    virtual int clear(std::string &why);
};

// This machine's devices, where the table is its own; null otherwise.
struct MachineDevices
{
    PhysicalMemory *memory = nullptr;
    PortIo *ports = nullptr;
    std::mutex *portLock = nullptr;  // held around every index/data sequence
};

// What serves the log: a reader, or none (READ_LOG then answers "not
// supported"), and the start-up lines that say so.
struct EventLogSource
{
    std::unique_ptr<EventLogReader> reader;
    std::string summary;                // "file ...", "memory at ...", "ports ...", "none: ..."
    std::vector<std::string> warnings;  // what the driver notes about the area
};

// `eventLogPath`: --event-log, or empty. `tableOrigin`: names the image a
// table came from, for the message that its log is not read here.
// `eventLogBytes`: a copy of the area held in memory instead of a file
// (tests and fuzzing), or null.
EventLogSource chooseEventLog(const LogArea &area, const std::string &eventLogPath,
                              const MachineDevices &machine, const std::string &tableOrigin,
                              const std::vector<uint8_t> *eventLogBytes = nullptr);

// The message when the structure's access method is 4.
extern const char kFirmwareCallsMessage[];
// The message when the table has no type-15 structure.
extern const char kNoEventLogMessage[];
}  // namespace smbiosdrv

#endif
