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

// A command line and whether it is accepted.
struct AcceptCase
{
    std::vector<std::string> args;
    bool ok;
};

// Each case parses as it says; a refused one's error mentions `reason`.
template <size_t N>
void expectAccepted(const AcceptCase (&cases)[N], const char* reason)
{
    for (const AcceptCase& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ServerOptions o;
        std::string error;
        EXPECT_EQ(parse(c.args, o, error), c.ok) << error;
        if (!c.ok)
        {
            EXPECT_THAT(error, HasSubstr(reason));
        }
    }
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
    // No certificate in the home: no HTTPS.
    EXPECT_FALSE(o.https);
    EXPECT_EQ(o.httpsAddress, "127.0.0.1");
    EXPECT_EQ(o.httpsPort, 5989);
    EXPECT_EQ(o.certificate, "/srv/peg/server.pem");
    EXPECT_EQ(o.privateKey, "/srv/peg/file.pem");
    EXPECT_EQ(o.maxConnections, 256u);
    EXPECT_EQ(o.maxConnectionsPerClient, 32u);
    EXPECT_EQ(o.maxHeaderBytes, 65536u);
    EXPECT_EQ(o.maxHeaderLines, 100u);
    EXPECT_EQ(o.headerTimeoutSeconds, 15);
    EXPECT_EQ(o.idleTimeoutSeconds, 15);
    EXPECT_EQ(o.maxRequestBody, 4u * 1024 * 1024);

    ServerOptions p;
    ASSERT_TRUE(parse({"--listen=0.0.0.0", "--allow-plain-http-remote", "-p", "0", "--home", "/h",
                       "--provider-dir=/p", "--daemon", "--pid-file", "/run/c.pid",
                       "--log-level=debug", "--threads=3", "--https-listen=::",
                       "--https-port=15989", "--certificate=/c.pem", "--private-key=/k.pem",
                       "--max-connections=10", "--max-connections-per-client=2",
                       "--max-header-bytes=4096", "--max-header-lines=20", "--header-timeout=3",
                       "--idle-timeout=4", "--max-request-body=100000"},
                      p, error))
        << error;
    EXPECT_TRUE(p.https);
    EXPECT_EQ(p.httpsAddress, "::");
    EXPECT_EQ(p.httpsPort, 15989);
    EXPECT_EQ(p.certificate, "/c.pem");
    EXPECT_EQ(p.privateKey, "/k.pem");
    EXPECT_EQ(p.maxConnections, 10u);
    EXPECT_EQ(p.maxConnectionsPerClient, 2u);
    EXPECT_EQ(p.maxHeaderBytes, 4096u);
    EXPECT_EQ(p.maxHeaderLines, 20u);
    EXPECT_EQ(p.headerTimeoutSeconds, 3);
    EXPECT_EQ(p.idleTimeoutSeconds, 4);
    EXPECT_EQ(p.maxRequestBody, 100000u);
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
    const AcceptCase cases[] = {
        {{"--no-auth"}, true},
        {{"--auth=off", "--listen=127.0.0.2"}, true},
        {{"--no-auth", "--listen=::1"}, true},
        {{"--no-auth", "--listen=localhost"}, true},
        {{"--no-auth", "--listen=0.0.0.0"}, false},
        {{"--auth=off", "--listen=192.168.1.5"}, false},
        {{"--no-auth", "--listen=::"}, false},
        {{"--auth=on", "--listen=0.0.0.0", "--allow-plain-http-remote"}, true},
        {{"--no-auth", "--https-listen=0.0.0.0"}, false},
    };
    expectAccepted(cases, "loopback");
}

// Plain HTTP carries Basic passwords in clear text: on an address other
// than loopback only when asked for; HTTPS anywhere.
TEST(ServerOptions, PlainHttpElsewhereThanLoopbackNeedsConsent)
{
    const AcceptCase cases[] = {
        {{"--listen=127.0.0.1"}, true},
        {{"--listen=::1"}, true},
        {{"--listen=0.0.0.0"}, false},
        {{"--listen=192.168.1.5"}, false},
        {{"--listen=::"}, false},
        {{"--listen=0.0.0.0", "--allow-plain-http-remote"}, true},
        {{"--https-listen=0.0.0.0"}, true},
    };
    expectAccepted(cases, "clear text");
}

// HTTPS is on with a certificate named, a port named, or a certificate in
// the home.
TEST(ServerOptions, HttpsWhenACertificateIsThere)
{
    hwmon_testing::TempDir home("cimserver-options");
    struct Case
    {
        std::vector<std::string> args;
        bool https;
    } cases[] = {
        {{"--home", home.path()}, false},
        {{"--home", home.path(), "--certificate=/elsewhere.pem"}, true},
        {{"--home", home.path(), "--https-port=0"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ServerOptions o;
        std::string error;
        ASSERT_TRUE(parse(c.args, o, error)) << error;
        EXPECT_EQ(o.https, c.https);
    }
    hwmon_testing::writeFile(home.path() + "/server.pem", "-----BEGIN CERTIFICATE-----\n");
    ServerOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--home", home.path()}, o, error)) << error;
    EXPECT_TRUE(o.https);
    EXPECT_EQ(o.certificate, home.path() + "/server.pem");
    EXPECT_EQ(o.privateKey, home.path() + "/file.pem");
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
        {{"--https-port=x"}, "--https-port"},
        {{"--max-connections=0"}, "--max-connections"},
        {{"--max-header-bytes=10"}, "--max-header-bytes"},
        {{"--header-timeout=0"}, "--header-timeout"},
        {{"--max-request-body=-1"}, "--max-request-body"},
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
