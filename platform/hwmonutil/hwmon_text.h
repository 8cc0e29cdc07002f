// hwmon_text.h - small text and calendar rules every part applies the same
// way: hexadecimal digits, platform text as UTF-8, splitting text into
// lines and fields, lines of a file, days of the civil calendar.
#ifndef HWMON_TEXT_H
#define HWMON_TEXT_H

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace hwmon
{
// The value of a hexadecimal digit of either case, or -1.
constexpr int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The length of the well-formed UTF-8 sequence at the start of `text`
// (Unicode's table 3-7: no overlong forms, surrogates or values above
// U+10FFFF), 0 when none starts there.
constexpr size_t utf8SequenceLength(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(0);
    if (c < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF)
        length = 2;
    else if (c >= 0xE0 && c <= 0xEF)
    {
        length = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    }
    else if (c >= 0xF0 && c <= 0xF4)
    {
        length = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    }
    else
        return 0;
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < length; i++)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

// Text from the platform (firmware strings, sysfs, command output) as
// UTF-8, the one repair every part applies: well-formed sequences stay as
// they are, every other byte is taken as the ISO 8859-1 character of its
// value. Nothing is lost, and no text makes a request fail.
inline std::string repairUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();)
    {
        const size_t length = utf8SequenceLength(bytes.substr(i));
        if (length > 0)
        {
            out.append(bytes, i, length);
            i += length;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(bytes[i++]);
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The pieces of `text` between its `separator`s: n separators give n + 1
// pieces, empty ones included (an empty text is one empty piece). The
// pieces are views into `text`.
inline std::vector<std::string_view> splitFields(std::string_view text, char separator)
{
    std::vector<std::string_view> fields;
    for (size_t start = 0;;)
    {
        const size_t end = text.find(separator, start);
        fields.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

// The lines of `text`, each without its line feed: a last line without one
// counts, and a text ending with a line feed has no empty line after it
// (an empty text has no lines). The lines are views into `text`.
inline std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar
// (month 1 to 12), and back.
constexpr int64_t daysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Calls visit(line, length) for each line of `file` (opened close-on-exec),
// its line feed removed and the text NUL-terminated, until visit returns
// false. False when the file cannot be opened or read.
template <typename Visit>
bool forEachLine(const char *file, Visit visit)
{
    FILE *f = std::fopen(file, "re");
    if (f == nullptr)
        return false;
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, f)) >= 0)
    {
        if (length > 0 && line[length - 1] == '\n')
            line[--length] = '\0';
        if (!visit(line, static_cast<size_t>(length)))
            break;
    }
    const bool ok = !(length < 0 && std::ferror(f));
    std::free(line);
    std::fclose(f);
    return ok;
}
}  // namespace hwmon

#endif
