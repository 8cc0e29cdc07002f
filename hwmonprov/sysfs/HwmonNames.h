// HwmonNames.h - pure parsers of the kernel's hwmon sysfs ABI and the
// names other tools derive from it.
//
// - Attribute files: "<type><index>_<item>" ("temp1_input", "in0_min",
//   "intrusion0_alarm"); values are decimal integers in the ABI's units
//   (millidegrees Celsius, millivolts, RPM, milliamperes, microwatts,
//   milli-percent).
// - Chip names as lm-sensors prints them ("coretemp-isa-0000",
//   "nvme-pci-0100"): the "name" attribute, the bus the device sits on and
//   its address on that bus.
// - Chip labels as Prometheus's node exporter derives them from the
//   device path ("platform_coretemp_0", "pci0000:00_0000:00:18_3").
#ifndef HWMONFS_HWMON_NAMES_H
#define HWMONFS_HWMON_NAMES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace hwmonfs
{
// What a sensor measures; the types of the ABI this agent serves.
enum class SensorKind
{
    Temperature,  // temp*, millidegrees Celsius
    Voltage,      // in*, millivolts
    Fan,          // fan*, revolutions per minute
    Current,      // curr*, milliamperes
    Power,        // power*, microwatts
    Humidity,     // humidity*, milli-percent
    Intrusion     // intrusion*, an alarm flag
};
constexpr size_t kSensorKindCount = size_t(SensorKind::Intrusion) + 1;

// True when `rows` has one row per kind, rows[i].kind being SensorKind(i):
// for static_asserts on the tables of every kind.
template <typename Row, size_t N>
constexpr bool oneRowPerKind(const Row (&rows)[N])
{
    if (N != kSensorKindCount)
        return false;
    for (size_t i = 0; i < N; i++)
        if (rows[i].kind != SensorKind(i))
            return false;
    return true;
}

// The ABI's prefix of a kind ("temp", "in", ...).
const char* kindPrefix(SensorKind kind);
std::optional<SensorKind> kindOfPrefix(const std::string& prefix);

// "temp1_input" -> {"temp", 1, "input"}. The type is lower-case letters,
// the index decimal digits (at most 5), the item anything non-empty.
struct AttributeName
{
    std::string type;
    unsigned index = 0;
    std::string item;
};
bool parseAttributeName(const std::string& file, AttributeName& out);

// A value as the ABI writes it: an optional '-', decimal digits, an
// optional newline. Anything else (empty, blanks, overflow) is false.
bool parseValue(const std::string& text, long long& out);

// The text of a one-line attribute without its trailing newline.
std::string attributeLine(const std::string& text);

// The bus a chip's device sits on, as lm-sensors classifies it.
enum class BusType
{
    Isa,
    Pci,
    I2c,
    Spi,
    Virtual,
    Acpi,
    Hid,
    Mdio,
    Scsi
};

struct ChipBus
{
    BusType type = BusType::Virtual;
    int nr = 0;      // bus number where the type has one
    unsigned addr = 0;
};

// Classifies a device by its name (the last element of its path) and its
// subsystem (the last element of its "subsystem" link; nullopt when it has
// none). Nullopt for a device of no bus lm-sensors knows: the caller then
// tries the device's parent. An I2C bus may still turn out to be an ISA
// adapter (see isIsaAdapterName).
std::optional<ChipBus> classifyDevice(const std::string& deviceName,
                                      const std::optional<std::string>& subsystem);

// True for the name of an I2C adapter that stands for the ISA bus.
bool isIsaAdapterName(const std::string& adapterName);

// "coretemp-isa-0000", "nvme-pci-0100", "pmbus-i2c-0-58",
// "drivetemp-scsi-0-0", "acpitz-acpi-0", "foo-virtual-0".
std::string chipName(const std::string& prefix, const ChipBus& bus);

// The node exporter's clean form of a name: lower case, every character
// other than a-z, 0-9, ':' and '_' replaced by '_', leading and trailing
// '_' removed. A multi-byte UTF-8 character, or a byte that is not valid
// UTF-8, counts as one character.
std::string cleanMetricName(const std::string& name);

// The node exporter's chip label: from the resolved device path (its
// parent directory's name, '_', its own name), else from the name
// attribute, else from the hwmon directory's own name. Empty arguments
// stand for what is missing; "" when nothing gives a name.
std::string nodeChipLabel(const std::string& devicePath, const std::optional<std::string>& nameFile,
                          const std::string& hwmonPath);

// The text as UTF-8, repaired as hwmon::repairUtf8 does (a byte that is not
// part of valid UTF-8 is taken as ISO 8859-1).
std::string validUtf8(const std::string& text);
}  // namespace hwmonfs

#endif
