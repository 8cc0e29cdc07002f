/*
 * Reads SMBIOS data back. It finds and checks a 2.x or 3.x entry point, including its length byte,
 * checksums and the 2.x intermediate anchor. It then cuts the table out of an image file or a
 * firmware buffer. The constructor walks the table once and records the offset, header fields and
 * total size of each structure. The walk stops at an end-of-table structure, at the announced
 * count or at the first malformed structure, and adds a warning for that last case. bytes() and
 * strings() later read a recorded structure by index without checking the table again.
 */
#include "SmbiosTable.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace smbiosimage
{
namespace
{
constexpr uint8_t kEndOfTable = 127;

// The entry-point checksum rule: all bytes added modulo 256 must give 0.
bool sumsToZero(const uint8_t *p, size_t size)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum = static_cast<uint8_t>(sum + p[i]);
    return sum == 0;
}

std::string hex(uint64_t value)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(value));
    return buf;
}

EntryPointInfo parseEntryPoint3(const std::vector<uint8_t> &d)
{
    if (d.size() < 0x18)
        throw ImageError("the 3.x entry point is cut off (" + std::to_string(d.size()) + " of 24 bytes)");
    // The length byte decides how many bytes the checksum covers. It must reach the fixed fields
    // read below, and it must not go past the data.
    size_t length = d[0x06];
    if (length < 0x18 || length > d.size())
        throw ImageError("the 3.x entry point announces a length of " + std::to_string(length) +
                         " bytes (24 expected)");
    if (!sumsToZero(d.data(), length))
        throw ImageError("the 3.x entry point has a bad checksum");
    EntryPointInfo ep;
    ep.kind = EntryPointKind::Smbios3;
    ep.major = d[0x07];
    ep.minor = d[0x08];
    ep.docrev = d[0x09];
    ep.tableLength = getDword(&d[0x0C]);
    ep.tableAddress = getQword(&d[0x10]);
    return ep;
}

EntryPointInfo parseEntryPoint2(const std::vector<uint8_t> &d)
{
    if (d.size() < 0x1F)
        throw ImageError("the 2.x entry point is cut off (" + std::to_string(d.size()) + " of 31 bytes)");
    size_t length = d[0x05];
    // 0x1E is a well-known firmware slip of SMBIOS 2.1 for 0x1F.
    if (length < 0x1E || length > 0x20 || length > d.size())
        throw ImageError("the 2.x entry point announces a length of " + std::to_string(length) +
                         " bytes (31 expected)");
    if (!sumsToZero(d.data(), length))
        throw ImageError("the 2.x entry point has a bad checksum");
    // The 2.x format has a second anchor at 0x10 with its own checksum over 15 bytes. Both are
    // checked in addition to the outer checksum.
    if (std::memcmp(&d[0x10], "_DMI_", 5) != 0)
        throw ImageError("the 2.x entry point lacks its intermediate anchor \"_DMI_\"");
    if (!sumsToZero(&d[0x10], 0x0F))
        throw ImageError("the 2.x entry point has a bad intermediate checksum");
    EntryPointInfo ep;
    ep.kind = EntryPointKind::Smbios2;
    ep.major = d[0x06];
    ep.minor = d[0x07];
    ep.tableLength = getWord(&d[0x16]);
    ep.tableAddress = getDword(&d[0x18]);
    ep.structureCount = getWord(&d[0x1C]);
    return ep;
}
}  // namespace

EntryPointInfo parseEntryPoint(const std::vector<uint8_t> &data)
{
    if (data.size() >= 5 && std::memcmp(data.data(), "_SM3_", 5) == 0)
        return parseEntryPoint3(data);
    if (data.size() >= 4 && std::memcmp(data.data(), "_SM_", 4) == 0)
        return parseEntryPoint2(data);
    throw ImageError("no SMBIOS entry point (\"_SM_\" or \"_SM3_\") at the start");
}

SmbiosTable SmbiosTable::fromImage(const std::vector<uint8_t> &image)
{
    EntryPointInfo ep = parseEntryPoint(image);
    // In an image, the table address is an offset into the file, not a physical address.
    if (ep.tableAddress >= image.size())
        throw ImageError("the table address " + hex(ep.tableAddress) + " lies outside the image (" +
                         std::to_string(image.size()) + " bytes)");
    size_t start = static_cast<size_t>(ep.tableAddress);
    // The table is clamped to what the image holds: announced 4096 bytes at offset 32 in a
    // 1032-byte image gives 1000 bytes.
    size_t end = start + std::min<size_t>(ep.tableLength, image.size() - start);
    SmbiosTable table(ep, std::vector<uint8_t>(image.begin() + static_cast<long>(start),
                                               image.begin() + static_cast<long>(end)));
    // Only 2.x announces an exact length (3.x gives a maximum), so only 2.x reports a shortfall.
    // The constructor has already walked the table, so the warning is inserted in front of any
    // walk warnings.
    if (ep.kind == EntryPointKind::Smbios2 && end - start < ep.tableLength)
        table._warnings.insert(table._warnings.begin(),
                               "the table is announced as " + std::to_string(ep.tableLength) +
                                   " bytes long but the image holds " + std::to_string(end - start));
    return table;
}

