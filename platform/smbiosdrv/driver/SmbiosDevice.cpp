#include "SmbiosDevice.h"

#include "ByteOrder.h"
#include "smbios_ioctl.h"

#include <syslog.h>

#include <cerrno>
#include <stdexcept>

namespace smbiosdrv
{
using smbiosimage::getDword;
using smbiosimage::getWord;
using smbiosimage::putLittleEndian;

namespace
{
// CMOS index/data port pairs: 0x70/0x71 reach registers 0x00-0x7F (bit 7
// of the index is the NMI mask), 0x72/0x73 reach all 256 registers. On
// this machine's own ports only the extended bank's index writes and data
// reads are let through: 0x70/0x71 belong to the kernel's clock driver,
// and a write to a data port could damage the firmware's settings.
constexpr uint16_t kRtcIndexPort = 0x70;
constexpr uint16_t kRtcDataPort = 0x71;
constexpr uint16_t kExtendedIndexPort = 0x72;
constexpr uint16_t kExtendedDataPort = 0x73;
}  // namespace

SmbiosDevice::SmbiosDevice(smbiosimage::SmbiosTable table, CallerMemory &memory, DeviceSources sources,
                           Reporter report)
    : _table(std::move(table)), _memory(memory), _report(std::move(report)),
      _logArea(findLogArea(_table))
{
    if (!_report)
        _report = [](int, const std::string &) {};
    assignCursors();
    _log = chooseEventLog(_logArea, sources.eventLogPath,
                          MachineDevices{sources.memory, sources.ports, &_portMutex}, sources.tableOrigin,
                          sources.eventLogBytes ? &*sources.eventLogBytes : nullptr);
    if (sources.cmos)
    {
        _cmos = *sources.cmos;
        _cmosSummary = "an emulated bank behind ports 0x70/0x71 and 0x72/0x73";
    }
    else if (sources.ports)
    {
        _cmosPorts = sources.ports;
        _cmosSummary = "this machine's extended bank through " + sources.ports->name() +
                       ": index writes to port 0x72 and data reads of port 0x73 only";
    }
    else
        _cmosSummary = "an emulated bank of zeros behind ports 0x70/0x71 and 0x72/0x73";
}

SmbiosDevice::SmbiosDevice(smbiosimage::SmbiosTable table, CallerMemory &memory,
                           const std::string &eventLogPath, const CmosBank &cmos)
    : SmbiosDevice(std::move(table), memory, DeviceSources{eventLogPath, nullptr, nullptr, cmos, "an image"})
{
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

void SmbiosDevice::reportSources() const
{
    _report(_log.reader ? LOG_INFO : LOG_NOTICE, "event log: " + _log.summary);
    for (const auto &warning : _log.warnings)
        _report(LOG_WARNING, "event log: warning: " + warning);
    _report(LOG_INFO, "CMOS: " + _cmosSummary);
}

void SmbiosDevice::Problems::failed(const std::string &why)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (why == _last)
        return;
    _last = why;
    _report(LOG_ERR, std::string(_subject) + ": " + why);
}

void SmbiosDevice::Problems::succeeded()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_last.empty())
        return;
    _last.clear();
    _report(LOG_NOTICE, std::string(_subject) + ": readable again");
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
    if (!_log.reader)
        return -EOPNOTSUPP;
    std::string why;
    int result = _log.reader->clear(why);
    if (result == -EIO)
        _logProblems.failed(why);
    if (result != 0)
        return result;
    putLittleEndian(record + 4, 0, 4);
    return 0;
}

// Record: u32 area address, u16 offset, u16 length, u32 buffer. Nothing
// outside the area is read: the address must be the one the structure
// names and the bytes must lie inside its length.
int SmbiosDevice::readLog(pid_t caller, uint8_t *record)
{
    if (!_log.reader)
        return -EOPNOTSUPP;
    uint32_t address = getDword(record);
    size_t offset = getWord(record + 4);
    size_t length = getWord(record + 6);
    if (address != _logArea.address || offset + length > _logArea.length)
        return -EINVAL;
    if (length == 0)
        return 0;
    std::vector<uint8_t> bytes(length);
    std::string why;
    if (_log.reader->read(offset, bytes.data(), length, why) != 0)
    {
        _logProblems.failed(why);
        return -EIO;
    }
    _logProblems.succeeded();
    return _memory.write(caller, getDword(record + 8), bytes.data(), length);
}

// Record: u16 port, u8 value, 1 reserved byte.
int SmbiosDevice::portIn(uint8_t *record)
{
    return _cmosPorts ? machineCmosPort(record, false) : emulatedPortIn(record);
}

int SmbiosDevice::portOut(uint8_t *record)
{
    return _cmosPorts ? machineCmosPort(record, true) : emulatedPortOut(record);
}

// The machine's extended CMOS bank: a write of its index port or a read
// of its data port; nothing else.
int SmbiosDevice::machineCmosPort(uint8_t *record, bool out)
{
    const uint16_t port = out ? kExtendedIndexPort : kExtendedDataPort;
    if (getWord(record) != port)
        return -EPERM;
    std::lock_guard<std::mutex> lock(_portMutex);
    std::string why;
    if ((out ? _cmosPorts->write(port, record[2], why) : _cmosPorts->read(port, record[2], why)) != 0)
    {
        _cmosProblems.failed(why);
        return -EIO;
    }
    _cmosProblems.succeeded();
    return 0;
}

int SmbiosDevice::emulatedPortIn(uint8_t *record)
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

int SmbiosDevice::emulatedPortOut(uint8_t *record)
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
