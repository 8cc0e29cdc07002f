// End-to-end tests: bin/cimserver with its repository built by cimmofl,
// the test provider module libtestprov.so, and wbemcli (Debian
// sblim-wbemcli) or raw HTTP as the client.
#include "CimHttpClient.h"
#include "CimServerFixture.h"

#include <hwmon_testing.h>
#include <hwmon_text.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

using cimserver_testing::CimHttpClient;
using cimserver_testing::CimServerFixture;
using hwmon_testing::buildPath;
using hwmon_testing::sourcePath;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

namespace
{
// A process that has ended (a zombie counts: the daemon is not our child,
// and whoever reaps it may be slow).
bool processGone(pid_t pid)
{
    std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    if (!hwmon_testing::fileExists(stat))
        return true;
    std::string text = hwmon_testing::readFile(stat);
    size_t paren = text.rfind(')');
    return paren == std::string::npos || text.compare(paren + 1, 3, " Z ") == 0;
}

// Sends a POST whose body comes in chunks of 64 KiB, size bytes in all,
// over a socket of its own; returns the status line of the answer.
// A POST of size bytes of body, in chunks, or announced by its
// Content-Length (and not sent: the answer must not need it); returns the
// status line of the answer, empty when the connection closed without one.
std::string postLarge(int port, const std::string& user, const std::string& password,
                      size_t size, bool chunked)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        close(fd);
        return "connect failed";
    }
    std::string head = "POST /cimom HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " +
                       CimHttpClient::basicAuthorization(user, password) +
                       "\r\nContent-Type: application/xml\r\nCIMOperation: MethodCall\r\n" +
                       (chunked ? std::string("Transfer-Encoding: chunked")
                                : "Content-Length: " + std::to_string(size)) +
                       "\r\n\r\n";
    send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    if (!chunked)
        size = 0;
    std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
    for (size_t sent = 0; sent < size; sent += 0x10000)
    {
        if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) != ssize_t(chunk.size()))
            break;
    }
    if (chunked)
        send(fd, "0\r\n\r\n", 5, MSG_NOSIGNAL);
    char answer[64] = {0};
    ssize_t n = recv(fd, answer, sizeof answer - 1, 0);
    close(fd);
    std::string text(answer, n > 0 ? size_t(n) : 0);
    return text.substr(0, text.find('\r'));
}

const std::string kMofDir = "platform/cimserver/tests/mof/";

CimServerFixture::Options testOptions()
{
    CimServerFixture::Options options;
    options.mof = CimServerFixture::baseSchema();
    options.mof.push_back({sourcePath(kMofDir + "TestClasses.mof"), "root/cimv2"});
    options.mof.push_back({sourcePath(kMofDir + "TestRegistration.mof"), "root/PG_InterOp"});
    options.providerModules = {buildPath("lib/libtestprov.so")};
    return options;
}

// Lines of text.
std::vector<std::string> lines(const std::string& text)
{
    const std::vector<std::string_view> views = hwmon::splitLines(text);
    return std::vector<std::string>(views.begin(), views.end());
}

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// One wbemcli command: args[1] is the object after the server's URL.
struct WbemcliCase
{
    const char* name;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> expected;  // pieces that must appear in the output
};

// One server for the suite: the tests use keys of their own.
class EndToEnd : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CimServerFixture::Options options = testOptions();
        options.https = true;
        server = new CimServerFixture(options);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    // "http://user:pass@127.0.0.1:PORT/root/cimv2:" + object
    static std::string at(const std::string& object) { return server->wbemcliUrl() + ":" + object; }
    // The prefix wbemcli prints before object paths.
    static std::string printed(const std::string& object)
    {
        return "127.0.0.1:" + std::to_string(server->port()) + "/root/cimv2:" + object;
    }

    static void runCases(const std::vector<WbemcliCase>& cases)
    {
        for (const WbemcliCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::vector<std::string> args = c.args;
            args[1] = at(args[1]);
            CimServerFixture::Result r = server->runWbemcli(args);
            EXPECT_EQ(r.status, c.status) << r.output << r.errors;
            for (const std::string& piece : c.expected)
                EXPECT_THAT(r.output + r.errors, HasSubstr(piece));
        }
    }

    static CimServerFixture* server;
};

CimServerFixture* EndToEnd::server = nullptr;

}  // namespace

TEST_F(EndToEnd, ClassesAndQualifiersFromTheRepository)
{
    runCases({{"gc",
               {"gc", "Test_Sensor"},
               0,
               {printed("Test_Sensor") + " DeviceID=,CurrentReading=,Caption=,PossibleStates="}},
              {"gc of a subclass",
               {"gc", "Test_CalibratedSensor"},
               0,
               {printed("Test_CalibratedSensor") +
                " DeviceID=,CurrentReading=,Caption=,PossibleStates=,Offset="}},
              {"ec of a class", {"ec", "Test_Sensor"}, 0, {printed("Test_CalibratedSensor")}},
              {"gc of a missing class", {"gc", "Test_Nothing"}, 16, {"(6) CIM_ERR_NOT_FOUND"}}});

    CimServerFixture::Result r = server->runWbemcli({"ec", server->wbemcliUrl()});
    EXPECT_EQ(r.status, 0) << r.errors;
    for (const char* name : {"Test_Sensor", "Test_Calendar", "CIM_ManagedElement"})
        EXPECT_THAT(r.output, HasSubstr(printed(name) + " ")) << name;
    r = server->runWbemcli({"ecn", server->wbemcliUrl()});
    EXPECT_THAT(r.output, HasSubstr(printed("Test_Calendar")));
    r = server->runWbemcli({"ec", server->wbemcliUrl("root/nowhere")});
    EXPECT_EQ(r.status, 16);
    EXPECT_THAT(r.errors, HasSubstr("(3) CIM_ERR_INVALID_NAMESPACE"));

    CimHttpClient client(server->port(), server->user(), server->password());
    CimHttpClient::Response q =
        client.intrinsic("GetQualifier", "root/cimv2",
                         "<IPARAMVALUE NAME=\"QualifierName\"><VALUE>Key</VALUE></IPARAMVALUE>");
    EXPECT_EQ(q.status, 200);
    EXPECT_THAT(q.body, HasSubstr("<QUALIFIER.DECLARATION NAME=\"Key\" TYPE=\"boolean\""));
    q = client.intrinsic("EnumerateQualifiers", "root/PG_InterOp");
    EXPECT_GE(count(q.body, "<QUALIFIER.DECLARATION "), 10u);
}

