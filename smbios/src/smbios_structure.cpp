// smbios_structure.cpp - string sets, the expanded form of a structure and
// the structure requests built on the walk (expanded, raw, fetch).
//
// Every walk over a string set is bounded by the buffer the structure was
// delivered into; the library closes each delivered string set inside its
// buffer, so the walks of the exported helpers never pass kDataSize bytes.
#include "smbios_internal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace hwmon::smbios
{
namespace
{
// Types whose requests carry the type flag byte 1.
constexpr uint8_t kFlaggedTypes[] = {3,  4,  5,  6,  7,  9,  10, 15, 17, 19,
                                     20, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                     31, 32, 35, 36, 37, 38, 39, 126, 127};

constexpr std::array<uint8_t, 32> makeTypeFlagSet()
{
    std::array<uint8_t, 32> set{};
    for (uint8_t type : kFlaggedTypes)
        set[type >> 3] = static_cast<uint8_t>(set[type >> 3] | 1u << (type & 7));
    return set;
}

constexpr std::array<uint8_t, 32> kTypeFlagSet = makeTypeFlagSet();

// Formatted-area offsets whose byte is a string number, by structure type.
// Types missing here cannot be expanded.
struct StringFieldList
{
    uint8_t type;
    // Number of entries of offsets in use; the remaining entries are zero.
    uint8_t count;
    uint8_t offsets[7];
};

constexpr StringFieldList kStringFieldTable[] = {
    {0, 3, {0x04, 0x05, 0x08}},                          // BIOS
    {1, 4, {0x04, 0x05, 0x06, 0x07}},                    // system
    {2, 6, {0x04, 0x05, 0x06, 0x07, 0x08, 0x0A}},        // baseboard
    {3, 4, {0x04, 0x06, 0x07, 0x08}},                    // chassis
    {4, 6, {0x04, 0x07, 0x10, 0x20, 0x21, 0x22}},        // processor
    {5, 0, {}},                                          // memory controller
    {6, 1, {0x04}},                                      // memory module
    {7, 1, {0x04}},                                      // cache
    {8, 2, {0x04, 0x06}},                                // port connector
    {9, 1, {0x04}},                                      // system slot
    {10, 1, {0x05}},                                     // on-board devices
    {11, 0, {}},
    {12, 0, {}},
    {13, 1, {0x15}},                                     // BIOS language
    {14, 1, {0x04}},                                     // group association
    {15, 0, {}},                                         // event log
    {16, 0, {}},
    {17, 6, {0x10, 0x11, 0x17, 0x18, 0x19, 0x1A}},       // memory device
    {18, 0, {}},
    {19, 0, {}},
    {20, 0, {}},
    {21, 0, {}},
    {22, 7, {0x04, 0x05, 0x06, 0x07, 0x08, 0x0E, 0x14}}, // portable battery
    {23, 0, {}},
    {24, 0, {}},
    {25, 0, {}},
    {26, 1, {0x04}},                                     // voltage probe
    {27, 0, {}},                                         // cooling device
    {28, 1, {0x04}},                                     // temperature probe
    {29, 1, {0x04}},                                     // current probe
    {30, 1, {0x04}},
    {32, 0, {}},
    {33, 0, {}},
    {34, 1, {0x04}},
    {35, 1, {0x04}},
    {36, 0, {}},
    {37, 0, {}},
    {38, 0, {}},
    {39, 7, {0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B}}, // power supply
    {126, 0, {}},
    {127, 0, {}},
};

// Linear search that returns nullptr for unlisted types such as 31, which expandStructure then
// rejects and at() leaves unshifted.
const StringFieldList *stringFields(uint8_t type)
{
    for (const StringFieldList &list : kStringFieldTable)
    {
        if (list.type == type)
            return &list;
    }
    return nullptr;
}

// Writes `text` into a slot of `slotSize` bytes (at most 63 characters,
// terminated, the rest of the slot zero).
void fillSlot(uint8_t *slot, size_t slotSize, const char *text)
{
    // Zeroing first makes every byte after the text zero, and a null text gives an all-zero slot.
    std::memset(slot, 0, slotSize);
    if (text != nullptr && slotSize > 0)
        copyText(reinterpret_cast<char *>(slot), std::min(slotSize, kSlotSize), text);
}

// The expanded request: one structure of `type` from *cursor, expanded
// into `out` of *room bytes.
int getExpandedStructure(uint8_t type, uint16_t *cursor, uint8_t *out, uint16_t *room)
{
    // The raw structure is read into a heap buffer, which is freed on every path after allocation.
    uint8_t *work = new (std::nothrow) uint8_t[kExpandWorkSize];
    if (work == nullptr)
        return SMBIOS_E_NO_MEMORY;
    // The walk moves a copy of the cursor and stores it back only on success or at the end of the
    // table, so other failures leave the caller's cursor where it was.
    uint16_t next = *cursor;
    int result = getRawStruct(typeFlag(type), type, &next, work, kExpandWorkSize);
    if (result == 0 || result == SMBIOS_E_NOT_FOUND)
        *cursor = next;
    if (result == 0)
        result = expandStructure(out, room, work, kExpandWorkSize);
    delete[] work;
    return result;
}

bool validRequest(const pSmbios *p)
{
    return p != nullptr && p->pHandle != nullptr && p->pLength != nullptr;
}
}  // namespace

size_t rawStructureLength(const uint8_t *s, size_t size)
{
    if (s == nullptr || size < 2)
        return 0;
    // Searches from the end of the formatted area for the double zero that closes the string set;
    // the length counts both zeros. Example: formatted length 0x1B with an empty set gives 0x1D,
    // and no terminator within size gives 0.
    for (size_t pos = s[1]; pos + 1 < size; ++pos)
    {
        if (s[pos] == 0 && s[pos + 1] == 0)
            return pos + 2;
    }
    return 0;
}

const char *textString(const uint8_t *s, size_t size, unsigned number)
{
    if (s == nullptr || size < 2 || number == 0)
        return nullptr;
    size_t pos = s[1];
    // Each zero byte ends one string, so string n starts after n-1 zeros. The walk fails if the
    // double zero or the buffer end comes first. Number 1 starts right at the formatted length.
    for (unsigned counter = 1; counter != number; ++pos)
    {
        if (pos + 1 >= size || (s[pos] == 0 && s[pos + 1] == 0))
            return nullptr;
        if (s[pos] == 0)
            ++counter;
    }
    // The string found must also be terminated inside the buffer.
    if (pos >= size || std::memchr(s + pos, 0, size - pos) == nullptr)
        return nullptr;
    return reinterpret_cast<const char *>(s + pos);
}

uint8_t typeFlag(uint8_t type)
{
    // Reads the bit that makeTypeFlagSet set: 1 for listed types, 0 for the rest.
    return (kTypeFlagSet[type >> 3] >> (type & 7)) & 1u;
}

int expandStructure(uint8_t *out, uint16_t *room, const uint8_t *raw, size_t rawSize)
{
    const StringFieldList *list = stringFields(raw[0]);
    if (list == nullptr)
        return SMBIOS_E_UNKNOWN_TYPE;
    // Stays within rawSize even if the length byte claims more.
    size_t formatted = std::min<size_t>(raw[1], rawSize);
    size_t space = *room;
    size_t p = 0;
    size_t next = 0;  // index into list->offsets
    size_t i = 0;
    for (; i < formatted && p < space; ++i)
    {
        // Each listed offset turns its one string-number byte into a full slot holding that
        // string; number 0, or a number with no string, gives an empty slot. Offset 0, the type
        // byte, is never replaced.
        if (next < list->count && list->offsets[next] == i && i != 0)
        {
            const char *text = raw[i] != 0 ? textString(raw, rawSize, raw[i]) : nullptr;
            // The last slot may be clipped to the room left, but p still advances by kSlotSize, so
            // p > space then signals truncation.
            fillSlot(out + p, std::min(kSlotSize, space - p), text);
            p += kSlotSize;
            ++next;
        }
        else
        {
            out[p++] = raw[i];
        }
    }
    // A return of 1 means the output ran out of room; *room is updated only on full success.
    if (i < formatted || p > space)
        return 1;
    *room = static_cast<uint16_t>(p);
    return 0;
}

int fetch(uint8_t type, uint16_t *cursor, bool raw, void *out, size_t size)
{
    if (cursor == nullptr || out == nullptr)
        return SMBIOS_E_INVALID_PARAMETER;
    pSmbios request{};
    // request.data holds up to kDataSize bytes, and only min(size, kDataSize) of them are copied
    // out.
    uint16_t length = kDataSize;
    request.type = type;
    // With kHandleEnd as the wanted handle, the request takes the next structure of the type from
    // *cursor.
    request.wantedHandle = kHandleEnd;
    request.pLength = &length;
    request.pHandle = cursor;
    int status = raw ? SMBIOSGetRawStructure(&request) : SMBIOSGetStructure(&request);
    // SMBIOS_E_UNKNOWN_TYPE still copies the data and returns 0.
    if (status != 0 && status != SMBIOS_E_UNKNOWN_TYPE)
        return status;
    std::memcpy(out, request.data, std::min(size, kDataSize));
    return 0;
}

// A null pointer gives size 0, so the buffer-bound half of has() fails for every field.
ExpandedFields::ExpandedFields(const uint8_t *data, size_t size)
    : _data(data), _size(data != nullptr ? size : 0)
{
}

size_t ExpandedFields::at(size_t rawOffset) const
{
    const StringFieldList *list = stringFields(type());
    size_t shift = 0;
    // Each string field before rawOffset grows from one byte to kSlotSize bytes. Example: in type
    // 17, raw 0x12 follows the fields at 0x10 and 0x11, so it lies 2*(kSlotSize-1) bytes further
    // on.
    for (size_t n = 0; list != nullptr && n < list->count; ++n)
    {
        if (list->offsets[n] < rawOffset)
            shift += kSlotSize - 1;
    }
    return rawOffset + shift;
}

bool ExpandedFields::has(size_t rawOffset, size_t width) const
{
    // Both checks are needed: the field must lie within the structure's own formatted length, and
    // its expanded position must fit the buffer.
    return rawOffset + width <= formattedLength() && at(rawOffset) + width <= _size;
}

uint8_t ExpandedFields::byte(size_t rawOffset, uint8_t absent) const
{
    return has(rawOffset, 1) ? _data[at(rawOffset)] : absent;
}

uint16_t ExpandedFields::word(size_t rawOffset, uint16_t absent) const
{
    return has(rawOffset, 2) ? smbios::word(_data + at(rawOffset)) : absent;
}

uint32_t ExpandedFields::dword(size_t rawOffset, uint32_t absent) const
{
    return has(rawOffset, 4) ? smbios::dword(_data + at(rawOffset)) : absent;
}

void ExpandedFields::text(size_t rawOffset, char *out, size_t size) const
{
    if (!has(rawOffset, 1))
    {
        copyText(out, size, "");
        return;
    }
    size_t start = at(rawOffset);
    // Copies at most one slot, or what remains of the buffer if that is less.
    copyBoundedText(out, size, reinterpret_cast<const char *>(_data + start),
                    std::min(kSlotSize, _size - start));
}
}  // namespace hwmon::smbios

