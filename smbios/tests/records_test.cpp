// The record conversions as pure functions over structure bytes: probes,
// cooling devices, chassis, memory modules and devices, and the event-log
// information. Structures are built, then copied and expanded the way the
// library delivers them.
#include "smbios_internal.h"

#include "SmbiosImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace hwmon::smbios;
using smbiosimage::Structure;
using Bytes = std::vector<uint8_t>;

// The first `fetchSize` bytes of the expanded form of `s`, as a fetch of
// the library hands them to a conversion.
Bytes expanded(const Structure &s, size_t fetchSize)
{
    Bytes raw = s.bytes();
    Bytes work(kExpandWorkSize);
    copyStructure(raw.data(), raw.size(), work.data(), work.size());
    Bytes out(kDataSize, 0);
    uint16_t room = kDataSize;
    EXPECT_EQ(expandStructure(out.data(), &room, work.data(), work.size()), 0);
    out.resize(fetchSize);
    return out;
}

Structure probe(uint8_t type, uint8_t status, uint16_t maximum, uint8_t length = 0x16)
{
    Structure s(type, 0x2801, length);
    s.setString(0x04, "CPU Core").setByte(0x05, status).setWord(0x06, maximum)
        .setWord(0x08, 0x0000).setWord(0x0A, 250).setWord(0x0C, 5).setWord(0x0E, 150);
    if (length >= 0x16)
        s.setWord(0x14, 0x0190);
    return s;
}

TEST(ProbeRecord, TemperatureValuesAndTexts)
{
    Bytes e = expanded(probe(28, 0x63, 0xFF38), 85);
    SensorTemperature t;
    ASSERT_EQ(convertTemperature(e.data(), e.size(), &t), 0);
    EXPECT_EQ(+t.kind, 1);
    EXPECT_EQ(+t.handle, 0x2801);
    EXPECT_DOUBLE_EQ(t.maxValue, -20.0);
    EXPECT_EQ(+t.maxRaw, -200);
    EXPECT_DOUBLE_EQ(t.minValue, 0.0);
    EXPECT_DOUBLE_EQ(t.nominalValue, 40.0);
    EXPECT_EQ(+t.nominalRaw, 400);
    EXPECT_DOUBLE_EQ(t.resolution, 0.25);
    EXPECT_DOUBLE_EQ(t.tolerance, 0.5);
    EXPECT_DOUBLE_EQ(t.accuracy, 0.015);
    EXPECT_STREQ(t.description, "CPU Core");
    EXPECT_STREQ(t.statusText, "OK");
}

TEST(ProbeRecord, VoltageScalesByThousand)
{
    Bytes e = expanded(probe(26, 0xA3, 0xFF38), 85);
    SensorVoltage v;
    ASSERT_EQ(convertVoltage(e.data(), e.size(), &v), 0);
    EXPECT_EQ(+v.kind, 4);
    EXPECT_DOUBLE_EQ(v.maxValue, -0.2);
    EXPECT_EQ(+v.maxRaw, -200);
    EXPECT_DOUBLE_EQ(v.nominalValue, 0.4);
    EXPECT_DOUBLE_EQ(v.resolution, 0.25);
    EXPECT_STREQ(v.statusText, "Critical");
}

TEST(ProbeRecord, UnknownValuesStatusesAndShortStructures)
{
    struct Case
    {
        const char *name;
        uint8_t status;
        uint16_t maximum;
        uint8_t length;
        const char *statusText;
        double maxValue;
        int32_t maxRaw;
        int32_t nominalRaw;
    };
    const Case cases[] = {
        {"unknown_maximum", 0x63, 0x8000, 0x16, "OK", 32768.0, 32768, 400},
        {"status_zero", 0x03, 100, 0x16, "No information", 10.0, 100, 400},
        {"status_seven", 0xE3, 100, 0x16, "No information", 10.0, 100, 400},
        {"status_other", 0x23, 0x7FFF, 0x16, "Other", 3276.7, 32767, 400},
        {"no_nominal_value", 0x63, 100, 0x14, "OK", 10.0, 100, 32768},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes e = expanded(probe(28, c.status, c.maximum, c.length), 85);
        SensorTemperature t;
        ASSERT_EQ(convertTemperature(e.data(), e.size(), &t), 0);
        EXPECT_STREQ(t.statusText, c.statusText);
        EXPECT_DOUBLE_EQ(t.maxValue, c.maxValue);
        EXPECT_EQ(+t.maxRaw, c.maxRaw);
        EXPECT_EQ(+t.nominalRaw, c.nominalRaw);
    }
}

