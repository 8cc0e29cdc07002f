// Fuzz target: the event-log area walk and the 417-byte SelRecord
// conversion, and the trap daemon's mapping of the records to Platform
// Event Trap ids. The input is the announced area length (two bytes) and
// the event-log area the driver serves (from memory) behind a fixed table
// (the event-log structure and two memory modules whose socket
// designations ECC entries name). The library reads the area through the driver in-process, counts
// the entries and converts them from several start indexes; the area is
// also split and converted directly.
#include "FuzzSupport.h"
#include "InProcessDriver.h"
#include "PetMapping.h"
#include "SmbiosImage.h"
#include "smbios_access.h"
#include "smbios_internal.h"

#include <algorithm>
#include <vector>

namespace
{
using namespace hwmon::smbios;
using smbiosimage::Structure;

constexpr uint32_t kLogAddress = 0x000E0000;
constexpr uint16_t kModuleHandles[] = {0x0600, 0x0602};

smbiosimage::SmbiosTable logTable(uint16_t areaLength)
{
    smbiosimage::ImageBuilder image;
    const char *sockets[] = {"DIMM_A1", "DIMM_B1"};
    for (size_t i = 0; i < std::size(kModuleHandles); ++i)
    {
        image.add(Structure(6, kModuleHandles[i], 0x0C)
                      .setString(0x04, sockets[i])
                      .setByte(0x06, 60)
                      .setWord(0x07, 0x0400)
                      .setByte(0x09, 0x0B)
                      .setByte(0x0A, 0x0B));
    }
    image.add(Structure(15, 0x0F00, 0x17 + 2 * 2)
                  .setWord(0x04, areaLength)
                  .setWord(0x06, 0)
                  .setWord(0x08, 16)
                  .setByte(0x0A, 3)
                  .setByte(0x0B, 1)
                  .setDword(0x10, kLogAddress)
                  .setByte(0x14, 1)
                  .setByte(0x15, 2)
                  .setByte(0x16, 2)
                  .setBytes(0x17, {0x01, 0x03, 0x08, 0x04}));
    image.addEndOfTable();
    return hwmon_fuzz::firmwareTable(image.table());
}

void checkRecord(const SelRecord &record)
{
    FUZZ_CHECK(hwmon_fuzz::terminated(record.eventTypeText, sizeof record.eventTypeText),
               "eventTypeText is not terminated");
    FUZZ_CHECK(hwmon_fuzz::terminated(record.detailText, sizeof record.detailText),
               "detailText is not terminated");
    FUZZ_CHECK(record.dataLength <= sizeof record.variableData,
               "dataLength " << unsigned(record.dataLength));

    int32_t ids[seltrap::kMaxPetIds];
    int count = 0;
    seltrap::getPetIds(record, ids, count);
    FUZZ_CHECK(count >= 0 && count <= seltrap::kMaxPetIds, count << " PET ids");

    char text[256];
    GetSmbiosSelDscr(static_cast<unsigned char>(record.eventType), record.variableData[0] & 7,
                     const_cast<uint8_t *>(record.variableData), record.dataLength, text,
                     sizeof text);
    FUZZ_CHECK(hwmon_fuzz::terminated(text, sizeof text), "SEL description is not terminated");
}

void readThroughTheDriver()
{
    unsigned short total = 0;
    if (VRXSMBIOSGetSmbiosSELRecords(0, &total, nullptr) != 0)
        return;
    FUZZ_CHECK(total <= kMaxLogEntries, total << " entries");
    const unsigned starts[] = {1u, total / 2u + 1u, total, total + 1u};
    for (unsigned start : starts)
    {
        if (start == 0)
            continue;
        unsigned short wanted = static_cast<unsigned short>(total + 1);
        std::vector<SelRecord> records(wanted);
        unsigned short count = wanted;
        int status = VRXSMBIOSGetSmbiosSELRecords(static_cast<unsigned short>(start), &count,
                                                  records.data());
        if (status != 0)
            continue;
        FUZZ_CHECK(count <= wanted && start + count <= total + 1u,
                   count << " records from entry " << start << " of " << total);
        for (unsigned short i = 0; i < count; ++i)
            checkRecord(records[i]);
    }
}

void convertDirectly(const std::vector<uint8_t> &area, uint8_t lookupResult)
{
    LogBuf entries[kMaxLogEntries];
    size_t count = splitEventLog(area.data(), area.size(), entries, kMaxLogEntries);
    FUZZ_CHECK(count <= kMaxLogEntries, count << " entries");
    const int results[] = {0, SMBIOS_E_NOT_FOUND, SMBIOS_E_FAILED};
    LocatorLookup locator = [&](uint16_t, char *out, size_t size) {
        copyText(out, size, "DIMM_A1");
        return results[lookupResult % 3];
    };
    for (size_t i = 0; i < count; ++i)
    {
        FUZZ_CHECK(entries[i].length >= 8, "entry of " << unsigned(entries[i].length) << " bytes");
        SelRecord record;
        convertLogEntry(entries[i], &record, locator);
        checkRecord(record);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    hwmon_fuzz::InputReader in(data, size);
    uint16_t areaLength = in.word();
    uint8_t lookupResult = in.byte();
    std::vector<uint8_t> area = in.rest();

    convertDirectly(std::vector<uint8_t>(area.begin(),
                                         area.begin() + std::min<size_t>(areaLength, area.size())),
                    lookupResult);

    hwmon_fuzz::InProcessDriver driver(logTable(areaLength), area);
    readThroughTheDriver();
    return 0;
}
