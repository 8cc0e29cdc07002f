// HwmonSensorInstances.cpp - properties of the hwmon sensor instances.
#include "HwmonSensorInstances.h"

#include <cerrno>
#include <iterator>
#include <limits>

#include "SensorState.h"

namespace ZYNPEG
{
namespace
{
using hwmonfs::SensorKind;
using hwmonfs::SensorState;
using hwmonfs::Threshold;

// CIM_Sensor.SensorType, CIM_NumericSensor.BaseUnits and UnitModifier of
// each kind: the ABI's units as they are (milli-), power in milliwatts.
struct KindUnits
{
    SensorKind kind;
    Uint16 sensorType;
    Uint16 baseUnits;
    Sint32 unitModifier;
};

constexpr KindUnits kUnits[] = {
    {SensorKind::Temperature, 2, 2, -3},   // Temperature, Degrees C
    {SensorKind::Voltage, 3, 5, -3},       // Voltage, Volts
    {SensorKind::Fan, 5, 19, 0},           // Tachometer, RPM
    {SensorKind::Current, 4, 6, -3},       // Current, Amps
    {SensorKind::Power, 13, 7, -3},        // Power Consumption, Watts
    {SensorKind::Humidity, 9, 65, -3},     // Humidity, Percentage
    {SensorKind::Intrusion, 16, 0, 0},     // Intrusion
};
static_assert(hwmonfs::oneRowPerKind(kUnits), "one row per SensorKind, in its order");

const KindUnits& unitsOf(SensorKind kind)
{
    for (const KindUnits& u : kUnits)
        if (u.kind == kind)
            return u;
    return kUnits[0];
}

constexpr const char* kThresholdProperties[] = {
    "LowerThresholdNonCritical", "UpperThresholdNonCritical", "LowerThresholdCritical",
    "UpperThresholdCritical",    "LowerThresholdFatal",       "UpperThresholdFatal"};
static_assert(std::size(kThresholdProperties) == hwmonfs::kThresholdCount,
              "one property per Threshold");

// CIM_ManagedSystemElement.HealthState
const Uint16 kHealthUnknown = 0;
const Uint16 kHealthOk = 5;
const Uint16 kHealthDegraded = 10;
const Uint16 kHealthMajorFailure = 20;
const Uint16 kHealthCriticalFailure = 25;
const Uint16 kHealthNonRecoverable = 30;

// CIM_ManagedSystemElement.OperationalStatus
const Uint16 kStatusUnknown = 0;
const Uint16 kStatusOk = 2;
const Uint16 kStatusError = 6;

Uint16 healthOf(SensorState state)
{
    switch (hwmonfs::severity(state))
    {
    case 0:
        return kHealthOk;
    case 1:
        return kHealthDegraded;
    case 2:
        return kHealthCriticalFailure;
    case 3:
        return kHealthNonRecoverable;
    }
    return kHealthUnknown;
}

void add(CIMInstance& instance, const char* name, const CIMValue& value)
{
    instance.addProperty(CIMProperty(CIMName(name), value));
}

void addStrings(CIMInstance& instance, const char* name, const Array<String>& values)
{
    instance.addProperty(CIMProperty(CIMName(name), CIMValue(values), values.size()));
}

void addStatus(CIMInstance& instance, Uint16 health, Uint16 status)
{
    add(instance, "HealthState", CIMValue(health));
    Array<Uint16> statuses;
    statuses.append(status);
    instance.addProperty(CIMProperty(CIMName("OperationalStatus"), CIMValue(statuses), 1));
}

// Platform texts may be anything; a label that is not UTF-8 is repaired
// (hwmon::repairUtf8) rather than failing the request.
String text(const std::string& bytes)
{
    std::string valid = hwmonfs::validUtf8(bytes);
    return String(valid.c_str(), static_cast<Uint32>(valid.size()));
}

void addIdentity(CIMInstance& instance, const hwmonfs::Chip& chip, const hwmonfs::Sensor& sensor)
{
    add(instance, "DeviceID", CIMValue(text(hwmonfs::sensorId(chip, sensor))));
    add(instance, "ElementName", CIMValue(text(sensor.displayName())));
    add(instance, "SensorType", CIMValue(unitsOf(sensor.kind).sensorType));
}
}  // namespace

bool cimReading(SensorKind kind, long long value, Sint32& out)
{
    if (kind == SensorKind::Power)
        value = value >= 0 ? (value + 500) / 1000 : (value - 500) / 1000;
    if (value < std::numeric_limits<Sint32>::min() || value > std::numeric_limits<Sint32>::max())
        return false;
    out = static_cast<Sint32>(value);
    return true;
}

void loadNumericSensor(CIMInstance& instance, const hwmonfs::Chip& chip,
                       const hwmonfs::Sensor& read)
{
    // A reading CIM cannot carry counts as no reading.
    hwmonfs::Sensor sensor = read;
    Sint32 reading = 0;
    if (sensor.value && !cimReading(sensor.kind, *sensor.value, reading))
    {
        sensor.value.reset();
        sensor.readError = ERANGE;
    }
    const KindUnits& units = unitsOf(sensor.kind);
    addIdentity(instance, chip, sensor);
    add(instance, "BaseUnits", CIMValue(units.baseUnits));
    add(instance, "UnitModifier", CIMValue(units.unitModifier));
    add(instance, "RateUnits", CIMValue(Uint16(0)));
    if (sensor.value)
        add(instance, "CurrentReading", CIMValue(reading));

    Array<Uint16> supported;
    Array<String> possible;
    possible.append("Unknown");
    possible.append("Normal");
    for (size_t i = 0; i < hwmonfs::kThresholdCount; i++)
    {
        Sint32 limit = 0;
        if (!sensor.thresholds[i] || !cimReading(sensor.kind, *sensor.thresholds[i], limit))
            continue;
        add(instance, kThresholdProperties[i], CIMValue(limit));
        supported.append(static_cast<Uint16>(i));
        possible.append(hwmonfs::stateName(hwmonfs::stateOf(static_cast<Threshold>(i))));
    }
    instance.addProperty(CIMProperty(CIMName("SupportedThresholds"), CIMValue(supported),
                                     supported.size()));

    const SensorState state = hwmonfs::currentState(sensor);
    add(instance, "CurrentState", CIMValue(String(hwmonfs::stateName(state))));
    addStrings(instance, "PossibleStates", possible);
    if (sensor.fault)
        addStatus(instance, kHealthMajorFailure, kStatusError);
    else if (!sensor.value)
        addStatus(instance, kHealthUnknown, kStatusUnknown);
    else
        addStatus(instance, healthOf(state), kStatusOk);
}

void loadBinarySensor(CIMInstance& instance, const hwmonfs::Chip& chip,
                      const hwmonfs::Sensor& sensor)
{
    addIdentity(instance, chip, sensor);
    const bool readable = sensor.value.has_value();
    const bool open = readable && *sensor.value != 0;
    if (readable)
        add(instance, "CurrentReading", CIMValue(Boolean(open)));
    add(instance, "ExpectedReading", CIMValue(Boolean(false)));
    add(instance, "InterpretationOfTrue", CIMValue(String("Intrusion detected")));
    add(instance, "InterpretationOfFalse", CIMValue(String("No intrusion")));
    add(instance, "CurrentState",
        CIMValue(String(!readable ? "Unknown" : open ? "Intrusion detected" : "Normal")));
    Array<String> possible;
    possible.append("Unknown");
    possible.append("Normal");
    possible.append("Intrusion detected");
    addStrings(instance, "PossibleStates", possible);
    if (!readable)
        addStatus(instance, kHealthUnknown, kStatusUnknown);
    else
        addStatus(instance, open ? kHealthDegraded : kHealthOk, kStatusOk);
}
}  // namespace ZYNPEG
