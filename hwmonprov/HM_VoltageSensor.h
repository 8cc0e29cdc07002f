// HM_VoltageSensor.h - one instance per SMBIOS voltage probe (type 26),
// readings in millivolts.
#ifndef ZYNPEG_HM_VoltageSensor_h
#define ZYNPEG_HM_VoltageSensor_h

#include "RecordProvider.h"

#include "smbios_access.h"

namespace ZYNPEG
{
class HM_VoltageSensor
    : public RecordProvider<HM_VoltageSensor, SensorVoltage, 24,
                            EmptyNames::Complete,
                            MissingKey::MatchesNothing>
{
public:
    HM_VoltageSensor();

    // Fills up to *count records (mode 1) and lowers *count by one per
    // record; the library's status.
    int GetVoltageInfo(SensorVoltage* records, unsigned char* count);

    // Adds the twelve properties of the probe to the instance.
    void LoadProperty(CIMInstance* instance, SensorVoltage* record);

    // What the read operations call.
    int fetchRecords(SensorVoltage* records, unsigned char* count)
    {
        return GetVoltageInfo(records, count);
    }
};
}  // namespace ZYNPEG

#endif
