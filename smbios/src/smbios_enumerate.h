// smbios_enumerate.h - the walk shared by the record enumerators: count mode
// 0, fill mode 1 (a u8 capacity lowered per record), any other mode walks
// only.
#ifndef SMBIOS_ENUMERATE_H
#define SMBIOS_ENUMERATE_H

#include "smbios_internal.h"

namespace hwmon::smbios
{
enum class ConversionStatus
{
    EndsWalk,  // a nonzero conversion status ends the walk with it
    Ignored,
};

// `fetchNext(cursor)` fetches the next structure into the enumerator's work
// buffer and returns its status (SMBIOS_E_OTHER_DEVICE: skip it);
// `convert(record)` turns the work buffer into *record and returns a status.
template <typename Record, typename Fetch, typename Convert>
int enumerateRecords(Record *out, unsigned char *count, unsigned char mode,
                     ConversionStatus conversion, Fetch fetchNext, Convert convert)
{
    if (count == nullptr || (mode == 1 && out == nullptr && *count > 0))
        return SMBIOS_E_INVALID_PARAMETER;
    try
    {
        uint16_t cursor = 0;
        for (unsigned steps = 0;; ++steps)
        {
            if (steps == kMaxWalkSteps)
                return SMBIOS_E_FAILED;
            int status = fetchNext(&cursor);
            if (status == SMBIOS_E_OTHER_DEVICE)
                continue;
            if (status == SMBIOS_E_NOT_FOUND)
                return steps == 0 ? status : 0;
            if (status != 0)
                return status;
            if (mode == 0)
            {
                ++*count;
            }
            else if (mode == 1)
            {
                if (*count == 0)
                    return 0;
                int converted = convert(out);
                if (converted != 0 && conversion == ConversionStatus::EndsWalk)
                    return converted;
                if (--*count > 0)
                    ++out;
            }
        }
    }
    catch (...)
    {
        return SMBIOS_E_FAILED;
    }
}
}  // namespace hwmon::smbios

#endif
