// HwmonChips.h - the machine's hwmon chips and their sensors, read from
// $HWMON_ROOT/sys/class/hwmon. Knows no CIM: the providers, the trap
// daemon's sensor watch and the metrics all build on it.
//
// A chip is one hwmon class device. Its id is the name lm-sensors gives it
// ("coretemp-isa-0000"): the chip's name attribute, the bus of the device
// behind it and the address there. It survives a renumbering of hwmonN and
// a reboot. Two chips lm-sensors cannot tell apart (two ACPI thermal zones
// are both "acpitz-acpi-0") get the node exporter's chip label added
// ("acpitz-acpi-0@thermal_thermal_zone1").
#ifndef HWMONFS_HWMON_CHIPS_H
#define HWMONFS_HWMON_CHIPS_H

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "HwmonFiles.h"
#include "HwmonNames.h"

namespace hwmonfs
{
// A sensor's limits, numbered as CIM numbers them (SupportedThresholds):
// the ABI's min, max, lcrit, crit, (no lower fatal), emergency.
enum class Threshold
{
    LowerNonCritical = 0,  // *_min
    UpperNonCritical = 1,  // *_max
    LowerCritical = 2,     // *_lcrit
    UpperCritical = 3,     // *_crit
    LowerFatal = 4,        // none in the ABI
    UpperFatal = 5         // *_emergency
};
constexpr size_t kThresholdCount = size_t(Threshold::UpperFatal) + 1;

// The ABI's item of a threshold ("min", ...), "" for LowerFatal.
const char* thresholdItem(Threshold threshold);
bool isUpper(Threshold threshold);

struct Sensor
{
    SensorKind kind = SensorKind::Temperature;
    unsigned index = 0;
    std::string name;                  // "temp1"
    std::optional<std::string> label;  // *_label without its newline
    std::optional<long long> value;    // *_input in the ABI's unit
    int readError = 0;                 // why there is no value: an errno
                                       // (ENOENT: no input file; EINVAL:
                                       // not a number)
    std::array<std::optional<long long>, kThresholdCount> thresholds;
    // *_min_hyst, *_max_hyst, ...: where an alarm clears, an absolute
    // value like the threshold itself.
    std::array<std::optional<long long>, kThresholdCount> hysteresis;
    // *_min_alarm, *_max_alarm, ...; set where the chip has the file.
    std::array<std::optional<bool>, kThresholdCount> alarms;
    std::optional<bool> alarm;  // *_alarm: some limit is crossed
    bool fault = false;         // *_fault reads 1

    // The label, else the name.
    std::string displayName() const { return label && !label->empty() ? *label : name; }
    bool hasAlarmFiles() const;
};

struct Chip
{
    std::string id;            // "coretemp-isa-0000"
    std::string name;          // the name attribute
    std::string nodeLabel;     // the node exporter's chip label
    std::string path;          // the hwmon class directory
    std::vector<Sensor> sensors;  // by kind, then index
};

// Every chip with a name attribute, sorted by id. `sysDir` is the sysfs
// mount, by default $HWMON_ROOT/sys.
std::vector<Chip> readChips(const FileSystem& files = systemFiles());
std::vector<Chip> readChips(const FileSystem& files, const std::string& sysDir);

// "coretemp-isa-0000/temp1": the key of a sensor, stable across reboots.
std::string sensorId(const Chip& chip, const Sensor& sensor);
}  // namespace hwmonfs

#endif
