#include "TableSource.h"

#include "FileUtil.h"
#include "hwmon_root.h"

#include <algorithm>
#include <stdexcept>

namespace smbiosdrv
{
std::string firmwareEntryPointPath()
{
    return hwmon::rootPath("/sys/firmware/dmi/tables/smbios_entry_point");
}

std::string firmwareTablePath()
{
    return hwmon::rootPath("/sys/firmware/dmi/tables/DMI");
}

smbiosimage::SmbiosTable loadImageTable(const std::string &path)
{
    std::vector<uint8_t> image = smbiosimage::readFileBytes(path);
    try
    {
        return smbiosimage::SmbiosTable::fromImage(image);
    }
    catch (const smbiosimage::ImageError &e)
    {
        throw std::runtime_error(path + " is not a usable SMBIOS image: " + e.what());
    }
}

smbiosimage::SmbiosTable loadFirmwareTable()
{
    std::vector<uint8_t> entryPoint = smbiosimage::readFileBytes(firmwareEntryPointPath(), 64);
    std::vector<uint8_t> table = smbiosimage::readFileBytes(firmwareTablePath());
    try
    {
        return smbiosimage::SmbiosTable::fromFirmware(entryPoint, table);
    }
    catch (const smbiosimage::ImageError &e)
    {
        throw std::runtime_error("the firmware's SMBIOS table (" + firmwareEntryPointPath() +
                                 ") is not usable: " + e.what());
    }
}

CmosBank loadCmos(const std::string &path)
{
    CmosBank bank{};
    std::vector<uint8_t> bytes = smbiosimage::readFileBytes(path, bank.size());
    std::copy(bytes.begin(), bytes.end(), bank.begin());
    return bank;
}
}  // namespace smbiosdrv
