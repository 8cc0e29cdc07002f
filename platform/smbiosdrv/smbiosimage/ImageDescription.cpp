#include "ImageDescription.h"

#include "ByteOrder.h"
#include "StructureFields.h"
#include "hwmon_text.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace smbiosimage
{
namespace
{
struct Token
{
    std::string text;
    bool quoted = false;
};

// One non-empty line of a description, split into tokens.
class Line
{
public:
    Line(std::vector<Token> tokens, std::string where) : tokens(std::move(tokens)), where(std::move(where)) {}

    [[noreturn]] void fail(const std::string &message) const { throw DescriptionError(where + ": " + message); }

    const std::string &keyword() const { return tokens[0].text; }

    void expectCount(size_t count) const
    {
        if (tokens.size() < count)
            fail("'" + keyword() + "' needs " + std::to_string(count - 1) + " value(s)");
        if (tokens.size() > count)
            fail("unexpected '" + tokens[count].text + "' after '" + keyword() + "'");
    }

    std::vector<Token> tokens;
    std::string where;
};

using hwmon::hexDigit;

std::vector<Token> tokenize(const std::string &text, const std::string &where)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size())
    {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r')
        {
            ++i;
            continue;
        }
        if (c == '#')
            break;
        Token token;
        if (c != '"')
        {
            size_t end = text.find_first_of(" \t\r#", i);
            end = end == std::string::npos ? text.size() : end;
            token.text = text.substr(i, end - i);
            i = end;
            tokens.push_back(std::move(token));
            continue;
        }
        token.quoted = true;
        for (++i;; ++i)
        {
            if (i >= text.size())
                throw DescriptionError(where + ": unterminated string");
            if (text[i] == '"')
                break;
            if (text[i] != '\\')
            {
                token.text += text[i];
                continue;
            }
            if (i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
                token.text += text[++i];
            else if (i + 3 < text.size() && text[i + 1] == 'x' && hexDigit(text[i + 2]) >= 0 &&
                     hexDigit(text[i + 3]) >= 0)
            {
                token.text += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
                i += 3;
            }
            else
                throw DescriptionError(where + ": unknown escape in string (use \\\", \\\\ or \\xHH)");
        }
        ++i;
        tokens.push_back(std::move(token));
    }
    return tokens;
}

std::vector<Line> splitLines(const std::string &text, const std::string &source)
{
    std::vector<Line> lines;
    int number = 0;
    for (std::string_view line : hwmon::splitLines(text))
    {
        std::string where = source + ":" + std::to_string(++number);
        std::vector<Token> tokens = tokenize(std::string(line), where);
        if (tokens.empty())
            continue;
        if (tokens[0].quoted)
            throw DescriptionError(where + ": a line starts with a keyword, not a string");
        lines.emplace_back(std::move(tokens), std::move(where));
    }
    return lines;
}

// A number of `width` bytes: decimal, 0x-hex, or (width 2 and more) a
// negative decimal stored in two's complement.
uint64_t parseNumber(const Line &line, const Token &token, unsigned width)
{
    const std::string &t = token.text;
    const uint64_t max = width >= 8 ? ~0ull : (1ull << (8 * width)) - 1;
    if (token.quoted || t.empty())
        line.fail("expected a number, found \"" + t + "\"");
    errno = 0;
    char *end = nullptr;
    uint64_t value;
    if (t[0] == '-')
    {
        long long v = std::strtoll(t.c_str(), &end, 10);
        long long min = width >= 8 ? INT64_MIN : -(1ll << (8 * width - 1));
        if (errno || *end || width < 2 || v < min)
            line.fail("'" + t + "' is not a number for a " + std::to_string(width) + "-byte field");
        value = static_cast<uint64_t>(v) & max;
    }
    else
    {
        bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
        value = std::strtoull(t.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
        if (errno || *end || !std::isxdigit(static_cast<unsigned char>(t[hex ? 2 : 0])) || value > max)
            line.fail("'" + t + "' is not a number of " + std::to_string(width) + " byte(s)");
    }
    return value;
}

// A byte written as two hex digits ("3C") or as a number ("0x3C").
uint8_t parseHexByte(const Line &line, const Token &token)
{
    const std::string &t = token.text;
    if (!token.quoted && t.size() == 2 && hexDigit(t[0]) >= 0 && hexDigit(t[1]) >= 0)
        return static_cast<uint8_t>(hexDigit(t[0]) * 16 + hexDigit(t[1]));
    return static_cast<uint8_t>(parseNumber(line, token, 1));
}

std::vector<uint8_t> parseHexBytes(const Line &line, size_t from)
{
    std::vector<uint8_t> bytes;
    for (size_t i = from; i < line.tokens.size(); ++i)
        bytes.push_back(parseHexByte(line, line.tokens[i]));
    return bytes;
}

std::vector<uint8_t> littleEndian(uint64_t value, size_t width)
{
    std::vector<uint8_t> bytes(width);
    putLittleEndian(bytes.data(), value, width);
    return bytes;
}

void setStringField(Structure &s, size_t offset, const Line &line, const Token &value)
{
    if (value.quoted)
        s.setString(offset, value.text);
    else
        s.setByte(offset, static_cast<uint8_t>(parseNumber(line, value, 1)));
}

void applyField(Structure &s, const TypeLayout *layout, const Line &line)
{
    static const std::pair<const char *, unsigned> kWidths[] = {
        {"byte", 1}, {"word", 2}, {"dword", 4}, {"qword", 8}};
    const std::string &keyword = line.keyword();
    try
    {
        for (const auto &[name, width] : kWidths)
            if (keyword == name)
            {
                line.expectCount(3);
                size_t offset = parseNumber(line, line.tokens[1], 1);
                s.setBytes(offset, littleEndian(parseNumber(line, line.tokens[2], width), width));
                return;
            }
        if (keyword == "bytes")
        {
            if (line.tokens.size() < 3)
                line.fail("'bytes' needs an offset and at least one byte");
            s.setBytes(parseNumber(line, line.tokens[1], 1), parseHexBytes(line, 2));
            return;
        }
        if (keyword == "string")
        {
            line.expectCount(3);
            setStringField(s, parseNumber(line, line.tokens[1], 1), line, line.tokens[2]);
            return;
        }
        if (keyword == "strings")
        {
            for (size_t i = 1; i < line.tokens.size(); ++i)
            {
                if (!line.tokens[i].quoted)
                    line.fail("'strings' takes quoted strings");
                s.addString(line.tokens[i].text);
            }
            return;
        }
        const FieldLayout *field = layout ? findField(*layout, keyword.c_str()) : nullptr;
        if (!field)
            line.fail("unknown field '" + keyword + "' for structure type " + std::to_string(s.type()));
        switch (field->kind)
        {
        case FieldKind::Number:
            line.expectCount(2);
            s.setBytes(field->offset, littleEndian(parseNumber(line, line.tokens[1], field->width), field->width));
            return;
        case FieldKind::String:
            line.expectCount(2);
            setStringField(s, field->offset, line, line.tokens[1]);
            return;
        case FieldKind::Bytes:
            line.expectCount(1 + field->width);
            s.setBytes(field->offset, parseHexBytes(line, 1));
            return;
        }
    }
    catch (const std::invalid_argument &e)
    {
        line.fail(e.what());
    }
}

Structure parseStructureHeader(const Line &line)
{
    // structure TYPE handle H [length L]
    if ((line.tokens.size() != 4 && line.tokens.size() != 6) || line.tokens[2].text != "handle" ||
        (line.tokens.size() == 6 && line.tokens[4].text != "length"))
        line.fail("expected: structure TYPE handle HANDLE [length LENGTH]");
    auto type = static_cast<uint8_t>(parseNumber(line, line.tokens[1], 1));
    auto handle = static_cast<uint16_t>(parseNumber(line, line.tokens[3], 2));
    const TypeLayout *layout = findTypeLayout(type);
    size_t length = 0;
    if (line.tokens.size() == 6)
        length = parseNumber(line, line.tokens[5], 1);
    else if (layout)
        length = layout->length;
    else
        line.fail("structure type " + std::to_string(type) + " has no named fields: give its length");
    if (length < 4)
        line.fail("a structure is at least 4 bytes long");
    return Structure(type, handle, static_cast<uint8_t>(length));
}

void parseVersion(ImageBuilder &builder, const Line &line)
{
    line.expectCount(2);
    unsigned major = 0, minor = 0, docrev = 0;
    char extra;
    int n = std::sscanf(line.tokens[1].text.c_str(), "%u.%u.%u%c", &major, &minor, &docrev, &extra);
    if ((n != 2 && n != 3) || major > 255 || minor > 255 || docrev > 255)
        line.fail("expected a version such as 2.8 or 3.2.0");
    builder.setVersion(static_cast<uint8_t>(major), static_cast<uint8_t>(minor), static_cast<uint8_t>(docrev));
}

std::string hexBytes(const uint8_t *p, size_t n)
{
    std::string out;
    char buf[4];
    for (size_t i = 0; i < n; ++i)
    {
        std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", p[i]);
        out += buf;
    }
    return out;
}

std::string quoted(const std::string &text)
{
    std::string out = "\"";
    char buf[8];
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
            out += {'\\', static_cast<char>(c)};
        else if (c < 0x20 || c >= 0x7F)
        {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

// The body lines of a structure. With `named` strings, string fields carry
// their text and the builder renumbers them; otherwise they carry numbers
// and the string set is listed as it is.
std::string describeFields(const std::vector<uint8_t> &bytes, const std::vector<std::string> &strings,
                           const TypeLayout *layout, bool named)
{
    const size_t length = bytes[1];
    std::vector<bool> covered(length, false);
    for (size_t i = 0; i < 4 && i < length; ++i)
        covered[i] = true;
    std::ostringstream out;
    if (!named && !strings.empty())
    {
        out << "    strings";
        for (const auto &s : strings)
            out << " " << quoted(s);
        out << "\n";
    }
    for (size_t f = 0; layout && f < layout->fieldCount; ++f)
    {
        const FieldLayout &field = layout->fields[f];
        if (field.offset + field.width > length)
            continue;
        const uint8_t *p = &bytes[field.offset];
        for (size_t i = 0; i < field.width; ++i)
            covered[field.offset + i] = true;
        bool zero = true;
        for (size_t i = 0; i < field.width; ++i)
            zero = zero && p[i] == 0;
        if (zero)
            continue;  // the builder's default
        out << "    " << field.name << " ";
        switch (field.kind)
        {
        case FieldKind::Number:
            out << hexNumber(getLittleEndian(p, field.width), field.width);
            break;
        case FieldKind::String:
            if (named && p[0] <= strings.size())
                out << quoted(strings[p[0] - 1]);
            else
                out << static_cast<unsigned>(p[0]);
            break;
        case FieldKind::Bytes:
            out << hexBytes(p, field.width);
            break;
        }
        out << "\n";
    }
    // Bytes no named field covers, from the first to the last nonzero one
    // of each uncovered run.
    for (size_t i = 0; i < length;)
    {
        if (covered[i] || bytes[i] == 0)
        {
            ++i;
            continue;
        }
        size_t end = i, last = i;
        while (end < length && !covered[end])
        {
            if (bytes[end] != 0)
                last = end;
            ++end;
        }
        out << "    bytes " << hexNumber(i, 1) << " " << hexBytes(&bytes[i], last + 1 - i) << "\n";
        i = end;
    }
    return out.str();
}
}  // namespace

ImageBuilder parseImageDescription(const std::string &text, const std::string &source)
{
    ImageBuilder builder;
    std::optional<Structure> current;
    const TypeLayout *layout = nullptr;
    std::string opened;
    for (const Line &line : splitLines(text, source))
    {
        const std::string &keyword = line.keyword();
        if (current)
        {
            if (keyword == "end")
            {
                line.expectCount(1);
                builder.add(*current);
                current.reset();
            }
            else if (keyword == "structure")
                line.fail("the structure opened at " + opened + " is not closed with 'end'");
            else
                applyField(*current, layout, line);
            continue;
        }
        if (keyword == "version")
            parseVersion(builder, line);
        else if (keyword == "entry-point")
        {
            line.expectCount(2);
            const std::string &kind = line.tokens[1].text;
            if (kind != "2" && kind != "3")
                line.fail("entry-point is 2 (\"_SM_\") or 3 (\"_SM3_\")");
            builder.setEntryPoint(kind == "2" ? EntryPointKind::Smbios2 : EntryPointKind::Smbios3);
        }
        else if (keyword == "table-length")
        {
            line.expectCount(2);
            builder.setTableLength(static_cast<uint32_t>(parseNumber(line, line.tokens[1], 4)));
        }
        else if (keyword == "structure-count")
        {
            line.expectCount(2);
            builder.setStructureCount(static_cast<uint16_t>(parseNumber(line, line.tokens[1], 2)));
        }
        else if (keyword == "structure")
        {
            current = parseStructureHeader(line);
            layout = findTypeLayout(current->type());
            opened = line.where;
        }
        else if (keyword == "raw")
            builder.addRaw(parseHexBytes(line, 1));
        else
            line.fail("unknown keyword '" + keyword + "'");
    }
    if (current)
        throw DescriptionError(source + ": the structure opened at " + opened + " is not closed with 'end'");
    return builder;
}

namespace
{
// Whether the description of one structure builds exactly `bytes`.
bool buildsTo(const std::string &block, const std::vector<uint8_t> &bytes)
{
    try
    {
        return parseImageDescription(block, "check").table() == bytes;
    }
    catch (const std::exception &)
    {
        return false;
    }
}
}  // namespace

std::string describeImage(const SmbiosTable &table)
{
    const EntryPointInfo &ep = table.entryPoint();
    const bool v3 = ep.kind == EntryPointKind::Smbios3;
    std::ostringstream out;
    size_t size = 0;
    for (const auto &s : table.structures())
        size += s.size;
    out << "# SMBIOS " << unsigned(ep.major) << "." << unsigned(ep.minor) << ", "
        << table.structures().size() << " structures, " << size << " bytes\n";
    for (const auto &warning : table.warnings())
        out << "# warning: " << warning << "\n";
    out << "version " << unsigned(ep.major) << "." << unsigned(ep.minor);
    if (ep.docrev)
        out << "." << unsigned(ep.docrev);
    out << "\nentry-point " << (v3 ? 3 : 2) << "\n";
    if (ep.tableLength != size)
        out << "table-length " << ep.tableLength << "\n";
    if (!v3 && ep.structureCount != table.structures().size())
        out << "structure-count " << ep.structureCount << "\n";

    for (size_t i = 0; i < table.structures().size(); ++i)
    {
        const StructureInfo &info = table.structures()[i];
        const TypeLayout *layout = findTypeLayout(info.type);
        std::ostringstream header;
        header << "\nstructure " << unsigned(info.type) << " handle " << hexNumber(info.handle, 2);
        if (!layout || layout->length != info.length)
            header << " length " << hexNumber(info.length, 1);
        if (layout)
            header << "  # " << layout->name;
        header << "\n";
        const std::vector<uint8_t> bytes = table.bytes(i);
        const std::vector<std::string> strings = table.strings(i);
        // Named strings where the builder numbers them the same way, else
        // numbered ones; a string set the builder cannot make at all (one
        // with an empty string in it) as the structure's bytes.
        std::string block;
        for (bool named : {true, false})
        {
            block = header.str() + describeFields(bytes, strings, layout, named) + "end\n";
            if (buildsTo(block, bytes))
                break;
            block.clear();
        }
        if (block.empty())
            block = "\n# structure " + std::to_string(unsigned(info.type)) + " handle " +
                    hexNumber(info.handle, 2) + ": a string set a description cannot hold\nraw " +
                    hexBytes(bytes.data(), bytes.size()) + "\n";
        out << block;
    }
    return out.str();
}

namespace
{
// entry TYPE YYYY-MM-DD HH:MM:SS [HEX...]
std::vector<uint8_t> parseEntryLine(const Line &line)
{
    const std::vector<Token> &tokens = line.tokens;
    if (tokens.size() < 4)
        line.fail("expected: TYPE YYYY-MM-DD HH:MM:SS [DATA-BYTE...]");
    auto type = static_cast<uint8_t>(parseNumber(line, tokens[1], 1));
    EventTime time{};
    char extra;
    if (std::sscanf(tokens[2].text.c_str(), "%u-%u-%u%c", &time.year, &time.month, &time.day, &extra) != 3 ||
        std::sscanf(tokens[3].text.c_str(), "%u:%u:%u%c", &time.hour, &time.minute, &time.second, &extra) != 3)
        line.fail("expected a date YYYY-MM-DD and a time HH:MM:SS");
    try
    {
        return encodeLogEntry(type, time, parseHexBytes(line, 4));
    }
    catch (const std::invalid_argument &e)
    {
        line.fail(e.what());
    }
}
}  // namespace

std::vector<uint8_t> parseLogEntry(const std::vector<std::string> &words)
{
    std::vector<Token> tokens = {{"entry", false}};
    for (const auto &w : words)
        tokens.push_back({w, false});
    return parseEntryLine(Line(tokens, "entry"));
}

EventLogBuilder parseLogDescription(const std::string &text, const std::string &source)
{
    EventLogBuilder log;
    for (const Line &line : splitLines(text, source))
    {
        const std::string &keyword = line.keyword();
        if (keyword == "header")
        {
            line.expectCount(1 + kLogHeaderLength);
            log.setHeader(parseHexBytes(line, 1));
        }
        else if (keyword == "entry")
            log.addRaw(parseEntryLine(line));
        else if (keyword == "raw")
            log.addRaw(parseHexBytes(line, 1));
        else
            line.fail("unknown keyword '" + keyword + "'");
    }
    return log;
}

namespace
{
// 7.16.6.1, event log types; first entry is code 0x01.
constexpr const char *kEventLogType[] = {
    "Single-bit ECC memory error", "Multi-bit ECC memory error", "Parity memory error",
    "Bus time-out", "I/O Channel Check", "Software NMI", "POST Memory Resize", "POST Error",
    "PCI Parity Error", "PCI System Error", "CPU Failure", "EISA FailSafe Timer time-out",
    "Correctable memory log disabled", "Logging disabled for a specific Event Type", "Reserved",
    "System Limit Exceeded", "Asynchronous hardware timer expired", "System configuration information",
    "Hard-disk information", "System reconfigured", "Uncorrectable CPU-complex error",
    "Log Area Reset/Cleared", "System boot" /* 0x17 */};

std::string eventLogTypeName(uint8_t type)
{
    size_t i = type - 1u;
    if (i < std::size(kEventLogType))
        return kEventLogType[i];
    return type >= 0x80 && type <= 0xFE ? "OEM-specific" : "Unused";
}

unsigned fromBcd(uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}
}  // namespace

std::string describeLog(const std::vector<uint8_t> &area)
{
    std::ostringstream out;
    LogContents log = parseEventLog(area);
    if (area.size() >= kLogHeaderLength)
        out << "header " << hexBytes(area.data(), kLogHeaderLength) << "\n";
    for (const LogEntry &e : log.entries)
    {
        const auto &d = e.dateTime;
        EventTime time{fromBcd(d[0]) + (fromBcd(d[0]) >= 80 ? 1900 : 2000),
                       fromBcd(d[1]), fromBcd(d[2]), fromBcd(d[3]), fromBcd(d[4]), fromBcd(d[5])};
        std::vector<uint8_t> stored(area.begin() + static_cast<long>(e.offset),
                                    area.begin() + static_cast<long>(e.offset + e.length));
        bool plain = false;
        try
        {
            plain = encodeLogEntry(e.type, time, e.data) == stored;
        }
        catch (const std::invalid_argument &)
        {
        }
        if (plain)
        {
            char when[32];
            std::snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u:%02u", time.year, time.month, time.day,
                          time.hour, time.minute, time.second);
            out << "entry " << hexNumber(e.type, 1) << " " << when;
            if (!e.data.empty())
                out << " " << hexBytes(e.data.data(), e.data.size());
        }
        else
            out << "raw " << hexBytes(stored.data(), stored.size());
        out << "  # " << eventLogTypeName(e.type) << "\n";
    }
    if (!log.problem.empty())
        out << "# the log ends early: " << log.problem << "\n";
    return out.str();
}

std::vector<uint8_t> parseCmosDescription(const std::string &text, const std::string &source)
{
    std::vector<uint8_t> bank(256, 0);
    for (const Line &line : splitLines(text, source))
    {
        line.expectCount(2);
        bank[parseNumber(line, line.tokens[0], 1)] = static_cast<uint8_t>(parseNumber(line, line.tokens[1], 1));
    }
    return bank;
}
}  // namespace smbiosimage
