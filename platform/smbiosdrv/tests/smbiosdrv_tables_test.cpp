// Tables as real firmware writes them, walked through the mounted driver
// from this process and cross-checked with dmidecode as a peer: every walk
// ends, visits each structure once in table order, delivers it unchanged,
// and never writes past the largest size GET_INFO reports (the walk's
// buffer ends at a guard page).
#include "DeviceClient.h"
#include "Dmidecode.h"
#include "SmbiosDriverFixture.h"
#include "SmbiosImage.h"
#include "SmbiosTable.h"
#include "FileUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace
{
using hwmon_testing::TempDir;
using hwmon_testing::TempRoot;
using smbiosdrv_testing::DriverOptions;
using smbiosdrv_testing::SmbiosDriverFixture;
using smbiosdrv_tests::DeviceClient;
using smbiosdrv_tests::DmiStructure;
using smbiosimage::EntryPointKind;
using smbiosimage::ImageBuilder;
using smbiosimage::SmbiosTable;
using smbiosimage::Structure;
using ::testing::HasSubstr;

struct TableCase
{
    const char *name;
    std::function<ImageBuilder()> build;  // empty: the sample image `sample`
    const char *sample;
    bool dmidecodeAgrees;  // dmidecode decodes the same structures (else:
                           // it also shows the broken one's header)
    std::vector<const char *> dmidecodeSays;
};

void PrintTo(const TableCase &c, std::ostream *out)
{
    *out << c.name;
}

ImageBuilder v3()
{
    ImageBuilder b;
    b.setEntryPoint(EntryPointKind::Smbios3).setVersion(3, 3);
    return b;
}

Structure system(uint16_t handle)
{
    return Structure(1, handle, 0x1B).setString(0x04, "Maker").setString(0x05, "Model");
}

Structure probe(uint16_t handle, const char *description)
{
    return Structure(28, handle, 0x16).setString(0x04, description).setByte(0x05, 0x63).setWord(0x06, 900);
}

Structure oem468()
{
    Structure oem(0xC0, 0xC000, 0xF0);
    oem.setString(0x04, std::string(200, 'O')).setString(0x05, std::string(25, 'E'));
    return oem;
}

Structure memoryDevice(uint16_t handle)
{
    // 64 GB in the extended size field, 6400 MT/s in the extended speeds.
    return Structure(17, handle, 0x5C)
        .setWord(0x04, 0x1000)
        .setWord(0x06, 0xFFFE)
        .setWord(0x08, 72)
        .setWord(0x0A, 64)
        .setWord(0x0C, 0x7FFF)
        .setByte(0x0E, 0x09)
        .setString(0x10, "DIMM_C1")
        .setByte(0x12, 0x22)
        .setWord(0x15, 0xFFFF)
        .setDword(0x1C, 65536)
        .setWord(0x20, 0xFFFF)
        .setDword(0x54, 6400)
        .setDword(0x58, 6400);
}

Structure cooling(uint16_t handle, uint8_t typeStatus, const char *description)
{
    return Structure(27, handle, 0x0F).setWord(0x04, 0xFFFF).setByte(0x06, typeStatus).setWord(0x0C, 0x8000)
        .setString(0x0E, description);
}

const TableCase kCases[] = {
    {"repeated_handles",
     [] {
         return std::move(ImageBuilder()
                              .add(system(0x0100))
                              .add(probe(0x1C00, "A"))
                              .add(probe(0x1C00, "B"))
                              .add(probe(0x1C00, "C"))
                              .add(system(0x0100))
                              .addEndOfTable());
     },
     nullptr, true, {}},
    {"handle_0_last",
     [] {
         return std::move(ImageBuilder().add(system(0x0100)).add(probe(0x1C00, "A")).add(probe(0x0000, "Z")));
     },
     nullptr, true, {"Handle 0x0000, DMI type 28"}},
    {"handle_0_first_and_last",
     [] { return std::move(ImageBuilder().add(system(0x0000)).add(probe(0x1C00, "A")).add(probe(0x0000, "Z"))); },
     nullptr, true, {}},
    {"oem_structure_of_468_bytes",
     [] { return std::move(ImageBuilder().add(system(0x0100)).add(oem468()).addEndOfTable()); }, nullptr, true,
     {"DMI type 192, 240 bytes"}},
    {"no_end_of_table",
     [] { return std::move(ImageBuilder().add(system(0x0100)).add(probe(0x1C00, "A"))); }, nullptr, true, {}},
    {"structures_after_end_of_table",
     [] { return std::move(v3().add(system(0x0100)).addEndOfTable().add(probe(0x1C00, "A")).add(system(2))); },
     nullptr, true, {}},
    {"string_number_past_the_last_string",
     [] {
         return std::move(ImageBuilder().add(Structure(1, 0x0100, 0x1B).setString(0x04, "Maker").setByte(0x05, 7))
                              .addEndOfTable());
     },
     nullptr, true, {"<BAD INDEX>"}},
    {"formatted_length_below_4",
     [] {
         return std::move(ImageBuilder().add(system(0x0100)).addRaw({2, 3, 0x00, 0x02, 0, 0}).add(system(0x0300)));
     },
     nullptr, true, {"Invalid entry length (3)"}},
    {"formatted_area_past_the_table",
     [] { return std::move(ImageBuilder().add(system(0x0100)).addRaw({2, 0x40, 0x00, 0x02, 1, 2, 3, 4})); },
     nullptr, false, {"Wrong DMI structures length"}},
    {"string_set_past_the_table",
     [] { return std::move(ImageBuilder().add(system(0x0100)).addRaw({2, 4, 0x00, 0x02, 'a', 'b', 'c'})); },
     nullptr, false, {"Wrong DMI structures length"}},
    {"memory_device_of_64_gb_with_extended_speed",
     [] {
         return std::move(v3().add(Structure(16, 0x1000, 0x17).setByte(0x04, 3).setWord(0x0D, 1))
                              .add(memoryDevice(0x1100))
                              .addEndOfTable());
     },
     nullptr, true, {"Size: 64 GB", "Speed: 6400 MT/s", "Configured Memory Speed: 6400 MT/s"}},
    {"active_and_passive_cooling",
     [] {
         return std::move(ImageBuilder()
                              .add(cooling(0x1B00, 0x63, "Fan"))
                              .add(cooling(0x1B01, 0x70, "Pump"))
                              .add(cooling(0x1B02, 0x71, "Heat sink"))
                              .addEndOfTable());
     },
     nullptr, true, {"Type: Active Cooling", "Type: Passive Cooling"}},
    {"smbios3_maximum_size_beyond_the_table",
     [] { return std::move(v3().add(system(0x0100)).add(probe(0x1C00, "A")).addEndOfTable().setTableLength(0x8000)); },
     nullptr, true, {"SMBIOS 3.3.0 present"}},
    {"smbios3_without_end_of_table", [] { return std::move(v3().add(system(0x0100)).add(oem468())); }, nullptr,
     true, {}},
    {"sample_server", nullptr, "images/server.dmi", true, {"SMBIOS 2.8 present", "43 structures"}},
    {"sample_desktop", nullptr, "images/desktop.dmi", true, {"SMBIOS 3.2.0 present"}},
};

class TableWalkTest : public ::testing::TestWithParam<TableCase>
{
};

TEST_P(TableWalkTest, WalkEndsAndVisitsEachStructureOnceAsDmidecodeSees)
{
    const TableCase &c = GetParam();
    TempRoot root;
    TempDir files("smbiosdrv-case");
    std::string image = c.build ? files / "case.dmi" : hwmon_testing::buildPath(c.sample);
    if (c.build)
        c.build().writeImage(image);
    SmbiosTable table = SmbiosTable::fromImage(smbiosimage::readFileBytes(image));

    DriverOptions options;
    options.image = image;
    SmbiosDriverFixture driver(root, options);
    ASSERT_TRUE(driver.start());
    DeviceClient client(driver.devicePath());
    ASSERT_TRUE(client.isOpen());

    DeviceClient::Info info{};
    ASSERT_EQ(0, client.getInfo(info));
    EXPECT_EQ(table.structures().size(), info.count);
    EXPECT_EQ(table.largestStructure(), info.largest);

    DeviceClient::Walk walk = client.walk(table.structures().size() + 1);
    EXPECT_EQ(0, walk.error);
    ASSERT_EQ(table.structures().size(), walk.structures.size()) << "the walk did not end after the last";
    for (size_t i = 0; i < walk.structures.size(); ++i)
        EXPECT_EQ(table.bytes(i), walk.structures[i]) << "structure " << i;
    EXPECT_EQ(SMBIOS_HANDLE_END, walk.cursors.back());
    EXPECT_EQ(walk.cursors.size(), std::set<uint16_t>(walk.cursors.begin(), walk.cursors.end()).size());

    smbiosdrv_tests::DmidecodeRun dmidecode = smbiosdrv_tests::runDmidecode(image);
    for (const char *text : c.dmidecodeSays)
        EXPECT_THAT(dmidecode.text, HasSubstr(text));
    std::vector<DmiStructure> walked;
    for (const auto &s : walk.structures)
        walked.push_back({smbiosimage::getWord(&s[2]), s[0], s[1]});
    if (c.dmidecodeAgrees)
        EXPECT_EQ(dmidecode.structures, walked) << dmidecode.text;
    else  // dmidecode shows the broken structure's header too; the driver serves those before it
    {
        ASSERT_LT(walked.size(), dmidecode.structures.size()) << dmidecode.text;
        EXPECT_EQ(std::vector<DmiStructure>(dmidecode.structures.begin(),
                                            dmidecode.structures.begin() + static_cast<long>(walked.size())),
                  walked);
    }
    EXPECT_TRUE(driver.stop());
}

INSTANTIATE_TEST_SUITE_P(FirmwareTables, TableWalkTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TableCase> &info) { return std::string(info.param.name); });
}  // namespace
