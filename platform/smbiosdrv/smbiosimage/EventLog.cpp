#include "EventLog.h"

#include "FileUtil.h"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>

namespace smbiosimage
{
std::vector<uint8_t> defaultLogHeader()
{
    std::vector<uint8_t> header(kLogHeaderLength, 0);
    header[0x05] = 60;    // multiple event time window, minutes
    header[0x06] = 1;     // multiple event count increment
    header[0x0F] = 0x01;  // header revision
    return header;
}

uint8_t toBcd(unsigned value)
{
    if (value > 99)
        throw std::invalid_argument("BCD value out of range: " + std::to_string(value));
    return static_cast<uint8_t>((value / 10) << 4 | value % 10);
}

std::vector<uint8_t> encodeLogEntry(uint8_t type, const EventTime &time,
                                    const std::vector<uint8_t> &data)
{
    unsigned year = time.year;
    if (year >= 1980 && year <= 2079)
        year %= 100;
    if (year > 99 || time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31 ||
        time.hour > 23 || time.minute > 59 || time.second > 59)
        throw std::invalid_argument("event date or time out of range");
    size_t length = kLogEntryFixedLength + data.size();
    if (length > kLogEntryMaxLength)
        throw std::invalid_argument("an event-log entry is at most 127 bytes long");
    std::vector<uint8_t> entry = {type,
                                  static_cast<uint8_t>(length),
                                  toBcd(year),
                                  toBcd(time.month),
                                  toBcd(time.day),
                                  toBcd(time.hour),
                                  toBcd(time.minute),
                                  toBcd(time.second)};
    entry.insert(entry.end(), data.begin(), data.end());
    return entry;
}

LogContents parseEventLog(const std::vector<uint8_t> &area)
{
    LogContents out;
    size_t offset = kLogHeaderLength;
    out.end = std::min(offset, area.size());
    if (area.size() < kLogHeaderLength)
    {
        out.problem = "the log is shorter than its 16-byte header";
        return out;
    }
    while (offset < area.size() && area[offset] != kLogEndOfLog)
    {
        if (offset + 1 >= area.size())
        {
            out.problem = "entry at offset " + std::to_string(offset) + " is cut off";
            break;
        }
        size_t length = area[offset + 1] & 0x7F;
        if (length < kLogEntryFixedLength)
        {
            out.problem = "entry at offset " + std::to_string(offset) + " has length " +
                          std::to_string(length) + ", below 8";
            break;
        }
        if (offset + length > area.size())
        {
            out.problem = "entry at offset " + std::to_string(offset) + " runs past the end of the log";
            break;
        }
        LogEntry e;
        e.offset = offset;
        e.type = area[offset];
        e.length = static_cast<uint8_t>(length);
        e.read = (area[offset + 1] & 0x80) != 0;
        for (size_t i = 0; i < e.dateTime.size(); ++i)
            e.dateTime[i] = area[offset + 2 + i];
        e.data.assign(area.begin() + static_cast<long>(offset + kLogEntryFixedLength),
                      area.begin() + static_cast<long>(offset + length));
        out.entries.push_back(std::move(e));
        offset += length;
        out.end = offset;
    }
    return out;
}

EventLogBuilder::EventLogBuilder() : _bytes(defaultLogHeader()) {}

EventLogBuilder &EventLogBuilder::setHeader(const std::vector<uint8_t> &header)
{
    if (header.size() != kLogHeaderLength)
        throw std::invalid_argument("the event-log header is 16 bytes long");
    std::copy(header.begin(), header.end(), _bytes.begin());
    return *this;
}

EventLogBuilder &EventLogBuilder::add(uint8_t type, const EventTime &time,
                                      const std::vector<uint8_t> &data)
{
    return addRaw(encodeLogEntry(type, time, data));
}

EventLogBuilder &EventLogBuilder::addRaw(const std::vector<uint8_t> &bytes)
{
    _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

void EventLogBuilder::write(const std::string &path) const
{
    writeFileAtomically(path, _bytes);
}

void appendLogEntry(const std::string &path, const std::vector<uint8_t> &entry)
{
    struct stat st;
    std::vector<uint8_t> area =
        ::stat(path.c_str(), &st) == 0 || errno != ENOENT ? readFileBytes(path) : defaultLogHeader();
    if (area.size() < kLogHeaderLength)
        area = defaultLogHeader();
    area.resize(parseEventLog(area).end);
    area.insert(area.end(), entry.begin(), entry.end());
    writeFileAtomically(path, area);
}

void appendLogEntryAt(const std::string &path, uint64_t offset, size_t length,
                      const std::vector<uint8_t> &entry)
{
    const size_t end = parseEventLog(readFileAt(path, offset, length)).end;
    if (end + entry.size() > length)
        throw std::runtime_error("the event-log area at offset " + std::to_string(offset) + " of " + path +
                                 " has no room for another entry");
    std::vector<uint8_t> bytes = entry;
    if (end + bytes.size() < length)
        bytes.push_back(kLogEndOfLog);
    writeFileAt(path, offset + end, bytes);
}

std::vector<uint8_t> clearedLog(const std::vector<uint8_t> &area)
{
    if (area.size() < kLogHeaderLength)
        return defaultLogHeader();
    return std::vector<uint8_t>(area.begin(), area.begin() + kLogHeaderLength);
}
}  // namespace smbiosimage
