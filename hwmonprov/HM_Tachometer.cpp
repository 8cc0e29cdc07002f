// HM_Tachometer.cpp - fans as CIM instances.
#include "HM_Tachometer.h"

#include "ProviderText.h"
#include "RecordProvider.h"
#include "SensorProperties.h"

namespace ZYNPEG
{
namespace
{
const unsigned char kFanDeviceType = 3;

const Uint16 kSensorTypeTachometer = 5;
const Uint16 kBaseUnitsRevolutions = 38;
const Uint16 kRateUnitsPerMinute = 4;
const Sint32 kUnitModifier = 1;

struct FanRecords
{
    typedef HM_Tachometer Provider;
    typedef CoolingDevice Record;
    static const unsigned char kCapacity = 8;
    static const EmptyNames kEmptyNames = EmptyNames::Complete;
    static const MissingKey kMissingKey = MissingKey::MatchesNothing;

    static int fetch(Provider& provider, Record* records, unsigned char* count)
    {
        return provider.GetFanInfo(records, count);
    }
    static void load(Provider& provider, CIMInstance* instance, Record* record)
    {
        provider.LoadProperty(instance, record);
    }
};

typedef RecordProvider<FanRecords> Requests;
}  // namespace

HM_Tachometer::HM_Tachometer()
{
    setClassName("HM_Tachometer");
}

int HM_Tachometer::GetFanInfo(CoolingDevice* records, unsigned char* count)
{
    return VRXSMBIOSGetCoolingDeviceInfo(records, count, kFanDeviceType, 1);
}

void HM_Tachometer::LoadProperty(CIMInstance* instance, CoolingDevice* record)
{
    // The record is packed: its fields are read by value only.
    Sint32 speed = record->nominalSpeed;

    instance->addProperty(CIMProperty(CIMName("DeviceID"),
                                      CIMValue(handleText(record->handle))));
    instance->addProperty(CIMProperty(CIMName("CurrentReading"),
                                      CIMValue(speed)));
    instance->addProperty(CIMProperty(
        CIMName("CurrentState"),
        CIMValue(fieldText(record->statusText, sizeof record->statusText))));
    instance->addProperty(CIMProperty(CIMName("SensorType"),
                                      CIMValue(kSensorTypeTachometer)));
    instance->addProperty(CIMProperty(CIMName("BaseUnits"),
                                      CIMValue(kBaseUnitsRevolutions)));
    instance->addProperty(CIMProperty(CIMName("RateUnits"),
                                      CIMValue(kRateUnitsPerMinute)));
    instance->addProperty(CIMProperty(CIMName("UnitModifier"),
                                      CIMValue(kUnitModifier)));
    instance->addProperty(possibleStatesProperty());
}

void HM_Tachometer::getInstance(const OperationContext&,
                                const CIMObjectPath& instanceReference,
                                const Boolean includeQualifiers,
                                const Boolean, const CIMPropertyList&,
                                InstanceResponseHandler& handler)
{
    Requests::getInstance(*this, instanceReference, includeQualifiers,
                          handler);
}

void HM_Tachometer::enumerateInstances(const OperationContext&,
                                       const CIMObjectPath&,
                                       const Boolean includeQualifiers,
                                       const Boolean, const CIMPropertyList&,
                                       InstanceResponseHandler& handler)
{
    Requests::enumerateInstances(*this, includeQualifiers, handler);
}

void HM_Tachometer::enumerateInstanceNames(const OperationContext&,
                                           const CIMObjectPath&,
                                           ObjectPathResponseHandler& handler)
{
    Requests::enumerateInstanceNames(*this, handler);
}
}  // namespace ZYNPEG
