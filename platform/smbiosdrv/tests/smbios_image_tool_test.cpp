// Text descriptions of images, event logs and CMOS banks, and the
// smbios-image command that reads and writes them.
#include "ByteOrder.h"
#include "EventLog.h"
#include "FileUtil.h"
#include "ImageDescription.h"
#include "SmbiosImage.h"
#include "SmbiosTable.h"
#include "hwmon_testing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

namespace
{
using namespace smbiosimage;
using ::testing::HasSubstr;
using Bytes = std::vector<uint8_t>;

TEST(ImageDescriptionTest, SampleImagesPrintAsTextThatBuildsTheSameImage)
{
    for (const char *sample : {"images/server.dmi", "images/desktop.dmi"})
    {
        SCOPED_TRACE(sample);
        Bytes image = readFileBytes(hwmon_testing::buildPath(sample));
        std::string text = describeImage(SmbiosTable::fromImage(image));
        EXPECT_EQ(image, parseImageDescription(text, "printed").image()) << text;
    }
}

TEST(ImageDescriptionTest, NamedFieldsLandAtTheirOffsets)
{
    ImageBuilder built = parseImageDescription(R"(
        version 3.1.1
        entry-point 3
        structure 28 handle 0x1C05     # a probe
            description "CPU \"1\" \x41"
            location-status 0x63
            maximum 1000
            minimum -200
            nominal 0x8000
        end
        structure 0xC0 handle 0xC000 length 8
            word 4 0xBEEF
            bytes 6 01 0x02
            strings "unreferenced"
        end
        raw 7F 04 FF FE 00 00
    )",
                                               "inline");
    EXPECT_EQ(EntryPointKind::Smbios3, built.entryPointKind());
    SmbiosTable table = SmbiosTable::fromImage(built.image());
    EXPECT_EQ(1, table.entryPoint().docrev);
    ASSERT_EQ(3u, table.structures().size());
    Bytes probe = table.bytes(0);
    EXPECT_EQ(0x16, probe[1]);
    EXPECT_EQ(0x1C05, getWord(&probe[2]));
    EXPECT_EQ(1, probe[4]);
    EXPECT_EQ(0x63, probe[5]);
    EXPECT_EQ(1000, getWord(&probe[6]));
    EXPECT_EQ(0xFF38, getWord(&probe[8]));
    EXPECT_EQ(0x8000, getWord(&probe[0x14]));
    EXPECT_THAT(table.strings(0), ::testing::ElementsAre("CPU \"1\" A"));
    Bytes oem = table.bytes(1);
    oem.resize(8);
    EXPECT_EQ((Bytes{0xC0, 8, 0x00, 0xC0, 0xEF, 0xBE, 1, 2}), oem);
    EXPECT_THAT(table.strings(1), ::testing::ElementsAre("unreferenced"));
}

// String sets that the builder would number differently (unreferenced,
// out of order, repeated, a number past the last string) print with
// explicit numbers and still build the same bytes.
TEST(ImageDescriptionTest, OddStringSetsSurviveTheRoundTrip)
{
    Structure reversed(1, 0x0100, 0x1B);
    reversed.addString("second");
    reversed.addString("first");
    reversed.addString("second");
    reversed.setByte(0x04, 2).setByte(0x05, 1).setByte(0x06, 3).setByte(0x07, 9);
    ImageBuilder builder;
    builder.add(reversed).add(Structure(0xC1, 0xC100, 6).setString(4, "oem").setByte(5, 0xAA)).addEndOfTable();
    builder.setTableLength(static_cast<uint32_t>(builder.table().size() + 10));
    Bytes image = builder.image();
    SmbiosTable table = SmbiosTable::fromImage(image);
    std::string text = describeImage(table);
    EXPECT_THAT(text, HasSubstr("strings \"second\" \"first\" \"second\""));
    EXPECT_THAT(text, HasSubstr("table-length"));
    EXPECT_EQ(image, parseImageDescription(text, "printed").image()) << text;
}

