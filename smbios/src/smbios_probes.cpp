// smbios_probes.cpp - temperature and voltage probes (types 28, 26), cooling
// devices (type 27) and the chassis (type 3) as packed records.
#include "smbios_enumerate.h"
#include "smbios_internal.h"

#include <cstring>

namespace hwmon::smbios
{
namespace
{
// Formatted-area offsets shared by the probe types 26, 28 (7.27, 7.29).
constexpr size_t kProbeDescription = 0x04;
constexpr size_t kProbeLocationStatus = 0x05;
constexpr size_t kProbeMaximum = 0x06;
constexpr size_t kProbeMinimum = 0x08;
constexpr size_t kProbeResolution = 0x0A;
constexpr size_t kProbeTolerance = 0x0C;
constexpr size_t kProbeAccuracy = 0x0E;
constexpr size_t kProbeNominal = 0x14;
// Signed readings use 0x8000 as the unknown value. reading() maps it to 32768 instead of
// sign-extending it to -32768.
constexpr uint16_t kProbeUnknown = 0x8000;

// Cooling device (7.28).
constexpr size_t kCoolingTypeStatus = 0x06;
constexpr size_t kCoolingUnitGroup = 0x07;
constexpr size_t kCoolingOemDefined = 0x08;
constexpr size_t kCoolingNominalSpeed = 0x0C;
constexpr uint8_t kFanDeviceType = 3;
constexpr uint16_t kFanUnitCode = 18;

// System enclosure (7.4).
constexpr size_t kChassisSecurityStatus = 0x0C;

// Work buffer sizes: the expanded probe and cooling device, the raw chassis.
constexpr size_t kProbeFetchSize = 85;
// Type 27 has no string fields in the expansion table, so expanded and raw offsets coincide, and
// 14 bytes reach the nominal speed word at 0x0C–0x0D.
constexpr size_t kCoolingFetchSize = 14;
constexpr size_t kChassisFetchSize = 1023;

constexpr const char *kProbeDefault = "No information";
constexpr const char *kDeviceDefault = "No Information";

uint8_t statusBits(uint8_t b)
{
    // Upper three bits of a location/status or type/status byte; e.g. 0x63 gives 3.
    return b >> 5;
}

uint8_t deviceTypeBits(uint8_t b)
{
    // Lower five bits of the type/status byte; e.g. 0x63 gives 3.
    return b & 0x1F;
}

struct Reading
{
    // A reading, both scaled for display and as the sign-extended integer.
    double value;
    int32_t integer;
};

// Scales one probe reading; 0x8000 is the unknown value.
Reading reading(uint16_t raw, double divisor)
{
    if (raw == kProbeUnknown)
        return {32768.0, 32768};
    // The word is sign-extended before dividing. Example: with the temperature divisor 10, raw
    // 0xFF38 becomes -200 and -20.0; with the voltage divisor 1000, raw 3300 becomes 3.3.
    int32_t v = static_cast<int16_t>(raw);
    return {v / divisor, v};
}

int convertProbe(const uint8_t *e, size_t size, double divisor, _tablename statusTable,
                 uint8_t kind, SensorTemperature *out)
{
    ExpandedFields f(e, size);
    std::memset(out, 0, sizeof *out);
    out->handle = f.handle();
    // Fields beyond a short structure read as the unknown value.
    out->resolution = f.word(kProbeResolution, kProbeUnknown) / 1000.0;
    out->tolerance = f.word(kProbeTolerance, kProbeUnknown) / 10.0;
    out->accuracy = f.word(kProbeAccuracy, kProbeUnknown) / 10000.0;
    // The record is packed: fields are assigned, never reached by pointer.
    Reading maximum = reading(f.word(kProbeMaximum, kProbeUnknown), divisor);
    Reading minimum = reading(f.word(kProbeMinimum, kProbeUnknown), divisor);
    Reading nominal = reading(f.word(kProbeNominal, kProbeUnknown), divisor);
    out->maxValue = maximum.value;
    out->maxRaw = maximum.integer;
    out->minValue = minimum.value;
    out->minRaw = minimum.integer;
    out->nominalValue = nominal.value;
    out->nominalRaw = nominal.integer;
    f.text(kProbeDescription, out->description, sizeof out->description);
    // The status lookup's return value becomes the conversion result.
    uint8_t status = statusBits(f.byte(kProbeLocationStatus));
    int result = GetSmbiosDescription(DESC_SINGLE_VALUE, statusTable, &status, 1,
                                      out->statusText, sizeof out->statusText,
                                      kProbeDefault, "");
    // The caller supplies kind: 1 for temperature, 4 for voltage.
    out->kind = kind;
    return result;
}

int fetchProbe(uint8_t type, uint8_t *buffer, unsigned short *cursor)
{
    SmbiosFetchRequest request{type, cursor, FETCH_EXPANDED};
    // Both probe types share one expanded buffer size.
    return fetchSmbiosInfo(request, buffer, kProbeFetchSize);
}

template <typename Record>
int enumerateProbes(uint8_t type, Record *out, unsigned char *count, unsigned char mode,
                    int (*convert)(const uint8_t *, size_t, Record *))
{
    uint8_t work[kProbeFetchSize] = {};
    return enumerateRecords(
        out, count, mode, ConversionStatus::EndsWalk,
        [&](uint16_t *cursor) { return fetchProbe(type, work, cursor); },
        [&](Record *record) { return convert(work, sizeof work, record); });
}
}  // namespace

int convertTemperature(const uint8_t *e, size_t size, SensorTemperature *out)
{
    return convertProbe(e, size, 10.0, Temperature_Status, 1, out);
}

int convertVoltage(const uint8_t *e, size_t size, SensorVoltage *out)
{
    return convertProbe(e, size, 1000.0, Voltage_Status, 4, out);
}

int convertCoolingDevice(const uint8_t *e, size_t size, uint8_t deviceType,
                         CoolingDevice *out)
{
    ExpandedFields f(e, size);
    std::memset(out, 0, sizeof *out);
    out->handle = f.handle();
    out->unitGroup = f.byte(kCoolingUnitGroup);
    out->typeAndStatus = f.byte(kCoolingTypeStatus);
    // Both parts come from the single type/status byte, which is also kept unchanged in
    // typeAndStatus.
    uint8_t status = statusBits(out->typeAndStatus);
    uint8_t type = deviceTypeBits(out->typeAndStatus);
    int result = GetSmbiosDescription(DESC_SINGLE_VALUE, CoolingDevice_Status, &status, 1,
                                      out->statusText, sizeof out->statusText,
                                      kDeviceDefault, "");
    // Each lookup overwrites result, so the status returned is that of the last lookup performed.
    result = GetSmbiosDescription(DESC_SINGLE_VALUE_KEYED, CoolingDevice_DeviceType, &type,
                                  1, out->deviceTypeText, sizeof out->deviceTypeText,
                                  kDeviceDefault, "");
    // Only the fan device type fills the nominal speed, the fixed unit code and the OEM
    // description; for other types they stay zero from the memset.
    if (deviceType == kFanDeviceType)
    {
        out->nominalSpeed = f.word(kCoolingNominalSpeed);
        out->unitCode = kFanUnitCode;
        uint8_t oem = f.byte(kCoolingOemDefined);
        result = GetSmbiosDescription(DESC_SINGLE_VALUE, Fan_Description, &oem, 1,
                                      out->fanDescription, sizeof out->fanDescription,
                                      kDeviceDefault, "");
    }
    return result;
}

int convertChassis(const uint8_t *raw, size_t size, ChassisInfo *out)
{
    std::memset(out, 0, sizeof *out);
    // Fewer than 4 bytes cannot hold the handle, so the record stays zeroed and the call returns 0
    // without a lookup.
    if (size < 4)
        return 0;
    // The chassis comes in raw form, so offsets index the structure directly: byte 1 is the
    // formatted length and bytes 2–3 are the handle.
    out->handle = word(raw + 2);
    // The status byte is taken only when the formatted area reaches past 0x0C and the buffer holds
    // it; otherwise key 0 is looked up.
    if (raw[1] > kChassisSecurityStatus && size > kChassisSecurityStatus)
        out->securityStatus = raw[kChassisSecurityStatus];
    return GetSmbiosDescription(DESC_SINGLE_VALUE, Chassis_SecurityStatus,
                                &out->securityStatus, 1, out->securityStatusText,
                                sizeof out->securityStatusText, kDeviceDefault, "");
}
}  // namespace hwmon::smbios

