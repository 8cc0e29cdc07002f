// SensorProperties.h - properties shared by the sensor instances.
#ifndef ZYNPEG_SensorProperties_h
#define ZYNPEG_SensorProperties_h

#include "smbios_access.h"

#include <Pegasus/Common/CIMInstance.h>

PEGASUS_USING_PEGASUS;

namespace ZYNPEG
{
// What a probe sensor reports besides its record.
struct ProbeKind
{
    Uint16 sensorType;
    Uint16 baseUnits;
    Sint32 unitModifier;
};

// The twelve properties of a temperature or voltage probe, in order.
void loadProbeProperties(CIMInstance& instance,
                         const SensorTemperature& record,
                         const ProbeKind& kind);

// "PossibleStates": the six states every sensor lists.
CIMProperty possibleStatesProperty();
}  // namespace ZYNPEG

#endif
