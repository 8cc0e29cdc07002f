// PET mapping: the two tables against the values they must hold, and the
// mapping of every event type family to PET ids.
#include <gtest/gtest.h>

#include <set>

#include "PetMapping.h"
#include "sel_records.h"

namespace seltrap
{
namespace
{
using seltrap_testing::selRecord;

std::vector<int32_t> idsOf(const SelRecord &record)
{
    int32_t ids[kMaxPetIds];
    int count = -1;
    EXPECT_EQ(getPetIds(record, ids, count), 0);
    return std::vector<int32_t>(ids, ids + count);
}

TEST(PetEventTableTest, HoldsTheRealRowsThenTheEndRow)
{
    ASSERT_EQ(PetEventTableSize, 106u);
    EXPECT_EQ(PetEventTable[105].id, kEndOfPetTable);
    std::set<int32_t> ids;
    for (size_t i = 0; i < 105; ++i)
        EXPECT_TRUE(ids.insert(PetEventTable[i].id).second) << "id repeats: " << PetEventTable[i].id;
    const std::set<int32_t> missing = {1, 2, 3, 4, 5, 6, 7, 11, 26, 27, 34, 45, 47, 49, 51, 54, 57, 58};
    std::set<int32_t> expected;
    for (int32_t id = 0; id <= 122; ++id)
        if (!missing.count(id))
            expected.insert(id);
    EXPECT_EQ(ids, expected);
}

struct RowCase
{
    int32_t id;
    const char *columns[11];  // sensor type ... event data 2
    const char *manufacturerId, *systemId, *oemField, *text;
};

// A sample of rows, spelled out as they stand in the event-mapping tables.
const RowCase kRowCases[] = {
    {0, {"00", "00", "00", "00", "00", "00", "00", "00", "00", "00", "00"}, "0000", "0000", "00",
     "CPU 1 Temp"},
    {8, {"01", "05", "01", "10", "30", "10", "FF", "00", "03", "00", "00"}, "041A", "003B", "C1",
     "CPU 1 Temp"},
    {10, {"01", "03", "01", "10", "30", "10", "FF", "00", "07", "00", "00"}, "041A", "003B", "C1",
     "CPU 1 Hot"},
    {14, {"02", "05", "01", "10", "30", "10", "FF", "00", "0A", "00", "00"}, "041A", "003B", "C1",
     "-12V"},
    {16, {"02", "05", "01", "10", "30", "10", "FF", "00", "07", "00", "00"}, "041A", "003B", "",
     "VGA 2.5V"},
    {20, {"02", "05", "01", "10", "30", "10", "FF", "00", "0A", "00", "00"}, "041A", "003B", "",
     "3.3V Standby "},
    {33, {"04", "05", "01", "10", "30", "10", "FF", "00", "0A", "00", "00"}, "041A", "003B", "C1",
     "PSU 2 FAN 1"},
    {37, {"08", "6F", "03", "10", "30", "02", "FF", "00", "0A", "00", "00"}, "041A", "003B", "C1",
     "PSU 1 Status"},
    {40, {"08", "6F", "00", "10", "30", "10", "FF", "00", "0A", "00", "00"}, "041A", "002A", "C1",
     "PSU 1 Power Good Assert"},
    {46, {"09", "6F", "04", "10", "00", "02", "FF", "00", "13", "00", "00"}, "041A", "002A", "C1",
     "C1"},
    {48, {"05", "6F", "00", "10", "00", "08", "FF", "00", "17", "00", "00"}, "041A", "003B", "C1",
     "ChassisIntru"},
    {50, {"0E", "00", "00", "10", "00", "08", "FF", "00", "20", "90", "FF"}, "041A", "003B", "",
     "DIMM#:xx/BANK#:xx"},
    {53, {"0C", "6F", "01", "10", "00", "10", "FF", "00", "20", "90", "FF"}, "041A", "003B", "C1",
     "DIMM#:xx/BANK#:xx"},
    {56, {"13", "6F", "05", "10", "00", "10", "FF", "00", "24", "A0", "00"}, "041A", "003B", "C1",
     "Bus#:xx/Dev#:xx/Fun#:xx"},
    {59, {"0F", "6F", "00", "10", "00", "08", "FF", "00", "22", "A0", "00"}, "041A", "003B", "C1",
     "POST Err - Channel 2 Timer"},
    {60, {"0F", "6F", "00", "10", "00", "08", "FF", "00", "22", "A0", "01"}, "041A", "003B", "C1",
     "POST Err - Master PIC (82259 #1) error"},
    {76, {"0F", "6F", "00", "10", "00", "08", "FF", "00", "22", "A0", "11"}, "041A", "003B", "C1",
     "POST Err -  Number of ATA Drives Reduced Error"},
    {84, {"0F", "6F", "00", "10", "00", "08", "FF", "00", "22", "A0", "19"}, "041A", "003B", "C1",
     "POST Err"},
    {110, {"0F", "6F", "00", "10", "00", "08", "FF", "00", "22", "A0", "33"}, "041A", "003B", "C1",
     "POST Err - System Board Device Resource Conflict"},
    {111, {"0F", "6F", "00", "10", "00", "08", "FF", "00", "22", "A0", "34"}, "041A", "002A", "C1",
     "POST Err - Primary Output Device Not Found"},
    {120, {"0F", "6F", "00", "10", "00", "08", "FF", "00", "22", "A0", "3D"}, "041A", "002A", "C1",
     "POST Err - Serial Port 1 Resource Conflict"},
    {121, {"0c", "6f", "00", "20", "08", "08", "21", "01", "20", "a0", "00"}, "041A", "002A", "C1",
     "POST Err - Audio Resource Conflict"},
    {122, {"0F", "6F", "00", "10", "00", "08", "FF", "00", "22", "A0", "3F"}, "041A", "003B", "C1",
     "POST Err - Audio Resource Conflict"},
};

TEST(PetEventTableTest, SampleRowsHoldTheirValues)
{
    for (const RowCase &c : kRowCases)
    {
        SCOPED_TRACE("PET id " + std::to_string(c.id));
        PetEvent e{};
        ASSERT_EQ(fillPetEvent(c.id, e), 0);
        const char *actual[11] = {e.sensorType,   e.eventType,       e.eventOffset,
                                  e.trapSourceType, e.eventSourceType, e.severity,
                                  e.sensorDevice, e.sensorNumber,    e.entity,
                                  e.eventData[0], e.eventData[1]};
        for (int k = 0; k < 11; ++k)
            EXPECT_STREQ(actual[k], c.columns[k]) << "column " << k;
        EXPECT_STREQ(e.manufacturerId, c.manufacturerId);
        EXPECT_STREQ(e.systemId, c.systemId);
        EXPECT_STREQ(e.oemField, c.oemField);
        EXPECT_STREQ(e.text, c.text);
    }
}

TEST(PetEventTableTest, PostErrorRowsFollowTheirRule)
{
    for (int32_t id = 59; id <= 122; ++id)
    {
        if (id == 121)
            continue;
        SCOPED_TRACE("PET id " + std::to_string(id));
        PetEvent e{};
        ASSERT_EQ(fillPetEvent(id, e), 0);
        char data2[3];
        std::snprintf(data2, sizeof data2, "%02X", id - 59);
        EXPECT_STREQ(e.eventData[1], data2);
        EXPECT_STREQ(e.eventData[0], "A0");
        EXPECT_STREQ(e.entity, "22");
        EXPECT_STREQ(e.severity, "08");
        EXPECT_STREQ(e.systemId, id >= 111 && id <= 120 ? "002A" : "003B");
        EXPECT_EQ(std::string(e.text).rfind("POST Err", 0), 0u);
    }
}

TEST(PetEventTableTest, FillKeepsTheWorkingFieldsAndSetsTheFixedOnes)
{
    PetEvent e;
    std::memset(&e, 0x5A, sizeof e);
    e.id = 777;
    e.timestamp = 305419896;
    e.utcOffset = -300;
    ASSERT_EQ(fillPetEvent(109, e), 0);
    EXPECT_EQ(e.id, 777);
    EXPECT_EQ(e.timestamp, 305419896);
    EXPECT_EQ(e.utcOffset, -300);
    EXPECT_STREQ(e.text, "POST Err - NVRAM Checksum Error");
    EXPECT_STREQ(e.oemField, "C1");
    EXPECT_STREQ(e.entityInstance, "00");
    EXPECT_STREQ(e.languageCode, "19");
    for (unsigned char b : e.guid)
        EXPECT_EQ(b, 0);
    for (unsigned char b : e.sequence)
        EXPECT_EQ(b, 0);
}

TEST(PetEventTableTest, IdWithoutARowIsReported)
{
    for (int32_t id : {58, 1, 57, -1, kEndOfPetTable, 123})
    {
        SCOPED_TRACE(id);
        PetEvent e{};
        testing::internal::CaptureStdout();
        EXPECT_EQ(fillPetEvent(id, e), kNoPetRow);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "There has no matched pet id!!!\n");
    }
}

TEST(SelPetMapTest, EveryRowIsReachableAndKeysComparePatterns)
{
    ASSERT_EQ(SelPetMapSize, 74u);
    std::set<std::pair<int32_t, uint32_t>> pairs;
    for (size_t i = 0; i < SelPetMapSize; ++i)
    {
        const SelPetMapRow &row = SelPetMap[i];
        EXPECT_TRUE(pairs.insert({row.eventType, row.key}).second) << "row " << i << " repeats";
        EXPECT_EQ(lookupPetId(row.eventType, static_cast<int32_t>(row.key)), row.petId) << i;
    }
    EXPECT_EQ(lookupPetId(16, static_cast<int32_t>(0x80000002u)), 20);
    EXPECT_EQ(lookupPetId(16, 0x00000002), 19);
    EXPECT_EQ(lookupPetId(99, 0), 0);
}

TEST(GetPetIdsTest, EveryEventTypeFamily)
{
    struct Case
    {
        const char *name;
        uint16_t type;
        std::vector<uint8_t> data;
        std::vector<int32_t> ids;
    };
    std::vector<uint8_t> allBits(8, 0xFF);
    std::vector<int32_t> allIds;
    for (int key = 0; key < 64; ++key)
        allIds.push_back(lookupPetId(8, key));
    const Case cases[] = {
        {"single-bit ECC", 1, {0x34, 0x12, 0xFC, 0xFF, 0xFF, 0xFF}, {52}},
        {"multi-bit ECC", 2, {}, {53}},
        {"POST memory resize", 7, {}, {50}},
        {"POST bits 0 and 3: 58 has no row, 61 has", 8, {0x09, 0, 0, 0}, {58, 61}},
        {"POST bit 24 announces an empty second word", 8, {0, 0, 0, 0x01}, {82}},
        {"POST bit 24 and second-word bit 8", 8, {0, 0, 0, 0x01, 0, 0x01, 0, 0}, {82, 98}},
        {"POST second word ignored without bit 24", 8, {0x10, 0, 0, 0, 0x08, 0, 0, 0}, {62}},
        {"POST bit without a map row", 8, {0x80, 0, 0, 0}, {0}},
        {"POST with no bit set sends nothing", 8, {0, 0, 0, 0, 0xFF}, {}},
        {"POST with all 64 bits set", 8, allBits, allIds},
        {"PCI parity error, key 3", 9, {3, 0xAA}, {55}},
        {"PCI parity error, key without a row", 9, {7}, {0}},
        {"PCI system error, key 6", 10, {6}, {56}},
        {"system limit 0x11", 16, {0x11, 0, 0, 0}, {8}},
        {"system limit 0x80000017 maps to 0 by row", 16, {0x17, 0, 0, 0x80}, {0}},
        {"system limit read little-endian", 16, {0x51, 0x02, 0x00, 0x80}, {35}},
        {"system limit 0x80000275, the last row", 16, {0x75, 0x02, 0x00, 0x80}, {44}},
        {"system limit without a row", 16, {0x12, 0, 0, 0}, {0}},
        {"log area cleared", 22, {}, {0}},
        {"AC power recovery", 0x88, {}, {0}},
        {"system boot has no row", 0x17, {}, {0}},
        {"type with data but no key", 3, {0xFF, 0xFF}, {0}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(selRecord(c.type, c.data)), c.ids);
    }
}

TEST(GetPetIdsTest, PrintsEachStep)
{
    testing::internal::CaptureStdout();
    idsOf(selRecord(8, {0x09, 0, 0, 0}));
    idsOf(selRecord(9, {0x1F}));
    idsOf(selRecord(16, {0x51, 0x02, 0x00, 0x80}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "eventTypeRawData:8\n"
              "get post error 0 key:0\n"
              "get post error 1 key:3\n"
              "pet id:58\n"
              "pet id:61\n"
              "eventTypeRawData:9\n"
              "get pci error key:1f\n"
              "pet id:0\n"
              "eventTypeRawData:10\n"
              "get sys error key:80000251\n"
              "pet id:35\n");
}
}  // namespace
}  // namespace seltrap
