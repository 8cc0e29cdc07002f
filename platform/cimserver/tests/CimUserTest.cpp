// Tests of cimuser, the tool that manages the server's users.
#include "PasswordFile.h"

#include <hwmon_testing.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

using cimserver::PasswordFile;
using hwmon_testing::buildPath;
using testing::HasSubstr;

namespace
{
class CimUser : public testing::Test
{
protected:
    struct Result
    {
        int status = -1;
        std::string output;
        std::string errors;
    };

    // Runs cimuser on the test's home with input on standard input.
    Result cimuser(std::vector<std::string> args, const std::string& input = "")
    {
        args.insert(args.begin(), {buildPath("bin/cimuser"), "--home", home.path()});
        hwmon_testing::Subprocess::Options options;
        std::string prefix = files / std::to_string(runs++);
        options.stdoutPath = prefix + ".out";
        options.stderrPath = prefix + ".err";
        options.stdinPath = prefix + ".in";
        hwmon_testing::writeFile(options.stdinPath, input, 0600);
        Result r;
        {
            hwmon_testing::Subprocess process(args, options);
            int status = process.wait();
            if (status != -1 && WIFEXITED(status))
                r.status = WEXITSTATUS(status);
        }
        r.output = hwmon_testing::readFile(options.stdoutPath);
        r.errors = hwmon_testing::readFile(options.stderrPath);
        return r;
    }

    std::string passwd() const { return PasswordFile::pathIn(home.path()); }

    hwmon_testing::TempDir home{"cimuser-home"};
    hwmon_testing::TempDir files{"cimuser-io"};
    int runs = 0;
};
}  // namespace

TEST_F(CimUser, AddChangeListRemove)
{
    EXPECT_EQ(cimuser({"-l"}).output, "");
    Result r = cimuser({"-a", "-u", "alice"}, "first password\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    struct stat st;
    ASSERT_EQ(stat(passwd().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_THAT(hwmon_testing::readFile(passwd()), testing::Not(HasSubstr("first password")));

    EXPECT_EQ(cimuser({"-a", "-u", "bob"}, "second").status, 0);  // no line feed: still a line
    EXPECT_EQ(cimuser({"-l"}).output, "alice\nbob\n");

    r = cimuser({"-a", "-u", "alice"}, "again\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.errors, HasSubstr("exists already"));

    EXPECT_EQ(cimuser({"-m", "-u", "alice"}, "changed\n").status, 0);
    std::vector<cimserver::PasswordEntry> entries = PasswordFile::read(passwd());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(PasswordFile::verifyPassword("changed", entries[0].hash));
    EXPECT_TRUE(PasswordFile::verifyPassword("second", entries[1].hash));

    EXPECT_EQ(cimuser({"-r", "-u", "alice"}).status, 0);
    EXPECT_EQ(cimuser({"-l"}).output, "bob\n");
    r = cimuser({"-r", "-u", "alice"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.errors, HasSubstr("no user alice"));
}

TEST_F(CimUser, RefusesBadUse)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string input;
        int status;
        const char* message;
    } cases[] = {
        {{"-a", "-u", "carol", "-w", "secret"}, "", 1, "never taken from the command line"},
        {{"-a", "-u", "carol"}, "", 1, "no password"},
        {{"-a", "-u", "carol"}, "\n", 1, "1 to 1024 characters"},
        {{"-a", "-u", "bad:name"}, "pw\n", 1, "user name"},
        {{"-a"}, "pw\n", 1, "user name"},
        {{"-a", "-r", "-u", "carol"}, "", 1, "one of"},
        {{}, "", 2, "Usage"},
        {{"-x"}, "", 2, "unknown option"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Result r = cimuser(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << r.errors;
        EXPECT_THAT(r.errors, HasSubstr(c.message));
    }
    EXPECT_FALSE(hwmon_testing::fileExists(passwd()));
}
