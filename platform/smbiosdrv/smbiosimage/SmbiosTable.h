// SmbiosTable.h - reads an SMBIOS entry point and walks its structure
// table, from an image in the `dmidecode --dump-bin` format or from the
// entry point and table that firmware presents (sysfs).
//
// The entry point must be well formed (anchor, length, checksums, a table
// inside the image); otherwise ImageError explains what is wrong. The table
// itself is walked the way firmware tables have to be read: the walk stops
// after the end-of-table structure (type 127), after the announced number
// of structures (2.x), and where a structure is malformed (formatted length
// below 4, formatted area or string set running past the table), keeping
// the structures before it and noting the cut in warnings(). Every byte
// read is inside the table.
#ifndef SMBIOSDRV_SMBIOS_TABLE_H
#define SMBIOSDRV_SMBIOS_TABLE_H

#include "SmbiosImage.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace smbiosimage
{
class ImageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct EntryPointInfo
{
    EntryPointKind kind = EntryPointKind::Smbios2;
    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t docrev = 0;           // 3.x only
    uint64_t tableAddress = 0;
    uint32_t tableLength = 0;     // 2.x: table length; 3.x: maximum size
    uint16_t structureCount = 0;  // 2.x only; 0 in 3.x
};

// Checks and decodes the entry point at the start of `data`.
EntryPointInfo parseEntryPoint(const std::vector<uint8_t> &data);

struct StructureInfo
{
    size_t offset = 0;  // in the table
    size_t size = 0;    // formatted area + string set + final zero(s)
    uint8_t type = 0;
    uint8_t length = 0;  // formatted length
    uint16_t handle = 0;
};

class SmbiosTable
{
public:
    // Structures beyond this number are not served.
    static constexpr size_t kMaxStructures = 0x8000;

    // From the bytes of an image: entry point at offset 0, table at the
    // address it names (32 in images written by dmidecode).
    static SmbiosTable fromImage(const std::vector<uint8_t> &image);
    // From an entry point and the bytes of the table it describes.
    static SmbiosTable fromFirmware(const std::vector<uint8_t> &entryPoint,
                                    const std::vector<uint8_t> &table);

    const EntryPointInfo &entryPoint() const { return _entryPoint; }
    const std::vector<StructureInfo> &structures() const { return _structures; }
    // The bytes of structure `index` (formatted area and string set).
    const uint8_t *data(size_t index) const { return _table.data() + _structures[index].offset; }
    std::vector<uint8_t> bytes(size_t index) const;
    // The strings of structure `index`, in order (string 1 first).
    std::vector<std::string> strings(size_t index) const;
    // The size of the largest structure, string set included.
    uint16_t largestStructure() const { return _largest; }
    // Where and why the walk cut the table, one line each.
    const std::vector<std::string> &warnings() const { return _warnings; }

private:
    SmbiosTable(const EntryPointInfo &entryPoint, std::vector<uint8_t> table);
    void walk();

    EntryPointInfo _entryPoint;
    std::vector<uint8_t> _table;
    std::vector<StructureInfo> _structures;
    std::vector<std::string> _warnings;
    uint16_t _largest = 0;
};
}  // namespace smbiosimage

#endif
