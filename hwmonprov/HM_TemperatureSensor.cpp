// HM_TemperatureSensor.cpp - temperature probes as CIM instances.
#include "HM_TemperatureSensor.h"

#include "SensorProperties.h"

namespace ZYNPEG
{
namespace
{
const ProbeKind kTemperature = {2 /* temperature */, 2 /* degrees C */,
                                -1 /* tenths */};
}  // namespace

HM_TemperatureSensor::HM_TemperatureSensor()
{
    setClassName("HM_TemperatureSensor");
}

int HM_TemperatureSensor::GetTemperatureInfo(SensorTemperature* records,
                                             unsigned char* count)
{
    return VRXSMBIOSGetTemperatureInfo(records, count, 1);
}

void HM_TemperatureSensor::LoadProperty(CIMInstance* instance,
                                        SensorTemperature* record)
{
    loadProbeProperties(*instance, *record, kTemperature);
}
}  // namespace ZYNPEG
