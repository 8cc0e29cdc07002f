// The driver as a client process sees it: mounted on $HWMON_ROOT/dev/smbios,
// answering raw requests whose buffers live in this (the test) process.
#include "DeviceClient.h"
#include "EventLog.h"
#include "SmbiosDriverFixture.h"
#include "SmbiosImage.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <thread>

namespace
{
using hwmon_testing::TempDir;
using hwmon_testing::TempRoot;
using smbiosdrv_testing::DriverOptions;
using smbiosdrv_testing::SmbiosDriverFixture;
using smbiosdrv_tests::DeviceClient;
using smbiosdrv_tests::LowBuffer;
using smbiosimage::EventLogBuilder;
using smbiosimage::ImageBuilder;
using smbiosimage::Structure;

constexpr uint32_t kLogAddress = 0x000F8000;
constexpr uint16_t kLogLength = 0x400;

Structure eventLogStructure(uint16_t handle)
{
    return Structure(15, handle, 0x17)
        .setWord(0x04, kLogLength)
        .setWord(0x08, 0x10)
        .setByte(0x0A, 0x03)
        .setByte(0x0B, 0x01)
        .setDword(0x10, kLogAddress)
        .setByte(0x14, 0x01);
}

class MountedDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ImageBuilder image;
        image.add(Structure(1, 0x0100, 0x1B).setString(0x04, "Maker").setString(0x05, "Model"));
        image.add(Structure(28, 0x2800, 0x16).setString(0x04, "CPU 1 Temp").setByte(0x05, 0x63));
        image.add(eventLogStructure(0x0F00));
        image.addEndOfTable(0x7F00);
        image.writeImage(_files / "table.dmi");
        _expected = {image.table().begin(), image.table().end()};

        EventLogBuilder log;
        log.add(0x17, {2024, 3, 1, 8, 30, 0});
        log.add(0x01, {2024, 3, 1, 9, 0, 0}, {0x00, 0x06, 0xFC, 0xFF, 0xFF, 0xFF});
        log.write(_files / "log.sel");
        _log = log.bytes();

        std::vector<uint8_t> cmos(256, 0);
        cmos[0x88] = 0x20;
        cmos[0x10] = 0x5A;
        hwmon_testing::writeFile(_files / "cmos.bin", std::string(cmos.begin(), cmos.end()));

        DriverOptions options;
        options.image = _files / "table.dmi";
        options.eventLog = _files / "log.sel";
        options.cmos = _files / "cmos.bin";
        _driver = std::make_unique<SmbiosDriverFixture>(_root, options);
        ASSERT_TRUE(_driver->start());
        _client = std::make_unique<DeviceClient>(_driver->devicePath());
        ASSERT_TRUE(_client->isOpen());
    }

    TempRoot _root;
    TempDir _files{"smbiosdrv-files"};
    std::vector<uint8_t> _expected;
    std::vector<uint8_t> _log;
    std::unique_ptr<SmbiosDriverFixture> _driver;
    std::unique_ptr<DeviceClient> _client;
};

TEST_F(MountedDriverTest, WalksTheTableWithNextHandlesAndCopiesEachStructure)
{
    DeviceClient::Info info{};
    ASSERT_EQ(0, _client->getInfo(info));
    EXPECT_EQ(4, info.count);
    EXPECT_EQ(2, info.major);
    EXPECT_EQ(8, info.minor);

    LowBuffer buffer(info.largest);
    std::vector<uint16_t> next;
    std::vector<uint8_t> walked;
    uint16_t cursor = SMBIOS_HANDLE_FIRST;
    for (int i = 0; i < 4; ++i)
    {
        uint16_t asked = cursor;
        ASSERT_EQ(0, _client->getStruct(cursor, buffer.address())) << "cursor " << asked;
        next.push_back(cursor);
        // Each structure ends with two zero bytes; its size is where they are.
        size_t end = buffer.data()[1];
        while (buffer.data()[end] != 0 || buffer.data()[end + 1] != 0)
            ++end;
        walked.insert(walked.end(), buffer.data(), buffer.data() + end + 2);
    }
    EXPECT_EQ((std::vector<uint16_t>{0x2800, 0x0F00, 0x7F00, SMBIOS_HANDLE_END}), next);
    EXPECT_EQ(_expected, walked);
}

