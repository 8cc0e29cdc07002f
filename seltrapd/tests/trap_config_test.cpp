// The daemon's reader of the configuration file's trap destinations.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TrapConfig.h"
#include "hwmon_testing.h"
#include "sel_records.h"

namespace seltrap
{
namespace
{
using namespace seltrap_testing;

class ConfigTest : public testing::Test
{
protected:
    hwmon_testing::TempRoot root;

    void write(const std::string &content)
    {
        hwmon_testing::writeFile(root / kConfigPath, content);
    }
    // loadTrapConfig's result, the slots it filled, and what it printed.
    int load(std::vector<std::string> &slots, std::string *printed = nullptr)
    {
        ConfigRecord config;
        std::memset(&config, 0x5A, sizeof config);
        testing::internal::CaptureStdout();
        int result = loadTrapConfig(&config);
        std::string out = testing::internal::GetCapturedStdout();
        if (printed)
            *printed = out;
        slots.clear();
        if (result == 0)
            for (int i = 0; i < destinationCount(config); ++i)
                slots.push_back(config.destinations[i]);
        return result;
    }
};

TEST_F(ConfigTest, ReadsTheAnnouncedDestinations)
{
    const std::string longName(30, 'x');
    std::string tenList;
    for (int i = 0; i < 10; ++i)
        tenList += "10.0.0." + std::to_string(i) + ";";
    struct Case
    {
        const char *name;
        std::string file;
        std::vector<std::string> slots;
    };
    const Case cases[] = {
        {"two destinations", configFile(2, "10.0.0.5;trap-host;"), {"10.0.0.5", "trap-host"}},
        {"none announced", configFile(0, "ignored;"), {}},
        {"nine header bytes only", configFile(0, ""), {}},
        {"an empty destination keeps its slot", configFile(3, "a;;b;"), {"a", "", "b"}},
        {"a long destination is cut at 23 characters", configFile(2, longName + ";next;"),
         {std::string(23, 'x'), "next"}},
        {"bytes after the announced ones are not read", configFile(1, "a;no-terminator"), {"a"}},
        {"more than 8 announced: the first 8", configFile(10, tenList),
         {"10.0.0.0", "10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6",
          "10.0.0.7"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        write(c.file);
        std::vector<std::string> slots;
        EXPECT_EQ(load(slots), 0);
        EXPECT_EQ(slots, c.slots);
    }
}

TEST_F(ConfigTest, Failures)
{
    struct Case
    {
        const char *name;
        std::string file;
        const char *printed;
    };
    const Case cases[] = {
        {"header shorter than 9 bytes", std::string("\0\0\x01\0", 4), "fread error\n"},
        {"fewer destinations than announced", configFile(3, "a;b;"), "char:a\nchar:b\n"},
        {"last destination without ';'", configFile(2, "a;b"), "char:a\nchar:b\n"},
        {"a 0xFF byte ends the list", configFile(2, "a;\xff;b;"), "char:a\n"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        write(c.file);
        std::vector<std::string> slots;
        std::string printed;
        EXPECT_EQ(load(slots, &printed), -1);
        EXPECT_EQ(printed, c.printed);
    }

    std::remove((root / kConfigPath).c_str());
    std::vector<std::string> slots;
    std::string printed;
    EXPECT_EQ(load(slots, &printed), -1);
    EXPECT_EQ(printed, "fopen error\n");
    EXPECT_EQ(loadTrapConfig(nullptr), -1);
}

TEST_F(ConfigTest, PrintsEachStoredCharacter)
{
    write(configFile(2, "ab;" + std::string(25, 'c') + ";"));
    std::vector<std::string> slots;
    std::string printed;
    ASSERT_EQ(load(slots, &printed), 0);
    std::string expected = "char:a\nchar:b\n";
    for (int i = 0; i < 23; ++i)
        expected += "char:c\n";
    EXPECT_EQ(printed, expected);
}
}  // namespace
}  // namespace seltrap
