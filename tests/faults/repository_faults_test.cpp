// The repository held by another program, and damaged, under its two
// users, the CIM server and pwrctld. Held: a request or the daemon's work
// waits for the lock, then goes on with a whole result. Damaged: a clear
// error naming the file; the server answers everything else, the daemon
// refuses to start with the reason.
#include "AgentMachine.h"
#include "CalendarPlan.h"
#include "FaultTesting.h"
#include "PowerCtrl.h"
#include "pwrctld_harness.h"
#include "pwrctld_testing.h"

#include <signal.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace
{
using namespace std::chrono_literals;
using agent_testing::CimHttpClient;
using cimserver_testing::CimServerFixture;
using fault_testing::RepositoryLockHolder;
using hwmon_testing::buildPath;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Where the class files of namespace root/cimv2 lie under a repository root, with the namespace's
// slash written as '#'; the tests append it to repositoryPath() and then add a class name with
// ".xml".
const char kClassFiles[] = "/namespaces/root#cimv2/classes/";

// Each call starts a server of its own over repositoryCopy of the built repository, so locks and
// damage in one test reach no other test.
std::unique_ptr<CimServerFixture> agentRepositoryServer()
{
    CimServerFixture::Options options;
    options.repositoryCopy = buildPath("repository");
    options.logLevel = "warning";
    return std::make_unique<CimServerFixture>(options);
}

// The instance carries only its key, InstanceID; `id` goes into the XML as it is, so it must hold
// no character that XML escapes.
std::string calendarEntry(const std::string &id)
{
    return "<INSTANCE CLASSNAME=\"SM_PowerControlCalendar\"><PROPERTY NAME=\"InstanceID\" "
           "TYPE=\"string\"><VALUE>" + id + "</VALUE></PROPERTY></INSTANCE>";
}

// Sends CreateInstance into root/dravon; a successful answer holds the new instance's name, with
// the id as its string key value, which the second case below looks for.
CimHttpClient::Response createCalendarEntry(CimHttpClient &client, const std::string &id)
{
    return client.intrinsic("CreateInstance", "root/dravon",
                            "<IPARAMVALUE NAME=\"NewInstance\">" + calendarEntry(id) +
                                "</IPARAMVALUE>");
}

TEST(RepositoryHeld, TheCimServerWaitsForTheLockThenAnswers)
{
    std::unique_ptr<CimServerFixture> server = agentRepositoryServer();
    // The server's process id lets waitingForFileLock tell whether the server is blocked in the
    // repository's lock.
    const pid_t pid = agent_testing::serverPid(*server);
    CimHttpClient client(server->port(), server->user(), server->password());
    using Send = std::function<CimHttpClient::Response()>;
    const Send read = [&] {
        return client.intrinsic("GetClass", "root/cimv2",
                                CimHttpClient::classNameParam("HM_TemperatureSensor"));
    };
    // Taken before any lock is held, so the answer given while the lock was held can be compared
    // with it in full.
    const CimHttpClient::Response expected = read();
    ASSERT_TRUE(agent_testing::answered(expected));

    struct Case
    {
        const char *name;
        // True makes the holder take the read lock, which blocks a write; false takes the write
        // lock, which blocks a read as well.
        bool sharedHold;
        Send send;
        std::function<void(const CimHttpClient::Response &)> check;
    } cases[] = {
        {"a read waits for another program's write lock", false, read,
         [&](const CimHttpClient::Response &r) { EXPECT_EQ(r.body, expected.body); }},
        {"a write waits for another program's read lock", true,
         [&] { return createCalendarEntry(client, "held"); },
         [&](const CimHttpClient::Response &r) {
             EXPECT_TRUE(agent_testing::answered(r));
             EXPECT_THAT(r.body,
                         HasSubstr("<KEYVALUE VALUETYPE=\"string\" TYPE=\"string\">held</KEYVALUE>"));
         }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        RepositoryLockHolder holder(server->repositoryPath(), c.sharedHold);
        // The request runs on a thread of its own because it blocks for as long as the holder
        // keeps the lock.
        std::future<CimHttpClient::Response> answer = std::async(std::launch::async, c.send);
        // Waiting until the server sits in the lock makes the timeout check below test a request
        // that is blocked, not one that has not arrived yet.
        ASSERT_TRUE(hwmon_testing::waitUntil([&] { return agent_testing::waitingForFileLock(pid); }))
            << "the server does not wait for the lock";
        EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout) << "answered while held";
        // Release happens before the 20 s wait, so the answer must come once the lock is free.
        holder.release();
        ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
        c.check(answer.get());
    }
    EXPECT_TRUE(server->running());
}

TEST(RepositoryHeld, PwrctldWaitsForTheLockThenGoesOn)
{
    pwrctld_testing::DaemonHarness h;
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.awaitOutput("pwrctld: no power off or reboot planned\n"));
    {
        RepositoryLockHolder holder(h.repositoryPath());
        // A reload asked for while the lock is held, and the refreshes of
        // the availability record, wait for it.
        ASSERT_TRUE(h.daemon->signal(SIGUSR1));
        // Proves that the reload, or a refresh, has reached the lock and blocks there rather than
        // failing.
        ASSERT_TRUE(hwmon_testing::waitUntil(
            [&] { return agent_testing::waitingForFileLock(h.daemon->pid()); }))
            << "the daemon does not wait for the lock";
        EXPECT_TRUE(h.daemon->running());
    }
    // Output after the release shows that the reload asked for while the lock was held was kept
    // and carried out.
    EXPECT_TRUE(h.awaitOutput("pwrctld: no power off or reboot planned\n")) << "no reload";
    // EndTime is read after the release, so a later change shows that the refreshes go on.
    const std::string endTime = h.recordValue(0, "EndTime");
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return h.recordValue(0, "EndTime") != endTime; }))
        << "the refreshes stopped";
    EXPECT_EQ(h.history().size(), 1u);
    EXPECT_TRUE(h.stop());
}

