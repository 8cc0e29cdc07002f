// HM_VoltageSensor.cpp - voltage probes as CIM instances.
#include "HM_VoltageSensor.h"

#include "SensorProperties.h"

namespace ZYNPEG
{
namespace
{
const ProbeKind kVoltage = {3 /* voltage */, 5 /* volts */,
                            -3 /* millivolts */};
}  // namespace

HM_VoltageSensor::HM_VoltageSensor()
{
    setClassName("HM_VoltageSensor");
}

int HM_VoltageSensor::GetVoltageInfo(SensorVoltage* records,
                                     unsigned char* count)
{
    return VRXSMBIOSGetVoltageInfo(records, count, 1);
}

void HM_VoltageSensor::LoadProperty(CIMInstance* instance,
                                    SensorVoltage* record)
{
    loadProbeProperties(*instance, *record, kVoltage);
}
}  // namespace ZYNPEG
