// HM_VoltageSensor.cpp - voltage probes as CIM instances.
#include "HM_VoltageSensor.h"

#include "RecordProvider.h"
#include "SensorProperties.h"

namespace ZYNPEG
{
namespace
{
const ProbeKind kVoltage = {3 /* voltage */, 5 /* volts */,
                            -3 /* millivolts */};

struct VoltageRecords
{
    typedef HM_VoltageSensor Provider;
    typedef SensorVoltage Record;
    static const unsigned char kCapacity = 24;
    static const EmptyNames kEmptyNames = EmptyNames::Complete;
    static const MissingKey kMissingKey = MissingKey::MatchesNothing;

    static int fetch(Provider& provider, Record* records, unsigned char* count)
    {
        return provider.GetVoltageInfo(records, count);
    }
    static void load(Provider& provider, CIMInstance* instance, Record* record)
    {
        provider.LoadProperty(instance, record);
    }
};

typedef RecordProvider<VoltageRecords> Requests;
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

void HM_VoltageSensor::getInstance(const OperationContext&,
                                   const CIMObjectPath& instanceReference,
                                   const Boolean includeQualifiers,
                                   const Boolean, const CIMPropertyList&,
                                   InstanceResponseHandler& handler)
{
    Requests::getInstance(*this, instanceReference, includeQualifiers,
                          handler);
}

void HM_VoltageSensor::enumerateInstances(
    const OperationContext&, const CIMObjectPath&,
    const Boolean includeQualifiers, const Boolean, const CIMPropertyList&,
    InstanceResponseHandler& handler)
{
    Requests::enumerateInstances(*this, includeQualifiers, handler);
}

void HM_VoltageSensor::enumerateInstanceNames(
    const OperationContext&, const CIMObjectPath&,
    ObjectPathResponseHandler& handler)
{
    Requests::enumerateInstanceNames(*this, handler);
}
}  // namespace ZYNPEG