// While the lock is held past the server's wait limit, the request is refused; the error comes
// inside an HTTP 200 answer as a CIM_ERR_FAILED element.
TEST(RepositoryHeld, ARequestThatWaitsTooLongIsAnsweredRepositoryBusy)
{
    std::unique_ptr<CimServerFixture> server = agentRepositoryServer();
    CimHttpClient client(server->port(), server->user(), server->password());
    auto read = [&] {
        return client.intrinsic("EnumerateInstances", "root/dravon",
                                CimHttpClient::classNameParam("SM_PowerControlCalendar"));
    };
    {
        RepositoryLockHolder holder(server->repositoryPath());
        const CimHttpClient::Response busy = read();
        EXPECT_EQ(busy.status, 200);
        EXPECT_THAT(busy.body, HasSubstr("<ERROR CODE=\"1\" DESCRIPTION=\"CIM_ERR_FAILED: "));
        EXPECT_THAT(busy.body, HasSubstr(": repository busy: another user of the repository "
                                         "held its lock"));
        const CimHttpClient::Response change = createCalendarEntry(client, "while-held");
        EXPECT_THAT(change.body, HasSubstr("repository busy: "));
    }
    // Released: the server answers again; the refused change did not happen.
    const CimHttpClient::Response after = read();
    EXPECT_TRUE(agent_testing::answered(after));
    // The refused CreateInstance left no instance behind once the lock was free.
    EXPECT_THAT(after.body, Not(HasSubstr("while-held")));
    EXPECT_TRUE(server->running());
}

TEST(RepositoryHeld, PwrctldPowersOffOnTimeWhileTheRepositoryIsHeld)
{
    pwrctld_testing::DaemonHarness h;
    // The entry falls due 4 s after now; to_time_t gives whole seconds, narrowed to the 32 bits
    // the entry takes.
    const auto due = std::chrono::system_clock::now() + 4s;
    h.addEntry("due", pwrctl::ACTION_POWER_OFF, pwrctl::POINT_ONCE,
               uint32_t(std::chrono::system_clock::to_time_t(due)));
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.awaitOutput("next power off in "));
    // The availability record must exist before the lock is taken, so the action has a record to
    // mark.
    ASSERT_TRUE(hwmon_testing::waitUntil([&] { return h.history().size() == 1; }));
    {
        // Held by another program past the action's time: the action
        // waits for it once, at most the wait limit, then runs.
        RepositoryLockHolder holder(h.repositoryPath());
        // Allows 30 s for the action to run while the lock is still held.
        ASSERT_TRUE(hwmon_testing::waitUntil([&] { return !h.ran().empty(); }, 30s)) << h.output();
        EXPECT_THAT(h.output(), HasSubstr("repository busy: marking the availability record put "
                                          "off to the next wake-up"));
        EXPECT_TRUE(h.daemon->running());
    }
    // Released: the record says the daemon did it, the due entry goes.
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return h.recordValue(0, "ShutdownType") == "2"; },
                                         30s))
        << h.output();
    // A POINT_ONCE entry that has run is removed, once the repository can be written again.
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return h.entryIds().empty(); }, 30s));
    EXPECT_EQ(h.ran().size(), 1u);
    EXPECT_TRUE(h.stop());
}

