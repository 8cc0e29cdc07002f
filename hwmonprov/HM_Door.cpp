// HM_Door.cpp - chassis intrusion switches as CIM instances.
#include "HM_Door.h"

#include "ProviderText.h"
#include "RecordProvider.h"

namespace ZYNPEG
{
namespace
{
// Chassis security states (SMBIOS 7.4.3).
const Uint8 kChassisOpen = 4;
const Uint8 kChassisClosed = 5;

struct ChassisRecords
{
    typedef HM_Door Provider;
    typedef ChassisInfo Record;
    static const unsigned char kCapacity = 4;
    static const EmptyNames kEmptyNames = EmptyNames::Complete;
    static const MissingKey kMissingKey = MissingKey::NoAnswer;

    static int fetch(Provider& provider, Record* records, unsigned char* count)
    {
        return provider.GetChassisInfo(records, count);
    }
    static void load(Provider& provider, CIMInstance* instance, Record* record)
    {
        provider.LoadProperty(instance, record);
    }
};

typedef RecordProvider<ChassisRecords> Requests;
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

void HM_Door::getInstance(const OperationContext&,
                          const CIMObjectPath& instanceReference,
                          const Boolean includeQualifiers, const Boolean,
                          const CIMPropertyList&,
                          InstanceResponseHandler& handler)
{
    Requests::getInstance(*this, instanceReference, includeQualifiers,
                          handler);
}

void HM_Door::enumerateInstances(const OperationContext&,
                                 const CIMObjectPath&,
                                 const Boolean includeQualifiers,
                                 const Boolean, const CIMPropertyList&,
                                 InstanceResponseHandler& handler)
{
    Requests::enumerateInstances(*this, includeQualifiers, handler);
}

void HM_Door::enumerateInstanceNames(const OperationContext&,
                                     const CIMObjectPath&,
                                     ObjectPathResponseHandler& handler)
{
    Requests::enumerateInstanceNames(*this, handler);
}
}  // namespace ZYNPEG
