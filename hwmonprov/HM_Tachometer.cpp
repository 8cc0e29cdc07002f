// HM_Tachometer.cpp - fans as CIM instances.
#include "HM_Tachometer.h"

#include "ProviderText.h"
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
}  // namespace ZYNPEG
