#include "EventLogSource.h"

#include "ByteOrder.h"
#include "EventLog.h"
#include "FileUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace smbiosdrv
{
using smbiosimage::hexNumber;

const char kFirmwareCallsMessage[] =
    "the event log of this machine is kept behind firmware calls; it cannot be read";
const char kNoEventLogMessage[] =
    "the SMBIOS table has no event log (no type-15 structure); there is none to read";

namespace
{
using smbiosimage::getDword;
using smbiosimage::getWord;

// System event log structure (7.16): the fields up to the access method
// address are in every version.
constexpr uint8_t kEventLogType = 15;
constexpr size_t kAreaLengthOffset = 0x04;
constexpr size_t kDataStartOffset = 0x08;
constexpr size_t kAccessMethodOffset = 0x0A;
constexpr size_t kAddressOffset = 0x10;
constexpr size_t kMinimumLength = kAddressOffset + 4;

// The log header the library skips; entries start after it.
constexpr uint16_t kHeaderLength = 16;
// The highest index one 8-bit index port reaches.
constexpr size_t kLastIndex8 = 0xFF;

std::string bytes(size_t n)
{
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// A copy of the area in a file: bytes past its end read as 0xFF (a file
// that ends after the last entry is a whole log); clearing replaces it
// with its header.
class FileLogReader : public EventLogReader
{
public:
    explicit FileLogReader(std::string path) : _path(std::move(path)) {}

    int read(size_t offset, uint8_t *to, size_t size, std::string &why) override
    {
        try
        {
            std::vector<uint8_t> bytes = smbiosimage::readFileAt(_path, offset, size);
            std::copy(bytes.begin(), bytes.end(), to);
            return 0;
        }
        catch (const std::exception &e)
        {
            why = e.what();
            return -EIO;
        }
    }

    int clear(std::string &why) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        try
        {
            smbiosimage::writeFileAtomically(
                _path, smbiosimage::clearedLog(smbiosimage::readFileBytes(_path)));
        }
        catch (const std::exception &e)
        {
            why = e.what();
            return -EIO;
        }
        return 0;
    }

private:
    std::string _path;
    std::mutex _mutex;
};

// A copy of the area held in memory, read and cleared as a file's.
class BytesLogReader : public EventLogReader
{
public:
    explicit BytesLogReader(std::vector<uint8_t> bytes) : _bytes(std::move(bytes)) {}

    int read(size_t offset, uint8_t *to, size_t size, std::string &) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (size_t i = 0; i < size; ++i)
            to[i] = offset + i < _bytes.size() ? _bytes[offset + i] : 0xFF;
        return 0;
    }

    int clear(std::string &why) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        try
        {
            _bytes = smbiosimage::clearedLog(_bytes);
        }
        catch (const std::exception &e)
        {
            why = e.what();
            return -EIO;
        }
        return 0;
    }

private:
    std::vector<uint8_t> _bytes;
    std::mutex _mutex;
};

// The area in physical memory, read anew at every request.
class MemoryLogReader : public EventLogReader
{
public:
    MemoryLogReader(PhysicalMemory &memory, uint32_t base) : _memory(memory), _base(base) {}

    int read(size_t offset, uint8_t *to, size_t size, std::string &why) override
    {
        return _memory.read(static_cast<uint64_t>(_base) + offset, to, size, why);
    }

private:
    PhysicalMemory &_memory;
    uint32_t _base;
};

// The area behind an index/data port pair, byte by byte. A 16-bit index
// goes out as two byte writes, low byte at the index port and high byte
// at the port after it: /dev/port writes byte by byte, and the LPC bus
// carries a 16-bit write as those same two cycles. Indexes one 8-bit port
// cannot hold read as 0xFF without touching a port.
class PortLogReader : public EventLogReader
{
public:
    PortLogReader(PortIo &ports, std::mutex &lock, uint8_t method, uint16_t indexPort,
                  uint16_t dataPort)
        : _ports(ports), _lock(lock), _method(method), _indexPort(indexPort), _dataPort(dataPort)
    {
    }

    int read(size_t offset, uint8_t *to, size_t size, std::string &why) override
    {
        std::lock_guard<std::mutex> lock(_lock);
        for (size_t i = 0; i < size; ++i)
        {
            const size_t index = offset + i;
            if (_method == kLogIndexed8 && index > kLastIndex8)
            {
                to[i] = 0xFF;
                continue;
            }
            int result = _ports.write(_indexPort, static_cast<uint8_t>(index), why);
            if (result == 0 && _method != kLogIndexed8)
                result = _ports.write(static_cast<uint16_t>(_indexPort + 1),
                                      static_cast<uint8_t>(index >> 8), why);
            if (result == 0)
                result = _ports.read(_dataPort, to[i], why);
            if (result != 0)
                return result;
        }
        return 0;
    }

private:
    PortIo &_ports;
    std::mutex &_lock;
    uint8_t _method;
    uint16_t _indexPort;
    uint16_t _dataPort;
};

EventLogSource none(const std::string &why)
{
    EventLogSource source;
    source.summary = "none: " + why;
    return source;
}