TEST_F(EndToEnd, ProviderInstancesAndMethods)
{
    CimServerFixture::Result r = server->runWbemcli({"ei", at("Test_Sensor")});
    ASSERT_EQ(r.status, 0) << r.errors;
    std::vector<std::string> got = lines(r.output);
    // Twelve from the provider (a deep enumeration may add repository
    // instances of the subclass, which this test does not create).
    EXPECT_EQ(count(r.output, printed("Test_Sensor.DeviceID=")), 12u);
    EXPECT_THAT(r.output, HasSubstr(printed("Test_Sensor.DeviceID=\"sensor-03\"") +
                                    " DeviceID=\"sensor-03\",CurrentReading=30,"
                                    "Caption=\"Sensor 3\",PossibleStates=\"OK\",\"Critical\""));

    r = server->runWbemcli({"ein", at("Test_Sensor")});
    EXPECT_EQ(count(r.output, printed("Test_Sensor.DeviceID=\"sensor-")), 12u);

    runCases({{"gi",
               {"gi", "Test_Sensor.DeviceID=\"sensor-12\""},
               0,
               {printed("Test_Sensor.DeviceID=\"sensor-12\"") +
                " DeviceID=\"sensor-12\",CurrentReading=120,"}},
              {"gi of a missing key",
               {"gi", "Test_Sensor.DeviceID=\"sensor-99\""},
               16,
               {"(6) CIM_ERR_NOT_FOUND"}},
              {"cm on an instance",
               {"cm", "Test_Sensor.DeviceID=\"sensor-01\"", "Add.A=3,B=4"},
               0,
               {"Add: 7, Text (string): 3+4=7"}},
              {"cm on the class",
               {"cm", "Test_Sensor", "Add.A=40,B=2"},
               0,
               {"Add: 42, Text (string): 40+2=42"}},
              {"cm with a bad value",
               {"cm", "Test_Sensor", "Add.A=x,B=2"},
               16,
               {"(4) CIM_ERR_INVALID_PARAMETER"}},
              {"cm of a method the provider lacks",
               {"cm", "Test_Sensor", "Unimplemented"},
               16,
               {"(17) CIM_ERR_METHOD_NOT_FOUND"}},
              {"cm of an undeclared method",
               {"cm", "Test_Sensor", "Nothing"},
               16,
               {"(17) CIM_ERR_METHOD_NOT_FOUND"}},
              {"cm without a method provider",
               {"cm", "Test_CalibratedSensor", "Add.A=1,B=2"},
               16,
               {"(16) CIM_ERR_METHOD_NOT_AVAILABLE"}}});
}

TEST_F(EndToEnd, ProviderInstancesChange)
{
    runCases(
        {{"ci",
          {"ci", "Test_Sensor.DeviceID=\"e2e-p\"", "DeviceID=\"e2e-p\",CurrentReading=5"},
          0,
          {printed("Test_Sensor.DeviceID=\"e2e-p\"")}},
         {"ci again",
          {"ci", "Test_Sensor.DeviceID=\"e2e-p\"", "DeviceID=\"e2e-p\""},
          16,
          {"(11) CIM_ERR_ALREADY_EXISTS"}},
         {"mi", {"mi", "Test_Sensor.DeviceID=\"e2e-p\"", "CurrentReading=-6"}, 0, {}},
         {"gi after mi",
          {"gi", "Test_Sensor.DeviceID=\"e2e-p\""},
          0,
          {"DeviceID=\"e2e-p\",CurrentReading=-6,"}},
         {"di", {"di", "Test_Sensor.DeviceID=\"e2e-p\""}, 0, {}},
         {"gi after di", {"gi", "Test_Sensor.DeviceID=\"e2e-p\""}, 16, {"(6) CIM_ERR_NOT_FOUND"}},
         {"di again", {"di", "Test_Sensor.DeviceID=\"e2e-p\""}, 16, {"(6) CIM_ERR_NOT_FOUND"}}});
}

