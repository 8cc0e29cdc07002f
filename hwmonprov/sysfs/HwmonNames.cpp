// HwmonNames.cpp - attribute names, values and chip names.
#include "HwmonNames.h"

#include "hwmon_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace hwmonfs
{
namespace
{
struct KindPrefix
{
    SensorKind kind;
    const char* prefix;
};

constexpr KindPrefix kKinds[] = {
    {SensorKind::Temperature, "temp"}, {SensorKind::Voltage, "in"},
    {SensorKind::Fan, "fan"},          {SensorKind::Current, "curr"},
    {SensorKind::Power, "power"},      {SensorKind::Humidity, "humidity"},
    {SensorKind::Intrusion, "intrusion"}};
static_assert(oneRowPerKind(kKinds), "one prefix per SensorKind, in its order");

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of the valid UTF-8 sequence at text[i], 0 when none starts there.
size_t utf8Length(const std::string& text, size_t i)
{
    return hwmon::utf8SequenceLength(std::string_view(text).substr(i));
}
}  // namespace

const char* kindPrefix(SensorKind kind)
{
    for (const KindPrefix& k : kKinds)
        if (k.kind == kind)
            return k.prefix;
    return "";
}

std::optional<SensorKind> kindOfPrefix(const std::string& prefix)
{
    for (const KindPrefix& k : kKinds)
        if (prefix == k.prefix)
            return k.kind;
    return std::nullopt;
}

bool parseAttributeName(const std::string& file, AttributeName& out)
{
    size_t i = 0;
    while (i < file.size() && file[i] >= 'a' && file[i] <= 'z')
        i++;
    size_t digits = i;
    while (i < file.size() && isDigit(file[i]))
        i++;
    if (digits == 0 || i == digits || i - digits > 5 || i + 1 >= file.size() || file[i] != '_')
        return false;
    out.type = file.substr(0, digits);
    out.index = static_cast<unsigned>(std::strtoul(file.substr(digits, i - digits).c_str(), nullptr, 10));
    out.item = file.substr(i + 1);
    return true;
}

bool parseValue(const std::string& text, long long& out)
{
    std::string digits = attributeLine(text);
    size_t start = !digits.empty() && digits[0] == '-' ? 1 : 0;
    if (digits.size() == start || digits.size() > start + 19)
        return false;
    for (size_t i = start; i < digits.size(); i++)
        if (!isDigit(digits[i]))
            return false;
    errno = 0;
    long long value = std::strtoll(digits.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return false;
    out = value;
    return true;
}

std::string attributeLine(const std::string& text)
{
    if (!text.empty() && text.back() == '\n')
        return text.substr(0, text.size() - 1);
    return text;
}

std::optional<ChipBus> classifyDevice(const std::string& deviceName,
                                      const std::optional<std::string>& subsystem)
{
    // The formats are those of the kernel's device names; sscanf reads them
    // the way lm-sensors does, so odd names classify the same.
    const char* name = deviceName.c_str();
    auto is = [&](const char* what) { return subsystem && *subsystem == what; };
    ChipBus bus;
    short nr = 0;
    unsigned addr = 0;
    unsigned domain = 0, number = 0, slot = 0, function = 0;
    if ((!subsystem || is("i2c")) && std::sscanf(name, "%hd-%x", &nr, &addr) == 2)
    {
        // Bus 9191 is how old kernels named the ISA bus.
        bus.type = nr == 9191 ? BusType::Isa : BusType::I2c;
        bus.nr = nr == 9191 ? 0 : nr;
        bus.addr = addr;
        return bus;
    }
    int spiAddr = 0;
    if ((!subsystem || is("spi")) && std::sscanf(name, "spi%hd.%d", &nr, &spiAddr) == 2)
    {
        bus.type = BusType::Spi;
        bus.nr = nr;
        bus.addr = static_cast<unsigned>(spiAddr);
        return bus;
    }
    if ((!subsystem || is("pci")) &&
        std::sscanf(name, "%x:%x:%x.%x", &domain, &number, &slot, &function) == 4)
    {
        bus.type = BusType::Pci;
        bus.addr = (domain << 16) + (number << 8) + (slot << 3) + function;
        return bus;
    }
    if (!subsystem || is("platform") || is("of_platform"))
    {
        // A platform driver on the ISA bus; the number after the dot is its
        // I/O address.
        int platformAddr = 0;
        if (std::sscanf(name, "%*[a-z0-9_].%d", &platformAddr) != 1)
            platformAddr = 0;
        bus.type = BusType::Isa;
        bus.addr = static_cast<unsigned>(platformAddr);
        return bus;
    }
    if (is("acpi"))
    {
        bus.type = BusType::Acpi;
        return bus;
    }
    unsigned vendor = 0, product = 0, id = 0;
    if (is("hid") && std::sscanf(name, "%x:%x:%x.%x", &number, &vendor, &product, &id) == 4)
    {
        bus.type = BusType::Hid;
        bus.nr = static_cast<short>(number);
        bus.addr = id;
        return bus;
    }
    if (is("mdio_bus"))
    {
        int mdioAddr = 0;
        if (std::sscanf(name, "%*[^:]:%d", &mdioAddr) != 1)
            mdioAddr = 0;
        bus.type = BusType::Mdio;
        bus.addr = static_cast<unsigned>(mdioAddr);
        return bus;
    }
    int host = 0, channel = 0, target = 0;
    unsigned lun = 0;
    if (is("scsi") && std::sscanf(name, "%d:%d:%d:%x", &host, &channel, &target, &lun) == 4)
    {
        // Host, channel, target, LUN.
        bus.type = BusType::Scsi;
        bus.nr = static_cast<short>(host);
        bus.addr = (static_cast<unsigned>(channel) << 8) + (static_cast<unsigned>(target) << 4) + lun;
        return bus;
    }
    return std::nullopt;
}

bool isIsaAdapterName(const std::string& adapterName)
{
    return adapterName.compare(0, 4, "ISA ") == 0;
}

std::string chipName(const std::string& prefix, const ChipBus& bus)
{
    char text[64];
    short nr = static_cast<short>(bus.nr);
    switch (bus.type)
    {
    case BusType::Isa:
        std::snprintf(text, sizeof text, "-isa-%04x", bus.addr);
        break;
    case BusType::Pci:
        std::snprintf(text, sizeof text, "-pci-%04x", bus.addr);
        break;
    case BusType::I2c:
        std::snprintf(text, sizeof text, "-i2c-%hd-%02x", nr, bus.addr);
        break;
    case BusType::Spi:
        std::snprintf(text, sizeof text, "-spi-%hd-%x", nr, bus.addr);
        break;
    case BusType::Virtual:
        std::snprintf(text, sizeof text, "-virtual-%x", bus.addr);
        break;
    case BusType::Acpi:
        std::snprintf(text, sizeof text, "-acpi-%x", bus.addr);
        break;
    case BusType::Hid:
        std::snprintf(text, sizeof text, "-hid-%hd-%x", nr, bus.addr);
        break;
    case BusType::Mdio:
        std::snprintf(text, sizeof text, "-mdio-%x", bus.addr);
        break;
    case BusType::Scsi:
        std::snprintf(text, sizeof text, "-scsi-%hd-%x", nr, bus.addr);
        break;
    }
    return prefix + text;
}

std::string cleanMetricName(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();)
    {
        size_t length = utf8Length(name, i);
        char c = name[i];
        if (length == 1 && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (length == 3 && name.compare(i, 3, "\xE2\x84\xAA") == 0)
            c = 'k';  // KELVIN SIGN lowers to an ASCII letter
        else if (length == 2 && name.compare(i, 2, "\xC4\xB0") == 0)
            c = 'i';  // LATIN CAPITAL LETTER I WITH DOT ABOVE, likewise
        else if (length != 1)
            c = '_';
        bool kept = (c >= 'a' && c <= 'z') || isDigit(c) || c == ':' || c == '_';
        out += kept ? c : '_';
        i += length == 0 ? 1 : length;
    }
    size_t begin = out.find_first_not_of('_');
    if (begin == std::string::npos)
        return std::string();
    size_t end = out.find_last_not_of('_');
    return out.substr(begin, end - begin + 1);
}

std::string nodeChipLabel(const std::string& devicePath, const std::optional<std::string>& nameFile,
                          const std::string& hwmonPath)
{
    if (!devicePath.empty())
    {
        size_t slash = devicePath.rfind('/');
        std::string deviceName = cleanMetricName(
            slash == std::string::npos ? devicePath : devicePath.substr(slash + 1));
        std::string parent = slash == std::string::npos ? std::string() : devicePath.substr(0, slash);
        while (!parent.empty() && parent.back() == '/')
            parent.pop_back();
        size_t parentSlash = parent.rfind('/');
        std::string deviceType = cleanMetricName(
            parentSlash == std::string::npos ? parent : parent.substr(parentSlash + 1));
        if (!deviceType.empty() && !deviceName.empty())
            return deviceType + "_" + deviceName;
        if (!deviceName.empty())
            return deviceName;
    }
    if (nameFile)
    {
        std::string name = cleanMetricName(*nameFile);
        if (!name.empty())
            return name;
    }
    size_t slash = hwmonPath.rfind('/');
    return cleanMetricName(slash == std::string::npos ? hwmonPath : hwmonPath.substr(slash + 1));
}

std::string validUtf8(const std::string& text)
{
    return hwmon::repairUtf8(text);
}
}  // namespace hwmonfs