EventLogSource fromMemory(const LogArea &area, PhysicalMemory &memory)
{
    const uint64_t end = static_cast<uint64_t>(area.address) + area.length;
    if (area.address == 0)
        return none("the event-log structure names physical address 0; it is not read");
    if (end > (uint64_t{1} << 32))
        return none("the event-log area at " + hexNumber(area.address, 4) + " (" + bytes(area.length) +
                    ") runs past 4 GiB; it is not read");
    EventLogSource source;
    source.reader = std::make_unique<MemoryLogReader>(memory, area.address);
    source.summary = "memory at " + hexNumber(area.address, 4) + " (" + bytes(area.length) + ") through " +
                     memory.name();
    return source;
}

EventLogSource fromPorts(const LogArea &area, PortIo &ports, std::mutex &lock)
{
    static const char *const kIndexKind[] = {"one 8-bit index port", "two 8-bit index ports",
                                             "one 16-bit index port"};
    const uint16_t indexPort = static_cast<uint16_t>(area.address);
    const uint16_t dataPort = static_cast<uint16_t>(area.address >> 16);
    const bool wide = area.accessMethod != kLogIndexed8;
    if (wide && indexPort == 0xFFFF)
        return none("the event log's index port 0xFFFF leaves no port for its high byte; it is not read");
    if (dataPort == indexPort || (wide && dataPort == indexPort + 1))
        return none("the event log's data port " + hexNumber(dataPort, 2) + " is one of its index ports; it is not read");
    EventLogSource source;
    source.reader = std::make_unique<PortLogReader>(ports, lock, area.accessMethod, indexPort, dataPort);
    source.summary = "ports: index " + hexNumber(indexPort, 2) + " (" + kIndexKind[area.accessMethod] +
                     "), data " + hexNumber(dataPort, 2) + " (" + bytes(area.length) + ") through " +
                     ports.name();
    if (!wide && area.length > kLastIndex8 + 1)
        source.warnings.push_back("the event-log area is " + bytes(area.length) +
                                  " long, but one 8-bit index port reaches only its first 256; the "
                                  "rest reads as 0xFF");
    return source;
}
}  // namespace

int EventLogReader::clear(std::string &why)
{
    why = "the event log lives in the platform's firmware area, which the driver does not write";
    return -EOPNOTSUPP;
}

LogArea findLogArea(const smbiosimage::SmbiosTable &table)
{
    LogArea area;
    const auto &structures = table.structures();
    for (size_t i = 0; i < structures.size(); ++i)
    {
        if (structures[i].type != kEventLogType)
            continue;
        area.handle = structures[i].handle;
        if (structures[i].length < kMinimumLength)
        {
            area.problem = "the event-log structure " + hexNumber(area.handle, 2) + " is " +
                           bytes(structures[i].length) + " long, too short to name its area";
            return area;
        }
        const uint8_t *s = table.data(i);
        area.present = true;
        area.length = getWord(s + kAreaLengthOffset);
        area.dataStart = getWord(s + kDataStartOffset);
        area.accessMethod = s[kAccessMethodOffset];
        area.address = getDword(s + kAddressOffset);
        return area;
    }
    area.problem = kNoEventLogMessage;
    return area;
}

EventLogSource chooseEventLog(const LogArea &area, const std::string &eventLogPath,
                              const MachineDevices &machine, const std::string &tableOrigin,
                              const std::vector<uint8_t> *eventLogBytes)
{
    if (!area.present)
    {
        EventLogSource source = none(area.problem);
        if (!eventLogPath.empty())
            source.warnings.push_back("--event-log " + eventLogPath + " is not used: there is no area for it");
        return source;
    }
    EventLogSource source;
    if (eventLogBytes)
    {
        source.reader = std::make_unique<BytesLogReader>(*eventLogBytes);
        source.summary = "bytes in memory (standing in for the area at " +
                         hexNumber(area.address, 4) + ", " + bytes(area.length) + ")";
    }
    else if (!eventLogPath.empty())
    {
        source.reader = std::make_unique<FileLogReader>(eventLogPath);
        source.summary = "file " + eventLogPath + " (standing in for the area at " +
                         hexNumber(area.address, 4) + ", " + bytes(area.length) + ")";
    }
    else if (!machine.memory || !machine.ports || !machine.portLock)
        source = none("the table comes from " + tableOrigin +
                      ", not from this machine; its event log is read only from a file given with "
                      "--event-log");
    else if (area.accessMethod == kLogMemory32)
        source = fromMemory(area, *machine.memory);
    else if (area.accessMethod <= kLogIndexed16)
        source = fromPorts(area, *machine.ports, *machine.portLock);
    else if (area.accessMethod == kLogFirmwareCalls)
        source = none(kFirmwareCallsMessage);
    else
        source = none("the event log's access method " + hexNumber(area.accessMethod, 1) +
                      (area.accessMethod >= 0x80 ? " is the maker's own" : " is not a known one") +
                      "; it cannot be read");
    if (source.reader && area.dataStart != kHeaderLength)
        source.warnings.push_back("the event log's data starts at offset " + std::to_string(area.dataStart) +
                                  "; the agent reads its entries from offset " +
                                  std::to_string(kHeaderLength) + ", after a 16-byte header");
    return source;
}
}  // namespace smbiosdrv
