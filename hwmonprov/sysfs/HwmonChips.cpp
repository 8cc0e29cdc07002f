// HwmonChips.cpp - reading the chips and sensors of the hwmon class.
#include "HwmonChips.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <tuple>

#include "hwmon_root.h"

namespace hwmonfs
{
namespace
{
constexpr const char* kThresholdItems[] = {"min", "max", "lcrit", "crit", "", "emergency"};
static_assert(std::size(kThresholdItems) == kThresholdCount, "one item per Threshold");

std::optional<Threshold> thresholdOfItem(const std::string& item)
{
    for (size_t i = 0; i < kThresholdCount; i++)
        if (kThresholdItems[i][0] != '\0' && item == kThresholdItems[i])
            return static_cast<Threshold>(i);
    return std::nullopt;
}

// The item's threshold when it ends with `suffix` ("max_hyst" with
// "_hyst" gives max).
std::optional<Threshold> thresholdWithSuffix(const std::string& item, const std::string& suffix)
{
    if (item.size() <= suffix.size() ||
        item.compare(item.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    return thresholdOfItem(item.substr(0, item.size() - suffix.size()));
}

bool isSensorItem(SensorKind kind, const std::string& item)
{
    if (kind == SensorKind::Intrusion)
        return item == "alarm";
    return item == "input" || item == "label" || item == "fault" || item == "alarm" ||
           thresholdOfItem(item);
}

std::optional<long long> readValue(const FileSystem& files, const std::string& path, int* error)
{
    ReadResult r = files.read(path, 128);
    long long value = 0;
    if (r.error == 0 && parseValue(r.text, value))
        return value;
    if (error)
        *error = r.error != 0 ? r.error : EINVAL;
    return std::nullopt;
}

std::optional<bool> readFlag(const FileSystem& files, const std::string& path)
{
    std::optional<long long> value = readValue(files, path, nullptr);
    if (!value)
        return std::nullopt;
    return *value != 0;
}

// The bus of the device behind a chip, walking up to the parent device
// while a device is of no known bus (an NVMe controller, a thermal zone).
ChipBus findBus(const FileSystem& files, const std::string& hwmonPath, const std::string& sysDir)
{
    std::string device = files.resolve(hwmonPath + "/device");
    while (!device.empty())
    {
        std::string link = files.linkTarget(device + "/subsystem");
        if (link.empty())
            link = files.linkTarget(device + "/bus");
        std::optional<std::string> subsystem;
        if (!link.empty())
            subsystem = baseName(link);
        if (std::optional<ChipBus> bus = classifyDevice(baseName(device), subsystem))
        {
            if (bus->type == BusType::I2c)
            {
                ReadResult adapter = files.read(sysDir + "/class/i2c-adapter/i2c-" +
                                                    std::to_string(bus->nr) + "/device/name",
                                                128);
                if (adapter.error == 0 && isIsaAdapterName(attributeLine(adapter.text)))
                {
                    bus->type = BusType::Isa;
                    bus->nr = 0;
                }
            }
            return *bus;
        }
        device = files.resolve(device + "/device");
    }
    return ChipBus{};  // virtual
}

// The sensors whose attributes lie in `dir`.
std::vector<Sensor> readSensors(const FileSystem& files, const std::string& dir)
{
    std::map<std::pair<SensorKind, unsigned>, Sensor> sensors;
    std::vector<std::pair<std::string, AttributeName>> attributes;
    for (const std::string& file : files.list(dir))
    {
        AttributeName name;
        if (!parseAttributeName(file, name))
            continue;
        std::optional<SensorKind> kind = kindOfPrefix(name.type);
        if (!kind)
            continue;
        if (isSensorItem(*kind, name.item))
        {
            Sensor& sensor = sensors[{*kind, name.index}];
            sensor.kind = *kind;
            sensor.index = name.index;
            sensor.name = name.type + std::to_string(name.index);
            sensor.readError = ENOENT;
        }
        attributes.emplace_back(file, name);
    }
    for (const auto& [file, name] : attributes)
    {
        auto found = sensors.find({*kindOfPrefix(name.type), name.index});
        if (found == sensors.end())
            continue;
        Sensor& sensor = found->second;
        const std::string path = dir + "/" + file;
        const std::string& item = name.item;
        const bool intrusion = sensor.kind == SensorKind::Intrusion;
        if (intrusion ? item == "alarm" : item == "input")
        {
            int error = 0;
            sensor.value = readValue(files, path, &error);
            sensor.readError = sensor.value ? 0 : error;
        }
        else if (intrusion)
        {
            continue;  // nothing else of a switch is read
        }
        else if (item == "label")
        {
            ReadResult r = files.read(path, 128);
            if (r.error == 0)
                sensor.label = attributeLine(r.text);
        }
        else if (item == "fault")
        {
            sensor.fault = readFlag(files, path).value_or(false);
        }
        else if (item == "alarm")
        {
            sensor.alarm = readFlag(files, path);
        }
        else if (std::optional<Threshold> t = thresholdOfItem(item))
        {
            sensor.thresholds[static_cast<size_t>(*t)] = readValue(files, path, nullptr);
        }
        else if (std::optional<Threshold> t = thresholdWithSuffix(item, "_hyst"))
        {
            sensor.hysteresis[static_cast<size_t>(*t)] = readValue(files, path, nullptr);
        }
        else if (std::optional<Threshold> t = thresholdWithSuffix(item, "_alarm"))
        {
            sensor.alarms[static_cast<size_t>(*t)] = readFlag(files, path);
        }
    }
    std::vector<Sensor> out;
    for (auto& entry : sensors)
        out.push_back(std::move(entry.second));
    return out;
}
}  // namespace

const char* thresholdItem(Threshold threshold)
{
    return kThresholdItems[static_cast<size_t>(threshold)];
}

bool isUpper(Threshold threshold)
{
    return static_cast<int>(threshold) % 2 == 1;
}

bool Sensor::hasAlarmFiles() const
{
    return alarm.has_value() ||
           std::any_of(alarms.begin(), alarms.end(), [](const auto& a) { return a.has_value(); });
}

std::vector<Chip> readChips(const FileSystem& files)
{
    return readChips(files, hwmon::rootPath("/sys"));
}

std::vector<Chip> readChips(const FileSystem& files, const std::string& sysDir)
{
    const std::string classDir = sysDir + "/class/hwmon";
    std::vector<Chip> chips;
    for (const std::string& entry : files.list(classDir))
    {
        Chip chip;
        chip.path = classDir + "/" + entry;
        if (!files.isDirectory(chip.path))
            continue;
        // As for lm-sensors, a chip without a name is no chip.
        ReadResult name = files.read(chip.path + "/name", 128);
        if (name.error != 0)
            continue;
        chip.name = attributeLine(name.text);
        chip.id = chipName(chip.name, findBus(files, chip.path, sysDir));
        chip.nodeLabel =
            nodeChipLabel(files.resolve(chip.path + "/device"), name.text, files.resolve(chip.path));
        chip.sensors = readSensors(files, chip.path);
        // Old drivers keep the attributes on the device itself.
        if (chip.sensors.empty() && files.exists(chip.path + "/device"))
            chip.sensors = readSensors(files, chip.path + "/device");
        chips.push_back(std::move(chip));
    }
    std::map<std::string, int> uses;
    for (const Chip& chip : chips)
        uses[chip.id]++;
    for (Chip& chip : chips)
        if (uses[chip.id] > 1)
            chip.id += "@" + chip.nodeLabel;
    std::sort(chips.begin(), chips.end(),
              [](const Chip& a, const Chip& b) { return std::tie(a.id, a.path) < std::tie(b.id, b.path); });
    return chips;
}

std::string sensorId(const Chip& chip, const Sensor& sensor)
{
    return chip.id + "/" + sensor.name;
}
}  // namespace hwmonfs
