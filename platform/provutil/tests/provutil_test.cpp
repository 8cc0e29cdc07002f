/*
 * Exercises each provutil function with gtest, mostly through case tables that pin down counts,
 * return codes and buffer contents. Each ProvutilTest gets a fresh scratch directory for files,
 * scripts and output; the ProvutilCommandTest cases build their own HWMON_ROOT with TempRoot.
 * ScopedEnv sets an environment variable for one scope, which the temporary-file, locale,
 * exit-code and time-limit tests rely on. Commands are small shell scripts written with mode 0755,
 * whose output shows what environment, arguments and descriptors the child received.
 */
#include "provutil.h"

#include "hwmon_testing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace
{
using hwmon_testing::fileExists;
using hwmon_testing::readFile;
using hwmon_testing::ScopedEnv;
using hwmon_testing::TempDir;
using hwmon_testing::TempRoot;
using hwmon_testing::writeFile;

class ProvutilTest : public ::testing::Test
{
protected:
    // Scratch directory of one test; dir / name gives a path inside it.
    TempDir dir{"provutil"};
};

TEST_F(ProvutilTest, CountsDirectoryEntries)
{
    for (const char* name : {"ide0", "ide1", "IDE9", "drivers"})
        writeFile(dir / name, "");
    // Four files plus "." and ".." make 6.
    EXPECT_EQ(n_ls(dir.path().c_str()), 6);  // with "." and ".."

    struct Case
    {
        const char* pattern;
        int flags;
        int expected;
    };
    // "ide" matches ide0 and ide1 only (2); ICASE adds IDE9 (3); the empty pattern matches all 6
    // entries; 0x2 lies outside PROVUTIL_FLAGS_MASK and gives -1.
    const Case cases[] = {
        {"ide", 0, 2}, {"ide", PROVUTIL_ICASE, 3}, {"", 0, 6}, {"none", 0, 0}, {"ide", 0x2, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.pattern) + " flags " + std::to_string(c.flags));
        EXPECT_EQ(n_ls_grep(dir.path().c_str(), c.pattern, c.flags), c.expected);
    }
    EXPECT_EQ(n_ls((dir / "missing").c_str()), -1);
    EXPECT_EQ(n_ls_grep((dir / "missing").c_str(), "ide", 0), -1);
    // A null pattern fails here, even though n_ls counts everything through the same helper with a
    // null pattern.
    EXPECT_EQ(n_ls_grep(dir.path().c_str(), nullptr, 0), -1);
    EXPECT_EQ(n_ls(nullptr), -1);
}

TEST_F(ProvutilTest, CountsMatchingLines)
{
    const std::string file = dir / "out";
    // Four lines: "HWaddr" appears exactly in the eth0 line and the unterminated last one, and as
    // "hwaddr" in eth1, so ICASE gives 3 and the empty pattern 4.
    const std::string text = "eth0 HWaddr 00:11\nlo  Link\neth1 hwaddr 00:22\nlast HWaddr";
    writeFile(file, text);
    EXPECT_EQ(n_grep(file.c_str(), "HWaddr", 0), 2);  // the unterminated last line counts
    EXPECT_EQ(n_grep(file.c_str(), "HWaddr", PROVUTIL_ICASE), 3);
    EXPECT_EQ(n_grep(file.c_str(), "", 0), 4);
    EXPECT_EQ(n_grep(file.c_str(), "HWaddr", 0x4), -1);
    // The same on the text itself.
    EXPECT_EQ(n_grep_text(text, "HWaddr", 0), 2);
    EXPECT_EQ(n_grep_text(text, "HWaddr", PROVUTIL_ICASE), 3);
    EXPECT_EQ(n_grep_text(text, "", 0), 4);
    EXPECT_EQ(n_grep_text(text, "HWaddr", 0x4), -1);
    EXPECT_EQ(n_grep_text(text, nullptr, 0), -1);
    EXPECT_EQ(n_grep((dir / "missing").c_str(), "HWaddr", 0), -1);
    EXPECT_EQ(n_grep(file.c_str(), nullptr, 0), -1);
}

