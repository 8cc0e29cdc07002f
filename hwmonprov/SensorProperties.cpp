// SensorProperties.cpp - the properties of probe and fan instances.
#include "SensorProperties.h"

#include "ProviderText.h"

namespace ZYNPEG
{
namespace
{
const char* const kPossibleStates[] = {
    "Other", "Unknown", "OK", "Non-critical", "Critical", "Non-recoverable"};

const Uint16 kRateUnitsNone = 0;
}  // namespace

CIMProperty possibleStatesProperty()
{
    Array<String> states;
    for (const char* state : kPossibleStates)
    {
        states.append(String(state));
    }
    return CIMProperty(CIMName("PossibleStates"), CIMValue(states),
                       states.size());
}

void loadProbeProperties(CIMInstance& instance,
                         const SensorTemperature& record,
                         const ProbeKind& kind)
{
    // The record is packed: its fields are read by value only.
    Sint32 nominal = record.nominalRaw;
    Sint32 maximum = record.maxRaw;
    Sint32 minimum = record.minRaw;
    // The library's resolution lies between 0 and 65.535.
    Uint32 resolution = Uint32(record.resolution);

    instance.addProperty(CIMProperty(CIMName("DeviceID"),
                                     CIMValue(handleText(record.handle))));
    instance.addProperty(CIMProperty(CIMName("SensorType"),
                                     CIMValue(kind.sensorType)));
    instance.addProperty(CIMProperty(CIMName("BaseUnits"),
                                     CIMValue(kind.baseUnits)));
    instance.addProperty(CIMProperty(CIMName("RateUnits"),
                                     CIMValue(kRateUnitsNone)));
    instance.addProperty(CIMProperty(CIMName("UnitModifier"),
                                     CIMValue(kind.unitModifier)));
    instance.addProperty(CIMProperty(CIMName("CurrentReading"),
                                     CIMValue(nominal)));
    instance.addProperty(CIMProperty(CIMName("Resolution"),
                                     CIMValue(resolution)));
    instance.addProperty(CIMProperty(CIMName("MaxReadable"),
                                     CIMValue(maximum)));
    instance.addProperty(CIMProperty(CIMName("MinReadable"),
                                     CIMValue(minimum)));
    instance.addProperty(CIMProperty(
        CIMName("CurrentState"),
        CIMValue(fieldText(record.statusText, sizeof record.statusText))));
    instance.addProperty(CIMProperty(
        CIMName("Name"),
        CIMValue(fieldText(record.description, sizeof record.description))));
    instance.addProperty(possibleStatesProperty());
}
}  // namespace ZYNPEG
