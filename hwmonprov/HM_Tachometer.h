// HM_Tachometer.h - one instance per SMBIOS cooling device of the fan
// type (type 27, device type 3), speeds in revolutions per minute.
#ifndef ZYNPEG_HM_Tachometer_h
#define ZYNPEG_HM_Tachometer_h

#include "RecordProvider.h"

#include "smbios_access.h"

namespace ZYNPEG
{
class HM_Tachometer
    : public RecordProvider<HM_Tachometer, CoolingDevice, 8,
                            EmptyNames::Complete,
                            MissingKey::MatchesNothing>
{
public:
    HM_Tachometer();

    // Fills up to *count fan records (device type 3, mode 1) and lowers
    // *count by one per record; the library's status.
    int GetFanInfo(CoolingDevice* records, unsigned char* count);

    // Adds the eight properties of the fan to the instance.
    void LoadProperty(CIMInstance* instance, CoolingDevice* record);

    // What the read operations call.
    int fetchRecords(CoolingDevice* records, unsigned char* count)
    {
        return GetFanInfo(records, count);
    }
};
}  // namespace ZYNPEG

#endif
