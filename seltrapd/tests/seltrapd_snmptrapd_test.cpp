// The whole path: an entry appended to the event log behind /dev/smbios
// reaches Debian's snmptrapd on 127.0.0.1:162 as its Platform Event Trap,
// sent by seltrapd through the real trapgen.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include "HwmonTree.h"
#include "SmbiosSelService.h"
#include "seltrapd_harness.h"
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

// A hwmon sensor crossing its critical limit and falling back: two
// threshold traps at the receiver, as their bytes arrive.
TEST(SeltrapdSnmptrapdTest, SensorThresholdCrossingsReachTheReceiver)
{
    trapgen_testing::TrapReceiver receiver(162);
    const char *path = std::getenv("PATH");
    hwmon_testing::ScopedEnv trapgenFirst(
        "PATH", (hwmon_testing::buildPath("bin") + ":" + (path ? path : "/usr/bin:/bin")).c_str());

    const seltrapd_testing::Entry boot = {0x17, {2024, 5, 1, 8, 0, 0}, {}};
    DaemonHarness harness({boot});
    harness.writeConfig(seltrap_testing::configFile(1, "127.0.0.1;"));
    hwmonfs_testing::HwmonTree tree(harness.root / "/sys");
    tree.add(hwmonfs_testing::HwmonTree::fixture("coretemp"), 2);
    ASSERT_TRUE(harness.startDriver());
    harness.startDaemon({{"SELTRAPD_POLL_MS", "300"}, {"TZ", "UTC0"}});
    ASSERT_TRUE(harness.awaitFullPoll());
    EXPECT_TRUE(receiver.traps().empty());

    struct Step
    {
        const char *value;
        long specific;
        std::string severityToData;  // PET bytes from the severity to event data 3
        const char *text;
    };
    const Step steps[] = {
        {"101000", 0x010109, "10" "FF01" "0300" "59" "65" "64", "Package id 0 101.0 C above critical 100.0 C"},
        {"50000", 0x010189, "04" "FF01" "0300" "59" "32" "64",
         "Package id 0 50.0 C back below critical 100.0 C"},
    };
    size_t expected = 0;
    for (const Step &step : steps)
    {
        SCOPED_TRACE(step.value);
        tree.set(2, "temp1_input", step.value);
        auto traps = receiver.waitForTraps(++expected);
        ASSERT_EQ(traps.size(), expected) << receiver.log() << harness.output();
        const auto &trap = traps.back();
        EXPECT_EQ(trap.enterprise, ".1.3.6.1.4.1.3183.1.1");
        EXPECT_EQ(trap.generic, 6);
        EXPECT_EQ(trap.specific, step.specific);
        ASSERT_EQ(trap.vars.size(), 2u);
        const std::string &pet = trap.vars[0].value;  // 47 bytes, upper-case hex
        ASSERT_EQ(pet.size(), 94u);
        EXPECT_EQ(pet.substr(0, 36), std::string(36, '0'));  // GUID, sequence
        EXPECT_EQ(pet.substr(44, 4), "0000");                 // UTC offset
        EXPECT_EQ(pet.substr(48, 4), "1030");                 // trap and event source
        EXPECT_EQ(pet.substr(52, 16), step.severityToData);
        EXPECT_EQ(pet.substr(68), "0000000000" "19" "0000041A" "003B" "C1");
        EXPECT_EQ(trap.vars[1].value, step.text);
    }
    // Nothing more while the reading stays.
    ASSERT_TRUE(harness.awaitFullPoll());
    ASSERT_TRUE(harness.awaitFullPoll());
    EXPECT_EQ(receiver.traps().size(), expected);
}
}  // namespace
