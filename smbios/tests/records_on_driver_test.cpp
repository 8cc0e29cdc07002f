// The enumerators and the event log against the driver: count and fill
// modes, filters, the two-call protocol, memory cross-matches.
#include "smbios_internal.h"

#include "library_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace smbios_testing;
using smbiosimage::EventLogBuilder;
using smbiosimage::ImageBuilder;

constexpr uint32_t kLogAddress = 0xFED00000;

class Enumerators : public LibraryOnDriver
{
};

TEST_F(Enumerators, FillAndCountModes)
{
    ImageBuilder image;
    image.add(chassis(0x0300, 4))
        .add(temperatureProbe(0x2800, "CPU", 0x63, 0xFF38, 0x8000, 400))
        .add(voltageProbe(0x1A00, "12V", 0x83, 12600, 11400, 12000))
        .add(temperatureProbe(0x2801, "Inlet", 0x03, 500, 0, 250))
        .addEndOfTable();
    ASSERT_NO_FATAL_FAILURE(serve(image));

    SensorTemperature t[12] = {};
    unsigned char count = 12;
    ASSERT_EQ(VRXSMBIOSGetTemperatureInfo(t, &count, 1), 0);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(+t[0].handle, 0x2800);
    EXPECT_DOUBLE_EQ(t[0].maxValue, -20.0);
    EXPECT_EQ(+t[0].minRaw, 32768);
    EXPECT_STREQ(t[0].statusText, "OK");
    EXPECT_EQ(+t[1].handle, 0x2801);
    EXPECT_STREQ(t[1].description, "Inlet");
    EXPECT_STREQ(t[1].statusText, "No information");
    EXPECT_EQ(+t[2].kind, 0);

    count = 0;
    ASSERT_EQ(VRXSMBIOSGetTemperatureInfo(nullptr, &count, 0), 0);
    EXPECT_EQ(count, 2);
    count = 0;  // a full array: nothing written
    ASSERT_EQ(VRXSMBIOSGetTemperatureInfo(t, &count, 1), 0);
    count = 1;
    std::memset(t, 0, sizeof t);
    ASSERT_EQ(VRXSMBIOSGetTemperatureInfo(t, &count, 1), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(+t[1].handle, 0);
    count = 5;
    EXPECT_EQ(VRXSMBIOSGetTemperatureInfo(nullptr, &count, 1), SMBIOS_E_INVALID_PARAMETER);
    EXPECT_EQ(VRXSMBIOSGetTemperatureInfo(t, nullptr, 1), SMBIOS_E_INVALID_PARAMETER);
    count = 3;
    EXPECT_EQ(VRXSMBIOSGetTemperatureInfo(t, &count, 7), 0);  // walks only
    EXPECT_EQ(count, 3);

    SensorVoltage v[24];
    count = 24;
    ASSERT_EQ(VRXSMBIOSGetVoltageInfo(v, &count, 1), 0);
    EXPECT_EQ(count, 23);
    EXPECT_EQ(+v[0].kind, 4);
    EXPECT_DOUBLE_EQ(v[0].maxValue, 12.6);
    EXPECT_STREQ(v[0].statusText, "Non-critical");

    ChassisInfo c[4];
    count = 4;
    ASSERT_EQ(VRXSMBIOSGetChassisInfo(c, &count, 1), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(+c[0].handle, 0x0300);
    EXPECT_STREQ(c[0].securityStatusText, "Chassis is open");
}

TEST_F(Enumerators, CoolingDevicesFilteredByType)
{
    ImageBuilder image;
    image.add(coolingDevice(0x1B00, 0x67, 1000))  // power supply fan first: skipped
        .add(coolingDevice(0x1B01, 0x63, 5400))
        .add(coolingDevice(0x1B02, 0x70, 0))
        .add(coolingDevice(0x1B03, 0x83, 3600))
        .add(coolingDevice(0x1B04, 0x71, 0))
        .addEndOfTable();
    ASSERT_NO_FATAL_FAILURE(serve(image));
    CoolingDevice fans[8] = {};
    unsigned char count = 8;
    ASSERT_EQ(VRXSMBIOSGetCoolingDeviceInfo(fans, &count, 3, 1), 0);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(+fans[0].handle, 0x1B01);
    EXPECT_EQ(+fans[0].nominalSpeed, 5400);
    EXPECT_EQ(+fans[0].unitCode, 18);
    EXPECT_STREQ(fans[0].fanDescription, "No Information");
    EXPECT_STREQ(fans[0].deviceTypeText, "Fan");
    EXPECT_EQ(+fans[1].handle, 0x1B03);
    EXPECT_STREQ(fans[1].statusText, "Non-critical");
    count = 0;
    ASSERT_EQ(VRXSMBIOSGetCoolingDeviceInfo(nullptr, &count, 3, 0), 0);
    EXPECT_EQ(count, 2);

    CoolingDevice other[2] = {};
    count = 2;
    ASSERT_EQ(VRXSMBIOSGetCoolingDeviceInfo(other, &count, 0x11, 1), 0);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(other[0].deviceTypeText, "Passive Cooling");
    EXPECT_EQ(+other[0].unitCode, 0);
    EXPECT_EQ(+other[0].nominalSpeed, 0);
    count = 0;
    EXPECT_EQ(VRXSMBIOSGetCoolingDeviceInfo(nullptr, &count, 9, 0), 0);  // none of that type
    EXPECT_EQ(count, 0);
}

TEST_F(Enumerators, MemoryModulesDevicesAndEventLogInformation)
{
    Structure big(17, 0x1103, 0x5C);
    big.setWord(0x04, 0x1000).setWord(0x0A, 64).setWord(0x0C, 0x7FFF).setString(0x10, "DIMM D1")
        .setByte(0x12, 0x1A).setWord(0x15, 0xFFFF).setDword(0x1C, 65536).setDword(0x54, 4800);
    ImageBuilder image;
    image.add(memoryModule(0x0600, "DIMM A1", 0x06, 0x86))
        .add(memoryModule(0x0601, "DIMM B1", 0x7F, 0x7F))
        .add(memoryDevice(0x1100, "DIMM A1", 0x8200, 667))
        .add(memoryDevice(0x1101, "DIMM C1", 0, 0))
        .add(big)
        .add(eventLogInfo(0x0F00, 0x400, kLogAddress))
        .addEndOfTable();
    ASSERT_NO_FATAL_FAILURE(serve(image));

    MemoryModule m[4] = {};
    unsigned char count = 4;
    ASSERT_EQ(VRXSMBIOSGetMemoryModuleInfo(m, &count, 1), 0);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(m[0].memoryType, "64 bit DIMM,SDRAM(DDR)");
    EXPECT_STREQ(m[0].installedSize, "64MB,Single Bank");
    EXPECT_STREQ(m[0].enabledSize, "64MB");
    EXPECT_STREQ(m[1].memoryType, "DIMM,SDRAM");  // no device of that name
    EXPECT_STREQ(m[1].installedSize, "Not installed,Single Bank");

    PM d[4] = {};
    count = 4;
    ASSERT_EQ(VRXSMBIOSGetPMInfo(d, &count, 1), 0);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(d[0].size, "512KB");
    EXPECT_STREQ(d[0].speed, "667MHz");
    EXPECT_STREQ(d[0].installedSize, "64MB,Double Bank");  // bank from the enabled size byte
    EXPECT_STREQ(d[0].enabledSize, "64MB");
    EXPECT_STREQ(d[1].size, "Empty socket");
    EXPECT_STREQ(d[1].installedSize, "");
    EXPECT_STREQ(d[2].size, "65536MB");
    EXPECT_STREQ(d[2].speed, "4800MHz");
    EXPECT_EQ(+d[2].memoryTypeCode, 0x1A);

    SelInfo info[1];
    count = 1;
    ASSERT_EQ(VRXSMBIOSGetSELInfo(info, &count, 1), 0);
    EXPECT_EQ(+info[0].logAreaLength, 0x400);
    EXPECT_STREQ(info[0].supportedTypes,
                 "1.Single-bit ECC memory error:Multiple-Event Handle;2.System boot:None");
}

class EventLog : public LibraryOnDriver
{
protected:
    // Serves a table with memory modules and an event log of `area`
    // bytes at kLogAddress, announced as `announced` bytes long.
    void serveLog(const EventLogBuilder &log, uint16_t announced = 0, bool withLog = true)
    {
        ImageBuilder image;
        image.add(memoryModule(0x0600, "DIMM A1", 0x06, 0x06));
        if (withLog)
            image.add(eventLogInfo(0x0F00, announced ? announced : 0x400, kLogAddress));
        image.addEndOfTable();
        ASSERT_NO_FATAL_FAILURE(serve(image, log.bytes()));
    }

    // The two-call protocol as the trap daemon runs it.
    std::vector<SelRecord> readAll(int *status = nullptr)
    {
        unsigned short count = 0;
        int s = VRXSMBIOSGetSmbiosSELRecords(0, &count, nullptr);
        std::vector<SelRecord> records(count);
        if (s == 0 && count > 0)
        {
            s = VRXSMBIOSGetSmbiosSELRecords(1, &count, records.data());
            records.resize(count);
        }
        if (status)
            *status = s;
        return records;
    }
};

TEST_F(EventLog, TwoCallProtocolAndStartIndexes)
{
    EventLogBuilder log;
    log.add(0x17, {2024, 3, 1, 8, 30, 0});
    log.add(0x01, {2003, 12, 31, 23, 59, 59}, {0x00, 0x06, 0xFC, 0xFF, 0xFF, 0xFF});
    log.add(0x02, {2024, 3, 1, 9, 0, 0}, {0x77, 0x07, 0x00, 0x00, 0x00, 0x00});
    log.add(0x08, {1985, 1, 2, 3, 4, 5}, {0x00, 0x00, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00});
    log.add(0x88, {2024, 3, 2, 0, 0, 0});
    ASSERT_NO_FATAL_FAILURE(serveLog(log));

    int status = -1;
    testing::internal::CaptureStdout();
    std::vector<SelRecord> all = readAll(&status);
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0);
    EXPECT_EQ(printed, std::string("add 1 is ") + std::to_string(static_cast<int>(kLogAddress)) +
                           "\n" + "add 1 is " + std::to_string(static_cast<int>(kLogAddress)) + "\n");
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(+all[0].severity, 2);
    EXPECT_STREQ(all[0].detailText, "No Detail Information");
    EXPECT_EQ(+all[1].eventTime.tm_year, 103);
    EXPECT_EQ(+all[1].multipleEventCount, 3);
    EXPECT_STREQ(all[1].detailText, "Single-bit ECC Error - ,DIMM A1");
    EXPECT_STREQ(all[2].detailText, "Multi-bit ECC Error - ,Memory Device Locator is not found");
    EXPECT_STREQ(all[3].detailText, "No Information,PCI Memory Conflict");
    EXPECT_EQ(+all[3].eventTime.tm_year, 85);
    EXPECT_STREQ(all[4].detailText, "");

    testing::internal::CaptureStdout();
    SelRecord some[10];
    unsigned short count = 10;
    ASSERT_EQ(VRXSMBIOSGetSmbiosSELRecords(4, &count, some), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(+some[0].eventType, 0x08);
    EXPECT_EQ(+some[1].eventType, 0x88);
    count = 10;
    EXPECT_EQ(VRXSMBIOSGetSmbiosSELRecords(6, &count, some), SMBIOS_E_NOT_FOUND);
    count = 1;
    ASSERT_EQ(VRXSMBIOSGetSmbiosSELRecords(2, &count, some), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(+some[0].eventType, 0x01);
    EXPECT_EQ(VRXSMBIOSGetSmbiosSELRecords(1, &count, nullptr), SMBIOS_E_INVALID_PARAMETER);
    testing::internal::GetCapturedStdout();

    // Cleared through the control request: the log is empty.
    EXPECT_EQ(clearSmbiosSELRecord(), 0);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(readAll(&status).empty());
    EXPECT_EQ(status, 0);
    count = 1;
    EXPECT_EQ(VRXSMBIOSGetSmbiosSELRecords(1, &count, some), SMBIOS_E_NOT_FOUND);
    testing::internal::GetCapturedStdout();
}

TEST_F(EventLog, LongAndMalformedLogs)
{
    struct Case
    {
        const char *name;
        EventLogBuilder log;
        uint16_t announced;
        size_t expected;
    };
    std::vector<Case> cases;
    {
        EventLogBuilder many;
        for (unsigned i = 0; i < 300; ++i)
            many.add(0x17, {2024, 1, 1, 0, 0, i % 60});
        cases.push_back({"more_than_256", many, 0x1000, 256});
    }
    {
        EventLogBuilder shortEntry;
        shortEntry.add(0x17, {2024, 1, 1, 0, 0, 0}).addRaw({0x17, 0x05, 0, 0, 0, 0, 0, 0});
        cases.push_back({"length_below_8", shortEntry, 0x400, 1});
    }
    {
        EventLogBuilder past;
        past.add(0x17, {2024, 1, 1, 0, 0, 0}).add(0x17, {2024, 1, 1, 0, 0, 1});
        cases.push_back({"entry_runs_past_the_area", past, 16 + 8 + 4, 1});
    }
    cases.push_back({"empty", EventLogBuilder(), 0x400, 0});
    for (Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(serveLog(c.log, c.announced));
        testing::internal::CaptureStdout();
        int status = -1;
        EXPECT_EQ(readAll(&status).size(), c.expected);
        EXPECT_EQ(status, 0);
        LogBuf entries[256];
        unsigned short count = 0;
        EXPECT_EQ(getRawDataForSmbiosSELRecord(entries, &count), 0);
        EXPECT_EQ(count, c.expected);
        testing::internal::GetCapturedStdout();
        ASSERT_NO_FATAL_FAILURE(stopDriver());
    }
}

TEST_F(EventLog, MissingStructureAndAddressZero)
{
    EventLogBuilder log;
    log.add(0x17, {2024, 1, 1, 0, 0, 0});
    ASSERT_NO_FATAL_FAILURE(serveLog(log, 0, false));
    unsigned short count = 0;
    EXPECT_EQ(VRXSMBIOSGetSmbiosSELRecords(0, &count, nullptr), SMBIOS_E_NOT_FOUND);
    ASSERT_NO_FATAL_FAILURE(stopDriver());

    ImageBuilder image;
    image.add(eventLogInfo(0x0F00, 0x400, 0)).addEndOfTable();
    ASSERT_NO_FATAL_FAILURE(serve(image, log.bytes()));
    testing::internal::CaptureStdout();
    EXPECT_EQ(VRXSMBIOSGetSmbiosSELRecords(0, &count, nullptr), SMBIOS_E_LOG_DATA);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "add 1 is 0\n");
    uint16_t length = 16;
    char buffer[16];
    EXPECT_EQ(getSmbiosEventLogData({0xFF, &length, 0}, buffer, 0), SMBIOS_E_LOG_DATA);
    EXPECT_EQ(getSmbiosEventLogData({0xFF, &length, 0}, nullptr, kLogAddress), SMBIOS_E_NO_MEMORY);
}

TEST_F(EventLog, SignatureCheckOfTheDataRequest)
{
    EventLogBuilder log;
    log.setHeader({'H', 'D', 'R', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_NO_FATAL_FAILURE(serveLog(log));
    unsigned char buffer[32] = {};
    SmbiosEventLogQuery query{};
    query.length = sizeof buffer;
    query.address = kLogAddress;
    query.buffer = buffer;
    std::strcpy(query.signature, "HDR1");
    query.checkSignature = 1;
    EXPECT_EQ(SMBIOSGetEventLogData(&query), 0);
    EXPECT_EQ(buffer[16], 0xFF);
    std::strcpy(query.signature, "HDR2");
    EXPECT_EQ(SMBIOSGetEventLogData(&query), SMBIOS_E_LOG_DATA);
    query.address = kLogAddress + 1;  // not the log area
    EXPECT_EQ(SMBIOSGetEventLogData(&query), SMBIOS_E_FAILED);
}
}  // namespace