using namespace hwmon::smbios;

extern "C" {

unsigned short SMBIOSGetRawStructureLength(unsigned char *structure)
{
    // Both exported helpers assume a buffer of kDataSize bytes.
    return static_cast<unsigned short>(rawStructureLength(structure, kDataSize));
}

char *SMBIOSGetTextString(unsigned char *structure, char number)
{
    // The char is read as unsigned, so string numbers 128 to 255 stay positive.
    return const_cast<char *>(
        textString(structure, kDataSize, static_cast<unsigned char>(number)));
}

int SMBIOSGetStructure(pSmbios *p)
{
    if (!validRequest(p))
        return SMBIOS_E_INVALID_PARAMETER;
    try
    {
        // Caps the caller's room at kDataSize bytes.
        uint16_t room = std::min<uint16_t>(*p->pLength, kDataSize);
        int result = 0;
        for (unsigned steps = 0;; ++steps)
        {
            if (steps == kMaxWalkSteps)
                return SMBIOS_E_FAILED;
            uint16_t length = room;
            // Each step fetches and expands the next structure of the type. A truncated expansion
            // (1) does not stop the search for the wanted handle, and pLength is updated only on
            // full success.
            result = getExpandedStructure(p->type, p->pHandle, p->data, &length);
            if (result == 0)
                *p->pLength = length;
            // Errors other than truncation end the walk and are passed to mapDriverResult.
            if (result != 0 && result != 1)
                break;
            // Bytes 0–3 are copied unchanged by the expansion, since no string field lies below
            // offset 4, so bytes 2–3 still hold the handle.
            if (p->wantedHandle == kHandleEnd || word(p->data + 2) == p->wantedHandle)
                break;
            // The table ended before the wanted handle came.
            if (*p->pHandle == kHandleEnd)
                return SMBIOS_E_NOT_FOUND;
        }
        return mapDriverResult(result);
    }
    catch (...)
    {
        return SMBIOS_E_FAILED;
    }
}

int SMBIOSGetRawStructure(pSmbios *p)
{
    if (!validRequest(p))
        return SMBIOS_E_INVALID_PARAMETER;
    try
    {
        int result = 0;
        for (unsigned steps = 0;; ++steps)
        {
            if (steps == kMaxWalkSteps)
                return SMBIOS_E_FAILED;
            // Raw structures are read straight into p->data. The loop stops at any error, at the
            // first structure when no handle is wanted, at a match, or when the cursor reaches the
            // end.
            result = getRawStruct(typeFlag(p->type), p->type, p->pHandle, p->data, kDataSize);
            if (result != 0 || p->wantedHandle == kHandleEnd ||
                word(p->data + 2) == p->wantedHandle || *p->pHandle == kHandleEnd)
                break;
        }
        if (result == 0)
        {
            *p->pLength = static_cast<uint16_t>(rawStructureLength(p->data, kDataSize));
            // Reaching the end without a match is reported as not found.
            if (p->wantedHandle != kHandleEnd && word(p->data + 2) != p->wantedHandle)
                result = SMBIOS_E_NOT_FOUND;
        }
        return mapDriverResult(result);
    }
    catch (...)
    {
        return SMBIOS_E_FAILED;
    }
}

int fetchSmbiosInfo(SmbiosFetchRequest request, void *out, unsigned short size)
{
    try
    {
        // Only FETCH_RAW selects the raw request; any other mode expands the structure.
        return fetch(request.type, request.pHandle, request.mode == FETCH_RAW, out, size);
    }
    catch (...)
    {
        return SMBIOS_E_FAILED;
    }
}

}  // extern "C"
