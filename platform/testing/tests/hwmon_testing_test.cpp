#include "hwmon_testing.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace
{
using namespace hwmon_testing;

// Both trees reach every test through ctest's environment.
TEST(HwmonTesting, BuildAndSourceTreesAreKnown)
{
    EXPECT_TRUE(fileExists(sourcePath("CMakeLists.txt")));
    EXPECT_TRUE(fileExists(buildPath("CMakeCache.txt")));
}

TEST(HwmonTesting, SubprocessIsStoppedAndReaped)
{
    TempDir dir;
    Subprocess::Options options;
    options.stdoutPath = dir / "out";
    Subprocess sleeper({"/bin/sleep", "30"}, options);
    EXPECT_TRUE(sleeper.running());
    int status = sleeper.stop(2s);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_FALSE(sleeper.running());
}

TEST(HwmonTesting, TempRootExportsAndRestoresHwmonRoot)
{
    ScopedEnv clear("HWMON_ROOT", nullptr);
    std::string path;
    {
        TempRoot root;
        path = root.path();
        EXPECT_STREQ(std::getenv("HWMON_ROOT"), path.c_str());
        EXPECT_EQ(root / "/dev/smbios", path + "/dev/smbios");
    }
    EXPECT_EQ(std::getenv("HWMON_ROOT"), nullptr);
    EXPECT_FALSE(fileExists(path));
}
}  // namespace
