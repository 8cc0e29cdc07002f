// PetMapping.cpp - event-log entry to PET ids.
#include <cstdio>
#include <iterator>

#include "PetMapping.h"

namespace seltrap
{
namespace
{
constexpr int32_t kPostError = 8;
constexpr int32_t kPciParityError = 9;
constexpr int32_t kPciSystemError = 10;
constexpr int32_t kSystemLimitExceeded = 16;
}  // namespace

// Searched in row order; the first row matching both event type and key
// wins.
constexpr SelPetMapRow SelPetMap[] = {
    {1, 0, 52},  // single-bit ECC memory error
    {2, 0, 53},  // multi-bit ECC memory error
    {7, 0, 50},  // POST memory resize
    // POST error: key = bit number in the POST results bitmap
    {8, 0, 58}, {8, 1, 55}, {8, 2, 56}, {8, 3, 61}, {8, 4, 62}, {8, 5, 63},
    {8, 8, 66}, {8, 9, 67}, {8, 10, 68}, {8, 11, 69}, {8, 12, 70}, {8, 16, 74},
    {8, 18, 76}, {8, 24, 82}, {8, 39, 97}, {8, 40, 98}, {8, 41, 99},
    {8, 49, 107}, {8, 50, 108}, {8, 51, 109}, {8, 56, 114},
    // PCI parity error and PCI system error: key = first data byte
    {9, 0, 55}, {9, 1, 55}, {9, 2, 55}, {9, 3, 55}, {9, 4, 55}, {9, 5, 55}, {9, 6, 55},
    {10, 0, 56}, {10, 1, 56}, {10, 2, 56}, {10, 3, 56}, {10, 4, 56}, {10, 5, 56},
    {10, 6, 56},
    // System limit exceeded: key = first four data bytes, little-endian
    {16, 0x2, 19}, {16, 0x3, 15}, {16, 0x5, 13}, {16, 0x6, 14}, {16, 0x10, 9},
    {16, 0x11, 8}, {16, 0x30, 48},
    {16, 0x80000002, 20}, {16, 0x80000003, 21}, {16, 0x80000006, 12},
    {16, 0x80000010, 22}, {16, 0x80000015, 16}, {16, 0x80000016, 23},
    {16, 0x80000017, 0}, {16, 0x80000018, 24}, {16, 0x80000019, 25},
    {16, 0x8000002B, 8}, {16, 0x8000002C, 17}, {16, 0x8000002D, 18},
    {16, 0x80000030, 8},
    {16, 0x80000111, 28}, {16, 0x80000121, 29}, {16, 0x80000151, 30},
    {16, 0x80000171, 32},
    {16, 0x80000251, 35}, {16, 0x80000252, 36}, {16, 0x80000253, 37},
    {16, 0x80000254, 38}, {16, 0x80000255, 39},
    {16, 0x80000271, 40}, {16, 0x80000272, 41}, {16, 0x80000273, 42},
    {16, 0x80000274, 43}, {16, 0x80000275, 44},
    {22, 0, 0},   // log area reset or cleared
    {136, 0, 0},  // 0x88, AC power recovery
};
const size_t SelPetMapSize = std::size(SelPetMap);

int32_t lookupPetId(int32_t eventType, int32_t key)
{
    int32_t id = 0;
    for (const SelPetMapRow &row : SelPetMap)
    {
        if (row.eventType == eventType && row.key == static_cast<uint32_t>(key))
        {
            id = row.petId;
            break;
        }
    }
    std::printf("pet id:%d\n", id);
    return id;
}

int postErrorKeys(const uint8_t *eventData, int32_t (&keys)[kMaxPetIds], int &count)
{
    count = 0;
    // Bit 24 of the first word (bit 0 of its fourth byte) announces the second.
    const int words = eventData[3] & 0x01 ? 2 : 1;
    for (int byte = 0; byte < 4 * words; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            if (eventData[byte] >> bit & 1)
                keys[count++] = 8 * byte + bit;
    for (int i = 0; i < count; ++i)
        std::printf("get post error %d key:%x\n", i, static_cast<unsigned>(keys[i]));
    return 0;
}

int getPetIds(SelRecord record, int32_t (&ids)[kMaxPetIds], int &count)
{
    const int32_t type = record.eventType;
    const uint8_t *data = record.variableData;
    std::printf("eventTypeRawData:%x\n", static_cast<unsigned>(type));
    count = 1;
    switch (type)
    {
    case kPostError:
    {
        int32_t keys[kMaxPetIds];
        postErrorKeys(data, keys, count);
        for (int i = 0; i < count; ++i)
            ids[i] = lookupPetId(type, keys[i]);
        break;
    }
    case kPciParityError:
    case kPciSystemError:
        std::printf("get pci error key:%x\n", static_cast<unsigned>(data[0]));
        ids[0] = lookupPetId(type, data[0]);
        break;
    case kSystemLimitExceeded:
    {
        const uint32_t key = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                             static_cast<uint32_t>(data[2]) << 16 |
                             static_cast<uint32_t>(data[3]) << 24;
        std::printf("get sys error key:%x\n", key);
        ids[0] = lookupPetId(type, static_cast<int32_t>(key));
        break;
    }
    default:
        ids[0] = lookupPetId(type, 0);
        break;
    }
    return 0;
}
}  // namespace seltrap
