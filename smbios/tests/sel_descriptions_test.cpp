// GetSmbiosSelDscr: the text of each variable-data format, the OEM entry,
// unrecognised and short data, and cuts.
#include "smbios_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Case
{
    const char *name;
    unsigned char eventType;
    unsigned char format;
    std::vector<unsigned char> data;
    const char *expected;
};

class SelDescription : public ::testing::TestWithParam<Case>
{
};

TEST_P(SelDescription, GivesTheText)
{
    const Case &c = GetParam();
    std::vector<unsigned char> data = c.data;
    data.push_back(0xEE);  // a byte past dataLength that must not be read
    char out[1100];
    ASSERT_EQ(GetSmbiosSelDscr(c.eventType, c.format, data.data(),
                               static_cast<int>(c.data.size()), out, sizeof out),
              0);
    EXPECT_STREQ(out, c.expected);
}

const Case kCases[] = {
    {"handle", 1, 1, {0x34, 0x12}, "Handle:4660"},
    {"multiple_event", 1, 2, {0x05, 0x01, 0x00, 0x00}, "The multiple counter is 261"},
    {"multiple_event_handle", 1, 3, {0x01, 0x00, 0x05, 0x00, 0x00, 0x00},
     "Handle:1,The multiple counter is 5"},
    {"post_first_only", 8, 4, {0x10, 0x00, 0x00, 0x00}, "CMOS System Options Not Set"},
    {"post_both", 8, 4, {0x10, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00},
     "CMOS System Options Not Set,PCI I/O Conflict"},
    {"post_nothing_known", 8, 4, {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
     "unknown,unknown"},
    {"system_management", 16, 5, {0x30, 0x00, 0x00, 0x80}, "Processor Hot, #1"},
    {"system_management_unknown", 16, 5, {0x31, 0x00, 0x00, 0x80}, "unknown"},
    {"multiple_system_management", 16, 6, {0x02, 0, 0, 0, 0x07, 0, 0, 0},
     "3.3V out of range,the multiple counter is 7"},
    {"oem_entry", 0, 0, {0x01, 0x02}, ""},
    {"unrecognised", 5, 0, {0x0A, 0xFF}, "The OEM data can't be recognized:a ff "},
    {"format_above_six", 5, 9, {0x00}, "The OEM data can't be recognized:0 "},
    {"short_handle", 1, 1, {0x34}, "The OEM data can't be recognized:34 "},
    {"post_second_missing", 8, 4, {0x00, 0x00, 0x00, 0x01}, "The OEM data can't be recognized:0 0 0 1 "},
    {"no_data", 5, 3, {}, "The OEM data can't be recognized:"},
};

INSTANTIATE_TEST_SUITE_P(GetSmbiosSelDscr, SelDescription, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GetSmbiosSelDscrArguments, CutsAndRefusesNullBuffers)
{
    unsigned char data[] = {0x34, 0x12};
    char out[8] = "xxxxxxx";
    EXPECT_EQ(GetSmbiosSelDscr(1, 1, data, 2, out, 5), 0);
    EXPECT_STREQ(out, "Hand");
    EXPECT_EQ(out[5], 'x');
    EXPECT_EQ(GetSmbiosSelDscr(1, 1, nullptr, 2, out, sizeof out), -1);
    EXPECT_EQ(GetSmbiosSelDscr(1, 1, data, 2, nullptr, sizeof out), -1);
    ASSERT_EQ(OemSelLen, 1);
    EXPECT_STREQ(oemSELDesc[0].format, "");
}
}  // namespace
