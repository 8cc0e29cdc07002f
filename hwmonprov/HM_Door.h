// HM_Door.h - one instance per SMBIOS system enclosure (type 3): whether
// its chassis is open.
#ifndef ZYNPEG_HM_Door_h
#define ZYNPEG_HM_Door_h

#include "OrvikPegProv.h"

#include "smbios_access.h"

namespace ZYNPEG
{
class HM_Door : public OrvikPegProv
{
public:
    HM_Door();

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
    int GetChassisInfo(ChassisInfo* records, unsigned char* count);

    // Adds "DeviceID" and, for the security states "open" and "closed",
    // "Open".
    void LoadProperty(CIMInstance* instance, ChassisInfo* record);
};
}  // namespace ZYNPEG

#endif