TEST_F(MountedDriverTest, RefusesUnknownCursorsBadBuffersAndUnknownRequests)
{
    LowBuffer buffer(256);
    uint16_t cursor = 0x1234;
    EXPECT_EQ(-ENOENT, _client->getStruct(cursor, buffer.address()));
    cursor = SMBIOS_HANDLE_END;
    EXPECT_EQ(-ENOENT, _client->getStruct(cursor, buffer.address()));
    cursor = SMBIOS_HANDLE_FIRST;
    EXPECT_EQ(-EFAULT, _client->getStruct(cursor, 0x10));
    EXPECT_EQ(SMBIOS_HANDLE_FIRST, cursor);
    uint8_t record[12] = {};
    EXPECT_EQ(-ENOTTY, _client->request(_IOWR(SMBIOS_IOC_MAGIC, 0x82, uint8_t[12]), record));
    EXPECT_EQ(-ENOTTY, _client->request(_IO(SMBIOS_IOC_MAGIC, 0), nullptr));
}

TEST_F(MountedDriverTest, ReadsAndClearsTheEventLog)
{
    LowBuffer buffer(kLogLength);
    ASSERT_EQ(0, _client->readLog(kLogAddress, 0, kLogLength, buffer.address()));
    std::vector<uint8_t> expected = _log;
    expected.resize(kLogLength, 0xFF);
    EXPECT_EQ(expected, buffer.bytes(kLogLength));

    // Entries appended to the file are seen at the next request.
    smbiosimage::appendLogEntry(_files / "log.sel", smbiosimage::encodeLogEntry(0x16, {2024, 3, 2, 0, 0, 0}));
    ASSERT_EQ(0, _client->readLog(kLogAddress, 16 + 8 + 14, 8, buffer.address()));
    EXPECT_EQ(0x16, buffer.data()[0]);

    EXPECT_EQ(-EINVAL, _client->readLog(kLogAddress + 1, 0, 16, buffer.address()));
    EXPECT_EQ(-EINVAL, _client->readLog(kLogAddress, 1, kLogLength, buffer.address()));
    EXPECT_EQ(-EFAULT, _client->readLog(kLogAddress, 0, 16, 0x10));

    uint32_t data = 1;
    ASSERT_EQ(0, _client->control(SMBIOS_CONTROL_SUBFN_LOG, SMBIOS_CONTROL_CLEAR_LOG, &data));
    EXPECT_EQ(0u, data);
    std::string cleared = hwmon_testing::readFile(_files / "log.sel");
    EXPECT_EQ(std::string(_log.begin(), _log.begin() + 16), cleared);
    EXPECT_EQ(-EOPNOTSUPP, _client->control(1, 1));
    EXPECT_EQ(-EOPNOTSUPP, _client->control(0, 2));
}

TEST_F(MountedDriverTest, ServesTheCmosBankBehindBothPortPairs)
{
    uint8_t value = 0;
    ASSERT_EQ(0, _client->portOut(0x72, 0x88));
    ASSERT_EQ(0, _client->portIn(0x73, value));
    EXPECT_EQ(0x20, value);
    ASSERT_EQ(0, _client->portOut(0x70, 0x90));  // NMI mask bit + register 0x10
    ASSERT_EQ(0, _client->portIn(0x71, value));
    EXPECT_EQ(0x5A, value);
    ASSERT_EQ(0, _client->portOut(0x71, 0xA5));
    ASSERT_EQ(0, _client->portOut(0x72, 0x10));
    ASSERT_EQ(0, _client->portIn(0x73, value));
    EXPECT_EQ(0xA5, value);
    EXPECT_EQ(-EINVAL, _client->portIn(0x80, value));
    EXPECT_EQ(-EINVAL, _client->portOut(0xCF8, 0));
}

