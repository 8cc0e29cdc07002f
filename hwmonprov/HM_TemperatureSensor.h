// HM_TemperatureSensor.h - one instance per SMBIOS temperature probe
// (type 28), readings in tenths of a degree Celsius.
#ifndef ZYNPEG_HM_TemperatureSensor_h
#define ZYNPEG_HM_TemperatureSensor_h

#include "RecordProvider.h"

#include "smbios_access.h"

namespace ZYNPEG
{
class HM_TemperatureSensor
    : public RecordProvider<HM_TemperatureSensor, SensorTemperature, 12,
                            EmptyNames::NotFound,
                            MissingKey::MatchesNothing>
{
public:
    HM_TemperatureSensor();

    // Fills up to *count records (mode 1) and lowers *count by one per
    // record; the library's status.
    int GetTemperatureInfo(SensorTemperature* records, unsigned char* count);

    // Adds the twelve properties of the probe to the instance.
    void LoadProperty(CIMInstance* instance, SensorTemperature* record);

    // What the read operations call.
    int fetchRecords(SensorTemperature* records, unsigned char* count)
    {
        return GetTemperatureInfo(records, count);
    }
};
}  // namespace ZYNPEG

#endif
