#include "SmbiosDevice.h"

#include "ByteOrder.h"
#include "EventLog.h"
#include "FileUtil.h"
#include "smbios_ioctl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace smbiosdrv
{
using smbiosimage::getDword;
using smbiosimage::getWord;
using smbiosimage::putLittleEndian;

namespace
{
constexpr uint8_t kEventLogType = 15;
constexpr size_t kLogAreaLengthOffset = 0x04;
constexpr size_t kLogAddressOffset = 0x10;

// CMOS index/data port pairs: 0x70/0x71 reach registers 0x00-0x7F (bit 7
// of the index is the NMI mask), 0x72/0x73 reach all 256 registers.
constexpr uint16_t kRtcIndexPort = 0x70;
constexpr uint16_t kRtcDataPort = 0x71;
constexpr uint16_t kExtendedIndexPort = 0x72;
constexpr uint16_t kExtendedDataPort = 0x73;

// Reads `size` bytes at `offset` of the file; bytes past its end are 0xFF.
int readLogFile(const std::string &path, size_t offset, uint8_t *to, size_t size)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -EIO;
    size_t done = 0;
    int result = 0;
    while (done < size)
    {
        ssize_t n = ::pread(fd, to + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            result = -EIO;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    for (size_t i = done; i < size; ++i)
        to[i] = 0xFF;
    return result;
}
}  // namespace

SmbiosDevice::SmbiosDevice(smbiosimage::SmbiosTable table, CallerMemory &memory,
                           std::string eventLogPath, const CmosBank &cmos)
    : _table(std::move(table)), _memory(memory), _eventLogPath(std::move(eventLogPath)), _cmos(cmos)
{
    assignCursors();
    findLogArea();
}

// Cursor values: a structure's own handle where that handle is unique in
// the table, is not 0xFFFF (the end marker) and is not 0 (which asks for
// the first structure) unless the structure is the first. Any other
// structure gets a value of its own, counted down from 0xFFFE past every
// handle the table uses, so each walk visits each structure once, in
// table order, and ends.
void SmbiosDevice::assignCursors()
{
    const auto &structures = _table.structures();
    std::unordered_map<uint16_t, size_t> uses;
    for (const auto &s : structures)
        ++uses[s.handle];
    uint32_t spare = 0xFFFE;
    auto nextSpare = [&]() {
        while (spare > 0 && uses.count(static_cast<uint16_t>(spare)) != 0)
            --spare;
        if (spare == 0)
            throw std::runtime_error("no free cursor value left for the table's structures");
        return static_cast<uint16_t>(spare--);
    };
    _cursors.reserve(structures.size());
    for (size_t i = 0; i < structures.size(); ++i)
    {
        uint16_t h = structures[i].handle;
        bool own = uses[h] == 1 && h != SMBIOS_HANDLE_END && (h != SMBIOS_HANDLE_FIRST || i == 0);
        _cursors.push_back(own ? h : nextSpare());
        _byCursor[_cursors.back()] = i;
    }
}

void SmbiosDevice::findLogArea()
{
    const auto &structures = _table.structures();
    for (size_t i = 0; i < structures.size(); ++i)
    {
        if (structures[i].type != kEventLogType)
            continue;
        if (structures[i].length >= kLogAddressOffset + 4)
        {
            _hasLogArea = true;
            _logLength = getWord(_table.data(i) + kLogAreaLengthOffset);
            _logAddress = getDword(_table.data(i) + kLogAddressOffset);
        }
        return;
    }
}

CmosBank SmbiosDevice::cmos() const
{
    std::lock_guard<std::mutex> lock(_cmosMutex);
    return _cmos;
}

int SmbiosDevice::handle(pid_t caller, uint32_t code, uint8_t *record, size_t size)
{
    auto sized = [&](size_t expected) { return record != nullptr && size == expected; };
    switch (code)
    {
    case SMBIOS_IOC_GET_INFO:
        return sized(sizeof(smbios_ioc_info)) ? getInfo(record) : -EINVAL;
    case SMBIOS_IOC_GET_STRUCT:
        return sized(sizeof(smbios_ioc_struct)) ? getStruct(caller, record) : -EINVAL;
    case SMBIOS_IOC_CONTROL:
        return sized(sizeof(smbios_ioc_control)) ? control(record) : -EINVAL;
    case SMBIOS_IOC_READ_LOG:
        return sized(sizeof(smbios_ioc_read_log)) ? readLog(caller, record) : -EINVAL;
    case SMBIOS_IOC_PORT_IN:
        return sized(sizeof(smbios_ioc_port)) ? portIn(record) : -EINVAL;
    case SMBIOS_IOC_PORT_OUT:
        return sized(sizeof(smbios_ioc_port)) ? portOut(record) : -EINVAL;
    default:
        return -ENOTTY;
    }
}

// Record: u16 largest structure, u16 number of structures, u8 major and
// u8 minor version.
int SmbiosDevice::getInfo(uint8_t *record)
{
    putLittleEndian(record, _table.largestStructure(), 2);
    putLittleEndian(record + 2, _table.structures().size(), 2);
    record[4] = _table.entryPoint().major;
    record[5] = _table.entryPoint().minor;
    return 0;
}

// Record: u16 cursor in / next cursor out, u16 reserved, u32 buffer,
// u8 type flag (accepted, no effect), 3 reserved bytes.
int SmbiosDevice::getStruct(pid_t caller, uint8_t *record)
{
    uint16_t cursor = getWord(record);
    size_t index = 0;
    if (cursor != SMBIOS_HANDLE_FIRST)
    {
        auto found = _byCursor.find(cursor);
        if (found == _byCursor.end())
            return -ENOENT;
        index = found->second;
    }
    const auto &s = _table.structures()[index];
    int result = _memory.write(caller, getDword(record + 4), _table.data(index), s.size);
    if (result != 0)
        return result;
    bool last = index + 1 == _cursors.size();
    putLittleEndian(record, last ? SMBIOS_HANDLE_END : _cursors[index + 1], 2);
    return 0;
}

// Record: u16 sub-function, u16 reserved, u32 data (returned as 0),
// u8 control byte, 3 reserved bytes.
int SmbiosDevice::control(uint8_t *record)
{
    if (getWord(record) != SMBIOS_CONTROL_SUBFN_LOG || record[8] != SMBIOS_CONTROL_CLEAR_LOG)
        return -EOPNOTSUPP;
    if (_eventLogPath.empty())
        return -ENODEV;
    std::lock_guard<std::mutex> lock(_logMutex);
    try
    {
        smbiosimage::writeFileAtomically(
            _eventLogPath, smbiosimage::clearedLog(smbiosimage::readFileBytes(_eventLogPath)));
    }
    catch (const std::exception &)
    {
        return -EIO;
    }
    putLittleEndian(record + 4, 0, 4);
    return 0;
}

// Record: u32 area address, u16 offset, u16 length, u32 buffer.
int SmbiosDevice::readLog(pid_t caller, uint8_t *record)
{
    if (_eventLogPath.empty() || !_hasLogArea)
        return -ENODEV;
    uint32_t address = getDword(record);
    size_t offset = getWord(record + 4);
    size_t length = getWord(record + 6);
    if (address != _logAddress || offset + length > _logLength)
        return -EINVAL;
    if (length == 0)
        return 0;
    std::vector<uint8_t> bytes(length);
    if (readLogFile(_eventLogPath, offset, bytes.data(), length) != 0)
        return -EIO;
    return _memory.write(caller, getDword(record + 8), bytes.data(), length);
}

// Record: u16 port, u8 value, 1 reserved byte.
int SmbiosDevice::portIn(uint8_t *record)
{
    std::lock_guard<std::mutex> lock(_cmosMutex);
    switch (getWord(record))
    {
    case kRtcIndexPort:
        record[2] = _rtcIndex;
        return 0;
    case kRtcDataPort:
        record[2] = _cmos[_rtcIndex & 0x7F];
        return 0;
    case kExtendedIndexPort:
        record[2] = _extendedIndex;
        return 0;
    case kExtendedDataPort:
        record[2] = _cmos[_extendedIndex];
        return 0;
    default:
        return -EINVAL;
    }
}

int SmbiosDevice::portOut(uint8_t *record)
{
    std::lock_guard<std::mutex> lock(_cmosMutex);
    uint8_t value = record[2];
    switch (getWord(record))
    {
    case kRtcIndexPort:
        _rtcIndex = value;
        return 0;
    case kRtcDataPort:
        _cmos[_rtcIndex & 0x7F] = value;
        return 0;
    case kExtendedIndexPort:
        _extendedIndex = value;
        return 0;
    case kExtendedDataPort:
        _cmos[_extendedIndex] = value;
        return 0;
    default:
        return -EINVAL;
    }
}
}  // namespace smbiosdrv
