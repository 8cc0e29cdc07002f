// HM_TemperatureSensor.h - one instance per SMBIOS temperature probe
// (type 28), readings in tenths of a degree Celsius.
#ifndef ZYNPEG_HM_TemperatureSensor_h
#define ZYNPEG_HM_TemperatureSensor_h

#include "OrvikPegProv.h"

#include "smbios_access.h"

namespace ZYNPEG
{
class HM_TemperatureSensor : public OrvikPegProv
{
public:
    HM_TemperatureSensor();

    void getInstance(const OperationContext& context,
                     const CIMObjectPath& instanceReference,
                     const Boolean includeQualifiers,
                     const Boolean includeClassOrigin,
                     const CIMPropertyList& propertyList,
                     InstanceResponseHandler& handler) override;

    void enumerateInstances(const OperationContext& context,
                            const CIMObjectPath& classReference,
                            const Boolean includeQualifiers,
                            const Boolean includeClassOrigin,
                            const CIMPropertyList& propertyList,
                            InstanceResponseHandler& handler) override;

    void enumerateInstanceNames(const OperationContext& context,
                                const CIMObjectPath& classReference,
                                ObjectPathResponseHandler& handler) override;

    // Fills up to *count records (mode 1) and lowers *count by one per
    // record; the library's status.
    int GetTemperatureInfo(SensorTemperature* records, unsigned char* count);

    // Adds the twelve properties of the probe to the instance.
    void LoadProperty(CIMInstance* instance, SensorTemperature* record);
};
}  // namespace ZYNPEG

#endif
