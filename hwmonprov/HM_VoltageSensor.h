// HM_VoltageSensor.h - one instance per SMBIOS voltage probe (type 26),
// readings in millivolts.
#ifndef ZYNPEG_HM_VoltageSensor_h
#define ZYNPEG_HM_VoltageSensor_h

#include "OrvikPegProv.h"

#include "smbios_access.h"

namespace ZYNPEG
{
class HM_VoltageSensor : public OrvikPegProv
{
public:
    HM_VoltageSensor();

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
    int GetVoltageInfo(SensorVoltage* records, unsigned char* count);

    // Adds the twelve properties of the probe to the instance.
    void LoadProperty(CIMInstance* instance, SensorVoltage* record);
};
}  // namespace ZYNPEG

#endif
