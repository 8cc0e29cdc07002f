// smbios_event_log.cpp - the System Event Log area described by the type-15
// structure: raw entries (LogBuf) and the 417-byte records (SelRecord) the
// trap daemon reads.
#include "smbios_internal.h"

#include "smbios_ioctl.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace hwmon::smbios
{
namespace
{
// System event log structure (7.16).
constexpr uint8_t kEventLogType = 15;
constexpr size_t kLogAreaLength = 0x04;
constexpr size_t kAccessAddress = 0x10;
constexpr size_t kEventLogFetchSize = 1023;

// Memory module structure (7.7): the fetch and its socket designation slot.
constexpr size_t kModuleFetchSize = 75;
constexpr size_t kModuleSocketSlot = 4;

// Entry layout: type, length, six BCD date bytes, variable data.
constexpr size_t kEntryFixedSize = 8;
constexpr uint8_t kEndOfLog = 0xFF;

// PET severities.
constexpr uint16_t kSeverityInformational = 2;
constexpr uint16_t kSeverityCritical = 16;

constexpr uint8_t kInformationalTypes[] = {0x00, 0x0F, 0x12, 0x13, 0x14,
                                           0x16, 0x17, 0x88};

int bcd(uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

// The broken-down time of six BCD bytes (returned by value: the field it
// goes to sits unaligned in the packed record).
SelTime convertDateTime(const uint8_t *bcdBytes)
{
    SelTime t{};
    int year = bcd(bcdBytes[0]);
    if (year >= 80 && year <= 99)
        t.tm_year = year;
    else if (year <= 79)
        t.tm_year = year + 100;
    int month = bcd(bcdBytes[1]);
    t.tm_mon = month == 0 ? 0 : month - 1;
    t.tm_mday = bcd(bcdBytes[2]) + (bcdBytes[1] == 0 ? 1 : 0);
    t.tm_hour = bcd(bcdBytes[3]);
    t.tm_min = bcd(bcdBytes[4]);
    t.tm_sec = bcd(bcdBytes[5]);
    return t;
}

uint16_t severity(uint8_t type)
{
    for (uint8_t informational : kInformationalTypes)
    {
        if (informational == type)
            return kSeverityInformational;
    }
    return kSeverityCritical;
}

void setVariableData(SelRecord *out, const LogBuf &entry, uint8_t length)
{
    out->dataLength = length;
    std::memcpy(out->variableData, entry.data, length);
}

void eccDetail(const LogBuf &entry, SelRecord *out, const LocatorLookup &locator)
{
    setVariableData(out, entry, 2);
    uint32_t counter = dword(entry.data + 2);
    out->hasMultipleEventCounter = 1;
    out->multipleEventCounter = counter;
    out->multipleEventCount = static_cast<uint8_t>(std::bitset<32>(~counter).count() + 1);
    const char *prefix = entry.type == 1 ? "Single-bit ECC Error - " : "Multi-bit ECC Error - ";
    char name[kSlotSize] = {};
    int found = locator(word(entry.data), name, sizeof name);
    const char *what = found == 0                    ? name
                       : found == SMBIOS_E_NOT_FOUND ? "Memory Device Locator is not found"
                                                     : "Looking for Memory Device Locator is failed";
    snprintf(out->detailText, sizeof out->detailText, "%s,%s", prefix, what);
}

void keyedDetail(const LogBuf &entry, SelRecord *out, uint8_t length, _tablename table,
                 const char *defaultText)
{
    setVariableData(out, entry, length);
    char text[128];
    GetSmbiosDescription(DESC_SINGLE_VALUE_KEYED, table, const_cast<uint8_t *>(entry.data),
                         length, text, sizeof text, defaultText, "");
    snprintf(out->detailText, sizeof out->detailText, "%s", text);
}
}  // namespace

void postErrorText(const uint8_t *bitmaps, char *out, size_t size, const char *defaultText,
                   const char *separator)
{
    std::vector<char> first(size), second(size);
    GetSmbiosDescription(DESC_BIT_SET, SEL_Description_PostErr1,
                         const_cast<uint8_t *>(bitmaps), 4, first.data(),
                         static_cast<int>(size), defaultText, separator);
    if ((bitmaps[3] & 1) == 0)
    {
        snprintf(out, size, "%s", first.data());
        return;
    }
    GetSmbiosDescription(DESC_BIT_SET, SEL_Description_PostErr2,
                         const_cast<uint8_t *>(bitmaps + 4), 4, second.data(),
                         static_cast<int>(size), defaultText, separator);
    snprintf(out, size, "%s,%s", first.data(), second.data());
}

size_t splitEventLog(const uint8_t *area, size_t length, LogBuf *entries, size_t room)
{
    size_t count = 0;
    for (size_t at = kLogHeaderSize; at + 1 < length && count < room;)
    {
        if (area[at] == kEndOfLog)
            break;
        size_t entryLength = area[at + 1] & 0x7F;
        if (entryLength < kEntryFixedSize || at + entryLength > length)
            break;
        LogBuf &e = entries[count];
        std::memset(&e, 0, sizeof e);
        e.index = static_cast<uint16_t>(count + 1);
        e.type = area[at];
        e.length = static_cast<uint8_t>(entryLength);
        std::memcpy(e.dateTime, area + at + 2, sizeof e.dateTime);
        std::memcpy(e.data, area + at + kEntryFixedSize,
                    std::min(entryLength - kEntryFixedSize, sizeof e.data));
        at += entryLength;
        ++count;
    }
    return count;
}

int findMemoryLocator(uint16_t handle, char *out, size_t size)
{
    uint8_t module[kModuleFetchSize];
    uint16_t cursor = 0;
    for (unsigned steps = 0; steps < kMaxWalkSteps; ++steps)
    {
        int status = getSmbiosMemoryModuleInfo(module, &cursor);
        if (status == SMBIOS_E_NOT_FOUND)
            return status;
        if (status != 0)
            return SMBIOS_E_FAILED;
        ExpandedFields f(module, sizeof module);
        if (f.handle() == handle)
        {
            f.text(kModuleSocketSlot, out, size);
            return 0;
        }
    }
    return SMBIOS_E_FAILED;
}

void convertLogEntry(const LogBuf &entry, SelRecord *out, const LocatorLookup &locator)
{
    std::memset(out, 0, sizeof *out);
    out->eventType = entry.type;
    out->entryLength = entry.length;
    uint8_t type = entry.type;
    GetSmbiosDescription(DESC_SINGLE_VALUE_KEYED, SEL_EventType, &type, 1,
                         out->eventTypeText, sizeof out->eventTypeText, "No information", "");
    out->eventTime = convertDateTime(entry.dateTime);
    out->severity = severity(entry.type);
    switch (entry.type)
    {
    case 0x01:  // single-bit ECC
    case 0x02:  // multi-bit ECC
    case 0x07:  // POST memory resize
        eccDetail(entry, out, locator);
        break;
    case 0x08:  // POST error
        setVariableData(out, entry, 8);
        postErrorText(entry.data, out->detailText, sizeof out->detailText, "No Information", ",");
        break;
    case 0x09:  // PCI parity error
    case 0x0A:  // PCI system error
        keyedDetail(entry, out, 3, SEL_Description_PCI, "No information");
        break;
    case 0x10:  // system limit exceeded
        keyedDetail(entry, out, 4, SEL_Description_Sys, "No Information");
        break;
    case 0x16:  // log area reset or cleared
    case 0x88:  // AC power recovery
        break;
    default:
        copyText(out->detailText, sizeof out->detailText, "No Detail Information");
        break;
    }
}
}  // namespace hwmon::smbios

using namespace hwmon::smbios;

extern "C" {

int getSmbiosSELInfoInfo(unsigned char *buffer, unsigned short *cursor)
{
    SmbiosFetchRequest request{kEventLogType, cursor, FETCH_EXPANDED};
    return fetchSmbiosInfo(request, buffer, kEventLogFetchSize);
}

int getSmbiosEventLogData(SmbiosFetchRequest request, char *buffer, unsigned int address)
{
    if (buffer == nullptr)
        return SMBIOS_E_NO_MEMORY;
    if (address == 0)
        return SMBIOS_E_LOG_DATA;
    if (request.pHandle == nullptr)
        return SMBIOS_E_INVALID_PARAMETER;
    SmbiosEventLogQuery query{};
    query.length = *request.pHandle;
    query.address = address;
    query.offset = 0;
    query.buffer = reinterpret_cast<unsigned char *>(buffer);
    query.checkSignature = 0;
    return SMBIOSGetEventLogData(&query);
}

int getRawDataForSmbiosSELRecord(LogBuf *entries, unsigned short *count)
{
    if (entries == nullptr || count == nullptr)
        return SMBIOS_E_INVALID_PARAMETER;
    try
    {
        uint8_t structure[kEventLogFetchSize] = {};
        uint16_t cursor = 0;
        int status = getSmbiosSELInfoInfo(structure, &cursor);
        if (status != 0)
            return status;
        ExpandedFields f(structure, sizeof structure);
        uint16_t logLength = f.word(kLogAreaLength);
        uint32_t accessAddress = f.dword(kAccessAddress);
        printf("add 1 is %d\n", static_cast<int>(accessAddress));

        std::vector<uint8_t> area;
        try
        {
            area.resize(std::max<size_t>(logLength, 1));
        }
        catch (const std::bad_alloc &)
        {
            return SMBIOS_E_NO_MEMORY;
        }
        SmbiosFetchRequest request{0xFF, &logLength, 0};
        status = getSmbiosEventLogData(request, reinterpret_cast<char *>(area.data()),
                                       accessAddress);
        if (status != 0)
            return status;
        *count = static_cast<unsigned short>(
            *count + splitEventLog(area.data(), logLength, entries, kMaxLogEntries));
        return 0;
    }
    catch (...)
    {
        return SMBIOS_E_FAILED;
    }
}

int VRXSMBIOSGetSmbiosSELRecords(unsigned short start, unsigned short *count, SelRecord *out)
{
    if (count == nullptr || (start != 0 && out == nullptr))
        return SMBIOS_E_INVALID_PARAMETER;
    try
    {
        LogBuf entries[kMaxLogEntries] = {};
        unsigned short total = 0;
        int status = getRawDataForSmbiosSELRecord(entries, &total);
        if (status != 0)
            return status;
        if (start == 0)
        {
            *count = total;
            return 0;
        }
        size_t first = 0;
        while (first < total && entries[first].index != 0 && entries[first].index != start)
            ++first;
        if (first == total || entries[first].index != start)
            return SMBIOS_E_NOT_FOUND;
        size_t available = total - first;
        if (available < *count)
            *count = static_cast<unsigned short>(available);
        for (size_t n = 0; n < *count; ++n)
            convertLogEntry(entries[first + n], out + n, findMemoryLocator);
        return 0;
    }
    catch (...)
    {
        return SMBIOS_E_FAILED;
    }
}

int clearSmbiosSELRecord(void)
{
    return SMBIOSControl(SMBIOS_CONTROL_SUBFN_LOG, nullptr, SMBIOS_CONTROL_CLEAR_LOG);
}

}  // extern "C"
