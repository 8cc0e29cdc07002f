// Fuzz target: the inventory providers' reading of PCI device lists
// (lspci and /proc/pci) and /proc texts, with the input as the text: the
// Ethernet controller descriptions of the network adapter collector, the
// VGA controller descriptions of the video controller provider (lines as
// a 128-byte fgets buffer holds them), the SCSI driver names of
// /sys/class/scsi_host, and provutil's line helpers (n_grep, s_grep) on
// the text. Every description must become a valid CIM string once provutil
// has repaired its UTF-8.
#include "ControllerProvider.h"
#include "FuzzSupport.h"
#include "IfconfigParser.h"
#include "provutil.h"

#include <Pegasus/Common/String.h>

#include <string>
#include <vector>

namespace
{
void checkCimText(std::string text)
{
    provutil_fix_utf8(text.data());
    const std::string repaired = text.c_str();
    Pegasus::String value(repaired.c_str());
    FUZZ_CHECK(std::string(value.getCString()) == repaired,
               "\"" << repaired << "\" changed through a CIM string");
}

// The text as fgets(line, 128, f) returns it: pieces of at most 127
// bytes, each ending after a line feed where there is one.
std::vector<std::string> shortLines(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        end = std::min(end, at + 127);
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text = hwmon_fuzz::toText(data, size);
    const std::vector<std::string> lines = hwmon_fuzz::lines(text);

    for (const std::string &description : nicprov::parseEthernetControllers(lines))
    {
        FUZZ_CHECK(description.size() <= nicprov::kMaxLineLength, "description of " << description.size() << " bytes");
        checkCimText(description);
    }
    for (const std::string &description : Pegasus::videoControllerDescriptions(shortLines(text)))
        checkCimText(description);
    const std::vector<std::string> drivers = Pegasus::scsiDriverNames(lines);
    for (size_t i = 0; i < drivers.size(); ++i)
    {
        FUZZ_CHECK(!drivers[i].empty() && (i == 0 || drivers[i - 1] < drivers[i]),
                   "driver names are not distinct and sorted");
        checkCimText(drivers[i]);
    }

    const std::string pattern = lines.empty() ? std::string() : lines[0].substr(0, 24).c_str();
    for (const char *p : {"Ethernet controller:", "VGA", pattern.c_str()})
    {
        const int count = n_grep_text(text, p, PROVUTIL_ICASE);
        FUZZ_CHECK(count >= 0 && count <= int(lines.size()) + 1, count << " lines of " << lines.size());
        for (int number : {0, 1, 2, count})
        {
            char line[128];
            if (s_grep_text(text, p, number, line, sizeof line) == 1)
                FUZZ_CHECK(hwmon_fuzz::terminated(line, sizeof line), "s_grep's line is not terminated");
        }
    }
    return 0;
}
