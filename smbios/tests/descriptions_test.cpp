// The description tables and GetSmbiosDescription: table shape, single-value
// and bit-set lookups, separators, defaults and cuts.
#include "smbios_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
TEST(DescriptionTables, NamesAndRowCountsFollowTheIndex)
{
    struct Expected
    {
        _tablename index;
        const char *name;
        int rows;
    };
    const Expected cases[] = {
        {Chassis_SecurityStatus, "Chassis_SecurityStatus", 5},
        {Processor_Family, "Processor_Family", 93},
        {MemController_SupportMemType, "MemController_SupportMemType", 11},
        {PhysicalMem_MemType, "PhysicalMem_MemType", 18},
        {PointingDev_Interface, "PointingDev_Interface", 11},
        {CoolingDevice_DeviceType, "CoolingDevice_DeviceType", 11},
        {CoolingDevice_Status, "CoolingDevice_Status", 6},
        {SEL_Description_PostErr1, "SEL_Description_PostErr1", 20},
        {SEL_Description_PostErr2, "SEL_Description_PostErr2", 25},
        {Fan_Description, "Fan_Description", 0},
        {SEL_EventType, "SEL_EventType", 27},
        {SEL_Description_Sys, "SEL_Description_Sys", 34},
        {SEL_Description_PCI, "SEL_Description_PCI", 17},
    };
    ASSERT_EQ(TableLen, 37);
    for (const Expected &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(Table[c.index].name, c.name);
        EXPECT_EQ(Table[c.index].rowCount, c.rows);
    }
}

TEST(DescriptionTables, KeysAreUniqueInEveryTable)
{
    for (int t = 0; t < TableLen; ++t)
    {
        SCOPED_TRACE(Table[t].name);
        std::set<uint32_t> keys;
        for (int r = 0; r < Table[t].rowCount; ++r)
            EXPECT_TRUE(keys.insert(Table[t].rows[r].key).second) << Table[t].rows[r].key;
    }
}

struct LookupCase
{
    const char *name;
    _tabletype mode;
    _tablename table;
    std::vector<unsigned char> value;
    int outSize;
    const char *separator;
    const char *expected;
};

class Lookup : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P(Lookup, GivesTheText)
{
    const LookupCase &c = GetParam();
    std::vector<unsigned char> value = c.value;
    std::vector<char> out(c.outSize + 8, 'X');
    ASSERT_EQ(GetSmbiosDescription(c.mode, c.table, value.data(), static_cast<int>(value.size()),
                                   out.data(), c.outSize, "default", c.separator),
              0);
    EXPECT_STREQ(out.data(), c.expected);
    EXPECT_EQ(out[c.outSize], 'X') << "wrote past outSize";
}

const LookupCase kLookupCases[] = {
    {"single_found", DESC_SINGLE_VALUE, Chassis_SecurityStatus, {4}, 64, "", "Chassis is open"},
    {"single_missing", DESC_SINGLE_VALUE, Chassis_SecurityStatus, {8}, 64, "", "default"},
    {"single_keyed_mode", DESC_SINGLE_VALUE_KEYED, SEL_EventType, {0x88}, 64, "",
     "AC Power Recovery"},
    {"single_separator_removed", DESC_SINGLE_VALUE, Chassis_SecurityStatus, {5}, 64, ",",
     "Chassis is closed"},
    {"three_byte_key", DESC_SINGLE_VALUE_KEYED, SEL_Description_PCI, {0x00, 0x07, 0x04}, 128, "",
     "VGA - PCI Parity/System Error"},
    {"four_byte_key", DESC_SINGLE_VALUE, SEL_Description_Sys, {0x30, 0, 0, 0x80}, 128, "",
     "Processor Hot, #1"},
    {"cooling_active", DESC_SINGLE_VALUE_KEYED, CoolingDevice_DeviceType, {0x10}, 64, "",
     "Active Cooling"},
    {"cooling_passive", DESC_SINGLE_VALUE_KEYED, CoolingDevice_DeviceType, {0x11}, 64, "",
     "Passive Cooling"},
    {"fan_description_empty", DESC_SINGLE_VALUE, Fan_Description, {0}, 64, "", "default"},
    {"bits_joined", DESC_BIT_SET, SEL_Description_PostErr1, {0x28, 0, 0, 0}, 256, ",",
     "CMOS Battery Failure,CMOS Checksum Error"},
    {"bits_none_set", DESC_BIT_SET, SEL_Description_PostErr1, {0, 0, 0, 0}, 256, ",", "default"},
    {"bits_without_rows", DESC_BIT_SET, SEL_Description_PostErr2, {0x7F, 0, 0, 0}, 256, ",",
     "default"},
    {"bits_in_later_bytes", DESC_BIT_SET, SEL_Description_PostErr2, {0x80, 0x01, 0, 0x80}, 256,
     ",", "PCI Memory Conflict,PCI I/O Conflict,Audio Resource Conflict"},
    // "CMOS Battery Failure" cut to 9 characters, then once more by the
    // separator's length.
    {"cut_then_separator", DESC_BIT_SET, SEL_Description_PostErr1, {0x08}, 10, ",",
     "CMOS Bat"},
    {"cut_single", DESC_SINGLE_VALUE, Chassis_SecurityStatus, {4}, 8, "", "Chassis"},
    // The separator of the first text does not fit whole; removing it by
    // length takes one character of the text.
    {"separator_cut", DESC_BIT_SET, SEL_Description_PostErr1, {0x08, 0, 0, 0}, 22, ", ",
     "CMOS Battery Failur"},
    {"default_cut", DESC_SINGLE_VALUE, Chassis_SecurityStatus, {9}, 4, "", "def"},
};

INSTANTIATE_TEST_SUITE_P(GetSmbiosDescription, Lookup, ::testing::ValuesIn(kLookupCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GetSmbiosDescriptionArguments, NullPointersLeaveTheOutputAlone)
{
    unsigned char value = 4;
    char out[16] = "untouched";
    EXPECT_EQ(GetSmbiosDescription(DESC_SINGLE_VALUE, Chassis_SecurityStatus, nullptr, 1, out,
                                   sizeof out, "d", ""),
              -1);
    EXPECT_EQ(GetSmbiosDescription(DESC_SINGLE_VALUE, Chassis_SecurityStatus, &value, 1, out,
                                   sizeof out, nullptr, ""),
              -1);
    EXPECT_EQ(GetSmbiosDescription(DESC_SINGLE_VALUE, Chassis_SecurityStatus, &value, 1, out,
                                   sizeof out, "d", nullptr),
              -1);
    EXPECT_EQ(GetSmbiosDescription(DESC_SINGLE_VALUE, static_cast<_tablename>(37), &value, 1,
                                   out, sizeof out, "d", ""),
              -1);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(GetSmbiosDescription(DESC_SINGLE_VALUE, Chassis_SecurityStatus, &value, 1, nullptr,
                                   16, "d", ""),
              -1);
}
}  // namespace
