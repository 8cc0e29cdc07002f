// The library against dmidecode as a peer: for each image, a walk of every
// structure type visits each structure once (counted against what
// `dmidecode --from-dump` decodes), and the temperature, voltage and
// cooling-device records agree with dmidecode's decoding of the same
// structures.
#include "smbios_internal.h"

#include "library_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace smbios_testing;
using hwmon::smbios::kExpandWorkSize;
using smbiosimage::ImageBuilder;

// One structure as dmidecode prints it: handle, type and "Key: value"
// lines of its first level.
struct Decoded
{
    uint16_t handle = 0;
    int type = -1;
    std::map<std::string, std::string> fields;
};

// The dmidecode program: on PATH, or in the system directories that a
// non-root PATH lacks.
std::string dmidecodeProgram()
{
    const char *path = std::getenv("PATH");
    std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin";
    std::istringstream split(dirs);
    std::string dir;
    while (std::getline(split, dir, ':'))
    {
        std::string candidate = dir + "/dmidecode";
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "dmidecode";
}

std::vector<Decoded> dmidecode(const std::string &image, const std::string &output)
{
    hwmon_testing::Subprocess::Options options;
    options.stdoutPath = output;
    options.env["LC_ALL"] = "C";
    hwmon_testing::Subprocess run({dmidecodeProgram(), "--from-dump", image}, options);
    int status = run.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "dmidecode failed";
    std::vector<Decoded> decoded;
    std::istringstream lines(hwmon_testing::readFile(output));
    std::string line;
    while (std::getline(lines, line))
    {
        unsigned handle = 0, type = 0;
        if (std::sscanf(line.c_str(), "Handle 0x%x, DMI type %u,", &handle, &type) == 2)
        {
            decoded.push_back({static_cast<uint16_t>(handle), static_cast<int>(type), {}});
            continue;
        }
        size_t colon = line.find(": ");
        if (!decoded.empty() && line.size() > 1 && line[0] == '\t' && line[1] != '\t' &&
            colon != std::string::npos)
            decoded.back().fields[line.substr(1, colon - 1)] = line.substr(colon + 2);
    }
    return decoded;
}

size_t walkCount(uint8_t type)
{
    uint16_t cursor = 0;
    uint8_t buffer[kExpandWorkSize];
    size_t count = 0;
    while (SMBIOSGetRawStruct(0, type, &cursor, buffer) == 0 && count < 10000)
        ++count;
    return count;
}

// dmidecode's number with its unit, or "Unknown" as the design's 0x8000.
double number(const std::string &text)
{
    return text == "Unknown" ? NAN : std::stod(text);
}

void expectValue(const std::string &text, double value, int32_t raw, double scale)
{
    SCOPED_TRACE(text);
    if (text == "Unknown")
        EXPECT_EQ(raw, 32768);
    else
        EXPECT_NEAR(number(text), value * scale, 0.0006 * scale);
}

std::string statusText(const std::string &dmidecodeText, const char *outOfRange)
{
    static const char *known[] = {"Other", "Unknown", "OK", "Non-critical", "Critical",
                                  "Non-recoverable"};
    for (const char *k : known)
    {
        if (dmidecodeText == k)
            return k;
    }
    return outOfRange;
}

template <typename Record>
void checkProbes(const std::vector<Decoded> &decoded, int type, const Record *records,
                 size_t count, bool voltage)
{
    size_t n = 0;
    for (const Decoded &d : decoded)
    {
        if (d.type != type)
            continue;
        ASSERT_LT(n, count);
        const Record &r = records[n++];
        SCOPED_TRACE("handle " + std::to_string(d.handle));
        EXPECT_EQ(+r.handle, d.handle);
        EXPECT_EQ(+r.description, d.fields.at("Description"));
        EXPECT_EQ(+r.statusText, statusText(d.fields.at("Status"), "No information"));
        expectValue(d.fields.at("Maximum Value"), r.maxValue, r.maxRaw, 1);
        expectValue(d.fields.at("Minimum Value"), r.minValue, r.minRaw, 1);
        if (d.fields.count("Nominal Value"))
            expectValue(d.fields.at("Nominal Value"), r.nominalValue, r.nominalRaw, 1);
        // dmidecode's units: resolution in deg C or in mV, tolerance in
        // deg C or V, accuracy in percent.
        const std::string &resolution = d.fields.at("Resolution");
        if (resolution != "Unknown")
        {
            EXPECT_NEAR(number(resolution), r.resolution * (voltage ? 100 : 1), 0.0006);
        }
        const std::string &tolerance = d.fields.at("Tolerance");
        if (tolerance != "Unknown")
        {
            EXPECT_NEAR(number(tolerance), r.tolerance / (voltage ? 100 : 1), 0.0006);
        }
        const std::string &accuracy = d.fields.at("Accuracy");
        if (accuracy != "Unknown")
        {
            EXPECT_NEAR(number(accuracy), r.accuracy * 100, 0.006);
        }
    }
    EXPECT_EQ(n, count);
}

void checkCoolingDevices(const std::vector<Decoded> &decoded)
{
    for (const Decoded &d : decoded)
    {
        if (d.type != 27)
            continue;
        SCOPED_TRACE("handle " + std::to_string(d.handle));
        // Ask for the device's own type and find it among the records.
        unsigned char count = 0;
        int deviceType = -1;
        for (int t = 0; t < 32 && deviceType < 0; ++t)
        {
            CoolingDevice records[64];
            count = 64;
            ASSERT_EQ(VRXSMBIOSGetCoolingDeviceInfo(records, &count, static_cast<uint8_t>(t), 1) == 0 ||
                          count == 64,
                      true);
            for (int i = 0; i < 64 - count; ++i)
            {
                if (records[i].handle != d.handle)
                    continue;
                deviceType = t;
                const CoolingDevice &r = records[i];
                EXPECT_EQ(+r.deviceTypeText, d.fields.at("Type") == "<OUT OF SPEC>"
                                                ? std::string("No Information")
                                                : d.fields.at("Type"));
                EXPECT_EQ(+r.statusText, statusText(d.fields.at("Status"), "No Information"));
                // dmidecode leaves out a group of 0.
                auto group = d.fields.find("Cooling Unit Group");
                EXPECT_EQ(+r.unitGroup, group == d.fields.end() ? 0 : std::stoi(group->second));
                if (t == 3 && d.fields.count("Nominal Speed"))
                {
                    const std::string &speed = d.fields.at("Nominal Speed");
                    EXPECT_EQ(+r.nominalSpeed,
                              speed == "Unknown Or Non-rotating" ? 0x8000 : std::stoi(speed));
                }
            }
        }
        EXPECT_GE(deviceType, 0) << "no record for the cooling device";
    }
}

class CrossCheck : public LibraryOnDriver, public ::testing::WithParamInterface<std::string>
{
};

// The images built for the real-table cases, written once per test.
ImageBuilder buildCase(const std::string &name)
{
    ImageBuilder image;
    if (name == "server")
        return serverImage();
    if (name == "repeated_handles")
    {
        image.add(temperatureProbe(0x0010, "a", 0x63, 900, 0, 300))
            .add(temperatureProbe(0x0010, "b", 0x83, 900, 0xFF9C, 300))
            .add(voltageProbe(0x0011, "12V", 0x63, 12600, 11400, 12000))
            .add(coolingDevice(0x0000, 0x63, 3000))
            .addEndOfTable();
    }
    else if (name == "oem_468")
    {
        Structure oem(0xC1, 0xC100, 0x20);
        for (int n = 0; n < 4; ++n)
            oem.addString(std::string(110, static_cast<char>('a' + n)));
        image.add(temperatureProbe(0x2800, "before", 0x63, 900, 0, 300)).add(oem)
            .add(temperatureProbe(0x2801, "after", 0x63, 900, 0, 300))
            .addEndOfTable();
    }
    else if (name == "no_end_of_table")
    {
        image.add(chassis(0x0300, 3)).add(voltageProbe(0x1A00, "5V", 0x63, 5250, 4750, 5000));
    }
    else if (name == "dimm_64g")
    {
        Structure big(17, 0x1100, 0x5C);
        big.setWord(0x04, 0x1000).setWord(0x0A, 64).setWord(0x0C, 0x7FFF).setString(0x10, "DIMM A1")
            .setByte(0x12, 0x1A).setWord(0x15, 0xFFFF).setDword(0x1C, 65536).setDword(0x54, 4800);
        image.add(big).addEndOfTable();
    }
    else if (name == "active_passive")
    {
        image.add(coolingDevice(0x1B00, 0x70, 0x8000, 0)).add(coolingDevice(0x1B01, 0x71, 0x8000, 2))
            .add(coolingDevice(0x1B02, 0x63, 0x8000)).addEndOfTable();
    }
    else if (name == "entry_point_3")
    {
        image = serverImage();
        image.setEntryPoint(smbiosimage::EntryPointKind::Smbios3).setVersion(3, 2);
    }
    return image;
}

TEST_P(CrossCheck, WalksAndRecordsAgreeWithDmidecode)
{
    std::string image = GetParam();
    if (image.find('/') == std::string::npos)
    {
        buildCase(image).writeImage(file("image.dmi"));
        image = file("image.dmi");
    }
    ASSERT_NO_FATAL_FAILURE(serveFile(image));
    std::vector<Decoded> decoded = dmidecode(image, file("dmidecode.txt"));
    ASSERT_FALSE(decoded.empty());

    std::map<int, size_t> perType;
    for (const Decoded &d : decoded)
        ++perType[d.type];
    EXPECT_EQ(walkCount(0xFF), decoded.size());
    for (auto [type, count] : perType)
        EXPECT_EQ(walkCount(static_cast<uint8_t>(type)), count) << "type " << type;

    SensorTemperature temperatures[255];
    unsigned char count = 255;
    int status = VRXSMBIOSGetTemperatureInfo(temperatures, &count, 1);
    EXPECT_EQ(status, perType.count(28) ? 0 : SMBIOS_E_NOT_FOUND);
    checkProbes(decoded, 28, temperatures, 255u - count, false);
    SensorVoltage voltages[255];
    count = 255;
    VRXSMBIOSGetVoltageInfo(voltages, &count, 1);
    checkProbes(decoded, 26, voltages, 255u - count, true);
    checkCoolingDevices(decoded);
}

std::vector<std::string> images()
{
    std::vector<std::string> all = {"server", "repeated_handles", "oem_468", "no_end_of_table",
                                    "dimm_64g", "active_passive", "entry_point_3"};
    // The sample images the build provides, where there are any (the list
    // is also made where tests are only listed, without HWMON_BUILD_DIR).
    const char *build = std::getenv("HWMON_BUILD_DIR");
    if (build == nullptr)
        return all;
    std::error_code ec;
    for (const auto &entry :
         std::filesystem::directory_iterator(std::string(build) + "/images", ec))
    {
        if (entry.path().extension() == ".dmi")
            all.push_back(entry.path().string());
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Images, CrossCheck, ::testing::ValuesIn(images()),
                         [](const auto &info) {
                             // Sample images of the build share names with the
                             // images made here ("server"): keep them apart.
                             std::string name = std::filesystem::path(info.param).stem();
                             if (info.param.find('/') != std::string::npos)
                                 name = "sample_" + name;
                             for (char &c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });
}  // namespace
