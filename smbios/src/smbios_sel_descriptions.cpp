// smbios_sel_descriptions.cpp - one line of text for the variable data of
// an event-log entry, chosen by its variable-data format (7.16.6.2).
#include "smbios_internal.h"

#include <cstdio>
#include <iterator>
#include <string>

namespace
{
// Variable data formats.
enum DataFormat : uint8_t
{
    kNone = 0,
    kHandle = 1,
    kMultipleEvent = 2,
    kMultipleEventHandle = 3,
    kPostResults = 4,
    kSystemManagement = 5,
    kMultipleEventSystemManagement = 6,
};

constexpr size_t kLookupRoom = 1024;
constexpr const char *kLookupDefault = "unknown";

// Bytes each format reads; shorter data is shown as unrecognised.
size_t bytesNeeded(uint8_t format, const uint8_t *data, size_t length)
{
    switch (format)
    {
    case kHandle:
        return 2;
    case kMultipleEvent:
    case kSystemManagement:
        return 4;
    case kMultipleEventHandle:
        return 6;
    case kPostResults:
        // POST results need 8 bytes when bit 0 of byte 3 is set, otherwise 4. Byte 3 is read only
        // when it exists.
        return length >= 4 && (data[3] & 1) ? 8 : 4;
    case kMultipleEventSystemManagement:
        return 8;
    default:
        // Unknown formats, kNone included, need more bytes than any length, so describe() shows
        // them as unrecognised.
        return SIZE_MAX;
    }
}

std::string unrecognised(const uint8_t *data, size_t length)
{
    std::string text = "The OEM data can't be recognized:";
    // The buffer holds two hex digits, a space and the terminator. Bytes print in lowercase
    // without padding, e.g. {0x1A, 0x05} gives "1a 5 ".
    char hex[4];
    for (size_t n = 0; n < length; ++n)
    {
        snprintf(hex, sizeof hex, "%x ", data[n]);
        text += hex;
    }
    return text;
}

std::string systemManagementText(const uint8_t *data)
{
    char text[kLookupRoom];
    // Four data bytes are passed as the lookup key; the cast only meets the parameter's non-const
    // type.
    GetSmbiosDescription(DESC_SINGLE_VALUE, SEL_Description_Sys, const_cast<uint8_t *>(data), 4,
                         text, sizeof text, kLookupDefault, ",");
    return text;
}

std::string describe(uint8_t format, const uint8_t *data, size_t length)
{
    using hwmon::smbios::dword;
    using hwmon::smbios::word;
    // The length is checked before any format reads the data, so no case below reads past length.
    if (bytesNeeded(format, data, length) > length)
        return unrecognised(data, length);
    char text[kLookupRoom];
    switch (format)
    {
    case kHandle:
        snprintf(text, sizeof text, "Handle:%hu", word(data));
        return text;
    case kMultipleEvent:
        snprintf(text, sizeof text, "The multiple counter is %u", dword(data));
        return text;
    case kMultipleEventHandle:
        // Handle in bytes 0–1, counter in bytes 2–5.
        snprintf(text, sizeof text, "Handle:%hu,The multiple counter is %u", word(data),
                 dword(data + 2));
        return text;
    case kPostResults:
        hwmon::smbios::postErrorText(data, text, sizeof text, kLookupDefault, ",");
        return text;
    case kSystemManagement:
        return systemManagementText(data);
    case kMultipleEventSystemManagement:
        // System-management text from bytes 0–3, counter from bytes 4–7.
        snprintf(text, sizeof text, "%s,the multiple counter is %u",
                 systemManagementText(data).c_str(), dword(data + 4));
        return text;
    default:
        return unrecognised(data, length);
    }
}
}  // namespace

extern "C" {

const OemSelDescription oemSELDesc[] = {
    {0, 0, ""},
};

const int OemSelLen = static_cast<int>(std::size(oemSELDesc));

int GetSmbiosSelDscr(unsigned char eventType, unsigned char dataFormat, unsigned char *data,
                     int dataLength, char *out, int outSize, ...)
{
    if (data == nullptr || out == nullptr || outSize < 1)
        return -1;
    try
    {
        size_t size = static_cast<size_t>(outSize);
        // A table entry that matches both event type and format takes precedence over describe().
        for (const OemSelDescription &oem : oemSELDesc)
        {
            if (oem.eventType == eventType && oem.dataFormat == dataFormat)
            {
                hwmon::smbios::copyText(out, size, oem.format);
                return 0;
            }
        }
        std::string text =
            describe(dataFormat, data, dataLength > 0 ? static_cast<size_t>(dataLength) : 0);
        hwmon::smbios::copyText(out, size, text.c_str());
        return 0;
    }
    catch (...)
    {
        // Any exception leaves an empty, terminated output and returns -1.
        hwmon::smbios::copyText(out, static_cast<size_t>(outSize), "");
        return -1;
    }
}

}  // extern "C"
