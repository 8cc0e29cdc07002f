// TableSource.h - where the driver's data comes from: an image file in the
// `dmidecode --dump-bin` format, or the running machine's own table as the
// kernel presents it in sysfs, and the CMOS bank's initial contents.
// Errors throw std::runtime_error with a message naming the file.
#ifndef SMBIOSDRV_TABLE_SOURCE_H
#define SMBIOSDRV_TABLE_SOURCE_H

#include "SmbiosDevice.h"
#include "SmbiosTable.h"

#include <string>

namespace smbiosdrv
{
// The sysfs files, resolved under HWMON_ROOT.
std::string firmwareEntryPointPath();
std::string firmwareTablePath();

smbiosimage::SmbiosTable loadImageTable(const std::string &path);
smbiosimage::SmbiosTable loadFirmwareTable();

// At most 256 bytes; registers past the end of the file start as 0.
CmosBank loadCmos(const std::string &path);
}  // namespace smbiosdrv

#endif
