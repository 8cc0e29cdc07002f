// SensorWatch.cpp - hwmon threshold crossings as Platform Event Traps.
#include "SensorWatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>

#include "SmbiosSelService.h"
#include "hwmon_root.h"

namespace seltrap
{
namespace
{
using hwmonfs::SensorKind;
using hwmonfs::SensorState;
using hwmonfs::Threshold;

// IPMI threshold event offsets (event/reading type 01h): the upper limits
// going high, the lower ones going low.
constexpr unsigned kOffsets[] = {
    0x00,  // lower non-critical going low
    0x07,  // upper non-critical going high
    0x02,  // lower critical going low
    0x09,  // upper critical going high
    0x04,  // lower non-recoverable going low
    0x0B   // upper non-recoverable going high
};
static_assert(std::size(kOffsets) == hwmonfs::kThresholdCount, "one offset per Threshold");
// The specific trap's offset byte marks a deassertion with bit 7.
constexpr unsigned kDeassertion = 0x80;
// Event data 1: the trigger reading in byte 2, the trigger threshold in
// byte 3, the offset in the low nibble.
constexpr unsigned kReadingAndThreshold = 0x50;

// IPMI sensor types and the unit of the one-byte reading and threshold of
// the event data (there is no sensor data record to scale them): whole
// degrees (signed), tenths of a volt, whole amperes, hundreds of RPM, tens
// of watts, whole percent; clamped to the byte.
struct KindEvent
{
    SensorKind kind;
    unsigned sensorType;
    double abiPerCount;  // ABI units per count of the byte
    bool isSigned;
};
constexpr KindEvent kKindEvents[] = {
    {SensorKind::Temperature, 0x01, 1000.0, true},
    {SensorKind::Voltage, 0x02, 100.0, false},
    {SensorKind::Current, 0x03, 1000.0, false},
    {SensorKind::Fan, 0x04, 100.0, false},
    {SensorKind::Power, 0x0B, 10000000.0, false},
    {SensorKind::Humidity, 0x0B, 1000.0, false},
};

const KindEvent& kindEvent(SensorKind kind)
{
    for (const KindEvent& k : kKindEvents)
        if (k.kind == kind)
            return k;
    return kKindEvents[0];
}

// IPMI entity ids of what a chip watches: processor, disk, power supply,
// else the system board.
unsigned entityOf(const std::string& chipName)
{
    struct Entity
    {
        const char* prefix;
        unsigned id;
    };
    static const Entity kEntities[] = {
        {"coretemp", 0x03}, {"k10temp", 0x03}, {"k8temp", 0x03},   {"zenpower", 0x03},
        {"via_cputemp", 0x03}, {"nvme", 0x04}, {"drivetemp", 0x04}, {"pmbus", 0x0A},
        {"dps", 0x0A},      {"crps", 0x0A},    {"corsairpsu", 0x0A}};
    for (const Entity& e : kEntities)
        if (chipName.compare(0, std::strlen(e.prefix), e.prefix) == 0)
            return e.id;
    return 0x07;
}

unsigned eventByte(SensorKind kind, long long value)
{
    const KindEvent& k = kindEvent(kind);
    double counts = std::round(static_cast<double>(value) / k.abiPerCount);
    if (k.isSigned)
        return static_cast<unsigned>(static_cast<int>(std::clamp(counts, -128.0, 127.0))) & 0xFF;
    return static_cast<unsigned>(std::clamp(counts, 0.0, 255.0));
}

template <size_t N>
void setHex(char (&field)[N], unsigned value)
{
    std::snprintf(field, N, "%02X", value & 0xFF);
}

template <size_t N>
void setText(char (&field)[N], const std::string& text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

const char* levelWord(Threshold t)
{
    switch (hwmonfs::severity(hwmonfs::stateOf(t)))
    {
    case 1:
        return "non-critical";
    case 2:
        return "critical";
    default:
        return "fatal";
    }
}

// Whether the change asserts the threshold of `to` (else it deasserts the
// threshold of `from`).
bool asserts(SensorState from, SensorState to)
{
    if (hwmonfs::severity(to) <= 0)
        return false;
    if (hwmonfs::severity(from) <= 0)
        return true;
    bool sameSide = hwmonfs::isUpper(*hwmonfs::thresholdOf(from)) ==
                    hwmonfs::isUpper(*hwmonfs::thresholdOf(to));
    return !sameSide || hwmonfs::severity(to) > hwmonfs::severity(from);
}

unsigned severityCode(SensorState state)
{
    switch (hwmonfs::severity(state))
    {
    case 0:
        return 0x04;  // OK: back to normal
    case 1:
        return 0x08;
    case 2:
        return 0x10;
    default:
        return 0x20;
    }
}
}  // namespace

std::string formatReading(SensorKind kind, long long value)
{
    char text[64];
    double v = static_cast<double>(value);
    switch (kind)
    {
    case SensorKind::Temperature:
        std::snprintf(text, sizeof text, "%.1f C", v / 1000.0);
        break;
    case SensorKind::Voltage:
        std::snprintf(text, sizeof text, "%.3f V", v / 1000.0);
        break;
    case SensorKind::Current:
        std::snprintf(text, sizeof text, "%.3f A", v / 1000.0);
        break;
    case SensorKind::Power:
        std::snprintf(text, sizeof text, "%.1f W", v / 1000000.0);
        break;
    case SensorKind::Humidity:
        std::snprintf(text, sizeof text, "%.1f %%", v / 1000.0);
        break;
    case SensorKind::Fan:
    case SensorKind::Intrusion:
        std::snprintf(text, sizeof text, "%lld RPM", value);
        break;
    }
    return text;
}

std::string thresholdText(const hwmonfs::Sensor& sensor, SensorState from, SensorState to)
{
    const bool asserted = asserts(from, to);
    const Threshold t = *hwmonfs::thresholdOf(asserted ? to : from);
    const bool upper = hwmonfs::isUpper(t);
    std::string text = sensor.displayName() + " " + formatReading(sensor.kind, sensor.value.value_or(0));
    text += asserted ? (upper ? " above " : " below ") : (upper ? " back below " : " back above ");
    text += levelWord(t);
    text += " " + formatReading(sensor.kind, sensor.thresholds[static_cast<size_t>(t)].value_or(0));
    return text;
}

PetEvent thresholdEvent(const hwmonfs::Chip& chip, const hwmonfs::Sensor& sensor,
                        SensorState from, SensorState to, time_t now)
{
    const bool asserted = asserts(from, to);
    const Threshold t = *hwmonfs::thresholdOf(asserted ? to : from);
    const unsigned offset = kOffsets[static_cast<size_t>(t)];
    PetEvent event{};
    event.id = -1;
    setHex(event.sensorType, kindEvent(sensor.kind).sensorType);
    setHex(event.eventType, 0x01);  // threshold
    setHex(event.eventOffset, offset | (asserted ? 0 : kDeassertion));
    struct tm local = {};
    localtime_r(&now, &local);
    event.timestamp = petTimestamp(local);
    event.utcOffset = utcOffsetMinutes(local);
    setText(event.trapSourceType, "10");
    setText(event.eventSourceType, "30");
    setHex(event.severity, severityCode(to));
    setText(event.sensorDevice, "FF");
    setHex(event.sensorNumber, std::min(sensor.index, 0xFEu));
    setHex(event.entity, entityOf(chip.name));
    setText(event.entityInstance, "00");
    setHex(event.eventData[0], kReadingAndThreshold | offset);
    setHex(event.eventData[1], eventByte(sensor.kind, sensor.value.value_or(0)));
    setHex(event.eventData[2],
           eventByte(sensor.kind, sensor.thresholds[static_cast<size_t>(t)].value_or(0)));
    setText(event.languageCode, "19");
    setText(event.manufacturerId, "041A");
    setText(event.systemId, "003B");
    setText(event.text, thresholdText(sensor, from, to));
    setText(event.oemField, "C1");
    return event;
}

SensorWatch::SensorWatch(TrapOutlet& outlet, const hwmonfs::FileSystem& files, std::string sysDir)
    : _outlet(outlet),
      _files(files),
      _sysDir(std::move(sysDir)),
      _localAddress(localIpAddress())
{
}

SensorState SensorWatch::state(const std::string& sensorId) const
{
    auto found = _states.find(sensorId);
    return found == _states.end() ? SensorState::Unknown : found->second;
}

int SensorWatch::poll()
{
    try
    {
        return pollSensors();
    }
    catch (const std::exception& e)
    {
        std::printf("sensor watch failed: %s\n", e.what());
    }
    return 0;
}

int SensorWatch::pollSensors()
{
    const std::vector<hwmonfs::Chip> chips =
        hwmonfs::readChips(_files, _sysDir.empty() ? hwmon::rootPath("/sys") : _sysDir);
    struct Change
    {
        const hwmonfs::Chip* chip;
        const hwmonfs::Sensor* sensor;
        SensorState from;
        SensorState to;
    };
    std::vector<Change> changes;
    std::map<std::string, SensorState> seen;
    for (const hwmonfs::Chip& chip : chips)
    {
        for (const hwmonfs::Sensor& sensor : chip.sensors)
        {
            if (sensor.kind == SensorKind::Intrusion)
                continue;
            const std::string id = hwmonfs::sensorId(chip, sensor);
            const SensorState from = state(id);
            const SensorState to = hwmonfs::nextState(from, sensor);
            seen[id] = to;
            if (to != from && to != SensorState::Unknown &&
                !(from == SensorState::Unknown && to == SensorState::Normal))
                changes.push_back({&chip, &sensor, from, to});
        }
    }
    if (changes.empty())
    {
        _states = std::move(seen);
        return 0;
    }

    ConfigRecord config;
    int result = loadTrapConfig(&config);
    if (result != 0)
    {
        // The changes stay unreported: they are found again next time.
        std::printf("read config file error,result:%d\n", result);
        for (const Change& change : changes)
            seen[hwmonfs::sensorId(*change.chip, *change.sensor)] = change.from;
        _states = std::move(seen);
        return 0;
    }
    const time_t now = std::time(nullptr);
    alert::SnmpAction action(_outlet);
    int sent = 0;
    for (const Change& change : changes)
    {
        const PetEvent event = thresholdEvent(*change.chip, *change.sensor, change.from, change.to, now);
        std::printf("sensor %s: %s -> %s: %s\n",
                    hwmonfs::sensorId(*change.chip, *change.sensor).c_str(),
                    hwmonfs::stateName(change.from), hwmonfs::stateName(change.to), event.text);
        for (int d = 0; d < destinationCount(config); ++d)
        {
            action.sendTrap(config.destinations[d], _localAddress, event);
            if (alert::isValidDestination(config.destinations[d]))
                sent++;
        }
    }
    _states = std::move(seen);
    _outlet.settle();
    return sent;
}
}  // namespace seltrap