TEST_F(EndToEnd, RepositoryOnlyClasses)
{
    runCases({{"ci",
               {"ci", "Test_Calendar.Id=\"e2e-1\"",
                "Id=\"e2e-1\",Description=\"backup night\","
                "When=\"20261224200000.000000+060\",Action=2,Tags=\"a\",\"b\""},
               0,
               {printed("Test_Calendar.Id=\"e2e-1\"")}},
              {"gi",
               {"gi", "Test_Calendar.Id=\"e2e-1\""},
               0,
               {"Id=\"e2e-1\",Description=\"backup night\",When=20261224200000.000000+060,"
                "Action=2,Tags=\"a\",\"b\""}},
              {"ei", {"ei", "Test_Calendar"}, 0, {printed("Test_Calendar.Id=\"e2e-1\"")}},
              {"ein", {"ein", "Test_Calendar"}, 0, {printed("Test_Calendar.Id=\"e2e-1\"")}},
              {"mi", {"mi", "Test_Calendar.Id=\"e2e-1\"", "Description=\"changed\""}, 0, {}},
              {"gi after mi",
               {"gi", "Test_Calendar.Id=\"e2e-1\""},
               0,
               {"Description=\"changed\",When=20261224200000.000000+060,Action=2"}},
              {"ci of a bad value",
               {"ci", "Test_Calendar.Id=\"e2e-2\"", "Id=\"e2e-2\",Action=x"},
               16,
               {}},
              {"di", {"di", "Test_Calendar.Id=\"e2e-1\""}, 0, {}},
              {"gi after di", {"gi", "Test_Calendar.Id=\"e2e-1\""}, 16, {"(6)"}}});
    // A registration with a Location outside the provider directory is
    // refused: the class stays a repository class.
    CimServerFixture::Result r = server->runWbemcli({"ei", at("Test_Refused")});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, "");
}

TEST_F(EndToEnd, RegistrationFaultsAreLoggedAndSkipped)
{
    std::string log = server->log();
    EXPECT_THAT(log,
                HasSubstr("provider module EscapingModule ignored: Location \"../lib/testprov\""));
    EXPECT_THAT(log, HasSubstr("provider ThrowingProvider: ProviderType 3 is not supported"));
    EXPECT_THAT(log, HasSubstr("provider ThrowingProvider ignored for class Test_Sensor in "
                               "root/cimv2: provider TestSensorProvider already serves it"));
    // The first registration serves the class.
    CimServerFixture::Result r =
        server->runWbemcli({"gi", at("Test_Sensor.DeviceID=\"sensor-07\"")});
    EXPECT_EQ(r.status, 0) << r.errors;
}

TEST_F(EndToEnd, DeepEnumerationMixesProvidersAndRepository)
{
    CimServerFixture::Result r =
        server->runWbemcli({"ci", at("Test_CalibratedSensor.DeviceID=\"e2e-cal\""),
                            "DeviceID=\"e2e-cal\",CurrentReading=7,Offset=-2"});
    ASSERT_EQ(r.status, 0) << r.errors;

    r = server->runWbemcli({"ei", at("Test_Sensor")});
    EXPECT_EQ(count(r.output, printed("Test_Sensor.DeviceID=")), 12u);
    EXPECT_THAT(r.output, HasSubstr(printed("Test_CalibratedSensor.DeviceID=\"e2e-cal\"") +
                                    " DeviceID=\"e2e-cal\",CurrentReading=7,Caption=,"
                                    "PossibleStates=,Offset=-2"));
    r = server->runWbemcli({"ein", at("Test_Sensor")});
    EXPECT_EQ(count(r.output, "\n"), 13u);

    // DeepInheritance false: the subclass instance without Offset; a
    // property list on top of that.
    CimHttpClient client(server->port(), server->user(), server->password());
    CimHttpClient::Response shallow =
        client.intrinsic("EnumerateInstances", "root/cimv2",
                         CimHttpClient::classNameParam("Test_Sensor") +
                             CimHttpClient::booleanParam("DeepInheritance", false));
    EXPECT_EQ(count(shallow.body, "<VALUE.NAMEDINSTANCE>"), 13u);
    EXPECT_THAT(shallow.body, HasSubstr("CLASSNAME=\"Test_CalibratedSensor\""));
    EXPECT_THAT(shallow.body, Not(HasSubstr("NAME=\"Offset\"")));
    CimHttpClient::Response listed = client.intrinsic(
        "EnumerateInstances", "root/cimv2",
        CimHttpClient::classNameParam("Test_Sensor") +
            "<IPARAMVALUE NAME=\"PropertyList\"><VALUE.ARRAY><VALUE>Caption</VALUE>"
            "</VALUE.ARRAY></IPARAMVALUE>");
    EXPECT_EQ(count(listed.body, "<PROPERTY NAME=\"Caption\""), 13u);
    EXPECT_EQ(count(listed.body, "<PROPERTY NAME="), 13u);
    // The key stays in the instance names.
    EXPECT_EQ(count(listed.body, "<KEYBINDING NAME=\"DeviceID\""), 13u);

    // IncludeQualifiers reaches the provider, which takes the class's
    // qualifiers through its CIMOMHandle.
    CimHttpClient::Response qualified =
        client.intrinsic("GetInstance", "root/cimv2",
                         CimHttpClient::instanceNameParam(
                             "Test_Sensor", CimHttpClient::stringKey("DeviceID", "sensor-02")) +
                             CimHttpClient::booleanParam("IncludeQualifiers", true));
    EXPECT_THAT(qualified.body, HasSubstr("<QUALIFIER NAME=\"Description\""));

    r = server->runWbemcli({"di", at("Test_CalibratedSensor.DeviceID=\"e2e-cal\"")});
    EXPECT_EQ(r.status, 0) << r.errors;
}