TEST(ProbeRecord, LongDescriptionKeeps63Characters)
{
    Structure s = probe(28, 0x63, 100);
    s.setString(0x04, std::string(80, 'p'));
    Bytes e = expanded(s, 85);
    SensorTemperature t;
    ASSERT_EQ(convertTemperature(e.data(), e.size(), &t), 0);
    EXPECT_EQ(std::string(t.description), std::string(63, 'p'));
    EXPECT_DOUBLE_EQ(t.maxValue, 10.0);  // later fields stay in place
}

TEST(CoolingDeviceRecord, FanTypesAndTexts)
{
    struct Case
    {
        const char *name;
        uint8_t typeAndStatus;
        uint8_t requested;
        const char *typeText;
        const char *statusText;
        uint16_t speed;
        uint16_t unitCode;
        const char *fanText;
    };
    const Case cases[] = {
        {"fan", 0x63, 3, "Fan", "OK", 5400, 18, "No Information"},
        {"chip_fan_other_status", 0x25, 5, "Chip Fan", "Other", 0, 0, ""},
        {"active_cooling", 0x70, 0x10, "Active Cooling", "OK", 0, 0, ""},
        {"passive_cooling", 0xB1, 0x11, "Passive Cooling", "Critical", 0, 0, ""},
        {"reserved_type", 0x6A, 0x0A, "No Information", "OK", 0, 0, ""},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Structure s(27, 0x1B00, 0x0F);
        s.setWord(0x04, 0xFFFF).setByte(0x06, c.typeAndStatus).setByte(0x07, 2)
            .setDword(0x08, 0).setWord(0x0C, 5400).setString(0x0E, "Fan 1");
        Bytes e = expanded(s, 14);
        CoolingDevice d;
        ASSERT_EQ(convertCoolingDevice(e.data(), e.size(), c.requested, &d), 0);
        EXPECT_EQ(+d.handle, 0x1B00);
        EXPECT_EQ(+d.typeAndStatus, c.typeAndStatus);
        EXPECT_EQ(+d.unitGroup, 2);
        EXPECT_STREQ(d.deviceTypeText, c.typeText);
        EXPECT_STREQ(d.statusText, c.statusText);
        EXPECT_EQ(+d.nominalSpeed, c.speed);
        EXPECT_EQ(+d.unitCode, c.unitCode);
        EXPECT_STREQ(d.fanDescription, c.fanText);
    }
}

TEST(ChassisRecord, SecurityStatusText)
{
    Structure s(3, 0x0300, 0x15);
    s.setByte(0x05, 0x17).setByte(0x0C, 4);
    Bytes raw = s.bytes();
    ChassisInfo c;
    ASSERT_EQ(convertChassis(raw.data(), raw.size(), &c), 0);
    EXPECT_EQ(+c.handle, 0x0300);
    EXPECT_EQ(+c.securityStatus, 4);
    EXPECT_STREQ(c.securityStatusText, "Chassis is open");

    Structure short_(3, 0x0301, 0x09);
    raw = short_.bytes();
    ASSERT_EQ(convertChassis(raw.data(), raw.size(), &c), 0);
    EXPECT_EQ(+c.handle, 0x0301);
    EXPECT_EQ(+c.securityStatus, 0);
    EXPECT_STREQ(c.securityStatusText, "No Information");
}

