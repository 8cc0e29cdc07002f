// SelState.cpp - the state file's text and its checks.
#include "SelState.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "DurableFile.h"
#include "hwmon_root.h"
#include "hwmon_text.h"

namespace seltrap
{
namespace
{
const char kMagic[] = "seltrapd-state 1";
const char kNoCursor[] = "none";
const char kStateDirectory[] = "/var/lib/seltrapd";
constexpr size_t kMaxStateSize = 256 * 1024;
constexpr size_t kMaxDestinationLines = 1024;

// The body ends with '\n' (checked by the caller).
std::vector<std::string> splitLines(const std::string &body)
{
    const std::vector<std::string_view> lines = hwmon::splitLines(body);
    return std::vector<std::string>(lines.begin(), lines.end());
}

std::vector<std::string> splitFields(const std::string &line)
{
    const std::vector<std::string_view> fields = hwmon::splitFields(line, ' ');
    return std::vector<std::string>(fields.begin(), fields.end());
}

// Decimal digits only, no sign or leading zero, at most `max`.
bool parseNumber(const std::string &text, uint64_t max, uint64_t &out)
{
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0'))
        return false;
    uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (max - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

std::string entryField(const std::string &bytes)
{
    return bytes.empty() ? "-" : toHexDigits(bytes);
}

bool parseEntryField(const std::string &text, std::string &bytes)
{
    if (text == "-")
    {
        bytes.clear();
        return true;
    }
    return !text.empty() && fromHexDigits(text, bytes);
}

// "<key> <value>": the value of a line with exactly that key.
bool keyed(const std::string &line, const char *key, std::string &value)
{
    const std::vector<std::string> fields = splitFields(line);
    if (fields.size() != 2 || fields[0] != key)
        return false;
    value = fields[1];
    return true;
}

bool parseDestination(const std::string &line, std::string &name, DeliveryCounters &c)
{
    const std::vector<std::string> f = splitFields(line);
    const uint64_t max = UINT64_MAX;
    return f.size() == 10 && f[0] == "destination" && decodeWord(f[1], name) && f[2] == "sent" &&
           parseNumber(f[3], max, c.sent) && f[4] == "failed" && parseNumber(f[5], max, c.failed) &&
           f[6] == "queued" && parseNumber(f[7], max, c.queued) && f[8] == "dropped" &&
           parseNumber(f[9], max, c.dropped);
}
}  // namespace

bool DeliveryCounters::operator==(const DeliveryCounters &o) const
{
    return sent == o.sent && failed == o.failed && queued == o.queued && dropped == o.dropped;
}

bool SelCursor::operator==(const SelCursor &o) const
{
    return placed == o.placed && count == o.count && first == o.first && last == o.last &&
           token == o.token;
}

bool SelState::operator==(const SelState &o) const
{
    return cursor == o.cursor && destinations == o.destinations;
}

std::string tokenText(std::optional<uint32_t> token)
{
    char text[16] = "none";
    if (token)
        std::snprintf(text, sizeof text, "0x%08x", *token);
    return text;
}

std::string stateDirectory()
{
    return hwmon::rootPath(kStateDirectory);
}

std::string statePathIn(const std::string &dir)
{
    return dir + "/state";
}

std::string formatState(const SelState &state)
{
    std::ostringstream out;
    // A cursor not placed yet has nothing else to say.
    const SelCursor &cursor = state.cursor.placed ? state.cursor : SelCursor{};
    out << kMagic << "\n";
    if (state.cursor.placed)
        out << "cursor " << cursor.count << "\n";
    else
        out << "cursor " << kNoCursor << "\n";
    out << "first " << entryField(cursor.first) << "\n";
    out << "last " << entryField(cursor.last) << "\n";
    out << "token " << tokenText(cursor.token) << "\n";
    for (const auto &[name, c] : state.destinations)
        out << "destination " << encodeWord(name) << " sent " << c.sent << " failed " << c.failed
            << " queued " << c.queued << " dropped " << c.dropped << "\n";
    return sealed(out.str());
}

bool parseState(const std::string &content, SelState &state, std::string &error)
{
    std::string body;
    if (!unseal(content, body, error))
        return false;
    const std::vector<std::string> lines = splitLines(body);
    if (lines.empty() || lines[0] != kMagic)
    {
        error = "it does not begin with \"" + std::string(kMagic) + "\"";
        return false;
    }
    SelState parsed;
    std::string value;
    uint64_t count = 0;
    if (lines.size() < 5 || !keyed(lines[1], "cursor", value) ||
        !(value == kNoCursor || parseNumber(value, UINT32_MAX, count)))
    {
        error = "no valid cursor line";
        return false;
    }
    parsed.cursor.placed = value != kNoCursor;
    parsed.cursor.count = static_cast<uint32_t>(count);
    if (!keyed(lines[2], "first", value) || !parseEntryField(value, parsed.cursor.first) ||
        !keyed(lines[3], "last", value) || !parseEntryField(value, parsed.cursor.last) ||
        (count == 0) != parsed.cursor.first.empty() || (count == 0) != parsed.cursor.last.empty())
    {
        error = "no valid first and last entries for the cursor";
        return false;
    }
    if (!keyed(lines[4], "token", value))
    {
        error = "no token line";
        return false;
    }
    if (!parsed.cursor.placed && value != "none")
    {
        error = "a token without a cursor";
        return false;
    }
    if (value != "none")
    {
        std::string bytes;
        if (value.size() != 10 || value.compare(0, 2, "0x") != 0 ||
            !fromHexDigits(value.substr(2), bytes))
        {
            error = "token '" + value + "' is not 0x and 8 hexadecimal digits";
            return false;
        }
        parsed.cursor.token = static_cast<uint32_t>(std::stoul(value.substr(2), nullptr, 16));
    }
    if (lines.size() - 5 > kMaxDestinationLines)
    {
        error = "more than " + std::to_string(kMaxDestinationLines) + " destinations";
        return false;
    }
    for (size_t i = 5; i < lines.size(); ++i)
    {
        std::string name;
        DeliveryCounters counters;
        if (!parseDestination(lines[i], name, counters) ||
            !parsed.destinations.emplace(name, counters).second)
        {
            error = "line " + std::to_string(i + 1) + " is not a valid destination line";
            return false;
        }
    }
    state = std::move(parsed);
    return true;
}

StateLoad loadState(const std::string &path, SelState &state, std::string &error)
{
    std::string content;
    switch (readDurableFile(path, kMaxStateSize, content, error))
    {
    case FileRead::Absent:
        return StateLoad::Absent;
    case FileRead::Failed:
        return StateLoad::Damaged;
    case FileRead::Read:
        break;
    }
    return parseState(content, state, error) ? StateLoad::Loaded : StateLoad::Damaged;
}

bool saveState(const std::string &path, const SelState &state, std::string &error)
{
    return replaceDurableFile(path, formatState(state), error);
}
}  // namespace seltrap