TEST_F(ProvutilTest, FetchesTheNumberedMatchingLine)
{
    const std::string file = dir / "pci";
    // The first Ethernet line ends in CRLF; only the line feed is dropped, so the expected copies
    // keep its '\r'.
    const std::string text = "  Bus  0, device   3:\n"
                             "    Ethernet controller: First (rev 1).\r\n"
                             "    VGA compatible controller: Video\n"
                             "    Ethernet controller: Second\n";
    writeFile(file, text);
    struct Case
    {
        const char* name;
        int number;
        int size;
        int expected;
        const char* text;
    };
    // Each case runs against the file and the same text, so both line sources must agree; size 9
    // keeps 8 bytes and size 1 only the terminator, yet both return 1.
    const Case cases[] = {
        {"zero asks for the first", 0, 128, 1, "    Ethernet controller: First (rev 1).\r"},
        {"one is the first", 1, 128, 1, "    Ethernet controller: First (rev 1).\r"},
        {"second, line feed dropped", 2, 128, 1, "    Ethernet controller: Second"},
        {"past the last", 3, 128, 0, ""},
        {"negative", -1, 128, 0, ""},
        {"cut to the buffer", 2, 9, 1, "    Ethe"},
        {"one byte holds the terminator", 2, 1, 1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        char buf[128];
        // Filled with 'x' so that a missing terminator or an uncleared buffer shows up in
        // EXPECT_STREQ.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(s_grep(file.c_str(), "Ethernet controller:", c.number, buf, c.size),
                  c.expected);
        EXPECT_STREQ(buf, c.text);
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(s_grep_text(text, "Ethernet controller:", c.number, buf, c.size), c.expected);
        EXPECT_STREQ(buf, c.text);
    }
    // A stale buffer must be emptied when the file is missing.
    char buf[16] = "stale";
    EXPECT_EQ(s_grep((dir / "missing").c_str(), "x", 0, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(s_grep(file.c_str(), "x", 0, nullptr, 16), 0);
}

TEST_F(ProvutilTest, CreatesPrivateTemporaryFiles)
{
    // TMPDIR points at the scratch directory so the created files land there.
    ScopedEnv tmp("TMPDIR", dir.path().c_str());
    char first[256];
    char second[256];
    ASSERT_EQ(createTmpFileName(first, "SM_PCVideoController_initialize]_", sizeof first), 0);
    ASSERT_EQ(createTmpFileName(second, "SM_PCVideoController_initialize]_", sizeof second), 0);
    // Two calls with one prefix must give different names.
    EXPECT_STRNE(first, second);
    const std::string expectedStart = dir / "SM_PCVideoController_initialize]_";
    EXPECT_EQ(std::string(first).rfind(expectedStart, 0), 0u) << first;
    // The path is the prefix under TMPDIR plus exactly six characters.
    EXPECT_EQ(std::strlen(first), expectedStart.size() + 6);

    struct stat st;
    ASSERT_EQ(lstat(first, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Only permission bits are compared: owner read and write, nothing for group or others.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST_F(ProvutilTest, RefusesUnusableTemporaryNames)
{
    ScopedEnv tmp("TMPDIR", dir.path().c_str());
    char buf[256] = "stale";
    // The '/' in "../escape" is refused before any path is built, and buf is emptied.
    EXPECT_EQ(createTmpFileName(buf, "../escape", sizeof buf), -1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(createTmpFileName(buf, nullptr, sizeof buf), -1);
    char small[8] = "stale";
    // Eight bytes cannot hold the directory, prefix and six characters, so the cut is reported as
    // -1 with an empty buffer.
    EXPECT_EQ(createTmpFileName(small, "get_NIC", sizeof small), -1);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(createTmpFileName(nullptr, "get_NIC", 256), -1);
}

TEST_F(ProvutilTest, FallsBackToTmpWithoutUsableTmpdir)
{
    // A TMPDIR naming no directory falls back to /tmp, so the file is removed below by hand.
    ScopedEnv tmp("TMPDIR", (dir / "missing").c_str());
    char buf[256];
    ASSERT_EQ(createTmpFileName(buf, "add_NIC", sizeof buf), 0);
    EXPECT_EQ(std::string(buf).rfind("/tmp/add_NIC", 0), 0u) << buf;
    unlink(buf);
}

TEST_F(ProvutilTest, RunsCommandsWithoutAShell)
{
    const std::string script = dir / "tool";
    // The script prints its LC_ALL, argument count and first argument, writes noise to standard
    // error and exits with TOOL_EXIT, or 0.
    writeFile(script,
              "#!/bin/sh\n"
              "echo \"LC_ALL=$LC_ALL args=$#:$1\"\n"
              "echo noise >&2\n"
              "exit ${TOOL_EXIT:-0}\n",
              0755);
    const std::string out = dir / "out";
    // The old content shows whether outfile is truncated.
    writeFile(out, "old content that must go\n", 0600);
    {
        ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
        EXPECT_EQ(system_out(script.c_str(), out.c_str()), 0);
    }
    // The child sees C although this process had de_DE.UTF-8, got no argument, and its "noise"
    // went to /dev/null, not the file.
    EXPECT_EQ(readFile(out), "LC_ALL=C args=0:\n");

    const std::string marker = dir / "marker";
    // Shell syntax in one argument: without a shell it arrives as a single argument and the marker
    // file is never created.
    const std::string hostile = "eth0; touch " + marker + " $(touch " + marker + ")";
    const char* const argv[] = {script.c_str(), hostile.c_str(), nullptr};
    EXPECT_EQ(provutil_run_argv(argv, out.c_str()), 0);
    EXPECT_EQ(readFile(out), "LC_ALL=C args=1:" + hostile + "\n");
    EXPECT_FALSE(fileExists(marker));

    // The environment is passed on, so TOOL_EXIT=3 reaches the script and its status 3 comes back.
    ScopedEnv fail("TOOL_EXIT", "3");
    EXPECT_EQ(system_out(script.c_str(), out.c_str()), 3);
}

TEST_F(ProvutilTest, ReportsCommandsThatCannotRun)
{
    const std::string out = dir / "out";
    // A missing program, a command string with an argument, an outfile in a missing directory and
    // null inputs each give -1.
    EXPECT_EQ(system_out((dir / "missing").c_str(), out.c_str()), -1);
    // A command line is a program path, never split or interpreted.
    EXPECT_EQ(system_out("/bin/echo hello", out.c_str()), -1);
    EXPECT_EQ(system_out("/bin/true", (dir / "no/such/dir/out").c_str()), -1);
    EXPECT_EQ(system_out(nullptr, out.c_str()), -1);
    EXPECT_EQ(provutil_run_argv(nullptr, out.c_str()), -1);

    const std::string killer = dir / "killer";
    writeFile(killer, "#!/bin/sh\nkill -TERM $$\n", 0755);
    // The script sends itself SIGTERM, so the result is 128 plus that signal's number.
    EXPECT_EQ(system_out(killer.c_str(), out.c_str()), 128 + SIGTERM);
}

TEST_F(ProvutilTest, StopsACommandThatRunsPastItsTimeLimit)
{
    // What it started goes with it: the sleep, not only the shell.
    const std::string script = dir / "hangs";
    const std::string started = dir / "started.pid";
    writeFile(script,
              "#!/bin/sh\n"
              "echo partial\n"
              "sleep 600 &\n"
              "echo $! > " + started + "\n"
              "wait\n",
              0755);
    // 500 ms ends the run long before the 600-second sleep would.
    ScopedEnv limit("HWMON_COMMAND_TIMEOUT_MS", "500");
    const std::string out = dir / "out";
    EXPECT_EQ(system_out(script.c_str(), out.c_str()), PROVUTIL_TIMED_OUT);
    // Output written before the kill stays in the file.
    EXPECT_EQ(readFile(out), "partial\n");
    ASSERT_TRUE(fileExists(started));
    // The sleep was started by the script inside its process group, so killing the group must end
    // it as well.
    const pid_t sleeper = std::stoi(readFile(started));
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return hwmon_testing::processGone(sleeper); }));

    // A command that ends in time is not touched.
    const char* const quick[] = {"/bin/sh", "-c", "exit 4", nullptr};
    // With the 500 ms limit still set, a command that exits in time keeps its own status, 4.
    EXPECT_EQ(provutil_run_argv(quick, out.c_str()), 4);
}

TEST(ProvutilCommandTest, TimeLimitIsFiveSecondsUnlessTheEnvironmentSetsOne)
{
    // Unset, empty, zero, 600001, trailing letters and negative values all fall back to 5000; 1
    // and 600000 are the accepted ends of the range.
    struct Case
    {
        const char* setting;  // nullptr: unset
        int limit;
    } cases[] = {{nullptr, 5000}, {"", 5000},     {"1", 1},         {"600000", 600000},
                 {"0", 5000},     {"600001", 5000}, {"12x", 5000}, {"-3", 5000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        ScopedEnv limit("HWMON_COMMAND_TIMEOUT_MS", c.setting);
        EXPECT_EQ(provutil_command_time_limit_ms(), c.limit);
    }
}

TEST(ProvutilCommandTest, FindsCommandsInTheSystemDirectories)
{
    TempRoot root;
    hwmon_testing::makeDirs(root / "/usr/bin");
    hwmon_testing::makeDirs(root / "/usr/sbin");
    hwmon_testing::makeDirs(root / "/sbin");
    writeFile(root / "/usr/bin/lspci", "#!/bin/sh\n", 0755);
    // Present but not executable, so the search passes over it to /usr/bin.
    writeFile(root / "/usr/sbin/lspci", "not executable\n", 0644);
    char path[4096];
    EXPECT_EQ(provutil_find_command("lspci", path, sizeof path), 0);
    EXPECT_EQ(std::string(path), root / "/usr/bin/lspci");

    // An executable in /sbin now comes first in the search order.
    writeFile(root / "/sbin/lspci", "#!/bin/sh\n", 0755);
    EXPECT_EQ(provutil_find_command("lspci", path, sizeof path), 0);
    EXPECT_EQ(std::string(path), root / "/sbin/lspci");

    // When nothing is found, path still gets the resolved /sbin path for reporting.
    EXPECT_EQ(provutil_find_command("ifconfig", path, sizeof path), -1);
    EXPECT_EQ(std::string(path), root / "/sbin/ifconfig");
    // Empty names and names holding '/' are refused with an empty path.
    for (const char* bad : {"", "../bin/sh", "/sbin/lspci"})
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(provutil_find_command(bad, path, sizeof path), -1);
        EXPECT_STREQ(path, "");
    }
    char small[4];
    // Four bytes cannot hold the path under the root, so small is emptied and -1 returned.
    EXPECT_EQ(provutil_find_command("lspci", small, sizeof small), -1);
    EXPECT_STREQ(small, "");
}

TEST(ProvutilUtf8Test, ReplacesBytesOutsideWellFormedSequences)
{
    struct Case
    {
        const char* name;
        const char* input;
        const char* expected;
        int replaced;
    };
    // Each rejected byte becomes one '?', so the count equals the bytes of the malformed runs: a
    // three-byte overlong sequence gives three.
    const Case cases[] = {
        {"ASCII", "Intel Corp. (rev 8)\n", "Intel Corp. (rev 8)\n", 0},
        {"two, three and four bytes", "M\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80",
         "M\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80", 0},
        {"sequence cut at the end", "Realtek M\xC3", "Realtek M?", 1},
        {"three-byte sequence cut", "x\xE2\x82", "x??", 2},
        {"lone continuation byte", "a\x80z", "a?z", 1},
        {"overlong slash", "\xC0\xAF", "??", 2},
        {"overlong three bytes", "\xE0\x80\xAF", "???", 3},
        {"surrogate", "\xED\xA0\x80", "???", 3},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "????", 4},
        {"Latin-1 text", "caf\xE9 ok", "caf? ok", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text = c.input;
        EXPECT_EQ(provutil_fix_utf8(text.data()), c.replaced);
        EXPECT_EQ(text, c.expected);
    }
    EXPECT_EQ(provutil_fix_utf8(nullptr), 0);
}
}  // namespace