TEST_F(EndToEnd, MisbehavingProvidersGetClearErrorsAndTheServerGoesOn)
{
    runCases(
        {{"provider throws CIMException",
          {"gi", "Test_Throwing.Name=\"x\""},
          16,
          {"(6) CIM_ERR_NOT_FOUND", "the throwing provider found nothing"}},
         {"provider throws std::exception",
          {"ei", "Test_Throwing"},
          16,
          {"(1) CIM_ERR_FAILED", "ThrowingProvider", "the throwing provider broke down"}},
         {"provider throws an int",
          {"ein", "Test_Throwing"},
          16,
          {"(1) CIM_ERR_FAILED", "an exception of unknown type"}},
         {"never completes: what it delivered",
          {"ei", "Test_Incomplete"},
          0,
          {printed("Test_Incomplete.Name=\"first\""), printed("Test_Incomplete.Name=\"second\"")}},
         {"never completes, names",
          {"ein", "Test_Incomplete"},
          0,
          {printed("Test_Incomplete.Name=\"first\"")}},
         {"never completes, nothing delivered",
          {"gi", "Test_Incomplete.Name=\"x\""},
          16,
          {"(6) CIM_ERR_NOT_FOUND"}},
         {"entry returns null",
          {"ei", "Test_Null"},
          16,
          {"(1) CIM_ERR_FAILED",
           "provider NullProvider (module TestProviderModule) could not "
           "be loaded: PegasusCreateProvider returned no provider"}},
         {"library missing",
          {"ei", "Test_Missing"},
          16,
          {"(1) CIM_ERR_FAILED", "could not be loaded", "libnosuchmodule.so"}},
         {"initialize throws",
          {"ei", "Test_InitFails"},
          16,
          {"(1) CIM_ERR_FAILED", "initialize failed: the device of InitFailsProvider is missing"}},
         {"initialize is tried again", {"ein", "Test_InitFails"}, 16, {"initialize failed"}},
         {"and the server still serves",
          {"ein", "Test_Sensor"},
          0,
          {printed("Test_Sensor.DeviceID=\"sensor-01\"")}}});
    EXPECT_TRUE(server->running());
}

TEST_F(EndToEnd, ChangesAProviderDoesNotCarryOutAreNotSupported)
{
    // The provider returns from modify, create and delete without doing
    // anything: never a success.
    CimHttpClient client(server->port(), server->user(), server->password());
    const std::string name = CimHttpClient::instanceNameParam(
        "Test_Incomplete", CimHttpClient::stringKey("Name", "first"));
    const std::string instance = "<INSTANCE CLASSNAME=\"Test_Incomplete\"><PROPERTY NAME=\"Name\" "
                                 "TYPE=\"string\"><VALUE>first</VALUE></PROPERTY></INSTANCE>";
    struct Case
    {
        const char* method;
        std::string params;
    } cases[] = {
        {"ModifyInstance",
         "<IPARAMVALUE NAME=\"ModifiedInstance\"><VALUE.NAMEDINSTANCE><INSTANCENAME "
         "CLASSNAME=\"Test_Incomplete\">" +
             CimHttpClient::stringKey("Name", "first") + "</INSTANCENAME>" + instance +
             "</VALUE.NAMEDINSTANCE></IPARAMVALUE>"},
        {"CreateInstance", "<IPARAMVALUE NAME=\"NewInstance\">" + instance + "</IPARAMVALUE>"},
        {"DeleteInstance", name},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        CimHttpClient::Response r = client.intrinsic(c.method, "root/cimv2", c.params);
        EXPECT_EQ(r.status, 200);
        EXPECT_THAT(r.body, HasSubstr("<ERROR CODE=\"7\" DESCRIPTION=\"CIM_ERR_NOT_SUPPORTED: "));
        EXPECT_THAT(r.body, HasSubstr("provider IncompleteProvider (module TestProviderModule) "
                                      "does not carry out"));
    }
    // wbemcli shows it as OpenPegasus would.
    CimServerFixture::Result r = server->runWbemcli({"di", at("Test_Incomplete.Name=\"first\"")});
    EXPECT_EQ(r.status, 16);
    EXPECT_THAT(r.errors, HasSubstr("(7) CIM_ERR_NOT_SUPPORTED"));
}

TEST_F(EndToEnd, ModifyInstanceChangesOnlyTheListedProperties)
{
    ASSERT_EQ(server->runWbemcli({"ci", at("Test_Sensor.DeviceID=\"e2e-list\""),
                                  "DeviceID=\"e2e-list\",CurrentReading=1,Caption=\"kept\""})
                  .status,
              0);
    CimHttpClient client(server->port(), server->user(), server->password());
    auto modify = [&](const std::string& list) {
        return client.intrinsic(
            "ModifyInstance", "root/cimv2",
            "<IPARAMVALUE NAME=\"ModifiedInstance\"><VALUE.NAMEDINSTANCE><INSTANCENAME "
            "CLASSNAME=\"Test_Sensor\">" +
                CimHttpClient::stringKey("DeviceID", "e2e-list") +
                "</INSTANCENAME><INSTANCE CLASSNAME=\"Test_Sensor\"><PROPERTY "
                "NAME=\"CurrentReading\" TYPE=\"sint32\"><VALUE>11</VALUE></PROPERTY><PROPERTY "
                "NAME=\"Caption\" TYPE=\"string\"><VALUE>changed</VALUE></PROPERTY></INSTANCE>"
                "</VALUE.NAMEDINSTANCE></IPARAMVALUE><IPARAMVALUE NAME=\"PropertyList\">"
                "<VALUE.ARRAY>" +
                list + "</VALUE.ARRAY></IPARAMVALUE>");
    };
    // The provider changes every property it gets; it gets the listed one.
    CimHttpClient::Response r = modify("<VALUE>CurrentReading</VALUE>");
    EXPECT_THAT(r.body, Not(HasSubstr("<ERROR")));
    CimServerFixture::Result got =
        server->runWbemcli({"gi", at("Test_Sensor.DeviceID=\"e2e-list\"")});
    EXPECT_THAT(got.output, HasSubstr("CurrentReading=11,Caption=\"kept\""));
    // A name the class does not have is refused.
    r = modify("<VALUE>CurrentReading</VALUE><VALUE>Colour</VALUE>");
    EXPECT_THAT(r.body, HasSubstr("<ERROR CODE=\"4\""));
    EXPECT_THAT(r.body, HasSubstr("PropertyList: class Test_Sensor has no property Colour"));
    EXPECT_EQ(server->runWbemcli({"di", at("Test_Sensor.DeviceID=\"e2e-list\"")}).status, 0);
}