// Ways a file is found damaged.
struct Damage
{
    const char *name;
    // Maps the file's present content to its damaged content.
    std::function<std::string(const std::string &)> of;  // from the file's content
};

// The order counts: the server test pairs each entry with one class by index, and kDamages[1] is
// used again for the registration file.
const Damage kDamages[] = {
    {"not XML", [](const std::string &) { return std::string("\x7f" "ELF garbage\n"); }},
    {"cut in the middle", [](const std::string &good) { return good.substr(0, good.size() / 2); }},
    {"empty", [](const std::string &) { return std::string(); }},
    {"another element",
     [](const std::string &) {
         // Well-formed XML whose element is not a class, so only a check of what the file holds
         // can refuse it.
         return std::string("<?xml version=\"1.0\"?>\n<QUALIFIER.DECLARATION NAME=\"Key\" "
                            "TYPE=\"boolean\"/>\n");
     }},
};

void damage(const std::string &file, const Damage &d)
{
    // Reads the file and overwrites it whole, so the file must exist beforehand.
    hwmon_testing::writeFile(file, d.of(hwmon_testing::readFile(file)));
}

TEST(RepositoryDamaged, TheCimServerNamesTheFileAndAnswersEverythingElse)
{
    std::unique_ptr<CimServerFixture> server = agentRepositoryServer();
    CimHttpClient client(server->port(), server->user(), server->password());
    // One damaged class per way, each asked for the first time after it.
    const char *classes[] = {"HM_TemperatureSensor", "HM_VoltageSensor", "HM_Tachometer", "HM_Door"};
    // Keeps the two tables the same length, since both are indexed by the same i.
    static_assert(std::size(classes) == std::size(kDamages));
    for (size_t i = 0; i < std::size(kDamages); ++i)
    {
        SCOPED_TRACE(kDamages[i].name);
        // The error must name the file by this base name, without its directory.
        const std::string file = std::string(classes[i]) + ".xml";
        damage(server->repositoryPath() + kClassFiles + file, kDamages[i]);
        CimHttpClient::Response r =
            client.intrinsic("GetClass", "root/cimv2", CimHttpClient::classNameParam(classes[i]));
        EXPECT_EQ(r.status, 200);
        EXPECT_THAT(r.body, HasSubstr("<ERROR CODE=\"1\""));  // CIM_ERR_FAILED
        EXPECT_THAT(r.body, HasSubstr(file));
    }
    // An instance file of the registrations.
    const std::string module = server->repositoryPath() +
                               "/namespaces/root#PG_InterOp/instances/PG_ProviderModule/"
                               "name=HwmonProviderModule.xml";
    // The registration file is cut in the middle, as in kDamages[1].
    damage(module, kDamages[1]);
    // The server read the registrations at its start and keeps them while
    // the repository does not change; the next change through the
    // repository makes it read the files again.
    ASSERT_TRUE(agent_testing::answered(createCalendarEntry(client, "after-damage")));
    // Follows the CreateInstance above, so the registrations are read from the damaged file again.
    CimHttpClient::Response r = client.intrinsic(
        "EnumerateInstances", "root/PG_InterOp", CimHttpClient::classNameParam("PG_ProviderModule"));
    EXPECT_THAT(r.body, HasSubstr("<ERROR CODE=\"1\""));
    EXPECT_THAT(r.body, HasSubstr("name=HwmonProviderModule.xml"));

    // A class and a registration class whose files are not damaged are still answered.
    EXPECT_TRUE(agent_testing::answered(client.intrinsic(
        "GetClass", "root/cimv2", CimHttpClient::classNameParam("HM_SMBIOSConfiguration"))));
    EXPECT_TRUE(agent_testing::answered(client.intrinsic(
        "EnumerateInstanceNames", "root/PG_InterOp", CimHttpClient::classNameParam("PG_Provider"))));
    EXPECT_TRUE(server->running());
}

TEST(RepositoryDamaged, PwrctldDoesNotStartAndSaysWhy)
{
    for (const Damage &d : kDamages)
    {
        SCOPED_TRACE(d.name);
        // A new harness per damage, so each start sees only one damaged file.
        pwrctld_testing::DaemonHarness h;
        damage(h.repositoryPath() + "/namespaces/root#dravon/classes/SM_PowerControlCalendar.xml", d);
        ASSERT_TRUE(h.start());
        // Waits up to 20 s for the daemon to end; -1 means it was still running.
        const int status = h.daemon->wait(20s);
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_THAT(h.output(), StartsWith("VOZuzavUzazore Error: "));
        // The reason must name the damaged class file.
        EXPECT_THAT(h.output(), HasSubstr("SM_PowerControlCalendar.xml"));
    }
}
}  // namespace
