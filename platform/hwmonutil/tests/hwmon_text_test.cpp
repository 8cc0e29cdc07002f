// Tests of the shared text and calendar rules.
#include "hwmon_text.h"

#include "hwmon_testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(RepairUtf8Test, KeepsUtf8AndReadsEveryOtherByteAsLatin1)
{
    struct Case
    {
        const char *name;
        std::string in;
        std::string out;
    } cases[] = {
        {"ascii", "Fan 1", "Fan 1"},
        {"valid two, three and four bytes", "\xC2\xB0 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\xC2\xB0 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"latin-1 byte", "Gr\xE4" "fik", "Gr\xC3\xA4" "fik"},
        {"cut sequence at the end", "x\xC3", "x\xC3\x83"},
        {"overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
        {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hwmon::repairUtf8(c.in), c.out);
        // What comes out is valid, and repairing it again changes nothing.
        EXPECT_EQ(hwmon::repairUtf8(c.out), c.out);
    }
}

TEST(HexDigitTest, BothCasesAndNothingElse)
{
    EXPECT_EQ(hwmon::hexDigit('0'), 0);
    EXPECT_EQ(hwmon::hexDigit('9'), 9);
    EXPECT_EQ(hwmon::hexDigit('a'), 10);
    EXPECT_EQ(hwmon::hexDigit('F'), 15);
    for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'})
        EXPECT_EQ(hwmon::hexDigit(c), -1) << int(c);
}

TEST(DaysFromCivilTest, KnownDates)
{
    static_assert(hwmon::daysFromCivil(1970, 1, 1) == 0);
    EXPECT_EQ(hwmon::daysFromCivil(1969, 12, 31), -1);
    EXPECT_EQ(hwmon::daysFromCivil(2000, 3, 1), 11017);
    EXPECT_EQ(hwmon::daysFromCivil(2024, 2, 29), 19782);
    EXPECT_EQ(hwmon::daysFromCivil(0, 1, 1), -719528);
}

TEST(ForEachLineTest, LinesWithoutTheirLineFeedUntilTold)
{
    hwmon_testing::TempDir dir;
    hwmon_testing::writeFile(dir / "f", "one\n\ntwo\r\nlast");
    std::vector<std::string> lines;
    EXPECT_TRUE(hwmon::forEachLine((dir / "f").c_str(), [&](const char *line, size_t length) {
        lines.emplace_back(line, length);
        return true;
    }));
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "", "two\r", "last"}));
    lines.clear();
    hwmon::forEachLine((dir / "f").c_str(), [&](const char *line, size_t) {
        lines.emplace_back(line);
        return lines.size() < 2;
    });
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_FALSE(hwmon::forEachLine((dir / "missing").c_str(), [](const char *, size_t) {
        return true;
    }));
}

std::vector<std::string> strings(const std::vector<std::string_view> &views)
{
    return std::vector<std::string>(views.begin(), views.end());
}

TEST(SplitTest, LinesAndFields)
{
    using V = std::vector<std::string>;
    struct Case
    {
        const char *name;
        std::string text;
        V lines;
        V fields;  // at ' '
    } cases[] = {
        {"empty", "", {}, {""}},
        {"one_line", "a b", {"a b"}, {"a", "b"}},
        {"line_feed_ends_the_last_line", "a\n", {"a"}, {"a\n"}},
        {"last_line_without_line_feed", "a\nb c", {"a", "b c"}, {"a\nb", "c"}},
        {"empty_lines_and_fields_kept", "\n\na  b \n", {"", "", "a  b "}, {"\n\na", "", "b", "\n"}},
        {"carriage_return_stays", "a\r\n", {"a\r"}, {"a\r\n"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(strings(hwmon::splitLines(c.text)), c.lines);
        EXPECT_EQ(strings(hwmon::splitFields(c.text, ' ')), c.fields);
    }
}
}  // namespace