SmbiosTable SmbiosTable::fromFirmware(const std::vector<uint8_t> &entryPoint,
                                      const std::vector<uint8_t> &table)
{
    EntryPointInfo ep = parseEntryPoint(entryPoint);
    // The firmware table is cut to the announced length. A shorter buffer is accepted without a
    // warning.
    size_t size = std::min<size_t>(ep.tableLength, table.size());
    return SmbiosTable(ep, std::vector<uint8_t>(table.begin(), table.begin() + static_cast<long>(size)));
}

SmbiosTable::SmbiosTable(const EntryPointInfo &entryPoint, std::vector<uint8_t> table)
    : _entryPoint(entryPoint), _table(std::move(table))
{
    walk();
    // A table without even one structure is an error. The first warning explains why the walk
    // stopped.
    if (_structures.empty())
        throw ImageError(_warnings.empty() ? "the structure table is empty"
                                           : "the table holds no valid structure: " + _warnings.front());
}

void SmbiosTable::walk()
{
    const size_t size = _table.size();
    const size_t announced = _entryPoint.structureCount;
    size_t offset = 0;
    auto cut = [&](const std::string &why) {
        _warnings.push_back("structure " + std::to_string(_structures.size() + 1) + " at table offset " +
                            std::to_string(offset) + " " + why + "; the table ends before it");
    };
    while (offset + 4 <= size)
    {
        // A count of 0 means no count to stop at. Otherwise the walk stops after exactly that many
        // structures, even if more bytes follow.
        if (announced != 0 && _structures.size() == announced)
            break;
        if (_structures.size() == kMaxStructures)
        {
            cut("is one too many (at most " + std::to_string(kMaxStructures) + " are served)");
            break;
        }
        StructureInfo s;
        s.offset = offset;
        s.type = _table[offset];
        s.length = _table[offset + 1];
        s.handle = getWord(&_table[offset + 2]);
        if (s.length < 4)
        {
            cut("has a formatted length of " + std::to_string(s.length) + ", below 4");
            break;
        }
        if (offset + s.length > size)
        {
            cut("has a formatted area running past the end of the table");
            break;
        }
        size_t p = offset + s.length;
        // The string set ends at the first double zero at or after the end of the formatted area.
        // Formatted length 5 followed by 'A',0,0 stops at p=6, giving a size of 8. With no
        // strings, it stops at p=5, giving 7.
        while (p + 1 < size && (_table[p] != 0 || _table[p + 1] != 0))
            ++p;
        if (p + 1 >= size)
        {
            cut("has a string set running past the end of the table");
            break;
        }
        s.size = p + 2 - offset;
        if (s.size > 0xFFFF)
        {
            cut("is longer than 65535 bytes");
            break;
        }
        _structures.push_back(s);
        // The cast cannot truncate, because sizes above 0xFFFF were rejected just before.
        _largest = std::max(_largest, static_cast<uint16_t>(s.size));
        offset = p + 2;
        // Anything after an end-of-table structure is not walked, so trailing garbage is ignored.
        if (s.type == kEndOfTable)
            break;
    }
    // A stop caused by a malformed structure has already been warned about, so the count shortfall
    // is reported only when the walk ended cleanly.
    if (announced != 0 && _structures.size() < announced && _warnings.empty())
        _warnings.push_back("the entry point announces " + std::to_string(announced) +
                            " structures, the table holds " + std::to_string(_structures.size()));
}

std::vector<uint8_t> SmbiosTable::bytes(size_t index) const
{
    const StructureInfo &s = _structures.at(index);
    return std::vector<uint8_t>(_table.begin() + static_cast<long>(s.offset),
                                _table.begin() + static_cast<long>(s.offset + s.size));
}

std::vector<std::string> SmbiosTable::strings(size_t index) const
{
    const StructureInfo &s = _structures.at(index);
    std::vector<std::string> out;
    size_t p = s.offset + s.length;
    const size_t end = s.offset + s.size - 1;  // the final zero
    // A leading zero marks an empty string set. Each string's length is bounded by the final zero,
    // so reading never passes the structure.
    while (p < end && _table[p] != 0)
    {
        const auto *text = reinterpret_cast<const char *>(&_table[p]);
        size_t n = ::strnlen(text, end - p);
        out.emplace_back(text, n);
        p += n + 1;
    }
    return out;
}
}  // namespace smbiosimage
