// Tests of cimserver's command line.
#include "ServerOptions.h"

#include <hwmon_testing.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace cimserver;
using testing::HasSubstr;

namespace
{
bool parse(std::vector<std::string> args, ServerOptions& options, std::string& error)
{
    args.insert(args.begin(), "cimserver");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return parseServerOptions(int(args.size()), argv.data(), options, error);
}
}  // namespace

TEST(ServerOptions, DefaultsAndValues)
{
    hwmon_testing::ScopedEnv home("PEGASUS_HOME", "/srv/peg");
    ServerOptions o;
    std::string error;
    ASSERT_TRUE(parse({}, o, error)) << error;
    EXPECT_EQ(o.listenAddress, "127.0.0.1");
    EXPECT_EQ(o.port, 5988);
    EXPECT_EQ(o.home, "/srv/peg");
    EXPECT_EQ(o.providerDir, "/srv/peg/lib");
    EXPECT_TRUE(o.authentication);
    EXPECT_FALSE(o.daemon);
    EXPECT_EQ(o.logTarget, LogTarget::Stderr);
    EXPECT_EQ(o.logLevel, LogLevel::Info);

    ServerOptions p;
    ASSERT_TRUE(parse({"--listen=0.0.0.0", "-p", "0", "--home", "/h", "--provider-dir=/p",
                       "--daemon", "--pid-file", "/run/c.pid", "--log-level=debug", "--threads=3"},
                      p, error))
        << error;
    EXPECT_EQ(p.listenAddress, "0.0.0.0");
    EXPECT_EQ(p.port, 0);
    EXPECT_EQ(p.home, "/h");
    EXPECT_EQ(p.providerDir, "/p");
    EXPECT_TRUE(p.daemon);
    EXPECT_EQ(p.pidFile, "/run/c.pid");
    EXPECT_EQ(p.logTarget, LogTarget::Syslog);  // the daemon's default
    EXPECT_EQ(p.logLevel, LogLevel::Debug);
    EXPECT_EQ(p.workerThreads, 3u);
}

TEST(ServerOptions, HomeFallsBackToTheFixedPathUnderTheRoot)
{
    hwmon_testing::ScopedEnv home("PEGASUS_HOME", nullptr);
    hwmon_testing::ScopedEnv root("HWMON_ROOT", "/tmp/emulated");
    EXPECT_EQ(resolvePegasusHome(""), "/tmp/emulated/usr/local/share/pegasus");
    EXPECT_EQ(resolvePegasusHome("/given"), "/given");
}

TEST(ServerOptions, AuthenticationOffOnlyOnLoopback)
{
    struct Case
    {
        std::vector<std::string> args;
        bool ok;
    } cases[] = {
        {{"--no-auth"}, true},
        {{"--auth=off", "--listen=127.0.0.2"}, true},
        {{"--no-auth", "--listen=::1"}, true},
        {{"--no-auth", "--listen=localhost"}, true},
        {{"--no-auth", "--listen=0.0.0.0"}, false},
        {{"--auth=off", "--listen=192.168.1.5"}, false},
        {{"--no-auth", "--listen=::"}, false},
        {{"--auth=on", "--listen=0.0.0.0"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ServerOptions o;
        std::string error;
        EXPECT_EQ(parse(c.args, o, error), c.ok) << error;
        if (!c.ok)
        {
            EXPECT_THAT(error, HasSubstr("loopback"));
        }
    }
}

TEST(ServerOptions, UsageErrors)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--port=65536"}, "invalid port"}, {{"--port=12ab"}, "invalid port"},
        {{"--auth=maybe"}, "on or off"},    {{"--log=file"}, "stderr or syslog"},
        {{"--log-level=loud"}, "debug"},    {{"--threads=0"}, "--threads"},
        {{"--pid-file=/x"}, "--daemon"},    {{"--bogus"}, "unknown option --bogus"},
        {{"--port"}, "needs a value"},      {{"stray"}, "unexpected argument"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ServerOptions o;
        std::string error;
        EXPECT_FALSE(parse(c.args, o, error));
        EXPECT_THAT(error, HasSubstr(c.error));
    }
    ServerOptions o;
    std::string error;
    EXPECT_TRUE(parse({"--help"}, o, error));
    EXPECT_TRUE(o.help);
    EXPECT_THAT(serverUsage("cimserver"), HasSubstr("--provider-dir"));
}
