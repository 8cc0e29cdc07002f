// HM_Tachometer.h - one instance per SMBIOS cooling device of the fan
// type (type 27, device type 3), speeds in revolutions per minute.
#ifndef ZYNPEG_HM_Tachometer_h
#define ZYNPEG_HM_Tachometer_h

#include "OrvikPegProv.h"

#include "smbios_access.h"

namespace ZYNPEG
{
class HM_Tachometer : public OrvikPegProv
{
public:
    HM_Tachometer();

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

    // Fills up to *count fan records (device type 3, mode 1) and lowers
    // *count by one per record; the library's status.
    int GetFanInfo(CoolingDevice* records, unsigned char* count);

    // Adds the eight properties of the fan to the instance.
    void LoadProperty(CIMInstance* instance, CoolingDevice* record);
};
}  // namespace ZYNPEG

#endif
