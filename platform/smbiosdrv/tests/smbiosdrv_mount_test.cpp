// The driver as a client process sees it: mounted on $HWMON_ROOT/dev/smbios,
// answering raw requests whose buffers live in this (the test) process.
#include "DeviceClient.h"
#include "EventLog.h"
#include "SmbiosDriverFixture.h"
#include "SmbiosImage.h"

#include <gtest/gtest.h>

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

TEST(SmbiosDriverStartTest, RefusesAMalformedImageWithAClearMessage)
{
    TempRoot root;
    TempDir files("smbiosdrv-files");
    std::vector<uint8_t> image = ImageBuilder().addEndOfTable().image();
    image[0x04] ^= 0x01;  // checksum
    hwmon_testing::writeFile(files / "bad.dmi", std::string(image.begin(), image.end()));
    DriverOptions options;
    options.image = files / "bad.dmi";
    SmbiosDriverFixture driver(root, options);
    ::testing::AssertionResult started = driver.start();
    EXPECT_FALSE(started);
    EXPECT_NE(std::string::npos, driver.output().find("bad checksum")) << driver.output();
    EXPECT_FALSE(smbiosdrv_testing::isMountPoint(driver.devicePath()));
}
}  // namespace
