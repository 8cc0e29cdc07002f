// smbios_memory.cpp - memory modules (type 6), memory devices (type 17) and
// the event-log information (type 15) as packed records of texts. Modules
// and devices are matched by name: a device's locator equals a module's
// socket designation.
#include "smbios_enumerate.h"
#include "smbios_internal.h"

#include <cstdio>
#include <cstring>

namespace hwmon::smbios
{
namespace
{
// Memory module information (7.7).
constexpr size_t kModuleSocket = 0x04;
constexpr size_t kModuleSpeed = 0x06;
constexpr size_t kModuleType = 0x07;
constexpr size_t kModuleInstalledSize = 0x09;
constexpr size_t kModuleEnabledSize = 0x0A;
// Size of the expanded type-6 buffer. Every ExpandedFields read below checks against it, so a
// field whose expanded position ends past it fails has().
constexpr size_t kModuleFetchSize = 75;

// Memory device (7.18).
constexpr size_t kDeviceArrayHandle = 0x04;
constexpr size_t kDeviceDataWidth = 0x0A;
constexpr size_t kDeviceSize = 0x0C;
constexpr size_t kDeviceLocator = 0x10;
constexpr size_t kDeviceType = 0x12;
constexpr size_t kDeviceSpeed = 0x15;
constexpr size_t kDeviceExtendedSize = 0x1C;
constexpr size_t kDeviceExtendedSpeed = 0x54;
// Markers for the 16-bit size word at kDeviceSize. kSizeUnknown and kSizeExtended are compared
// against the whole word. kSizeInKilobytes is bit 15, which chooses the unit for the low 15 bits.
constexpr uint16_t kSizeUnknown = 0xFFFF;
constexpr uint16_t kSizeExtended = 0x7FFF;
constexpr uint16_t kSizeInKilobytes = 0x8000;
constexpr uint16_t kSpeedExtended = 0xFFFF;
// Bit 31 of the extended size and speed dwords is masked off before printing.
constexpr uint32_t kExtendedValueMask = 0x7FFFFFFF;
// The exported fetch copies 405 bytes; the record also needs the extended
// size and speed, which lie further on in the expanded form.
constexpr size_t kDeviceFetchSize = 405;

// System event log (7.16).
constexpr size_t kLogAreaLength = 0x04;
constexpr size_t kLogHeaderStart = 0x06;
constexpr size_t kLogDataStart = 0x08;
constexpr size_t kLogAccessMethod = 0x0A;
constexpr size_t kLogStatus = 0x0B;
constexpr size_t kLogDescriptorCount = 0x15;
constexpr size_t kLogDescriptorLength = 0x16;
constexpr size_t kLogDescriptors = 0x17;
constexpr size_t kLogInfoFetchSize = 1023;

// Module size byte, low 7 bits (7.7.2).
constexpr uint8_t kSizeNotDeterminable = 0x7D;
constexpr uint8_t kSizeNotEnabled = 0x7E;
constexpr uint8_t kSizeNotInstalled = 0x7F;

// 2^v as the low 32 bits of a 64-bit power, read as a signed number.
long sizeInMegabytes(uint8_t v)
{
    // Shifting a 64-bit one keeps every v up to 63 defined, and a larger v gives 0. Example: v = 5
    // gives 32, while v = 40 leaves only zero low bits and gives 0.
    uint64_t power = v < 64 ? uint64_t{1} << v : 0;
    return static_cast<int32_t>(static_cast<uint32_t>(power));
}

void sizeText(uint8_t sizeByte, const char *suffix, char *out, size_t size)
{
    // Bit 7 is not part of the size; installedSizeText reads it separately as the bank bit. Every
    // other 7-bit value is printed as a power of two, e.g. 0x85 → 5 → "32MB" plus the suffix.
    uint8_t v = sizeByte & 0x7F;
    if (v == kSizeNotEnabled)
        snprintf(out, size, "Module is installed,but no memory has been enabled%s", suffix);
    else if (v == kSizeNotInstalled)
        snprintf(out, size, "Not installed%s", suffix);
    else
        snprintf(out, size, "%ld%s%s", sizeInMegabytes(v), "MB", suffix);
}

// "%d%s" of a value and its unit, or "unknown" for 0.
void valueText(long value, const char *unit, char *out, size_t size)
{
    // Zero is the unknown value both for the module speed in ns and for the device speed in MHz.
    if (value == 0)
        snprintf(out, size, "unknown");
    else
        snprintf(out, size, "%ld%s", value, unit);
}

void deviceSizeText(const ExpandedFields &f, char *out, size_t size)
{
    uint16_t w = f.word(kDeviceSize);
    // The order of the checks matters. 0xFFFF is caught before the unit bit is tested.
    // kSizeExtended uses the dword only when has() confirms all four bytes lie in the buffer;
    // otherwise it falls through and prints "32767MB". Example: 0x8200 has bit 15 set and prints
    // "512KB", while 0x2000 prints "8192MB".
    if (w == 0)
        snprintf(out, size, "Empty socket");
    else if (w == kSizeUnknown)
        snprintf(out, size, "unknown");
    else if (w == kSizeExtended && f.has(kDeviceExtendedSize, 4))
        snprintf(out, size, "%d%s",
                 static_cast<int>(f.dword(kDeviceExtendedSize) & kExtendedValueMask), "MB");
    else
        snprintf(out, size, "%d%s", w & 0x7FFF, (w & kSizeInKilobytes) ? "KB" : "MB");
}

void deviceSpeedText(const ExpandedFields &f, char *out, size_t size)
{
    uint16_t w = f.word(kDeviceSpeed);
    // The dword replaces the word only for 0xFFFF with the extended field present. A plain word of
    // 0 still goes through valueText and yields "unknown".
    if (w == kSpeedExtended && f.has(kDeviceExtendedSpeed, 4))
        valueText(f.dword(kDeviceExtendedSpeed) & kExtendedValueMask, "MHz", out, size);
    else
        valueText(w, "MHz", out, size);
}

bool sameName(const char *a, const uint8_t *structure, size_t size, size_t rawOffset)
{
    // The candidate's text is read through the same raw-to-expanded offset mapping as every other
    // field. At most kSlotSize characters are compared, so names that differ only beyond that
    // length match.
    char name[kSlotSize];
    ExpandedFields(structure, size).text(rawOffset, name, sizeof name);
    return std::strncmp(a, name, kSlotSize) == 0;
}

// Walks the structures that fetchNext(buffer, cursor) delivers from the
// start of the table and hands the first whose text at nameOffset equals
// `name` to apply(buffer, size): 0 (also when none has the name), or
// SMBIOS_E_FAILED when a fetch fails.
template <size_t Size, typename Fetch, typename Apply>
int applyToNamed(const char *name, size_t nameOffset, Fetch fetchNext, Apply apply)
{
    try
    {
        // One buffer is reused for every fetched structure. The cursor is local and starts at 0,
        // so the search always begins at the table start and leaves any outer walk's cursor
        // untouched.
        uint8_t structure[Size] = {};
        uint16_t cursor = 0;
        // kMaxWalkSteps bounds the walk, so a cursor that never reaches the end cannot loop
        // forever; running out of steps returns SMBIOS_E_FAILED.
        for (unsigned steps = 0; steps < kMaxWalkSteps; ++steps)
        {
            int status = fetchNext(structure, &cursor);
            // Reaching the end of the table without a match counts as success, and the caller's
            // record stays as it was converted.
            if (status == SMBIOS_E_NOT_FOUND)
                return 0;
            if (status != 0)
                return SMBIOS_E_FAILED;
            if (sameName(name, structure, Size, nameOffset))
            {
                apply(structure, Size);
                return 0;
            }
        }
        return SMBIOS_E_FAILED;
    }
    catch (...)
    {
        // Exceptions from the fetch, the comparison or the apply callback become a status here, so
        // none of them leaves the extern "C" functions that call this.
        return SMBIOS_E_FAILED;
    }
}
}  // namespace

void installedSizeText(uint8_t sizeByte, uint8_t bankByte, char *out, size_t size,
                       const char *bankDefault)
{
    // The text always ends with a comma, and the bank description is appended after it. Example:
    // size byte 0x05 gives "32MB,", followed by the description of bit 7 of bankByte.
    if ((sizeByte & 0x7F) == kSizeNotDeterminable)
        snprintf(out, size, "Not determinable,");
    else
        sizeText(sizeByte, ",", out, size);
    // The lookup writes directly after the size text, into the room that is left.
    size_t used = std::strlen(out);
    // Only bit 7 of bankByte is looked up, so with bit 7 clear the key is 0.
    uint8_t bank = bankByte >> 7;
    GetSmbiosDescription(DESC_SINGLE_VALUE, MemModule_Size, &bank, 1, out + used,
                         static_cast<int>(size - used), bankDefault, "");
}

void enabledSizeText(uint8_t sizeByte, char *out, size_t size)
{
    sizeText(sizeByte, "", out, size);
}

void convertMemoryModule(const uint8_t *e, size_t size, MemoryModule *out)
{
    ExpandedFields f(e, size);
    // Zeroing first leaves each text empty and each number 0 when its field lies outside the
    // delivered structure, because the guarded writes below are then skipped.
    std::memset(out, 0, sizeof *out);
    out->handle = f.handle();
    if (f.has(kModuleSpeed, 1))
        valueText(f.byte(kModuleSpeed), "ns", out->speed, sizeof out->speed);
    if (f.has(kModuleType, 2))
    {
        // The type word is split into two bytes, low byte first, for the bit-set lookup, which
        // joins the names of the set bits with ",".
        uint16_t type = f.word(kModuleType);
        uint8_t bytes[2] = {static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8)};
        GetSmbiosDescription(DESC_BIT_SET, MemController_SupportMemType, bytes, 2,
                             out->memoryType, sizeof out->memoryType, "No Information", ",");
    }
    if (f.has(kModuleInstalledSize, 1))
    {
        uint8_t installed = f.byte(kModuleInstalledSize);
        // The same byte serves as size byte and as bank byte, so its own bit 7 picks the bank
        // text.
        installedSizeText(installed, installed, out->installedSize, sizeof out->installedSize,
                          "No Information");
    }
    if (f.has(kModuleEnabledSize, 1))
        enabledSizeText(f.byte(kModuleEnabledSize), out->enabledSize, sizeof out->enabledSize);
    // setMemoryTypeForMemoryModule later matches this socket designation against device locators,
    // so it is filled before that call.
    f.text(kModuleSocket, out->socketDesignation, sizeof out->socketDesignation);
}