TEST_F(MountedDriverTest, AnswersManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            LowBuffer buffer(512);
            for (int i = 0; i < 50; ++i)
            {
                uint16_t cursor = SMBIOS_HANDLE_FIRST;
                int n = 0;
                while (cursor != SMBIOS_HANDLE_END && n < 10)
                {
                    if (_client->getStruct(cursor, buffer.address()) != 0)
                        ++failures;
                    ++n;
                }
                if (n != 4)
                    ++failures;
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(0, failures.load());
}

TEST_F(MountedDriverTest, UnmountsCleanlyOnSigterm)
{
    _client.reset();
    EXPECT_TRUE(_driver->stop());
    EXPECT_FALSE(smbiosdrv_testing::isMountPoint(_driver->devicePath()));
}

TEST(SmbiosDriverStartTest, RefusesToStartWithAClearMessage)
{
    TempDir files("smbiosdrv-files");
    std::vector<uint8_t> image = ImageBuilder().addEndOfTable().image();
    image[0x04] ^= 0x01;  // checksum
    hwmon_testing::writeFile(files / "bad.dmi", std::string(image.begin(), image.end()));
    ImageBuilder().addEndOfTable().writeImage(files / "good.dmi");
    hwmon_testing::writeFile(files / "big.cmos", std::string(257, '\0'));
    struct Case
    {
        const char *name;
        std::string image, eventLog, cmos;
        const char *message;
    };
    const Case cases[] = {
        {"malformed image", files / "bad.dmi", "", "", "bad checksum"},
        {"missing image", files / "gone.dmi", "", "", "cannot open"},
        {"missing event log", files / "good.dmi", files / "gone.sel", "", "cannot use the event log"},
        {"CMOS file too large", files / "good.dmi", "", files / "big.cmos", "larger than 256 bytes"},
        {"no firmware table", "", "", "", "smbios_entry_point"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        TempRoot root;
        DriverOptions options;
        options.image = c.image;
        options.eventLog = c.eventLog;
        options.cmos = c.cmos;
        SmbiosDriverFixture driver(root, options);
        EXPECT_FALSE(driver.start());
        EXPECT_NE(std::string::npos, driver.output().find(c.message)) << driver.output();
        EXPECT_FALSE(smbiosdrv_testing::isMountPoint(driver.devicePath()));
    }
}

TEST(SmbiosDriverStartTest, RefusesAMountPointThatIsAlreadyAMount)
{
    TempRoot root;
    TempDir files("smbiosdrv-files");
    ImageBuilder().addEndOfTable().writeImage(files / "table.dmi");
    DriverOptions options;
    options.image = files / "table.dmi";
    SmbiosDriverFixture first(root, options);
    ASSERT_TRUE(first.start());

    hwmon_testing::Subprocess::Options run;
    run.stderrPath = files / "second.err";
    hwmon_testing::Subprocess second({hwmon_testing::buildPath("bin/smbiosdrv"), "--foreground", "--image",
                                      files / "table.dmi"},
                                     run);
    int status = second.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(std::string::npos, hwmon_testing::readFile(files / "second.err").find("already a mount"));
    EXPECT_TRUE(first.stop());
}

TEST(SmbiosDriverStartTest, AKilledDriverLeavesNoMount)
{
    TempRoot root;
    TempDir files("smbiosdrv-files");
    ImageBuilder().addEndOfTable().writeImage(files / "table.dmi");
    DriverOptions options;
    options.image = files / "table.dmi";
    SmbiosDriverFixture driver(root, options);
    ASSERT_TRUE(driver.start());
    driver.process()->signal(SIGKILL);
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return !smbiosdrv_testing::isMountPoint(driver.devicePath()); }));
}

TEST(SmbiosDriverStartTest, StopsWithItsParentWhenAskedTo)
{
    TempRoot root;
    TempDir files("smbiosdrv-files");
    ImageBuilder().addEndOfTable().writeImage(files / "table.dmi");
    const std::string device = root / "/dev/smbios";
    // A parent that starts the driver and waits for it; killing the parent
    // must stop the driver and remove the mount.
    hwmon_testing::Subprocess parent({"/bin/sh", "-c", "\"$0\" --foreground --exit-with-parent --image \"$1\" & wait",
                                      hwmon_testing::buildPath("bin/smbiosdrv"), files / "table.dmi"});
    ASSERT_TRUE(hwmon_testing::waitUntil([&] { return smbiosdrv_testing::isMountPoint(device); }));
    parent.signal(SIGKILL);
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return !smbiosdrv_testing::isMountPoint(device); }));
}

