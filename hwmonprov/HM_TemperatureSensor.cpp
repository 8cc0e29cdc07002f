// HM_TemperatureSensor.cpp - temperature probes as CIM instances.
#include "HM_TemperatureSensor.h"

#include "RecordProvider.h"
#include "SensorProperties.h"

namespace ZYNPEG
{
namespace
{
const ProbeKind kTemperature = {2 /* temperature */, 2 /* degrees C */,
                                -1 /* tenths */};

struct TemperatureRecords
{
    typedef HM_TemperatureSensor Provider;
    typedef SensorTemperature Record;
    static const unsigned char kCapacity = 12;
    static const EmptyNames kEmptyNames = EmptyNames::NotFound;
    static const MissingKey kMissingKey = MissingKey::MatchesNothing;

    static int fetch(Provider& provider, Record* records, unsigned char* count)
    {
        return provider.GetTemperatureInfo(records, count);
    }
    static void load(Provider& provider, CIMInstance* instance, Record* record)
    {
        provider.LoadProperty(instance, record);
    }
};

typedef RecordProvider<TemperatureRecords> Requests;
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

void HM_TemperatureSensor::getInstance(const OperationContext&,
                                       const CIMObjectPath& instanceReference,
                                       const Boolean includeQualifiers,
                                       const Boolean, const CIMPropertyList&,
                                       InstanceResponseHandler& handler)
{
    Requests::getInstance(*this, instanceReference, includeQualifiers,
                          handler);
}

void HM_TemperatureSensor::enumerateInstances(
    const OperationContext&, const CIMObjectPath&,
    const Boolean includeQualifiers, const Boolean, const CIMPropertyList&,
    InstanceResponseHandler& handler)
{
    Requests::enumerateInstances(*this, includeQualifiers, handler);
}

void HM_TemperatureSensor::enumerateInstanceNames(
    const OperationContext&, const CIMObjectPath&,
    ObjectPathResponseHandler& handler)
{
    Requests::enumerateInstanceNames(*this, handler);
}
}  // namespace ZYNPEG