void refineMemoryType(MemoryModule *module, const uint8_t *device, size_t size)
{
    ExpandedFields f(device, size);
    // Both the type byte and the data width are read from the type-17 device structure through raw
    // offsets.
    uint8_t type = f.byte(kDeviceType);
    char typeText[kSlotSize];
    GetSmbiosDescription(DESC_SINGLE_VALUE, PhysicalMem_MemType, &type, 1, typeText,
                         sizeof typeText, "No Information", "");
    // The buffer holds three slots: the data width, the module's current type text and the device
    // type text. The result replaces memoryType, cut to fit by copyText. Example: width 64 with
    // module text M and device text D gives "64 bit M(D)".
    char refined[3 * kSlotSize];
    snprintf(refined, sizeof refined, "%d bit %s(%s)", f.word(kDeviceDataWidth),
             module->memoryType, typeText);
    copyText(module->memoryType, sizeof module->memoryType, refined);
}

void convertMemoryDevice(const uint8_t *e, size_t size, PM *out)
{
    ExpandedFields f(e, size);
    std::memset(out, 0, sizeof *out);
    out->handle = f.handle();
    // setSizeForPM uses deviceLocator as its key to find the module, so it is read without a
    // guard; text() writes an empty string when the field is absent.
    f.text(kDeviceLocator, out->deviceLocator, sizeof out->deviceLocator);
    if (f.has(kDeviceSize, 2))
        deviceSizeText(f, out->size, sizeof out->size);
    if (f.has(kDeviceSpeed, 2))
        deviceSpeedText(f, out->speed, sizeof out->speed);
    // These two fields are read without a has() guard. When they lie outside the structure, the
    // accessors return their default absent value.
    out->memoryTypeCode = f.byte(kDeviceType);
    out->arrayHandle = f.word(kDeviceArrayHandle);
}