using namespace hwmon::smbios;

extern "C" {

int getSmbiosTemperatureInfo(unsigned char *buffer, unsigned short *cursor)
{
    return fetchProbe(28, buffer, cursor);
}

int getSmbiosVoltageInfo(unsigned char *buffer, unsigned short *cursor)
{
    return fetchProbe(26, buffer, cursor);
}

int getSmbiosCoolingDeviceInfo(unsigned char *buffer, unsigned char deviceType,
                               unsigned short *cursor)
{
    SmbiosFetchRequest request{27, cursor, FETCH_EXPANDED};
    int status = fetchSmbiosInfo(request, buffer, kCoolingFetchSize);
    if (status != 0)
        return status;
    // After a successful fetch the cursor has already moved on. A structure of another device
    // type, or one too short to hold the type/status byte, returns SMBIOS_E_OTHER_DEVICE, and the
    // next call continues after it.
    ExpandedFields f(buffer, kCoolingFetchSize);
    if (!f.has(kCoolingTypeStatus, 1) ||
        deviceTypeBits(f.byte(kCoolingTypeStatus)) != deviceType)
        return SMBIOS_E_OTHER_DEVICE;
    return 0;
}

int getSmbiosChassisInfo(unsigned char *buffer, unsigned short *cursor)
{
    SmbiosFetchRequest request{3, cursor, FETCH_RAW};
    // The raw request copies the structure unexpanded, with its string set, into the work buffer.
    return fetchSmbiosInfo(request, buffer, kChassisFetchSize);
}

int VRXSMBIOSGetTemperatureInfo(SensorTemperature *out, unsigned char *count,
                                unsigned char mode)
{
    // Temperature probes are type 28, voltage probes type 26.
    return enumerateProbes<SensorTemperature>(28, out, count, mode, convertTemperature);
}

int VRXSMBIOSGetVoltageInfo(SensorVoltage *out, unsigned char *count, unsigned char mode)
{
    return enumerateProbes<SensorVoltage>(26, out, count, mode, convertVoltage);
}

int VRXSMBIOSGetCoolingDeviceInfo(CoolingDevice *out, unsigned char *count,
                                  unsigned char deviceType, unsigned char mode)
{
    uint8_t work[kCoolingFetchSize] = {};
    return enumerateRecords(
        out, count, mode, ConversionStatus::EndsWalk,
        [&](uint16_t *cursor) { return getSmbiosCoolingDeviceInfo(work, deviceType, cursor); },
        [&](CoolingDevice *record) {
            // deviceType is passed again so the fan-only fields are filled only when fans were
            // requested.
            return convertCoolingDevice(work, sizeof work, deviceType, record);
        });
}

int VRXSMBIOSGetChassisInfo(ChassisInfo *out, unsigned char *count, unsigned char mode)
{
    uint8_t work[kChassisFetchSize] = {};
    return enumerateRecords(
        out, count, mode, ConversionStatus::Ignored,
        [&](uint16_t *cursor) { return getSmbiosChassisInfo(work, cursor); },
        [&](ChassisInfo *record) { return convertChassis(work, sizeof work, record); });
}

}  // extern "C"
