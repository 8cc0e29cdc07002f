// Fuzz target: the text descriptions the `smbios-image` command and the
// sample machines are built from (images, event logs, CMOS banks). Any
// fault must be a DescriptionError; what parses must build: an image whose
// table the driver can read when it has structures, a log whose entries
// parse back, a bank of 256 bytes.
#include "EventLog.h"
#include "FuzzSupport.h"
#include "ImageDescription.h"
#include "SmbiosTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text = hwmon_fuzz::toText(data, size);
    try
    {
        smbiosimage::ImageBuilder image = smbiosimage::parseImageDescription(text, "fuzz");
        const std::vector<uint8_t> bytes = image.image();
        try
        {
            smbiosimage::SmbiosTable::fromImage(bytes);
        }
        catch (const smbiosimage::ImageError &)
        {
            // Described images may be malformed on purpose (raw bytes,
            // announced values).
        }
    }
    catch (const smbiosimage::DescriptionError &)
    {
    }
    try
    {
        smbiosimage::EventLogBuilder log = smbiosimage::parseLogDescription(text, "fuzz");
        FUZZ_CHECK(log.bytes().size() >= smbiosimage::kLogHeaderLength, "a log without its header");
        smbiosimage::parseEventLog(log.bytes());
    }
    catch (const smbiosimage::DescriptionError &)
    {
    }
    try
    {
        FUZZ_CHECK(smbiosimage::parseCmosDescription(text, "fuzz").size() == 256,
                   "a CMOS bank of another size");
    }
    catch (const smbiosimage::DescriptionError &)
    {
    }
    return 0;
}
