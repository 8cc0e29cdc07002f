/*
 * Builds SMBIOS structures and whole image files in memory. A Structure holds a formatted area
 * whose 4-byte header is filled at construction, plus a string set that the setters number on
 * demand; bytes() turns it into table bytes. ImageBuilder appends those bytes, or raw bytes, to
 * one table while keeping a saturating structure count and the largest structure size.
 * entryPoint() then derives a 2.x or 3.x entry point from that state and any overrides. image()
 * places an entry point aimed at offset 32 in front of the table.
 */
#include "SmbiosImage.h"

#include "ByteOrder.h"
#include "FileUtil.h"

#include <algorithm>
#include <stdexcept>

namespace smbiosimage
{
namespace
{
constexpr size_t kEntryPoint2Length = 0x1F;
constexpr size_t kEntryPoint3Length = 0x18;
}  // namespace

Structure::Structure(uint8_t type, uint16_t handle, uint8_t length)
{
    // The 4-byte header (type, length, handle) must fit, so a shorter length is rejected before
    // any byte is written.
    if (length < 4)
        throw std::invalid_argument("structure length below 4");
    _formatted.assign(length, 0);
    _formatted[0] = type;
    _formatted[1] = length;
    putLittleEndian(&_formatted[2], handle, 2);
}

uint16_t Structure::handle() const
{
    return getWord(&_formatted[2]);
}

void Structure::check(size_t offset, size_t width) const
{
    // Offsets below 4 are refused so that field setters can never overwrite the header that
    // type(), length() and handle() read back.
    if (offset < 4 || offset + width > _formatted.size())
        throw std::invalid_argument("field at offset " + std::to_string(offset) +
                                    " is outside the formatted area of type " +
                                    std::to_string(type()) + " (length " +
                                    std::to_string(_formatted.size()) + ")");
}

Structure &Structure::setByte(size_t offset, uint8_t value)
{
    check(offset, 1);
    _formatted[offset] = value;
    return *this;
}

Structure &Structure::setWord(size_t offset, uint16_t value)
{
    check(offset, 2);
    putLittleEndian(&_formatted[offset], value, 2);
    return *this;
}

Structure &Structure::setDword(size_t offset, uint32_t value)
{
    check(offset, 4);
    putLittleEndian(&_formatted[offset], value, 4);
    return *this;
}

Structure &Structure::setQword(size_t offset, uint64_t value)
{
    check(offset, 8);
    putLittleEndian(&_formatted[offset], value, 8);
    return *this;
}

Structure &Structure::setBytes(size_t offset, const std::vector<uint8_t> &bytes)
{
    check(offset, bytes.size());
    std::copy(bytes.begin(), bytes.end(), _formatted.begin() + static_cast<long>(offset));
    return *this;
}

Structure &Structure::setString(size_t offset, const std::string &text)
{
    // The number byte is checked even for empty text, so an out-of-range offset throws in both
    // paths.
    check(offset, 1);
    if (text.empty())
    {
        _formatted[offset] = 0;
        return *this;
    }
    // String numbers are 1-based: with strings {"A","B"}, setting "B" finds index 1 and stores 2.
    auto found = std::find(_strings.begin(), _strings.end(), text);
    _formatted[offset] = found != _strings.end()
                             ? static_cast<uint8_t>(found - _strings.begin() + 1)
                             : addString(text);
    return *this;
}

uint8_t Structure::addString(const std::string &text)
{
    if (text.empty() || text.find('\0') != std::string::npos)
        throw std::invalid_argument("a string of a structure must be non-empty and without NUL bytes");
    // String numbers are single bytes and 0 means no string, so 255 is the highest usable number.
    if (_strings.size() >= 255)
        throw std::invalid_argument("a structure holds at most 255 strings");
    _strings.push_back(text);
    return static_cast<uint8_t>(_strings.size());
}

std::vector<uint8_t> Structure::bytes() const
{
    std::vector<uint8_t> out = _formatted;
    for (const auto &s : _strings)
    {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    // A structure without strings still needs its string set closed by a double zero, so two zero
    // bytes follow the formatted area; with {"ab"} the tail is 'a','b',0,0.
    if (_strings.empty())
        out.push_back(0);
    out.push_back(0);
    return out;
}

ImageBuilder &ImageBuilder::setVersion(uint8_t major, uint8_t minor, uint8_t docrev)
{
    _major = major;
    _minor = minor;
    _docrev = docrev;
    return *this;
}

ImageBuilder &ImageBuilder::setEntryPoint(EntryPointKind kind)
{
    _kind = kind;
    return *this;
}

ImageBuilder &ImageBuilder::add(const Structure &structure)
{
    return addRaw(structure.bytes());
}

ImageBuilder &ImageBuilder::addRaw(const std::vector<uint8_t> &bytes)
{
    _table.insert(_table.end(), bytes.begin(), bytes.end());
    // The count stops at 0xFFFF instead of wrapping, because it feeds a 16-bit entry-point field.
    // Each call counts as one structure, whatever the bytes hold.
    if (_count < 0xFFFF)
        ++_count;
    // Tracks the largest single structure for the 2.x maximum-structure-size field, clamped to 16
    // bits.
    _largest = static_cast<uint16_t>(std::min<size_t>(0xFFFF, std::max<size_t>(_largest, bytes.size())));
    return *this;
}

ImageBuilder &ImageBuilder::addEndOfTable(uint16_t handle)
{
    return add(Structure(127, handle, 4));
}

ImageBuilder &ImageBuilder::setStructureCount(uint16_t count)
{
    _countOverride = count;
    return *this;
}

ImageBuilder &ImageBuilder::setTableLength(uint32_t length)
{
    _lengthOverride = length;
    return *this;
}

std::vector<uint8_t> ImageBuilder::entryPoint(uint64_t tableAddress) const
{
    // Unless overridden, the announced length is the real table length. For 3.x it is written as a
    // 32-bit maximum size.
    uint32_t length = _lengthOverride.value_or(static_cast<uint32_t>(_table.size()));
    std::vector<uint8_t> ep;
    if (_kind == EntryPointKind::Smbios3)
    {
        ep.assign(kEntryPoint3Length, 0);
        std::copy_n("_SM3_", 5, ep.begin());
        ep[0x06] = kEntryPoint3Length;
        ep[0x07] = _major;
        ep[0x08] = _minor;
        ep[0x09] = _docrev;
        ep[0x0A] = 0x01;  // entry point revision: 3.0 format
        putLittleEndian(&ep[0x0C], length, 4);
        putLittleEndian(&ep[0x10], tableAddress, 8);
        ep[0x05] = checksumByte(ep.data(), ep.size(), 0x05);
        return ep;
    }
    if (tableAddress > 0xFFFFFFFFu)
        throw std::invalid_argument("a 2.x entry point holds a 32-bit table address");
    if (length > 0xFFFF)
        throw std::invalid_argument("a 2.x table is at most 65535 bytes long");
    ep.assign(kEntryPoint2Length, 0);
    std::copy_n("_SM_", 4, ep.begin());
    ep[0x05] = kEntryPoint2Length;
    ep[0x06] = _major;
    ep[0x07] = _minor;
    putLittleEndian(&ep[0x08], _largest, 2);
    std::copy_n("_DMI_", 5, ep.begin() + 0x10);
    putLittleEndian(&ep[0x16], length, 2);
    putLittleEndian(&ep[0x18], tableAddress, 4);
    putLittleEndian(&ep[0x1C], _countOverride.value_or(_count), 2);
    // One nibble each for major and minor, each clamped to 9: version 2.8 gives 0x28, and 3.12
    // gives 0x39.
    ep[0x1E] = static_cast<uint8_t>((std::min<uint8_t>(_major, 9) << 4) | std::min<uint8_t>(_minor, 9));
    // The intermediate checksum byte lies inside the range that the outer checksum covers, so it
    // has to be set first and the outer one last.
    ep[0x15] = checksumByte(&ep[0x10], 0x0F, 0x05);
    ep[0x04] = checksumByte(ep.data(), ep.size(), 0x04);
    return ep;
}

std::vector<uint8_t> ImageBuilder::image() const
{
    std::vector<uint8_t> out = entryPoint(kImageTableOffset);
    // Entry points are 31 or 24 bytes long, so this zero-pads up to offset 32, where the table
    // address written above points.
    out.resize(kImageTableOffset, 0);
    out.insert(out.end(), _table.begin(), _table.end());
    return out;
}

void ImageBuilder::writeImage(const std::string &path) const
{
    writeFileAtomically(path, image());
}
}  // namespace smbiosimage