// A string set the builder cannot make - one that begins with an empty
// string, so the walk sees text after a NUL where the strings seem to end -
// prints as the structure's raw bytes and still builds the same table.
TEST(ImageDescriptionTest, StringSetsTheBuilderCannotMakePrintAsRawBytes)
{
    Bytes odd = Structure(0, 0x0000, 0x0C).setByte(0x05, 1).bytes();
    odd.pop_back();  // the string set's double zero becomes "", "LGA1700"
    odd.insert(odd.end(), {'L', 'G', 'A', '1', '7', '0', '0', 0, 0});
    ImageBuilder builder;
    builder.add(Structure(1, 0x0100, 0x1B).setString(0x04, "Maker")).addRaw(odd).addEndOfTable();
    Bytes image = builder.image();
    SmbiosTable table = SmbiosTable::fromImage(image);
    ASSERT_EQ(table.structures().size(), 3u);
    ASSERT_TRUE(table.warnings().empty());
    std::string text = describeImage(table);
    EXPECT_THAT(text, HasSubstr("\nraw 00 0C 00 00 00 01 "));
    EXPECT_EQ(image, parseImageDescription(text, "printed").image()) << text;
}

TEST(ImageDescriptionTest, ErrorsNameTheLine)
{
    struct Case
    {
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {"version two", "src:1: expected a version"},
        {"\nentry-point 4", "src:2: entry-point is 2"},
        {"frobnicate 1", "src:1: unknown keyword 'frobnicate'"},
        {"structure 28 handle 0x10000\nend", "src:1: '0x10000' is not a number of 2 byte(s)"},
        {"structure 200 handle 1\nend", "src:1: structure type 200 has no named fields"},
        {"structure 28 handle 1\n  speed 3\nend", "src:2: unknown field 'speed' for structure type 28"},
        {"structure 28 handle 1\n  maximum 70000\nend", "src:2: '70000' is not a number"},
        {"structure 28 handle 1\n  location-status -1\nend", "src:2: '-1' is not a number"},
        {"structure 28 handle 1\n  word 0x15 1\nend", "src:2: field at offset 21 is outside"},
        {"structure 28 handle 1\n  description \"open\nend", "src:2: unterminated string"},
        {"structure 28 handle 1\n  description \"\\q\"\nend", "src:2: unknown escape"},
        {"structure 28 handle 1\n", "structure opened at src:1 is not closed"},
        {"structure 28 handle 1\nstructure 28 handle 2\nend", "src:2: the structure opened at src:1"},
        {"structure 28 handle 1 length 3\nend", "src:1: a structure is at least 4 bytes long"},
        {"raw 0G", "src:1: '0G' is not a number"},
        {"structure 1 handle 1\n  uuid 01 02\nend", "src:2: 'uuid' needs 16 value(s)"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.text);
        try
        {
            parseImageDescription(c.text, "src");
            ADD_FAILURE() << "accepted";
        }
        catch (const DescriptionError &e)
        {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

TEST(LogDescriptionTest, ListsEntriesAsTextThatBuildsTheSameLog)
{
    Bytes log = readFileBytes(hwmon_testing::buildPath("images/server.sel"));
    std::string text = describeLog(log);
    EXPECT_THAT(text, HasSubstr("entry 0x01 2024-03-01 09:12:44 00 06 FC FF FF FF  # Single-bit ECC memory error"));
    EXPECT_EQ(log, parseLogDescription(text, "listed").bytes());

    // Entries that the entry form cannot say (read flag, bad BCD) list as
    // raw bytes; a malformed tail is noted.
    EventLogBuilder odd;
    odd.addRaw({0x17, 0x88, 0x24, 0x01, 0x02, 0x03, 0x04, 0x05});
    odd.addRaw({0x17, 0x08, 0xA0, 0x01, 0x02, 0x03, 0x04, 0x05});
    odd.addRaw({0x90, 0x08, 0x24, 0x01, 0x02, 0x03, 0x04, 0x05});
    odd.addRaw({0x16, 0x03});
    text = describeLog(odd.bytes());
    EXPECT_THAT(text, HasSubstr("raw 17 88 24 01 02 03 04 05  # System boot"));
    EXPECT_THAT(text, HasSubstr("raw 17 08 A0 01 02 03 04 05"));
    EXPECT_THAT(text, HasSubstr("entry 0x90 2024-01-02 03:04:05  # OEM-specific"));
    EXPECT_THAT(text, HasSubstr("# the log ends early: entry at offset 40 has length 3, below 8"));
}

TEST(LogDescriptionTest, RefusesBadEntries)
{
    const char *bad[] = {
        "entry 0x17 2024-03-01",           "entry 0x17 2024-3-1x 00:00:00",   "entry 0x17 1979-01-01 00:00:00",
        "entry 0x17 2024-01-01 24:00:00",  "entry 0x100 2024-01-01 00:00:00", "header 00 01",
        "frob",
    };
    for (const char *text : bad)
    {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseLogDescription(text, "src"), DescriptionError);
    }
    EXPECT_THROW(parseLogEntry({"1", "2024-01-01", "00:00:00", "00 01"}), DescriptionError);
}

TEST(CmosDescriptionTest, SetsRegistersOfA256ByteBank)
{
    Bytes bank = parseCmosDescription("0x88 0x20  # chassis setting\n14 0xFF\n", "src");
    ASSERT_EQ(256u, bank.size());
    EXPECT_EQ(0x20, bank[0x88]);
    EXPECT_EQ(0xFF, bank[14]);
    EXPECT_EQ(0, bank[0]);
    EXPECT_THROW(parseCmosDescription("0x100 1", "src"), DescriptionError);
    EXPECT_THROW(parseCmosDescription("0x88", "src"), DescriptionError);
    Bytes server = readFileBytes(hwmon_testing::buildPath("images/server.cmos"));
    ASSERT_EQ(256u, server.size());
    EXPECT_EQ(0x20, server[0x88] & 0x20) << "the sample server's chassis-setting bit";
}

class SmbiosImageCommandTest : public ::testing::Test
{
protected:
    // Exit status and standard output of one run.
    std::pair<int, std::string> run(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {hwmon_testing::buildPath("bin/smbios-image")};
        argv.insert(argv.end(), args.begin(), args.end());
        hwmon_testing::Subprocess::Options options;
        options.stdoutPath = _dir / ("out" + std::to_string(++_runs));
        options.stderrPath = _dir / ("err" + std::to_string(_runs));
        hwmon_testing::Subprocess tool(argv, options);
        int status = tool.wait();
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, hwmon_testing::readFile(options.stdoutPath)};
    }
    std::string lastError() { return hwmon_testing::readFile(_dir / ("err" + std::to_string(_runs))); }

    hwmon_testing::TempDir _dir{"smbios-image"};
    int _runs = 0;
};

TEST_F(SmbiosImageCommandTest, BuildsPrintsAndEditsFiles)
{
    hwmon_testing::writeFile(_dir / "case.txt", "structure 1 handle 0x0100\n    manufacturer \"M\"\nend\n");
    EXPECT_EQ(0, run({"build", _dir / "case.txt", _dir / "case.dmi"}).first);
    auto printed = run({"print", _dir / "case.dmi"});
    EXPECT_EQ(0, printed.first);
    EXPECT_THAT(printed.second, HasSubstr("manufacturer \"M\""));

    const std::string log = _dir / "case.sel";
    EXPECT_EQ(0, run({"log", "append", log, "0x17", "2024-03-01", "08:00:00"}).first);
    EXPECT_EQ(0, run({"log", "append", log, "1", "2024-03-01", "09:00:00", "00", "06", "FC", "FF", "FF", "FF"}).first);
    auto listed = run({"log", "list", log});
    EXPECT_THAT(listed.second, HasSubstr("entry 0x17 2024-03-01 08:00:00"));
    EXPECT_THAT(listed.second, HasSubstr("entry 0x01 2024-03-01 09:00:00 00 06 FC FF FF FF"));
    EXPECT_EQ(0, run({"log", "clear", log}).first);
    EXPECT_EQ(defaultLogHeader(), readFileBytes(log));

    EXPECT_EQ(1, run({"log", "append", log, "0x17", "2024-02-30x", "08:00:00"}).first);
    EXPECT_THAT(lastError(), HasSubstr("smbios-image: "));
    EXPECT_EQ(1, run({"print", _dir / "case.txt"}).first);
    EXPECT_THAT(lastError(), HasSubstr("no SMBIOS entry point"));
    EXPECT_EQ(2, run({"frobnicate"}).first);
    EXPECT_EQ(2, run({}).first);
}
}  // namespace