void sizesFromModule(PM *device, const uint8_t *module, size_t size)
{
    ExpandedFields f(module, size);
    // Unlike convertMemoryModule, this passes the enabled-size byte as the bank byte, so that
    // byte's bit 7 selects the bank text, and the default text is empty.
    uint8_t enabled = f.byte(kModuleEnabledSize);
    installedSizeText(f.byte(kModuleInstalledSize), enabled, device->installedSize,
                      sizeof device->installedSize, "");
    enabledSizeText(enabled, device->enabledSize, sizeof device->enabledSize);
}

void convertSelInfo(const uint8_t *e, size_t size, SelInfo *out)
{
    ExpandedFields f(e, size);
    std::memset(out, 0, sizeof *out);
    out->handle = f.handle();
    out->logAreaLength = f.word(kLogAreaLength);
    out->logHeaderStart = f.word(kLogHeaderStart);
    out->logDataStart = f.word(kLogDataStart);
    out->descriptorCount = f.byte(kLogDescriptorCount);
    out->descriptorLength = f.byte(kLogDescriptorLength);
    describeValue(SEL_AccessMethod, f.byte(kLogAccessMethod), out->accessMethodText,
                  sizeof out->accessMethodText, "No information");
    describeValue(SEL_Status, f.byte(kLogStatus), out->logStatusText,
                  sizeof out->logStatusText, "No information");

    // Descriptors past the formatted area are not there.
    size_t count = 0;
    // Only descriptors whose two bytes lie inside the formatted area are counted, so a count byte
    // larger than the structure cannot cause reads past it. Example: a count of 5 with room for 3
    // pairs gives count 3.
    while (count < out->descriptorCount && f.has(kLogDescriptors + 2 * count, 2))
        ++count;
    size_t used = 0;
    for (size_t i = 0; i < count; ++i)
    {
        char type[kSlotSize], format[kSlotSize];
        // Each descriptor is two bytes, log type then variable-data format, at kLogDescriptors +
        // 2*i.
        uint8_t logType = f.byte(kLogDescriptors + 2 * i);
        uint8_t dataFormat = f.byte(kLogDescriptors + 2 * i + 1);
        GetSmbiosDescription(DESC_SINGLE_VALUE_KEYED, SEL_EventType, &logType, 1, type,
                             sizeof type, "No information", "");
        GetSmbiosDescription(DESC_SINGLE_VALUE, SEL_EventTypeDateFormat, &dataFormat, 1,
                             format, sizeof format, "No information", "");
        size_t room = sizeof out->supportedTypes - used;
        // Entries are numbered from 1 and separated by ";", with no separator after the last.
        // Example: two descriptors give "1.A:B;2.C:D".
        int written = snprintf(out->supportedTypes + used, room, i + 1 < count ? "%d.%s:%s;" : "%d.%s:%s",
                               static_cast<int>(i + 1), type, format);
        // On truncation, snprintf has still written a cut, terminated piece. The loop stops there,
        // so used never passes the buffer size.
        if (written < 0 || static_cast<size_t>(written) >= room)
            break;
        used += static_cast<size_t>(written);
    }
}
}  // namespace hwmon::smbios

