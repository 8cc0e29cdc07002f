// A console's view: a calendar entry written through the CIM server with
// wbemcli while pwrctld runs on the server's repository; SIGUSR1 makes
// the daemon carry it out, and the availability history it keeps reads
// back through the server.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

#include "CalendarPlan.h"
#include "CimServerFixture.h"
#include "HistoryTime.h"
#include "PowerRepository.h"
#include "pwrctld_harness.h"

namespace
{
using namespace pwrctl;
using namespace std::chrono_literals;
using cimserver_testing::CimServerFixture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

CimServerFixture::Options serverOptions()
{
    CimServerFixture::Options options;
    options.mof = CimServerFixture::baseSchema();
    options.mof.push_back({hwmon_testing::sourcePath("schema/qualifiers.mof"), NAMESPACE});
    options.mof.push_back({hwmon_testing::sourcePath("schema/powerctl.mof"), NAMESPACE});
    return options;
}

TEST(PwrctldWithCimServer, EntryCreatedWithWbemcliIsCarriedOutAfterAReload)
{
    CimServerFixture server(serverOptions());
    pwrctld_testing::DaemonHarness h(server.repositoryPath());
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.awaitOutput("no power off or reboot planned"));

    const std::string point = std::to_string(std::time(nullptr) + 2);
    const std::string entry = server.wbemcliUrl(NAMESPACE) +
                              ":SM_PowerControlCalendar.InstanceID=\"console-1\"";
    CimServerFixture::Result r = server.runWbemcli(
        {"ci", entry,
         "InstanceID=\"console-1\",ActionType=2,ActionPointType=1,ActionPoint=" + point});
    ASSERT_EQ(r.status, 0) << r.output << r.errors;

    h.daemon->signal(SIGUSR1);
    ASSERT_TRUE(h.awaitOutput("next reboot in "));
    ASSERT_TRUE(hwmon_testing::waitUntil([&] { return !h.ran().empty(); }, 10s)) << h.output();
    EXPECT_THAT(h.ran(), ElementsAre(h.root / "/sbin/reboot 0"));

    // The console reads the record with the instant it names.
    r = server.runWbemcli({"ei", server.wbemcliUrl(NAMESPACE) + ":SM_AvailibityHist"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_THAT(r.output, HasSubstr("ShutdownType=2"));
    EXPECT_THAT(r.output, HasSubstr("StartTime=" + h.recordValue(0, "StartTime")));
    EXPECT_TRUE(h.stop());
}
}  // namespace
