// HM_Door.h - one instance per SMBIOS system enclosure (type 3): whether
// its chassis is open. A reference without "DeviceID" gets no answer.
#ifndef ZYNPEG_HM_Door_h
#define ZYNPEG_HM_Door_h

#include "RecordProvider.h"

#include "smbios_access.h"

namespace ZYNPEG
{
class HM_Door
    : public RecordProvider<HM_Door, ChassisInfo, 4,
                            EmptyNames::Complete,
                            MissingKey::NoAnswer>
{
public:
    HM_Door();

    // Fills up to *count records (mode 1) and lowers *count by one per
    // record; the library's status.
    int GetChassisInfo(ChassisInfo* records, unsigned char* count);

    // Adds "DeviceID" and, for the security states "open" and "closed",
    // "Open".
    void LoadProperty(CIMInstance* instance, ChassisInfo* record);

    // What the read operations call.
    int fetchRecords(ChassisInfo* records, unsigned char* count)
    {
        return GetChassisInfo(records, count);
    }
};
}  // namespace ZYNPEG

#endif