// Consoles on other machines use HTTPS: wbemcli with the server's
// certificate as its CA or without verification; TLS older than 1.2 is
// refused by the server.
TEST_F(EndToEnd, HttpsForConsoles)
{
    const std::string object = server->wbemcliHttpsUrl() + ":Test_Sensor";
    CimServerFixture::Result r = server->runWbemcli({"-noverify", "ein", object});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_THAT(r.output, HasSubstr("Test_Sensor.DeviceID="));
    r = server->runWbemcli({"-cacert", server->home() + "/server.pem", "ei", object});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_THAT(r.output, HasSubstr("DeviceID="));
    // A certificate nobody vouches for is not taken.
    r = server->runWbemcli({"ein", object});
    EXPECT_NE(r.status, 0) << r.output;
    // Without the password, over HTTPS as over HTTP.
    r = server->runWbemcli({"-noverify", "ein",
                            "https://127.0.0.1:" + std::to_string(server->httpsPort()) +
                                "/root/cimv2:Test_Sensor"});
    EXPECT_THAT(r.errors, HasSubstr("Username/password required"));

    const std::string peer = "127.0.0.1:" + std::to_string(server->httpsPort());
    struct Case
    {
        const char* version;
        bool accepted;
    } cases[] = {{"-tls1_3", true}, {"-tls1_2", true}, {"-tls1_1", false}, {"-tls1", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        // SECLEVEL=0 lets the client offer the old versions at all, so the
        // refusal is the server's.
        CimServerFixture::Result s = server->run(
            {"/usr/bin/openssl", "s_client", "-connect", peer, c.version, "-cipher",
             "DEFAULT@SECLEVEL=0"},
            std::chrono::seconds(30), "Q\n");
        EXPECT_EQ(s.output.find("BEGIN CERTIFICATE") != std::string::npos, c.accepted)
            << s.output << s.errors;
        EXPECT_THAT(s.errors + s.output, Not(HasSubstr("no protocols available")));
    }
}

TEST_F(EndToEnd, LoginIsRequired)
{
    std::string url = server->url() + "/root/cimv2:Test_Sensor";
    CimServerFixture::Result r = server->runWbemcli({"ein", url});
    EXPECT_NE(r.status, 0);
    EXPECT_THAT(r.errors, HasSubstr("Username/password required"));
    std::string wrong = "http://" + server->user() + ":not-" + server->password() +
                        "@127.0.0.1:" + std::to_string(server->port()) + "/root/cimv2:Test_Sensor";
    r = server->runWbemcli({"ein", wrong});
    EXPECT_NE(r.status, 0);
    EXPECT_THAT(r.errors, HasSubstr("Invalid username/password"));
    r = server->runWbemcli({"ein", "http://nobody:" + server->password() + "@127.0.0.1:" +
                                       std::to_string(server->port()) + "/root/cimv2:Test_Sensor"});
    EXPECT_THAT(r.errors, HasSubstr("Invalid username/password"));

    CimHttpClient anonymous(server->port());
    CimHttpClient::Response response = anonymous.intrinsic("EnumerateClassNames", "root/cimv2");
    EXPECT_EQ(response.status, 401);
    EXPECT_THAT(response.header("WWW-Authenticate").value_or(""), HasSubstr("Basic realm="));
    EXPECT_THAT(response.body, Not(HasSubstr("<CIM")));

    // The log names the user but never a password; the first refusal from
    // an address right away, those that follow within the minute in a
    // summary line at its end.
    EXPECT_THAT(server->log(), HasSubstr("login refused for user \""));
    EXPECT_THAT(server->log(), Not(HasSubstr(server->password())));
}

TEST_F(EndToEnd, BadRequestsGetHttpOrCimErrors)
{
    CimHttpClient client(server->port(), server->user(), server->password());
    const CimHttpClient::Headers cim = {{"CIMOperation", "MethodCall"},
                                        {"CIMMethod", "EnumerateClassNames"},
                                        {"CIMObject", "root%2Fcimv2"}};
    const std::string good =
        CimHttpClient::intrinsicMessage("EnumerateClassNames", "root/cimv2", "");
    struct Case
    {
        const char* name;
        std::string method;
        std::string path;
        CimHttpClient::Headers headers;
        std::string body;
        std::string contentType;
        int status;
        const char* cimError;  // CIMError header, "" for none
        const char* inBody;
    } cases[] = {
        {"fine", "POST", "/cimom", cim, good, CimHttpClient::kXmlContentType, 200, "",
         "<CLASSNAME NAME=\"Test_Sensor\"/>"},
        {"malformed XML", "POST", "/cimom", cim, good.substr(0, good.size() / 2),
         CimHttpClient::kXmlContentType, 400, "request-not-well-formed", "not well-formed"},
        {"entity declarations", "POST", "/cimom", cim,
         "<?xml version=\"1.0\"?><!DOCTYPE CIM [<!ENTITY x \"x\">]>" +
             good.substr(good.find("<CIM")),
         CimHttpClient::kXmlContentType, 400, "request-not-valid", "DOCTYPE"},
        {"no CIMOperation",
         "POST",
         "/cimom",
         {cim[1], cim[2]},
         good,
         CimHttpClient::kXmlContentType,
         400,
         "unsupported-operation",
         "MethodCall"},
        {"CIMMethod mismatch",
         "POST",
         "/cimom",
         {cim[0], {"CIMMethod", "GetClass"}, cim[2]},
         good,
         CimHttpClient::kXmlContentType,
         400,
         "header-mismatch",
         "CIMMethod"},
        {"protocol version 2",
         "POST",
         "/cimom",
         {cim[0], cim[1], cim[2], {"CIMProtocolVersion", "2.0"}},
         good,
         CimHttpClient::kXmlContentType,
         501,
         "unsupported-protocol-version",
         "2.0"},
        {"wrong content type", "POST", "/cimom", cim, good, "text/plain", 415, "", "xml"},
        {"wrong path", "POST", "/other", cim, good, CimHttpClient::kXmlContentType, 404, "",
         "/cimom"},
        {"GET", "GET", "/cimom", {}, "", "", 405, "", "POST"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CimHttpClient::Response r =
            client.request(c.method, c.path, c.headers, c.body, c.contentType);
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_EQ(r.header("CIMError").value_or(""), c.cimError);
        EXPECT_THAT(r.body, HasSubstr(c.inBody));
        if (r.status == 200)
        {
            EXPECT_THAT(r.header("Content-Type").value_or(""),
                        HasSubstr("application/xml; charset=\"utf-8\""));
            EXPECT_EQ(r.header("CIMOperation").value_or(""), "MethodResponse");
        }
    }

    // An oversized body is refused on its Content-Length, before it is
    // sent; one in chunks ends the connection once it passes the limit (no
    // answer can be given in the middle of a body).
    EXPECT_EQ(postLarge(server->port(), server->user(), server->password(), 5 << 20, false),
              "HTTP/1.1 413 Content Too Large");
    EXPECT_EQ(postLarge(server->port(), server->user(), server->password(), 5 << 20, true), "");

    // Errors inside a proper response: code and description.
    struct CimCase
    {
        const char* name;
        std::string method;
        std::string nameSpace;
        std::string params;
        const char* error;
    } cimCases[] = {
        {"unknown operation", "Frobnicate", "root/cimv2", "", "CODE=\"7\""},
        {"unsupported operation", "Associators", "root/cimv2", "", "CODE=\"7\""},
        {"unknown namespace", "EnumerateClassNames", "root/nowhere", "", "CODE=\"3\""},
        {"unknown class", "EnumerateInstances", "root/cimv2",
         CimHttpClient::classNameParam("Test_Nothing"), "CODE=\"5\""},
        {"GetClass of an unknown class", "GetClass", "root/cimv2",
         CimHttpClient::classNameParam("Test_Nothing"), "CODE=\"6\""},
        {"unknown parameter", "EnumerateClassNames", "root/cimv2", "<IPARAMVALUE NAME=\"Colour\"/>",
         "CODE=\"4\""},
        {"missing parameter", "GetInstance", "root/cimv2", "", "CODE=\"4\""},
    };
    for (const CimCase& c : cimCases)
    {
        SCOPED_TRACE(c.name);
        CimHttpClient::Response r = client.intrinsic(c.method, c.nameSpace, c.params);
        EXPECT_EQ(r.status, 200);
        EXPECT_THAT(r.body, AllOf(HasSubstr("<IMETHODRESPONSE NAME=\"" + c.method + "\">"),
                                  HasSubstr("<ERROR " + std::string(c.error))));
    }
    CimHttpClient::Response r = client.extrinsic("Add", "root/cimv2", "Test_Sensor", "",
                                                 "<PARAMVALUE NAME=\"A\" PARAMTYPE=\"string\">"
                                                 "<VALUE>1</VALUE></PARAMVALUE>");
    EXPECT_THAT(r.body,
                AllOf(HasSubstr("<METHODRESPONSE NAME=\"Add\">"), HasSubstr("<ERROR CODE=\"4\"")));
    r = client.extrinsic("Add", "root/cimv2", "Test_Sensor", "",
                         "<PARAMVALUE NAME=\"C\"><VALUE>1</VALUE></PARAMVALUE>");
    EXPECT_THAT(r.body, HasSubstr("CODE=\"4\" DESCRIPTION=\"CIM_ERR_INVALID_PARAMETER: One or "
                                  "more parameter values passed to the method were invalid: "
                                  "method Add has no parameter C\""));
    r = client.extrinsic("Add", "root/cimv2", "Test_Sensor", "",
                         "<PARAMVALUE NAME=\"A\"><VALUE>1</VALUE></PARAMVALUE>"
                         "<PARAMVALUE NAME=\"B\" PARAMTYPE=\"uint32\"><VALUE>2</VALUE>"
                         "</PARAMVALUE>");
    EXPECT_THAT(r.body, HasSubstr("<RETURNVALUE PARAMTYPE=\"uint32\">"));
    EXPECT_TRUE(server->running());
}

TEST_F(EndToEnd, ConcurrentClientsAllGetCorrectAnswers)
{
    // Requests to one provider run at once: three calls meet inside it.
    {
        std::atomic<int> met{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; i++)
        {
            threads.emplace_back([&] {
                CimHttpClient client(server->port(), server->user(), server->password());
                CimHttpClient::Response r =
                    client.extrinsic("Rendezvous", "root/cimv2", "Test_Sensor", "",
                                     "<PARAMVALUE NAME=\"Count\"><VALUE>3</VALUE></PARAMVALUE>");
                if (r.body.find("<VALUE>3</VALUE>") != std::string::npos)
                    met++;
            });
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(met, 3);
    }

    // Several clients, each on one keep-alive connection, mixing
    // enumerations, single instances and method calls; two more run
    // wbemcli meanwhile.
    constexpr int kClients = 6;
    constexpr int kRequests = 30;
    std::atomic<int> wrong{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; c++)
    {
        threads.emplace_back([&, c] {
            CimHttpClient client(server->port(), server->user(), server->password());
            for (int i = 0; i < kRequests; i++)
            {
                CimHttpClient::Response r;
                bool ok = false;
                switch ((c + i) % 3)
                {
                case 0:
                    r = client.intrinsic("EnumerateInstances", "root/cimv2",
                                         CimHttpClient::classNameParam("Test_Sensor") +
                                             CimHttpClient::booleanParam("DeepInheritance", false));
                    ok = count(r.body, "<VALUE.NAMEDINSTANCE>") >= 12 &&
                         r.body.find("sensor-12") != std::string::npos;
                    break;
                case 1:
                {
                    std::string id = "sensor-0" + std::to_string(1 + (i % 9));
                    r = client.intrinsic(
                        "GetInstance", "root/cimv2",
                        CimHttpClient::instanceNameParam("Test_Sensor",
                                                         CimHttpClient::stringKey("DeviceID", id)));
                    ok = r.body.find("<VALUE>" + id + "</VALUE>") != std::string::npos;
                    break;
                }
                case 2:
                    r = client.extrinsic("Add", "root/cimv2", "Test_Sensor", "",
                                         "<PARAMVALUE NAME=\"A\"><VALUE>" + std::to_string(i) +
                                             "</VALUE></PARAMVALUE><PARAMVALUE NAME=\"B\"><VALUE>" +
                                             std::to_string(c) + "</VALUE></PARAMVALUE>");
                    ok = r.body.find("<VALUE>" + std::to_string(i + c) + "</VALUE>") !=
                         std::string::npos;
                    break;
                }
                if (r.status != 200 || !ok)
                    wrong++;
                answered++;
            }
        });
    }
    for (int c = 0; c < 2; c++)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 3; i++)
            {
                CimServerFixture::Result r = server->runWbemcli({"ein", at("Test_Sensor")});
                if (r.status != 0 || count(r.output, "DeviceID=\"sensor-") != 12)
                    wrong++;
                answered++;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(answered, kClients * kRequests + 6);
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(server->running());
    CimServerFixture::Result after =
        server->runWbemcli({"gi", at("Test_Sensor.DeviceID=\"sensor-05\"")});
    EXPECT_EQ(after.status, 0) << after.errors;
}

// Servers of their own: lifecycle, reload, settings.

TEST(CimServerLifecycle, ProvidersAreTerminatedAndDestroyedAtShutdown)
{
    hwmon_testing::TempDir dir;
    CimServerFixture::Options options = testOptions();
    options.env["TESTPROV_LOG"] = dir / "lifecycle.log";
    CimServerFixture server(options);
    EXPECT_EQ(server.runWbemcli({"ein", server.wbemcliUrl() + ":Test_Sensor"}).status, 0);
    EXPECT_EQ(server.runWbemcli({"ein", server.wbemcliUrl() + ":Test_Sensor"}).status, 0);
    EXPECT_EQ(server.runWbemcli({"ein", server.wbemcliUrl() + ":Test_Incomplete"}).status, 0);
    EXPECT_NE(server.runWbemcli({"ein", server.wbemcliUrl() + ":Test_InitFails"}).status, 0);

    int status = server.stop();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(hwmon_testing::readFile(dir / "lifecycle.log"),
              // Once each, newest first at the end; the provider whose
              // initialize failed is destroyed at once, never terminated.
              "initialize TestSensorProvider\n"
              "initialize IncompleteProvider\n"
              "destroy InitFailsProvider\n"
              "terminate IncompleteProvider\n"
              "destroy IncompleteProvider\n"
              "terminate TestSensorProvider\n"
              "destroy TestSensorProvider\n");
    EXPECT_THAT(server.log(), HasSubstr("stopped"));
}

TEST(CimServerLifecycle, StartsFromTheAgentsSchemaRepository)
{
    CimServerFixture::Options options;
    options.repositoryCopy = buildPath("repository");
    options.mof = {{sourcePath(kMofDir + "TestClasses.mof"), "root/cimv2"},
                   {sourcePath(kMofDir + "TestRegistration.mof"), "root/PG_InterOp"}};
    options.providerModules = {buildPath("lib/libtestprov.so")};
    CimServerFixture server(options);
    CimServerFixture::Result r =
        server.runWbemcli({"gc", server.wbemcliUrl() + ":HM_TemperatureSensor"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_THAT(r.output, HasSubstr("CurrentReading="));
    r = server.runWbemcli({"ein", server.wbemcliUrl("root/PG_InterOp") + ":PG_ProviderModule"});
    EXPECT_THAT(r.output, HasSubstr("PG_ProviderModule.Name=\"TestProviderModule\""));
    r = server.runWbemcli({"gi", server.wbemcliUrl() + ":Test_Sensor.DeviceID=\"sensor-01\""});
    EXPECT_EQ(r.status, 0) << r.errors;
}

TEST(CimServerLifecycle, HangupReloadsTheRegistrations)
{
    CimServerFixture::Options options = testOptions();
    options.mof.pop_back();  // no registrations at first
    CimServerFixture server(options);
    std::string url = server.wbemcliUrl() + ":Test_Sensor";
    CimServerFixture::Result r = server.runWbemcli({"ein", url});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");  // a repository class without instances

    server.compileMof({sourcePath(kMofDir + "TestRegistration.mof"), "root/PG_InterOp"});
    ASSERT_TRUE(server.signal(SIGHUP));
    EXPECT_TRUE(hwmon_testing::waitUntil([&] {
        return count(server.runWbemcli({"ein", url}).output, "sensor-") == 12;
    }));
    EXPECT_THAT(server.log(), HasSubstr("provider registrations reloaded"));
}

TEST(CimServerLifecycle, AuthenticationOffForLoopbackDevelopment)
{
    CimServerFixture::Options options = testOptions();
    options.authentication = false;
    CimServerFixture server(options);
    EXPECT_EQ(server.wbemcliUrl(), server.url() + "/root/cimv2");
    CimServerFixture::Result r =
        server.runWbemcli({"gi", server.wbemcliUrl() + ":Test_Sensor.DeviceID=\"sensor-01\""});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_THAT(server.log(), HasSubstr("authentication is OFF"));
}

TEST(CimServerLifecycle, DaemonWithPidFile)
{
    hwmon_testing::TempDir dir;
    CimServerFixture::Options options = testOptions();
    options.authentication = false;
    CimServerFixture reference(options);  // builds a home to borrow
    std::string pidFile = dir / "cimserver.pid";
    CimServerFixture::Result started =
        reference.run({buildPath("bin/cimserver"), "--home", reference.home(), "--port", "0",
                       "--no-auth", "--daemon", "--pid-file", pidFile, "--log=stderr"});
    ASSERT_EQ(started.status, 0) << started.errors;
    ASSERT_TRUE(hwmon_testing::fileExists(pidFile));
    pid_t pid = std::stoi(hwmon_testing::readFile(pidFile));
    // Stops the daemon whatever happens below.
    struct Reaper
    {
        pid_t pid;
        ~Reaper()
        {
            if (!processGone(pid))
            {
                kill(pid, SIGTERM);
                if (!hwmon_testing::waitUntil([this] { return processGone(pid); }))
                    kill(pid, SIGKILL);
            }
        }
    } reaper{pid};
    EXPECT_NE(pid, getpid());
    size_t at = started.output.find("listening on 127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << started.output;
    int port = std::stoi(started.output.substr(at + 23));
    CimHttpClient client(port);
    EXPECT_EQ(client.intrinsic("EnumerateClassNames", "root/cimv2").status, 200);

    // A second daemon on the same pid file refuses to start.
    CimServerFixture::Result second =
        reference.run({buildPath("bin/cimserver"), "--home", reference.home(), "--port", "0",
                       "--no-auth", "--daemon", "--pid-file", pidFile, "--log=stderr"});
    EXPECT_EQ(second.status, 1);
    EXPECT_THAT(second.errors, HasSubstr("held by a running server"));

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return processGone(pid); }));
    EXPECT_FALSE(hwmon_testing::fileExists(pidFile));
}

TEST(CimServerLifecycle, StartUpRefusals)
{
    CimServerFixture::Options options = testOptions();
    CimServerFixture reference(options);
    std::string passwd = reference.home() + "/cimserver.passwd";
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        std::function<void()> before;
        int status;
        const char* message;
    } cases[] = {
        {"users file readable by others",
         {},
         [&] { chmod(passwd.c_str(), 0644); },
         1,
         "only its owner"},
        {"no users file",
         {},
         [&] { rename(passwd.c_str(), (passwd + ".away").c_str()); },
         1,
         "cimserver.passwd"},
        {"no-auth on a public address", {"--no-auth", "--listen=0.0.0.0"}, [] {}, 2, "loopback"},
        {"no repository", {"--home=" + reference.home() + "/nothing"}, [] {}, 1, "repository"},
        {"port in use",
         {"--port=" + std::to_string(reference.port())},
         [&] {
             rename((passwd + ".away").c_str(), passwd.c_str());
             chmod(passwd.c_str(), 0600);
         },
         1,
         "cannot listen"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.before();
        std::vector<std::string> argv = {buildPath("bin/cimserver"), "--home", reference.home(),
                                         "--port", "0"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CimServerFixture::Result r = reference.run(argv, std::chrono::seconds(20));
        EXPECT_EQ(r.status, c.status) << r.output << r.errors;
        EXPECT_THAT(r.errors, HasSubstr(c.message));
    }
}
