// Fuzz target: the driver's reading of an event-log area (the file it
// serves): the walk of the entries, and the text description of the area,
// which must build the area back byte for byte up to the last well-formed
// entry.
#include "EventLog.h"
#include "FuzzSupport.h"
#include "ImageDescription.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<uint8_t> area(data, data + size);
    const smbiosimage::LogContents log = smbiosimage::parseEventLog(area);
    FUZZ_CHECK(log.end <= area.size(), "the entries end at " << log.end);
    size_t at = smbiosimage::kLogHeaderLength;
    for (const smbiosimage::LogEntry &e : log.entries)
    {
        FUZZ_CHECK(e.offset == at && e.length >= smbiosimage::kLogEntryFixedLength &&
                       e.data.size() == e.length - smbiosimage::kLogEntryFixedLength,
                   "entry at " << e.offset << " of " << unsigned(e.length) << " bytes");
        at += e.length;
    }
    FUZZ_CHECK(log.entries.empty() || at == log.end, "the entries end at " << at);

    const std::string text = smbiosimage::describeLog(area);
    if (area.size() < smbiosimage::kLogHeaderLength)
        return 0;
    std::vector<uint8_t> rebuilt;
    try
    {
        rebuilt = smbiosimage::parseLogDescription(text, "description").bytes();
    }
    catch (const smbiosimage::DescriptionError &e)
    {
        FUZZ_CHECK(false, "the description does not parse: " << e.what() << "\n" << text);
    }
    FUZZ_CHECK(rebuilt == std::vector<uint8_t>(area.begin(), area.begin() + long(log.end)),
               "the area changed through its description\n" << text);

    FUZZ_CHECK(smbiosimage::clearedLog(area).size() == smbiosimage::kLogHeaderLength,
               "a cleared log is not its header");
    return 0;
}
