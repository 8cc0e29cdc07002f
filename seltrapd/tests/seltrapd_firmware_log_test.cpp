// seltrapd on a machine's own event log: the driver serves the machine's
// table (sysfs under HWMON_ROOT) and reads the log where its type-15
// structure says, here physical memory at 0xFF540000 (a sparse file as
// $HWMON_ROOT/dev/mem). An entry the "firmware" writes there reaches
// Debian's snmptrapd on 127.0.0.1:162; a log behind firmware calls is
// reported once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "EventLog.h"
#include "EventLogSource.h"
#include "FileUtil.h"
#include "SmbiosDriverFixture.h"
#include "SmbiosImage.h"
#include "seltrapd_harness.h"
#include "sel_records.h"
#include "snmptrapd_receiver.h"

namespace
{
using seltrapd_testing::DaemonHarness;
using smbiosimage::ImageBuilder;
using smbiosimage::Structure;

constexpr uint32_t kLogAddress = 0xFF540000;
constexpr uint16_t kLogLength = 0x1000;

// This machine's table, its event log in memory (access method `method`).
void installMachine(const hwmon_testing::TempRoot &root, uint8_t method)
{
    ImageBuilder image;
    image.add(Structure(1, 0x0100, 0x1B).setString(0x04, "Maker"));
    image.add(Structure(15, 0x0F00, 0x17)
                  .setWord(0x04, kLogLength)
                  .setWord(0x08, 0x10)
                  .setByte(0x0A, method)
                  .setByte(0x0B, 0x01)
                  .setDword(0x10, kLogAddress)
                  .setByte(0x14, 0x01));
    image.addEndOfTable();
    smbiosdrv_testing::installFirmwareTable(root, image);

    smbiosimage::EventLogBuilder log;
    log.add(0x17, {2024, 5, 1, 8, 0, 0});  // system boot
    std::vector<uint8_t> area = log.bytes();
    area.resize(kLogLength, 0xFF);
    hwmon_testing::makeDirs(root / "/dev");
    smbiosimage::writeFileAt(root / "/dev/mem", kLogAddress, area);
    ASSERT_EQ(0, ::truncate((root / "/dev/mem").c_str(), off_t{1} << 32));  // sparse, 4 GiB
}

size_t occurrences(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(SeltrapdFirmwareLogTest, AnEntryWrittenIntoFirmwareMemoryReachesTheReceiver)
{
    trapgen_testing::TrapReceiver receiver(162);
    const char *path = std::getenv("PATH");
    hwmon_testing::ScopedEnv trapgenFirst(
        "PATH", (hwmon_testing::buildPath("bin") + ":" + (path ? path : "/usr/bin:/bin")).c_str());

    // The driver outlives the daemon, which holds /dev/smbios open.
    std::unique_ptr<smbiosdrv_testing::SmbiosDriverFixture> driver;
    DaemonHarness harness({});  // its log file is not used: the log is the machine's
    ASSERT_NO_FATAL_FAILURE(installMachine(harness.root, 3));
    driver = std::make_unique<smbiosdrv_testing::SmbiosDriverFixture>(harness.root,
                                                                      smbiosdrv_testing::DriverOptions());
    ASSERT_TRUE(driver->start());
    harness.writeConfig(seltrap_testing::configFile(1, "127.0.0.1;"));
    harness.startDaemon({{"SELTRAPD_POLL_MS", "500"}, {"TZ", "CST-8"}});
    ASSERT_TRUE(harness.awaitFullPoll());  // start-up done: the boot entry is known

    // The platform adds a CPU 1 temperature event (PET id 8) in place.
    smbiosimage::appendLogEntryAt(harness.root / "/dev/mem", kLogAddress, kLogLength,
                                  smbiosimage::encodeLogEntry(0x10, {2024, 5, 17, 10, 30, 0}, {0x11, 0, 0, 0}));
    auto traps = receiver.waitForTraps(1);
    ASSERT_EQ(traps.size(), 1u) << receiver.log() << harness.output() << driver->output();
    EXPECT_EQ(traps[0].enterprise, ".1.3.6.1.4.1.3183.1.1");
    EXPECT_EQ(traps[0].specific, 66817);
    ASSERT_EQ(traps[0].vars.size(), 2u);
    EXPECT_EQ(traps[0].vars[1].value, "CPU 1 Temp");

    ASSERT_TRUE(harness.awaitFullPoll());
    EXPECT_EQ(receiver.traps().size(), 1u) << "one trap per entry";
    EXPECT_NE(driver->output().find("event log: memory at 0xFF540000 (4096 bytes)"), std::string::npos)
        << driver->output();
}

TEST(SeltrapdFirmwareLogTest, ALogBehindFirmwareCallsIsReportedOnce)
{
    std::unique_ptr<smbiosdrv_testing::SmbiosDriverFixture> driver;
    DaemonHarness harness({});
    ASSERT_NO_FATAL_FAILURE(installMachine(harness.root, 4));
    driver = std::make_unique<smbiosdrv_testing::SmbiosDriverFixture>(harness.root,
                                                                      smbiosdrv_testing::DriverOptions());
    ASSERT_TRUE(driver->start());
    harness.startDaemon({{"SELTRAPD_POLL_MS", "100"}});
    ASSERT_TRUE(harness.awaitFullPoll());
    ASSERT_TRUE(harness.awaitFullPoll());
    const std::string out = harness.output();
    EXPECT_GE(harness.polls(), 3);
    EXPECT_EQ(1u, occurrences(out, "the event log of this machine cannot be read")) << out;
    EXPECT_EQ(1u, occurrences(out, "error:0x20100004")) << out;
    EXPECT_EQ(1u, occurrences(driver->output(), smbiosdrv::kFirmwareCallsMessage)) << driver->output();
}
}  // namespace
