// Fuzz target: SMBIOS structures as the driver delivers them. The input is
// a structure table as firmware presents it; the driver's request handling
// serves it in-process to the SMBIOS access library, which walks it, cuts
// and expands the structures (string sets into 64-byte slots) and turns
// them into the seven kinds of records. Every record text must stay
// terminated inside its field, and the fill modes may deliver no more
// records than the count modes found. The record conversions also get the
// input itself as an expanded structure.
#include "FuzzSupport.h"
#include "InProcessDriver.h"
#include "smbios_access.h"
#include "smbios_internal.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace
{
using namespace hwmon::smbios;

#define CHECK_TEXT(record, field)                                                          \
    FUZZ_CHECK(hwmon_fuzz::terminated((record).field, sizeof(record).field),               \
               #field " is not terminated")

void check(const SensorTemperature &r)
{
    CHECK_TEXT(r, description);
    CHECK_TEXT(r, statusText);
}

void check(const CoolingDevice &r)
{
    CHECK_TEXT(r, fanDescription);
    CHECK_TEXT(r, statusText);
    CHECK_TEXT(r, deviceTypeText);
}

void check(const ChassisInfo &r)
{
    CHECK_TEXT(r, securityStatusText);
}

void check(const MemoryModule &r)
{
    CHECK_TEXT(r, memoryType);
    CHECK_TEXT(r, speed);
    CHECK_TEXT(r, socketDesignation);
    CHECK_TEXT(r, installedSize);
    CHECK_TEXT(r, enabledSize);
}

void check(const PM &r)
{
    CHECK_TEXT(r, size);
    CHECK_TEXT(r, speed);
    CHECK_TEXT(r, deviceLocator);
    CHECK_TEXT(r, installedSize);
    CHECK_TEXT(r, enabledSize);
}

void check(const SelInfo &r)
{
    CHECK_TEXT(r, accessMethodText);
    CHECK_TEXT(r, logStatusText);
    CHECK_TEXT(r, supportedTypes);
}

// Counts, then fills as many records as counted; `enumerate(out, count,
// mode)` is one of the library's enumerators.
template <typename Record, typename Enumerate>
void countAndFill(const char *name, Enumerate enumerate)
{
    unsigned char counted = 0;
    int status = enumerate(nullptr, &counted, 0);
    if (status != 0)
        return;
    std::vector<Record> records(std::max<size_t>(counted, 1));
    unsigned char room = counted;
    status = enumerate(records.data(), &room, 1);
    FUZZ_CHECK(room <= counted, name << ": " << unsigned(room) << " slots left of " << unsigned(counted));
    // Fill mode lowers the count once per record written.
    for (size_t i = 0; i < size_t(counted - room); ++i)
        check(records[i]);
}

void enumerateAll()
{
    countAndFill<SensorTemperature>("temperature", VRXSMBIOSGetTemperatureInfo);
    countAndFill<SensorVoltage>("voltage", VRXSMBIOSGetVoltageInfo);
    for (unsigned char deviceType : {3, 7})
    {
        countAndFill<CoolingDevice>("cooling device", [&](CoolingDevice *out, unsigned char *count,
                                                          unsigned char mode) {
            return VRXSMBIOSGetCoolingDeviceInfo(out, count, deviceType, mode);
        });
    }
    countAndFill<ChassisInfo>("chassis", VRXSMBIOSGetChassisInfo);
    countAndFill<MemoryModule>("memory module", VRXSMBIOSGetMemoryModuleInfo);
    countAndFill<PM>("memory device", VRXSMBIOSGetPMInfo);
    countAndFill<SelInfo>("event log information", VRXSMBIOSGetSELInfo);
}

// The walk of every structure, raw, with the exported string-set helpers
// on what it delivers.
void walkRaw()
{
    unsigned short cursor = 0;
    unsigned char buffer[kDataSize] = {};
    for (unsigned steps = 0; steps < 4096; ++steps)
    {
        if (SMBIOSGetRawStruct(0, 0xFF, &cursor, buffer) != 0)
            break;
        unsigned short length = SMBIOSGetRawStructureLength(buffer);
        FUZZ_CHECK(length <= kExpandWorkSize, "raw structure of " << length << " bytes");
        for (int number = 0; number < 4; ++number)
        {
            const char *text = SMBIOSGetTextString(buffer, static_cast<char>(number));
            if (text != nullptr)
                FUZZ_CHECK(text >= reinterpret_cast<char *>(buffer) &&
                               hwmon_fuzz::terminated(text, buffer + sizeof buffer -
                                                                reinterpret_cast<const uint8_t *>(text)),
                           "string " << number << " outside the structure");
        }
        if (cursor == kHandleEnd)
            break;
    }
}

// One structure of each requested type by its handle, expanded and raw.
void requestsByHandle(const smbiosimage::SmbiosTable &table)
{
    const auto &structures = table.structures();
    for (size_t i : {size_t(0), structures.size() / 2, structures.size() - 1})
    {
        for (bool raw : {false, true})
        {
            pSmbios request{};
            unsigned short length = sizeof request.data;
            unsigned short cursor = 0;
            request.type = structures[i].type;
            request.wantedHandle = structures[i].handle;
            request.pLength = &length;
            request.pHandle = &cursor;
            int status = raw ? SMBIOSGetRawStructure(&request) : SMBIOSGetStructure(&request);
            if (status == 0)
                FUZZ_CHECK(length <= sizeof request.data, "structure of " << length << " bytes");
        }
    }
}

// The conversions of the input itself as an expanded structure.
void convertDirectly(const uint8_t *data, size_t size)
{
    SensorTemperature probe;
    convertTemperature(data, size, &probe);
    check(probe);
    convertVoltage(data, size, &probe);
    check(probe);
    CoolingDevice cooling;
    convertCoolingDevice(data, size, 3, &cooling);
    check(cooling);
    ChassisInfo chassis;
    convertChassis(data, size, &chassis);
    check(chassis);
    MemoryModule module;
    convertMemoryModule(data, size, &module);
    check(module);
    refineMemoryType(&module, data, size);
    check(module);
    PM device;
    convertMemoryDevice(data, size, &device);
    check(device);
    sizesFromModule(&device, data, size);
    check(device);
    SelInfo info;
    convertSelInfo(data, size, &info);
    check(info);

    // Expansion of the input as a raw structure.
    if (size >= 4)
    {
        uint8_t expanded[kDataSize];
        uint16_t room = sizeof expanded;
        int status = expandStructure(expanded, &room, data, size);
        if (status == 0)
            FUZZ_CHECK(room <= sizeof expanded, "expanded to " << room << " bytes");
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    convertDirectly(data, size);
    std::unique_ptr<hwmon_fuzz::InProcessDriver> driver;
    try
    {
        driver = std::make_unique<hwmon_fuzz::InProcessDriver>(
            hwmon_fuzz::firmwareTable({data, data + size}));
    }
    catch (const std::exception &)
    {
        return 0;  // no valid structure: the driver would not start
    }
    enumerateAll();
    walkRaw();
    requestsByHandle(driver->device().table());
    return 0;
}
