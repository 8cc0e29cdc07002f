// EventLog.h - the event-log area of the SMBIOS System Event Log structure
// (type 15) as the driver serves it from a file: a 16-byte log header, then
// entries of
//
//     byte 0      event type (0xFF marks the end of the log)
//     byte 1      entry length in bits 6-0, counting bytes 0-7;
//                 bit 7 set: the entry has been read
//     bytes 2-7   year, month, day, hour, minute, second, each in BCD
//     bytes 8...  variable data
//
// Bytes past the end of the file read as 0xFF, so a file that ends after
// its last entry is a complete log. Every change replaces the file
// atomically, so the driver (which reads the file anew at each request)
// sees the old or the new log, never a mix. A log inside a file that
// stands in for physical memory is changed in place (appendLogEntryAt),
// as firmware changes it.
//
//     smbiosimage::EventLogBuilder log;
//     log.add(0x17, {2024, 3, 1, 8, 30, 0});                   // system boot
//     log.add(0x01, {2024, 3, 1, 9, 0, 0}, {0x00, 0x06, 0xFC, 0xFF, 0xFF, 0xFF});
//     log.write(dir / "case.sel");
//     smbiosimage::appendLogEntry(dir / "case.sel",
//         smbiosimage::encodeLogEntry(0x10, {2024, 3, 2, 0, 0, 0}, {0x11, 0, 0, 0}));
#ifndef SMBIOSDRV_EVENT_LOG_H
#define SMBIOSDRV_EVENT_LOG_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace smbiosimage
{
constexpr size_t kLogHeaderLength = 16;
constexpr size_t kLogEntryFixedLength = 8;
constexpr size_t kLogEntryMaxLength = 0x7F;
constexpr uint8_t kLogEndOfLog = 0xFF;

// A date and time in decimal; stored as BCD. The year is 0-99 or a full
// year from 1980 to 2079 (stored as its last two digits).
struct EventTime
{
    unsigned year, month, day, hour, minute, second;
};

// The 16-byte type 1 log header: multiple-event time window of 60
// minutes, count increment 1, no CMOS reset or checksum, header revision 1.
std::vector<uint8_t> defaultLogHeader();

// One entry's bytes. Throws std::invalid_argument when a date field is out
// of range or the entry would be longer than 127 bytes.
std::vector<uint8_t> encodeLogEntry(uint8_t type, const EventTime &time,
                                    const std::vector<uint8_t> &data = {});

// The BCD byte of 0-99; throws std::invalid_argument otherwise.
uint8_t toBcd(unsigned value);

struct LogEntry
{
    size_t offset = 0;                  // position in the area
    uint8_t type = 0;
    uint8_t length = 0;                 // bits 6-0 of the length byte
    bool read = false;                  // bit 7 of the length byte
    std::array<uint8_t, 6> dateTime{};  // BCD, as stored
    std::vector<uint8_t> data;          // bytes 8 to length - 1
};

struct LogContents
{
    std::vector<LogEntry> entries;
    size_t end = 0;       // offset after the last well-formed entry
    std::string problem;  // why the walk stopped early; empty at a clean end
};

// Walks the entries from offset 16: stops at the end of `area`, at type
// 0xFF, and at an entry shorter than 8 bytes or running past the end
// (noted in `problem`).
LogContents parseEventLog(const std::vector<uint8_t> &area);

// Builds a whole event-log file.
class EventLogBuilder
{
public:
    EventLogBuilder();

    // Replaces the header; it must be 16 bytes long.
    EventLogBuilder &setHeader(const std::vector<uint8_t> &header);
    EventLogBuilder &add(uint8_t type, const EventTime &time, const std::vector<uint8_t> &data = {});
    // Appends bytes as given (malformed entries, an explicit end marker).
    EventLogBuilder &addRaw(const std::vector<uint8_t> &bytes);

    const std::vector<uint8_t> &bytes() const { return _bytes; }
    // Writes the file atomically; throws std::runtime_error on failure.
    void write(const std::string &path) const;

private:
    std::vector<uint8_t> _bytes;
};

// Appends one encoded entry after the last well-formed entry of the file
// (a missing file starts with the default header); bytes after that point
// are dropped. Throws std::runtime_error on failure.
void appendLogEntry(const std::string &path, const std::vector<uint8_t> &entry);

// The same inside a file standing in for physical memory, where the area
// of `length` bytes starts at `offset` (its address): the entry goes in
// place after the last well-formed entry, followed by the end marker when
// there is room, as firmware adds one. Throws std::runtime_error when it
// does not fit in the area or the file cannot be written.
void appendLogEntryAt(const std::string &path, uint64_t offset, size_t length,
                      const std::vector<uint8_t> &entry);

// The file's header alone: its first 16 bytes, or the default header when
// it has fewer.
std::vector<uint8_t> clearedLog(const std::vector<uint8_t> &area);
}  // namespace smbiosimage

#endif