Structure module(uint8_t installed, uint8_t enabled, uint8_t speed = 60,
                 const std::string &socket = "DIMM A1")
{
    Structure s(6, 0x0600, 0x0C);
    s.setString(0x04, socket).setByte(0x05, 0x01).setByte(0x06, speed)
        .setWord(0x07, 0x0500).setByte(0x09, installed).setByte(0x0A, enabled);
    return s;
}

TEST(MemoryModuleRecord, SizesBanksSpeedAndType)
{
    struct Case
    {
        const char *name;
        uint8_t installed, enabled, speed;
        const char *installedText, *enabledText, *speedText;
    };
    const Case cases[] = {
        {"single_bank", 0x06, 0x06, 60, "64MB,Single Bank", "64MB", "60ns"},
        {"double_bank", 0x86, 0x86, 70, "64MB,Double Bank", "64MB", "70ns"},
        {"not_installed", 0x7F, 0x7E, 0, "Not installed,Single Bank",
         "Module is installed,but no memory has been enabled", "unknown"},
        {"not_enabled", 0x7E, 0x7F, 0, "Module is installed,but no memory has been enabled,Single Bank",
         "Not installed", "unknown"},
        {"not_determinable", 0x7D, 0x7D, 0, "Not determinable,Single Bank", "0MB", "unknown"},
        {"low_bits_of_2_to_31", 0x1F, 0x20, 60, "-2147483648MB,Single Bank", "0MB", "60ns"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes e = expanded(module(c.installed, c.enabled, c.speed), 75);
        MemoryModule m;
        convertMemoryModule(e.data(), e.size(), &m);
        EXPECT_EQ(+m.handle, 0x0600);
        EXPECT_STREQ(m.installedSize, c.installedText);
        EXPECT_STREQ(m.enabledSize, c.enabledText);
        EXPECT_STREQ(m.speed, c.speedText);
        EXPECT_STREQ(m.socketDesignation, "DIMM A1");
        EXPECT_STREQ(m.memoryType, "DIMM,SDRAM");
    }
}

Structure device(uint16_t size, uint16_t speed, uint8_t length = 0x1B,
                 uint32_t extendedSize = 0, uint32_t extendedSpeed = 0)
{
    Structure s(17, 0x1100, length);
    s.setWord(0x04, 0x1000).setWord(0x0A, 64).setWord(0x0C, size).setString(0x10, "DIMM A1")
        .setString(0x11, "BANK 0").setByte(0x12, 0x12).setWord(0x15, speed)
        .setString(0x17, "Maker");
    if (length >= 0x20)
        s.setDword(0x1C, extendedSize);
    if (length >= 0x58)
        s.setDword(0x54, extendedSpeed);
    return s;
}

TEST(MemoryDeviceRecord, SizesAndSpeedsIncludingExtendedFields)
{
    struct Case
    {
        const char *name;
        Structure structure;
        const char *size, *speed;
    };
    const Case cases[] = {
        {"kilobytes", device(0x8200, 667), "512KB", "667MHz"},
        {"megabytes", device(0x0200, 0), "512MB", "unknown"},
        {"empty", device(0, 0), "Empty socket", "unknown"},
        {"unknown", device(0xFFFF, 0), "unknown", "unknown"},
        {"extended_64g", device(0x7FFF, 0xFFFF, 0x5C, 65536, 4800), "65536MB", "4800MHz"},
        {"extended_size_only", device(0x7FFF, 3200, 0x28, 0x80008000), "32768MB", "3200MHz"},
        {"escape_without_field", device(0x7FFF, 0xFFFF, 0x1B), "32767MB", "65535MHz"},
        {"speed_escape_too_short", device(0x4000, 0xFFFF, 0x28, 0), "16384MB", "65535MHz"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes e = expanded(c.structure, kDataSize);
        PM d;
        convertMemoryDevice(e.data(), e.size(), &d);
        EXPECT_EQ(+d.handle, 0x1100);
        EXPECT_EQ(+d.arrayHandle, 0x1000u);
        EXPECT_EQ(+d.memoryTypeCode, 0x12);
        EXPECT_STREQ(d.deviceLocator, "DIMM A1");
        EXPECT_STREQ(d.size, c.size);
        EXPECT_STREQ(d.speed, c.speed);
        EXPECT_STREQ(d.installedSize, "");
    }
}

TEST(MemoryCrossMatch, RefinesTypeAndCopiesSizes)
{
    MemoryModule m;
    Bytes me = expanded(module(0x86, 0x07), 75);
    convertMemoryModule(me.data(), me.size(), &m);
    Bytes de = expanded(device(0x0400, 400), 405);
    refineMemoryType(&m, de.data(), de.size());
    EXPECT_STREQ(m.memoryType, "64 bit DIMM,SDRAM(DDR)");

    // The refined text is cut to 63 characters.
    std::memset(m.memoryType, 'T', 60);
    m.memoryType[60] = '\0';
    refineMemoryType(&m, de.data(), de.size());
    EXPECT_EQ(std::string(m.memoryType), "64 bit " + std::string(56, 'T'));

    PM d;
    convertMemoryDevice(de.data(), de.size(), &d);
    sizesFromModule(&d, me.data(), me.size());
    // The bank text follows bit 7 of the enabled size byte.
    EXPECT_STREQ(d.installedSize, "64MB,Single Bank");
    EXPECT_STREQ(d.enabledSize, "128MB");
}

Structure eventLogStructure(std::vector<std::pair<uint8_t, uint8_t>> descriptors,
                            uint8_t announced)
{
    Structure s(15, 0x0F00, static_cast<uint8_t>(0x17 + 2 * descriptors.size()));
    s.setWord(0x04, 0x400).setWord(0x06, 0).setWord(0x08, 0x10).setByte(0x0A, 3)
        .setByte(0x0B, 1).setDword(0x0C, 7).setDword(0x10, 0xFED00000).setByte(0x14, 1)
        .setByte(0x15, announced).setByte(0x16, 2);
    for (size_t i = 0; i < descriptors.size(); ++i)
        s.setByte(0x17 + 2 * i, descriptors[i].first).setByte(0x18 + 2 * i, descriptors[i].second);
    return s;
}

TEST(EventLogInformation, FieldsAndSupportedTypes)
{
    Bytes e = expanded(eventLogStructure({{1, 1}, {0x17, 0}}, 2), 1023);
    SelInfo info;
    convertSelInfo(e.data(), e.size(), &info);
    EXPECT_EQ(+info.handle, 0x0F00);
    EXPECT_EQ(+info.logAreaLength, 0x400);
    EXPECT_EQ(+info.logDataStart, 0x10);
    EXPECT_EQ(+info.descriptorCount, 2);
    EXPECT_EQ(+info.descriptorLength, 2);
    EXPECT_STREQ(info.accessMethodText, "Memory-mapped physical 32-bit address");
    EXPECT_STREQ(info.logStatusText, "valid but not full");
    EXPECT_STREQ(info.supportedTypes, "1.Single-bit ECC memory error:Handle;2.System boot:None");

    // More descriptors announced than the structure holds: the list ends
    // with the last one present.
    e = expanded(eventLogStructure({{0x88, 0}}, 40), 1023);
    convertSelInfo(e.data(), e.size(), &info);
    EXPECT_STREQ(info.supportedTypes, "1.AC Power Recovery:None");
}

TEST(EventLogInformation, LongListIsCutAtTheEndOfTheArea)
{
    std::vector<std::pair<uint8_t, uint8_t>> many(10, {0x0E, 6});
    Bytes e = expanded(eventLogStructure(many, 10), 1023);
    SelInfo info;
    convertSelInfo(e.data(), e.size(), &info);
    std::string types = info.supportedTypes;
    // Entries of about 100 characters: the fifth is cut where the 512
    // bytes end and ends the list.
    EXPECT_EQ(types.size(), sizeof info.supportedTypes - 1);
    EXPECT_EQ(types.rfind("1.Logging disabled", 0), 0u);
    EXPECT_NE(types.find(";5.Logging disabled"), std::string::npos);
    EXPECT_EQ(types.find(";6."), std::string::npos);
}
}  // namespace
