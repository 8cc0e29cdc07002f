// String sets, the copy of a delivered structure into a fixed buffer, and
// the expanded form: walks end inside the buffer, whatever the bytes say.
#include "smbios_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace hwmon::smbios;

using Bytes = std::vector<uint8_t>;

// A structure of `type` with a formatted area of `length` bytes (fields
// after the header 0) followed by `set`, the string-set bytes as given.
Bytes structure(uint8_t type, uint8_t length, const Bytes &set)
{
    Bytes s(length, 0);
    s[0] = type;
    s[1] = length;
    s[2] = 0x34;
    s[3] = 0x12;
    s.insert(s.end(), set.begin(), set.end());
    return s;
}

Bytes strings(std::initializer_list<std::string> texts)
{
    Bytes set;
    for (const std::string &t : texts)
    {
        set.insert(set.end(), t.begin(), t.end());
        set.push_back(0);
    }
    set.push_back(0);
    if (texts.size() == 0)
        set.push_back(0);
    return set;
}

TEST(TextString, FindsNumberedStringsInsideTheBuffer)
{
    Bytes s = structure(28, 6, strings({"first", "second"}));
    EXPECT_STREQ(textString(s.data(), s.size(), 1), "first");
    EXPECT_STREQ(textString(s.data(), s.size(), 2), "second");
    EXPECT_EQ(textString(s.data(), s.size(), 3), nullptr);
    EXPECT_EQ(textString(s.data(), s.size(), 0), nullptr);

    Bytes empty = structure(28, 6, strings({}));
    ASSERT_NE(textString(empty.data(), empty.size(), 1), nullptr);
    EXPECT_STREQ(textString(empty.data(), empty.size(), 1), "");
    EXPECT_EQ(textString(empty.data(), empty.size(), 2), nullptr);

    // No double zero and no terminator before the buffer ends.
    Bytes open = structure(28, 6, {'a', 'b', 0, 'c', 'd'});
    EXPECT_STREQ(textString(open.data(), open.size(), 1), "ab");
    EXPECT_EQ(textString(open.data(), open.size(), 2), nullptr);
    EXPECT_EQ(textString(open.data(), open.size(), 200), nullptr);

    // A formatted length pointing past the buffer.
    Bytes past = structure(28, 6, strings({"x"}));
    past[1] = 0xF0;
    EXPECT_EQ(textString(past.data(), past.size(), 1), nullptr);
}

TEST(RawStructureLength, CountsTheStringSetOrReportsNoEnd)
{
    Bytes plain = structure(28, 22, strings({}));
    EXPECT_EQ(rawStructureLength(plain.data(), plain.size()), 24u);
    Bytes withStrings = structure(28, 22, strings({"abc", "de"}));
    EXPECT_EQ(rawStructureLength(withStrings.data(), withStrings.size()), 22u + 4 + 3 + 1);
    Bytes open = structure(28, 6, {'a', 'b', 0, 'c'});
    EXPECT_EQ(rawStructureLength(open.data(), open.size()), 0u);
}

TEST(ExportedStringHelpers, StopAtTheDeliveryBuffer)
{
    // A structure without a double zero in a buffer of the library's data
    // size: the exported walks end at its end (the sanitizer would report
    // a read beyond).
    std::vector<uint8_t> data(kDataSize, 'x');
    data[0] = 28;
    data[1] = 6;
    EXPECT_EQ(SMBIOSGetRawStructureLength(data.data()), 0);
    EXPECT_EQ(SMBIOSGetTextString(data.data(), 1), nullptr);
    EXPECT_EQ(SMBIOSGetTextString(data.data(), 0), nullptr);
    Bytes s = structure(28, 6, strings({"a", "b"}));
    s.resize(kDataSize);
    EXPECT_STREQ(SMBIOSGetTextString(s.data(), 2), "b");
    EXPECT_EQ(SMBIOSGetTextString(s.data(), static_cast<char>(200)), nullptr);
    EXPECT_EQ(SMBIOSGetRawStructureLength(s.data()), 6 + 5);
}