// By default the driver serves the machine's own table from sysfs: here a
// 3.x entry point whose maximum size exceeds the table, at a real address.
TEST(SmbiosDriverStartTest, ServesTheFirmwareTableFromSysfs)
{
    TempRoot root;
    ImageBuilder image;
    image.setEntryPoint(smbiosimage::EntryPointKind::Smbios3).setVersion(3, 4).setTableLength(0x4000);
    image.add(Structure(1, 0x0100, 0x1B).setString(0x04, "Firmware")).addEndOfTable();
    smbiosdrv_testing::installFirmwareTable(root, image);

    SmbiosDriverFixture driver(root, DriverOptions());
    ASSERT_TRUE(driver.start());
    DeviceClient client(driver.devicePath());
    DeviceClient::Walk walk = client.walk(10);
    EXPECT_EQ(0, walk.error);
    ASSERT_EQ(2u, walk.structures.size());
    DeviceClient::Info info{};
    ASSERT_EQ(0, client.getInfo(info));
    EXPECT_EQ(3, info.major);
    EXPECT_EQ(4, info.minor);
    std::vector<uint8_t> table;
    for (const auto &s : walk.structures)
        table.insert(table.end(), s.begin(), s.end());
    EXPECT_EQ(image.table(), table);
    EXPECT_NE(std::string::npos, driver.output().find("this machine's firmware")) << driver.output();
}

TEST(SmbiosDriverStartTest, RunsAsADaemonWithAPidFile)
{
    TempRoot root;
    TempDir files("smbiosdrv-files");
    ImageBuilder().add(Structure(1, 0x0100, 8)).addEndOfTable().writeImage(files / "table.dmi");
    const std::string device = root / "/dev/smbios";
    const std::string pidFile = files / "smbiosdrv.pid";

    hwmon_testing::Subprocess launcher({hwmon_testing::buildPath("bin/smbiosdrv"), "--image", files / "table.dmi",
                                        "--pid-file", pidFile});
    int status = launcher.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The launcher returns once the daemon has detached and written its pid.
    ASSERT_TRUE(hwmon_testing::fileExists(pidFile));
    pid_t daemon = static_cast<pid_t>(std::stol(hwmon_testing::readFile(pidFile)));
    ASSERT_GT(daemon, 1);
    EXPECT_NE(launcher.pid(), daemon);
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return smbiosdrv_testing::isMountPoint(device); }));
    {
        DeviceClient client(device);
        DeviceClient::Info info{};
        EXPECT_EQ(0, client.getInfo(info));
        EXPECT_EQ(2, info.count);
    }
    ASSERT_EQ(0, ::kill(daemon, SIGTERM));
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return !smbiosdrv_testing::isMountPoint(device); }));
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return !hwmon_testing::fileExists(pidFile); }));
    if (smbiosdrv_testing::isMountPoint(device))  // never leave the daemon behind
        ::kill(daemon, SIGKILL);
}

// The daemon cannot take its pid file: the launcher exits 1 with the
// reason on its standard error, and the daemon unmounts and ends.
TEST(SmbiosDriverStartTest, ADaemonThatCannotStartMakesTheLauncherFail)
{
    TempRoot root;
    TempDir files("smbiosdrv-files");
    ImageBuilder().add(Structure(1, 0x0100, 8)).addEndOfTable().writeImage(files / "table.dmi");
    const std::string device = root / "/dev/smbios";
    hwmon_testing::Subprocess::Options run;
    run.stderrPath = files / "err";
    hwmon_testing::Subprocess launcher({hwmon_testing::buildPath("bin/smbiosdrv"), "--image", files / "table.dmi",
                                        "--pid-file", files / "missing/smbiosdrv.pid"},
                                       run);
    int status = launcher.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(std::string::npos, hwmon_testing::readFile(files / "err").find("cannot open the pid file"))
        << hwmon_testing::readFile(files / "err");
    EXPECT_TRUE(hwmon_testing::waitUntil([&] { return !smbiosdrv_testing::isMountPoint(device); }));
}

TEST(SmbiosDriverStartTest, HelpDescribesTheOptions)
{
    TempDir files("smbiosdrv-files");
    hwmon_testing::Subprocess::Options run;
    run.stdoutPath = files / "out";
    hwmon_testing::Subprocess help({hwmon_testing::buildPath("bin/smbiosdrv"), "--help"}, run);
    int status = help.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string text = hwmon_testing::readFile(files / "out");
    for (const char *option : {"--image", "--event-log", "--cmos", "--foreground", "--pid-file", "--exit-with-parent"})
        EXPECT_NE(std::string::npos, text.find(option)) << option;
}
}  // namespace
