// HM_NumericSensor.h - the class of numeric sensors, served with the
// base's answers only: an empty enumeration, no answer to anything else.
#ifndef ZYNPEG_HM_NumericSensor_h
#define ZYNPEG_HM_NumericSensor_h

#include "OrvikPegProv.h"

namespace ZYNPEG
{
class HM_NumericSensor : public OrvikPegProv
{
public:
    HM_NumericSensor()
    {
        setClassName("HM_NumericSensor");
    }
};
}  // namespace ZYNPEG

#endif
