// The cimmofl program: its options, its exit status, and errors on
// standard error as "file:line:column: message".
#include <hwmon_testing.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstring>

#include <string>
#include <vector>

using hwmon_testing::readFile;
using hwmon_testing::writeFile;

namespace
{
// Outcome of one cimmofl run. status is the exit code, or -1 when the child ended without exiting
// normally, for example on a signal. out and err hold what it wrote to standard output and
// standard error.
struct Result
{
    int status;
    std::string out;
    std::string err;
};

class Cimmofl : public ::testing::Test
{
protected:
    // Takes the arguments by value so the binary's path can be put in front without touching the
    // caller's list. A null pegasusHome removes PEGASUS_HOME from the child's environment, so a
    // value set where the tests run cannot choose the repository.
    Result run(std::vector<std::string> arguments, const char* pegasusHome = nullptr)
    {
        arguments.insert(arguments.begin(), hwmon_testing::buildPath("bin/cimmofl"));
        // The helper appends to its output files: one pair per run.
        std::string n = std::to_string(_runs++);
        hwmon_testing::Subprocess::Options options;
        // With the counter, the first run writes out0 and err0 and the second writes out1 and
        // err1, so each Result holds only its own run's output.
        options.stdoutPath = dir / ("out" + n);
        options.stderrPath = dir / ("err" + n);
        if (pegasusHome)
            options.env["PEGASUS_HOME"] = pegasusHome;
        else
            options.unsetEnv.push_back("PEGASUS_HOME");
        hwmon_testing::Subprocess child(arguments, options);
        int status = child.wait();
        return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(options.stdoutPath),
                      readFile(options.stderrPath)};
    }

    // Qualifier declarations compiled ahead of a test's own MOF, since the test classes use Key.
    std::string qualifiers = hwmon_testing::sourcePath("schema/qualifiers.mof");
    hwmon_testing::TempDir dir{"cimmofl-test"};

private:
    int _runs = 0;
};

// The namespace root/dravon is stored as the directory root#dravon, and the instance whose Id is
// "x" as instances/Entry/id=x.xml. The second run gives -R and -n with their values joined to the
// option. Its error place 2:1 is the start of the instance declaration on the file's second line.
TEST_F(Cimmofl, CompilesIntoTheGivenRepositoryAndNamespace)
{
    std::string mof = dir / "calendar.mof";
    writeFile(mof, "class Entry { [Key] string Id; };\ninstance of Entry { Id = \"x\"; };\n");
    Result r = run({"-R", dir / "repo", "-n", "root/dravon", qualifiers, mof});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(hwmon_testing::fileExists(dir / "repo/namespaces/root#dravon/instances/Entry/id=x.xml"));

    // Again: the instance exists; --update (or -u) replaces it.
    r = run({"-R" + dir / "repo", "-nroot/dravon", mof});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, mof + ":2:1: instance root/dravon:Entry.Id=\"x\" already exists; "
                           "--update replaces it\n");
    EXPECT_EQ(run({"-R", dir / "repo", "-n", "root/dravon", "--update", mof}).status, 0);
    EXPECT_EQ(run({"-R", dir / "repo", "-n", "root/dravon", "-u", mof}).status, 0);
}

TEST_F(Cimmofl, RepositoryFromPegasusHome)
{
    // Without -R the repository is the repository directory under PEGASUS_HOME, which here is the
    // test directory.
    Result r = run({"-n", "root/x", qualifiers}, dir.path().c_str());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(hwmon_testing::fileExists(dir / "repository/namespaces/root#x/qualifiers/Key.xml"));
}

TEST_F(Cimmofl, UsageErrorsAndHelp)
{
    Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: cimmofl"), std::string::npos);

    struct
    {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"-R", "/x"}, "cimmofl: no MOF files given"},
        {{"a.mof"}, "cimmofl: no repository: give -R or set PEGASUS_HOME"},
        {{"-R", "/x", "--frobnicate", "a.mof"}, "cimmofl: unknown option --frobnicate"},
        {{"-R", "/x", "-n", "root//x", "a.mof"}, "cimmofl: \"root//x\" is not a valid namespace"},
        {{"-R"}, "cimmofl: -R needs a value"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error);
        Result r = run(c.arguments);
        EXPECT_EQ(r.status, 1);
        // Only the start of standard error is compared, so a message may go on after the expected
        // text.
        EXPECT_EQ(r.err.compare(0, std::strlen(c.error), c.error), 0) << r.err;
    }
}

TEST_F(Cimmofl, ErrorsNameThePlaceAndLeaveTheRepositoryAsItWas)
{
    // Without -n the qualifiers land in root/cimv2. The content of Key.xml is kept so the test can
    // show that the later failing run leaves it as it was.
    ASSERT_EQ(run({"-R", dir / "repo", qualifiers}).status, 0);
    std::string index = dir / "repo/namespaces/root#cimv2/qualifiers/Key.xml";
    std::string before = readFile(index);
    std::string good = dir / "good.mof";
    std::string bad = dir / "bad.mof";
    writeFile(good, "class Fine { [Key] string Id; };\n");
    writeFile(bad, "class Broken\n{\n    [Key] strin Id;\n};\n");
    // good.mof is valid but shares a run with bad.mof. Column 11 is where strin starts, after four
    // spaces and "[Key] ". No classes directory appears, so nothing from good.mof is written
    // either.
    Result r = run({"-R", dir / "repo", good, bad});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, bad + ":3:11: unknown data type \"strin\"\n");
    EXPECT_FALSE(hwmon_testing::fileExists(dir / "repo/namespaces/root#cimv2/classes"));
    EXPECT_EQ(readFile(index), before);

    r = run({"-R", dir / "repo", dir / "missing.mof"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, dir / "missing.mof" + ": cannot read the file: No such file or directory\n");

    // A directory that is not a repository is refused, not filled.
    hwmon_testing::makeDirs(dir / "foreign");
    // The directory is given a file so that it is not empty.
    writeFile(dir / "foreign/file", "x");
    r = run({"-R", dir / "foreign", good});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a repository"), std::string::npos) << r.err;
}
}
