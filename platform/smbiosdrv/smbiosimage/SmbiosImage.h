// SmbiosImage.h - builds SMBIOS structure tables and images in the format
// of `dmidecode --dump-bin`: the entry point at offset 0 with its table
// address set to 32, the structure table at offset 32.
//
// Used by the `smbios-image` command, by the tests of every part that reads
// SMBIOS data, and by anyone reproducing a machine. A small image per test
// case:
//
//     smbiosimage::ImageBuilder image;                 // SMBIOS 2.8, "_SM_"
//     image.add(smbiosimage::Structure(28, 0x2800, 0x16)
//                   .setString(0x04, "CPU 1 Temp")
//                   .setByte(0x05, 0x63)
//                   .setWord(0x06, 1000));
//     image.addEndOfTable();
//     image.writeImage(dir / "case.dmi");
//
// Malformed tables for error paths are made with addRaw() and the
// announced-value overrides. Builder errors (a field outside the formatted
// area, a string with a NUL byte, more than 255 strings) throw
// std::invalid_argument.
#ifndef SMBIOSDRV_SMBIOS_IMAGE_H
#define SMBIOSDRV_SMBIOS_IMAGE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace smbiosimage
{
// The two entry-point formats: SMBIOS 2.x ("_SM_", 31 bytes, 32-bit table
// address, exact table length and structure count) and SMBIOS 3.x
// ("_SM3_", 24 bytes, 64-bit table address, maximum table size).
enum class EntryPointKind
{
    Smbios2,
    Smbios3
};

// Offset of the table inside an image file.
constexpr uint32_t kImageTableOffset = 32;

// One SMBIOS structure: the formatted area (the 4-byte header included)
// and its string set.
class Structure
{
public:
    // A structure of `type` and `handle` whose formatted area is `length`
    // bytes long (at least 4); everything after the header starts as 0.
    Structure(uint8_t type, uint16_t handle, uint8_t length);

    uint8_t type() const { return _formatted[0]; }
    uint16_t handle() const;
    uint8_t length() const { return _formatted[1]; }
    const std::vector<std::string> &strings() const { return _strings; }

    // Fields of the formatted area, little-endian; offsets count from the
    // start of the structure, so the first field after the header is 0x04.
    Structure &setByte(size_t offset, uint8_t value);
    Structure &setWord(size_t offset, uint16_t value);
    Structure &setDword(size_t offset, uint32_t value);
    Structure &setQword(size_t offset, uint64_t value);
    Structure &setBytes(size_t offset, const std::vector<uint8_t> &bytes);

    // Stores at `offset` the number of the string `text`: an identical
    // string already in the set is reused, a new one is appended. An empty
    // text stores 0 (no string).
    Structure &setString(size_t offset, const std::string &text);
    // Appends `text` to the string set without referring to it (for string
    // numbers set by hand); returns its number.
    uint8_t addString(const std::string &text);

    // Formatted area, strings with their terminators, and the final 0 (two
    // zero bytes when there are no strings).
    std::vector<uint8_t> bytes() const;

private:
    void check(size_t offset, size_t width) const;

    std::vector<uint8_t> _formatted;
    std::vector<std::string> _strings;
};

// A structure table and its entry point.
class ImageBuilder
{
public:
    ImageBuilder() = default;

    // SMBIOS version announced by the entry point (default 2.8, docrev 0).
    ImageBuilder &setVersion(uint8_t major, uint8_t minor, uint8_t docrev = 0);
    // Entry-point format (default Smbios2).
    ImageBuilder &setEntryPoint(EntryPointKind kind);
    EntryPointKind entryPointKind() const { return _kind; }

    ImageBuilder &add(const Structure &structure);
    // Appends bytes to the table exactly as given (malformed structures,
    // garbage after the end of the table); counted as one structure in the
    // 2.x structure count unless setStructureCount() overrides it.
    ImageBuilder &addRaw(const std::vector<uint8_t> &bytes);
    // Appends an end-of-table structure (type 127, length 4).
    ImageBuilder &addEndOfTable(uint16_t handle = 0xFEFF);

    // Overrides of announced values, for malformed or unusual images: the
    // 2.x structure count, and the table length (2.x, a 16-bit field) or
    // maximum table size (3.x), which by default is the table's length.
    ImageBuilder &setStructureCount(uint16_t count);
    ImageBuilder &setTableLength(uint32_t length);

    // The structure table alone.
    const std::vector<uint8_t> &table() const { return _table; }
    // The entry point alone (31 or 24 bytes, checksums set) for a table at
    // physical `tableAddress`, as firmware presents it (for example the
    // sysfs file smbios_entry_point).
    std::vector<uint8_t> entryPoint(uint64_t tableAddress) const;
    // The image: entry point with table address 32, zero padding, table.
    std::vector<uint8_t> image() const;
    // Writes image() to `path`; throws std::runtime_error on failure.
    void writeImage(const std::string &path) const;

private:
    EntryPointKind _kind = EntryPointKind::Smbios2;
    uint8_t _major = 2;
    uint8_t _minor = 8;
    uint8_t _docrev = 0;
    std::vector<uint8_t> _table;
    uint16_t _count = 0;
    uint16_t _largest = 0;
    std::optional<uint16_t> _countOverride;
    std::optional<uint32_t> _lengthOverride;
};
}  // namespace smbiosimage

#endif
