// ImageDescription.h - readable text descriptions of SMBIOS images,
// event-log files and CMOS banks, as the `smbios-image` command reads and
// prints them. '#' starts a comment; numbers are decimal or 0x-hex (word and
// wider fields also take negative decimals, stored in two's complement);
// strings are double-quoted with \" \\ and \xHH escapes.
//
// Image:
//     version 2.8                     SMBIOS version (3.2.1 with a docrev)
//     entry-point 2                   2: "_SM_" (default), 3: "_SM3_"
//     table-length 4096               optional: announced length / maximum
//     structure-count 40              optional: announced 2.x count
//     structure 28 handle 0x1C00      type, handle [length L]; the length
//         description "CPU1 Temp"       defaults to the type's full length
//         location-status 0x63        a named field of the type
//         word 0x14 450               byte/word/dword/qword OFFSET VALUE
//         bytes 0x17 01 03 08 04      bytes OFFSET HEX...
//         string 0x04 "text"          string OFFSET "text" (or a number)
//         strings "a" "b"             strings added without a reference
//     end
//     raw 02 03 00 01 00 00           bytes added to the table as they are
//
// Event log:
//     header 00 00 00 00 00 3C 01 00 00 00 00 00 00 00 00 01   (optional)
//     entry 0x17 2024-03-01 08:30:00               type, date, time
//     entry 0x01 2024-03-01 09:00:00 00 06 FC FF FF FF   then data bytes
//     raw 16 88 24 03 01 09 00 00                  an entry as it is
//
// CMOS bank:  lines of "REGISTER VALUE", e.g. "0x88 0x20".
//
// Errors throw DescriptionError naming the source and line.
#ifndef SMBIOSDRV_IMAGE_DESCRIPTION_H
#define SMBIOSDRV_IMAGE_DESCRIPTION_H

#include "EventLog.h"
#include "SmbiosImage.h"
#include "SmbiosTable.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace smbiosimage
{
class DescriptionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

ImageBuilder parseImageDescription(const std::string &text, const std::string &source);
// The description of a table; building it gives the same table (for
// tables the walk did not have to cut).
std::string describeImage(const SmbiosTable &table);

EventLogBuilder parseLogDescription(const std::string &text, const std::string &source);
// The entries of an event-log area, in the description format, each with
// its event type's name as a comment.
std::string describeLog(const std::vector<uint8_t> &area);
// "entry ..." words after the keyword: TYPE DATE TIME [HEX...].
std::vector<uint8_t> parseLogEntry(const std::vector<std::string> &words);

// 256 bytes.
std::vector<uint8_t> parseCmosDescription(const std::string &text, const std::string &source);
}  // namespace smbiosimage

#endif
