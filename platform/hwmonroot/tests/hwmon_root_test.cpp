#include "hwmon_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
struct Case
{
    const char *name;
    const char *root;  // nullptr: unset
    const char *fixed;
    const char *expected;
};

const Case kCases[] = {
    {"unset root keeps the fixed path", nullptr, "/dev/smbios", "/dev/smbios"},
    {"empty root keeps the fixed path", "", "/proc/uptime", "/proc/uptime"},
    {"slash root keeps the fixed path", "/", "/sbin/lspci", "/sbin/lspci"},
    {"root is prefixed", "/tmp/r", "/dev/smbios", "/tmp/r/dev/smbios"},
    {"trailing slashes are dropped", "/tmp/r//", "/var/log", "/tmp/r/var/log"},
};

class HwmonRootTest : public ::testing::Test
{
protected:
    void TearDown() override { unsetenv("HWMON_ROOT"); }
    static void setRoot(const char *root)
    {
        if (root)
            setenv("HWMON_ROOT", root, 1);
        else
            unsetenv("HWMON_ROOT");
    }
};

TEST_F(HwmonRootTest, ResolvesUnderRoot)
{
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.name);
        setRoot(c.root);
        char out[64];
        ASSERT_EQ(hwmon_root_path(c.fixed, out, sizeof out), 0);
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(hwmon::rootPath(c.fixed), c.expected);
    }
}

TEST_F(HwmonRootTest, RejectsBadArgumentsAndShortBuffers)
{
    setRoot("/tmp/a-rather-long-root");
    char out[16] = "junk";
    EXPECT_EQ(hwmon_root_path("/dev/smbios", out, sizeof out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(hwmon_root_path("relative/path", out, sizeof out), -1);
    EXPECT_EQ(hwmon_root_path(nullptr, out, sizeof out), -1);
    EXPECT_EQ(hwmon_root_path("/x", nullptr, 0), -1);
}
}  // namespace
