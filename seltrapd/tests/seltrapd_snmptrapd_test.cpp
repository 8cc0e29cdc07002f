// The whole path: an entry appended to the event log behind /dev/smbios
// reaches Debian's snmptrapd on 127.0.0.1:162 as its Platform Event Trap,
// sent by seltrapd through the real trapgen.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include "SmbiosSelService.h"
#include "daemon_harness.h"
#include "sel_records.h"
#include "snmptrapd_receiver.h"

namespace
{
using seltrap_testing::cpuTempPetData;
using seltrap_testing::petSeconds;
using seltrap_testing::selTime;
using seltrapd_testing::DaemonHarness;

TEST(SeltrapdSnmptrapdTest, AppendedEntryReachesTheReceiverAtTheNextPoll)
{
    trapgen_testing::TrapReceiver receiver(162);
    const char *path = std::getenv("PATH");
    hwmon_testing::ScopedEnv trapgenFirst(
        "PATH", (hwmon_testing::buildPath("bin") + ":" + (path ? path : "/usr/bin:/bin")).c_str());

    const seltrapd_testing::Entry boot = {0x17, {2024, 5, 1, 8, 0, 0}, {}};
    DaemonHarness harness({boot});
    harness.writeConfig(seltrap_testing::configFile(1, "127.0.0.1;"));
    ASSERT_TRUE(harness.startDriver());
    harness.startDaemon({{"SELTRAPD_POLL_MS", "500"}, {"TZ", "CST-8"}});
    ASSERT_TRUE(harness.awaitFullPoll());  // start-up done: the boot entry is known

    harness.append({0x10, {2024, 5, 17, 10, 30, 0}, {0x11, 0, 0, 0}});  // CPU 1 Temp, PET id 8
    auto traps = receiver.waitForTraps(1);
    ASSERT_EQ(traps.size(), 1u) << receiver.log() << harness.output();
    const auto &trap = traps[0];
    EXPECT_EQ(trap.enterprise, ".1.3.6.1.4.1.3183.1.1");
    EXPECT_EQ(trap.generic, 6);
    EXPECT_EQ(trap.specific, 66817);
    EXPECT_EQ(trap.security, "TRAP, SNMP v1, community public");
    const std::string agent = seltrap::localIpAddress();
    if (agent.empty())
        EXPECT_FALSE(trap.agent.empty());
    else
        EXPECT_EQ(trap.agent, agent);

    // Local time in UTC+8: the timestamp counts wall-clock seconds since
    // 1998-01-01, the offset is +480 minutes (01E0).
    std::string petData = cpuTempPetData(petSeconds(selTime(2024, 5, 17, 10, 30)), 480);
    for (char &c : petData)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));  // as snmptrapd shows it
    ASSERT_EQ(trap.vars.size(), 2u);
    EXPECT_EQ(trap.vars[0].oid, ".1.3.6.1.4.1.3183.1.1.1");
    EXPECT_EQ(trap.vars[0].type, "Hex-STRING");
    EXPECT_EQ(trap.vars[0].value, petData);  // 47 bytes
    EXPECT_EQ(trap.vars[1].oid, ".1.3.6.1.4.1.3183.1.1.2");
    EXPECT_EQ(trap.vars[1].value, "CPU 1 Temp");

    // One trap per entry: the next poll sends nothing more.
    ASSERT_TRUE(harness.awaitFullPoll());
    EXPECT_EQ(receiver.traps().size(), 1u);
}
}  // namespace
