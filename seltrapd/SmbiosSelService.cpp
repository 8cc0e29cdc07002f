// SmbiosSelService.cpp - reading the event log, the cursor and the polling
// cycle.
#include "SmbiosSelService.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "DurableFile.h"
#include "hwmon_root.h"

namespace seltrap
{
namespace
{
constexpr int kTrapPort = 162;
constexpr int kReadAttempts = 3;

// Event-log structure (type 15): its change token.
constexpr unsigned char kEventLogType = 15;
constexpr size_t kChangeTokenOffset = 0x0C;
constexpr size_t kEntryFixedSize = 8;

bool isReadFailure(int status)
{
    return status == SMBIOS_E_FAILED || status == SMBIOS_E_NOT_FOUND;
}

void printReadError(int status)
{
    std::printf("call VRXSMBIOSGetSmbiosSELRecords error:0x%x\n", static_cast<unsigned>(status));
}

// The stored entries; false (and the message) when the library failed.
bool readRaw(const RawLogReader &reader, std::vector<std::string> &raw,
             std::optional<uint32_t> &token, int &status)
{
    raw.clear();
    token.reset();
    status = reader(raw, token);
    if (status == 0)
        return true;
    std::printf("call getRawDataForSmbiosSELRecord error:0x%x\n", static_cast<unsigned>(status));
    return false;
}

// Record i is the entry stored as raw[i]: same number, types and lengths.
bool describeSameEntries(const std::vector<SelRecord> &records, const std::vector<std::string> &raw)
{
    if (records.size() != raw.size())
        return false;
    for (size_t i = 0; i < raw.size(); ++i)
    {
        if (raw[i].size() < 2 || records[i].eventType != static_cast<unsigned char>(raw[i][0]) ||
            records[i].entryLength != static_cast<unsigned char>(raw[i][1]))
            return false;
    }
    return true;
}

}  // namespace

LogRead readEventLog(const EventLogSource &source, EventLogView &view, int &status,
                     const std::function<bool(int status)> &unreadable)
{
    // The library reads the log anew at every call: the stored entries are
    // read before and after the records, and a log that changed in between
    // is read again.
    for (int attempt = 0; attempt < kReadAttempts; ++attempt)
    {
        EventLogView read;
        std::vector<std::string> after;
        std::optional<uint32_t> tokenAfter;
        unsigned short count = 0;
        try
        {
            status = source.records(0, &count, nullptr);
            if (unreadable && unreadable(status))
                return LogRead::Failed;
            if (isReadFailure(status))
            {
                printReadError(status);
                return LogRead::Failed;
            }
            if (!readRaw(source.raw, read.raw, read.token, status))
                return LogRead::Failed;
            // At least one record, so the filling call always gets a buffer.
            read.records.resize(std::max<size_t>(count, 1));
            status = source.records(1, &count, read.records.data());
            if (!isReadFailure(status) && !readRaw(source.raw, after, tokenAfter, status))
                return LogRead::Failed;
        }
        catch (...)
        {
            std::printf("call VRXSMBIOSGetSmbiosSELRecords unknown error\n");
            status = -1;
            return LogRead::Failed;
        }
        if (isReadFailure(status))
        {
            // The filling call finds no entry in an empty log.
            printReadError(status);
            if (status != SMBIOS_E_NOT_FOUND)
                return LogRead::Failed;
            if (!read.raw.empty())
                continue;  // cleared since the count query
            view = EventLogView{{}, {}, read.token};
            return LogRead::Empty;
        }
        read.records.resize(std::min<size_t>(count, read.records.size()));
        if (read.raw == after && read.token == tokenAfter &&
            describeSameEntries(read.records, read.raw))
        {
            view = std::move(read);
            return view.raw.empty() ? LogRead::Empty : LogRead::Entries;
        }
    }
    if (status == 0)
    {
        std::printf("event log changed while it was read: read again at the next poll\n");
        status = -1;
    }
    return LogRead::Failed;
}

std::string rawEntryBytes(const LogBuf &entry)
{
    std::string bytes;
    bytes += static_cast<char>(entry.type);
    bytes += static_cast<char>(entry.length);
    bytes.append(reinterpret_cast<const char *>(entry.dateTime), sizeof entry.dateTime);
    const size_t dataLength =
        entry.length > kEntryFixedSize ? std::min<size_t>(entry.length - kEntryFixedSize,
                                                          sizeof entry.data)
                                       : 0;
    bytes.append(reinterpret_cast<const char *>(entry.data), dataLength);
    return bytes;
}

std::optional<uint32_t> changeToken(const unsigned char *structure, size_t size)
{
    // The structure's formatted area must hold the whole double word.
    if (!structure || size < kChangeTokenOffset + 4 || structure[0] != kEventLogType ||
        structure[1] < kChangeTokenOffset + 4)
        return std::nullopt;
    const unsigned char *at = structure + kChangeTokenOffset;
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

CursorMatch matchCursor(const SelCursor &cursor, const std::vector<std::string> &raw,
                        std::optional<uint32_t> token)
{
    const size_t count = cursor.count;
    CursorMatch match;
    match.start = static_cast<uint32_t>(std::min(count, raw.size()));
    if (count == 0)
        return match;  // nothing forwarded yet: every entry is new
    if (raw.size() < count)
        match.replaced = "it has " + std::to_string(raw.size()) + " entries, fewer than the " +
                         std::to_string(count) + " forwarded";
    else if (raw[0] != cursor.first)
        match.replaced = "its first entry is not the one forwarded first";
    else if (raw[count - 1] != cursor.last)
        match.replaced = "its entry " + std::to_string(count) + " is not the one forwarded last";
    else if (raw.size() == count && token && cursor.token && *token != *cursor.token)
        // The token changes with every change of the log: the same number
        // of entries under another token is a log written anew.
        match.replaced = "its change token went from " + tokenText(cursor.token) + " to " +
                         tokenText(token) + " with no new entry";
    if (!match.replaced.empty())
        match.start = 0;
    return match;
}

SelCursor cursorAfter(const EventLogView &view, uint32_t count)
{
    SelCursor cursor;
    cursor.count = count;
    if (count > 0 && count <= view.raw.size())
    {
        cursor.first = view.raw.front();
        cursor.last = view.raw[count - 1];
    }
    else
        cursor.count = 0;
    cursor.token = view.token;
    return cursor;
}

SmbiosSelService::SmbiosSelService(EventLogSource source, alert::TrapRunner runner,
                                   ServiceOptions options)
    : _localAddress(localIpAddress()),
      _source(std::move(source)),
      _options(std::move(options)),
      _stateDir(_options.stateDir.empty() ? stateDirectory() : _options.stateDir),
      _statePath(statePathIn(_stateDir)),
      _delivery(std::move(runner), _options.delivery, outboxDirectoryIn(_stateDir),
                _state.destinations)
{
    std::string error;
    if (!makePrivateDirectory(_stateDir, error))
        std::printf("cannot create the state directory: %s\n", error.c_str());
    switch (loadState(_statePath, _state, error))
    {
    case StateLoad::Absent:
        // The first poll starts at the log's current count; a state file
        // written before it (for the sensors' traps) says so.
        _state.cursor.placed = false;
        break;
    case StateLoad::Loaded:
        if (!_state.cursor.placed)
        {
            std::printf("state %s: the event log was not read yet; forwarding starts at its "
                        "current count\n",
                        _statePath.c_str());
            break;
        }
        _firstPoll = false;
        std::printf("state %s: %u entries of the event log forwarded\n", _statePath.c_str(),
                    _state.cursor.count);
        break;
    case StateLoad::Damaged:
    {
        // Nothing is skipped: every entry of the log is forwarded again,
        // which may repeat some, rather than lose those written meanwhile.
        const std::string aside = _statePath + ".damaged";
        std::rename(_statePath.c_str(), aside.c_str());
        std::printf("state file %s is damaged (%s): moved to %s; the whole event log is "
                    "forwarded again\n",
                    _statePath.c_str(), error.c_str(), aside.c_str());
        _state = SelState{};
        _firstPoll = false;
        break;
    }
    }
    for (const std::string &line : _delivery.loadOutboxes())
        std::printf("%s\n", line.c_str());
}

SmbiosSelService::~SmbiosSelService() = default;

void SmbiosSelService::moveCursor(const SelCursor &cursor)
{
    _state.cursor = cursor;
}

void SmbiosSelService::deliver(const std::string &destination,
                               const std::vector<std::string> &args)
{
    _delivery.deliver(destination, args);
}

void SmbiosSelService::refuse(const std::string &destination, const std::string &reason)
{
    _delivery.refuse(destination, reason);
}

void SmbiosSelService::settle()
{
    persist();
}

bool SmbiosSelService::hasBacklog() const
{
    return _options.delivery.inform && _delivery.hasQueued();
}

int SmbiosSelService::readDestinationsAndDrain(ConfigRecord &config)
{
    const int result = loadTrapConfig(&config);
    if (result != 0)
    {
        // The cursor stays: the same entries are new again at the next poll.
        std::printf("read config file error,result:%d\n", result);
        return result;
    }
    // Traps that wait go first, in order.
    std::set<std::string> configured;
    for (int d = 0; d < destinationCount(config); ++d)
        if (alert::isValidDestination(config.destinations[d]))
            configured.insert(config.destinations[d]);
    _delivery.dropUnconfigured(configured);
    for (const std::string &destination : configured)
        _delivery.drain(destination, _options.stopRequested);
    return 0;
}

void SmbiosSelService::persist()
{
    // The outboxes first: the cursor on disk never passes a trap that is
    // neither delivered nor queued on disk.
    if (!_delivery.commit())
        return;
    std::string error;
    if (!saveState(_statePath, _state, error))
        std::printf("cannot save the state: %s\n", error.c_str());
}

int SmbiosSelService::poll()
{
    std::printf("SmbiosSelService polling info:\n");

    EventLogView view;
    int status = 0;
    const LogRead read = readEventLog(_source, view, status,
                                      [this](int countStatus) { return unreadableLog(countStatus); });
    if (read == LogRead::Failed)
    {
        // The traps that wait (the sensors' among them) do not wait for
        // the log.
        ConfigRecord config;
        if (hasBacklog() && readDestinationsAndDrain(config) == 0)
            persist();
        return status;
    }
    const uint32_t count = static_cast<uint32_t>(view.records.size());

    uint32_t start = count;
    if (_firstPoll)
    {
        // No state file: entries present now are not sent.
        _firstPoll = false;
        moveCursor(cursorAfter(view, count));
        persist();
    }
    else if (read == LogRead::Entries)
    {
        const CursorMatch match = matchCursor(_state.cursor, view.raw, view.token);
        if (!match.replaced.empty())
            std::printf("event log was cleared or replaced (%s): its %u entries are forwarded "
                        "from the first\n",
                        match.replaced.c_str(), count);
        start = match.start;
        std::printf("number is :%d\n", static_cast<int>(count));
    }
    else if (_state.cursor.count != 0)
    {
        std::printf("event log is empty: forwarding starts again at its first entry\n");
        moveCursor(cursorAfter(view, 0));
        persist();
    }

    const bool fresh = start < count;
    if (!fresh && !hasBacklog())
        return status;
    if (fresh)
        std::printf("have new SEL\n");
    ConfigRecord config;
    if (const int result = readDestinationsAndDrain(config); result != 0)
        return result;
    const auto stopping = [this] { return _options.stopRequested && _options.stopRequested(); };
    if (!fresh || stopping())
    {
        persist();
        return fresh ? 0 : status;
    }

    alert::SnmpAction action(_delivery);
    PetEvent event{};
    for (uint32_t p = start; p < count; ++p)
    {
        std::printf("about trap info begin **************\n");
        struct tm time = toTm(view.records[p].eventTime);
        const int32_t timestamp = petTimestamp(time);
        const int16_t utcOffset = utcOffsetMinutes(time);
        std::printf("timestamp:%d\n", timestamp);
        std::printf("utcoffset:%d\n", utcOffset);
        int32_t ids[kMaxPetIds];
        int idCount = 0;
        getPetIds(view.records[p], ids, idCount);
        std::printf("about trap info over **************\n");
        for (int i = 0; i < idCount; ++i)
        {
            if (ids[i] < 0)
                continue;
            event.timestamp = timestamp;
            event.utcOffset = utcOffset;
            for (int d = 0; d < destinationCount(config); ++d)
                action.sendPetTrap(config.destinations[d], kTrapPort, _localAddress, ids[i], &event);
        }
        std::printf("\n");
        std::printf("\n");
        // Handed to every destination: the cursor moves past it, on disk.
        moveCursor(cursorAfter(view, p + 1));
        persist();
        if (stopping())
            break;
    }
    return 0;
}

// A log this machine cannot give: the driver does not support reading it
// (firmware calls), or the count query finds no event-log structure
// (an empty log counts 0 entries instead). Said once, not at every poll,
// until the status changes.
bool SmbiosSelService::unreadableLog(int status)
{
    if (status != SMBIOS_E_NOT_SUPPORTED && status != SMBIOS_E_NOT_FOUND)
    {
        _unreadable = 0;
        return false;
    }
    if (status != _unreadable)
    {
        printReadError(status);
        std::printf(status == SMBIOS_E_NOT_SUPPORTED
                        ? "the event log of this machine cannot be read (see the driver's log); no traps "
                          "will come from it\n"
                        : "this machine's SMBIOS table has no event log; no traps will come from it\n");
        _unreadable = status;
    }
    return true;
}

}  // namespace seltrap