TEST(CopyStructure, CutsTheStringSetAtWholeStrings)
{
    Bytes src = structure(0xC0, 8, strings({std::string(200, 'a'), std::string(200, 'b'),
                                            std::string(10, 'c')}));
    ASSERT_GT(src.size(), kExpandWorkSize);
    std::vector<uint8_t> dst(kExpandWorkSize + 1, 0xEE);
    size_t written = copyStructure(src.data(), src.size(), dst.data(), kExpandWorkSize);
    EXPECT_EQ(written, 8u + 201 + 1);
    EXPECT_EQ(dst[kExpandWorkSize], 0xEE);
    EXPECT_EQ(rawStructureLength(dst.data(), kExpandWorkSize), written);
    EXPECT_EQ(std::string(textString(dst.data(), kExpandWorkSize, 1)), std::string(200, 'a'));
    EXPECT_EQ(textString(dst.data(), kExpandWorkSize, 2), nullptr);

    // A string set without its end is closed where the source ends.
    Bytes open = structure(28, 6, {'a', 'b', 0, 'c', 'd'});
    Bytes closed(64, 0xEE);
    written = copyStructure(open.data(), open.size(), closed.data(), closed.size());
    EXPECT_EQ(written, 6u + 3 + 1);
    EXPECT_STREQ(textString(closed.data(), closed.size(), 1), "ab");

    Bytes none = structure(28, 6, strings({}));
    written = copyStructure(none.data(), none.size(), closed.data(), closed.size());
    EXPECT_EQ(written, 8u);
    EXPECT_EQ(closed[6], 0);
    EXPECT_EQ(closed[7], 0);
}

TEST(Expand, ReplacesStringNumbersBySlots)
{
    // A temperature probe: description string at 0x04, 22-byte area.
    Bytes raw = structure(28, 0x16, strings({std::string(80, 'd')}));
    raw[4] = 1;
    raw[5] = 0x63;
    raw[0x14] = 0x2A;
    raw.resize(kExpandWorkSize);
    Bytes out(kDataSize, 0xEE);
    uint16_t room = kDataSize;
    ASSERT_EQ(expandStructure(out.data(), &room, raw.data(), raw.size()), 0);
    EXPECT_EQ(room, 85);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(&out[4])), std::string(63, 'd'));
    EXPECT_EQ(out[4 + 64], 0x63);
    EXPECT_EQ(out[0x14 + 63], 0x2A);

    ExpandedFields f(out.data(), room);
    EXPECT_EQ(f.handle(), 0x1234);
    EXPECT_EQ(f.byte(5), 0x63);
    EXPECT_EQ(f.byte(0x14), 0x2A);
    EXPECT_FALSE(f.has(0x15, 2));  // past the formatted area
    char text[kSlotSize];
    f.text(4, text, sizeof text);
    EXPECT_EQ(std::string(text), std::string(63, 'd'));
}

TEST(Expand, StringNumbersWithoutStringsGiveEmptySlots)
{
    Bytes raw = structure(17, 0x1B, strings({"DIMM A1"}));
    raw[0x10] = 1;   // device locator
    raw[0x11] = 7;   // bank locator: no such string
    raw[0x17] = 0;   // no manufacturer
    raw[0x12] = 0x12;
    Bytes out(kDataSize, 0xEE);
    uint16_t room = kDataSize;
    ASSERT_EQ(expandStructure(out.data(), &room, raw.data(), raw.size()), 0);
    EXPECT_EQ(room, 0x1B + 6 * 63);  // six string fields
    ExpandedFields f(out.data(), room);
    char text[kSlotSize];
    f.text(0x10, text, sizeof text);
    EXPECT_STREQ(text, "DIMM A1");
    f.text(0x11, text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(f.byte(0x12), 0x12);
}

TEST(Expand, RoomAndUnknownTypes)
{
    Bytes raw = structure(28, 0x16, strings({"probe"}));
    raw[4] = 1;
    Bytes out(100, 0xEE);
    uint16_t room = 40;  // ends inside the description slot
    EXPECT_EQ(expandStructure(out.data(), &room, raw.data(), raw.size()), 1);
    EXPECT_EQ(room, 40);
    EXPECT_EQ(out[40], 0xEE) << "wrote past the room";

    Bytes oem = structure(0xC0, 8, strings({}));
    room = 100;
    EXPECT_EQ(expandStructure(out.data(), &room, oem.data(), oem.size()), SMBIOS_E_UNKNOWN_TYPE);
    Bytes unlisted = structure(31, 8, strings({}));
    EXPECT_EQ(expandStructure(out.data(), &room, unlisted.data(), unlisted.size()),
              SMBIOS_E_UNKNOWN_TYPE);
}

TEST(DriverResultMapping, FollowsTheFixedTable)
{
    const std::pair<int, int> cases[] = {
        {0, 0},
        {1, 0},
        {-95, SMBIOS_E_NOT_SUPPORTED},
        {0x82, SMBIOS_E_NOT_SUPPORTED},
        {SMBIOS_E_NOT_FOUND, SMBIOS_E_NOT_FOUND},
        {SMBIOS_E_UNKNOWN_TYPE, SMBIOS_E_UNKNOWN_TYPE},
        {5, SMBIOS_E_FAILED},
        {-1, SMBIOS_E_FAILED},
        {SMBIOS_E_LOG_DATA, SMBIOS_E_FAILED},
    };
    for (auto [raw, status] : cases)
        EXPECT_EQ(mapDriverResult(raw), status) << raw;
}
}  // namespace