using namespace hwmon::smbios;

extern "C" {

int getSmbiosMemoryModuleInfo(unsigned char *buffer, unsigned short *cursor)
{
    // Fetches type 6 in expanded form. The call advances the cursor, so repeated calls return
    // successive modules.
    SmbiosFetchRequest request{6, cursor, FETCH_EXPANDED};
    return fetchSmbiosInfo(request, buffer, kModuleFetchSize);
}

int getSmbiosPMInfo(unsigned char *buffer, unsigned short *cursor)
{
    SmbiosFetchRequest request{17, cursor, FETCH_EXPANDED};
    // Copies kDeviceFetchSize bytes of the expanded type-17 structure.
    return fetchSmbiosInfo(request, buffer, kDeviceFetchSize);
}

int setMemoryTypeForMemoryModule(MemoryModule *module)
{
    if (module == nullptr)
        return SMBIOS_E_INVALID_PARAMETER;
    // Searches the type-17 structures for one whose locator equals this module's socket
    // designation. The first match rewrites memoryType; with no match the call returns 0 and
    // leaves the record untouched.
    return applyToNamed<kDeviceFetchSize>(
        module->socketDesignation, kDeviceLocator, getSmbiosPMInfo,
        [&](const uint8_t *device, size_t size) { refineMemoryType(module, device, size); });
}

int setSizeForPM(PM *device)
{
    if (device == nullptr)
        return SMBIOS_E_INVALID_PARAMETER;
    // The reverse direction: finds the type-6 module whose socket designation equals the device
    // locator and takes its installed and enabled sizes.
    return applyToNamed<kModuleFetchSize>(
        device->deviceLocator, kModuleSocket, getSmbiosMemoryModuleInfo,
        [&](const uint8_t *module, size_t size) { sizesFromModule(device, module, size); });
}

int VRXSMBIOSGetMemoryModuleInfo(MemoryModule *out, unsigned char *count, unsigned char mode)
{
    // The fetch and convert lambdas share work, so each record is converted from the structure the
    // fetch has just placed there. The nested device search then uses its own buffer and cursor.
    uint8_t work[kModuleFetchSize] = {};
    return enumerateRecords(
        out, count, mode, ConversionStatus::Ignored,
        [&](uint16_t *cursor) { return getSmbiosMemoryModuleInfo(work, cursor); },
        [&](MemoryModule *record) {
            convertMemoryModule(work, sizeof work, record);
            return setMemoryTypeForMemoryModule(record);
        });
}

int VRXSMBIOSGetPMInfo(PM *out, unsigned char *count, unsigned char mode)
{
    // Unlike getSmbiosPMInfo, this walk calls fetch() directly with a full kDataSize buffer, so
    // the conversion sees as much of the expanded structure as fetch copies.
    uint8_t work[kDataSize] = {};
    return enumerateRecords(
        out, count, mode, ConversionStatus::Ignored,
        [&](uint16_t *cursor) { return fetch(17, cursor, false, work, sizeof work); },
        [&](PM *record) {
            convertMemoryDevice(work, sizeof work, record);
            return setSizeForPM(record);
        });
}

int VRXSMBIOSGetSELInfo(SelInfo *out, unsigned char *count, unsigned char mode)
{
    uint8_t work[kLogInfoFetchSize] = {};
    return enumerateRecords(
        out, count, mode, ConversionStatus::Ignored,
        [&](uint16_t *cursor) { return getSmbiosSELInfoInfo(work, cursor); },
        [&](SelInfo *record) {
            // This conversion has no failure path, so every record reports 0.
            convertSelInfo(work, sizeof work, record);
            return 0;
        });
}

}  // extern "C"
