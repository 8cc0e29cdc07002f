// HM_Door.cpp - chassis intrusion switches as CIM instances.
#include "HM_Door.h"

#include "ProviderText.h"

namespace ZYNPEG
{
namespace
{
// Chassis security states (SMBIOS 7.4.3).
const Uint8 kChassisOpen = 4;
const Uint8 kChassisClosed = 5;
}  // namespace

HM_Door::HM_Door()
{
    setClassName("HM_Door");
}

int HM_Door::GetChassisInfo(ChassisInfo* records, unsigned char* count)
{
    return VRXSMBIOSGetChassisInfo(records, count, 1);
}

void HM_Door::LoadProperty(CIMInstance* instance, ChassisInfo* record)
{
    Uint8 state = record->securityStatus;

    instance->addProperty(CIMProperty(CIMName("DeviceID"),
                                      CIMValue(handleText(record->handle))));
    if (state == kChassisOpen || state == kChassisClosed)
    {
        instance->addProperty(CIMProperty(
            CIMName("Open"), CIMValue(Boolean(state == kChassisOpen))));
    }
}
}  // namespace ZYNPEG
