// HM_BinarySensor.h - the class of sensors of two states, served with the
// base's answers only: an empty enumeration, no answer to anything else.
#ifndef ZYNPEG_HM_BinarySensor_h
#define ZYNPEG_HM_BinarySensor_h

#include "OrvikPegProv.h"

namespace ZYNPEG
{
class HM_BinarySensor : public OrvikPegProv
{
public:
    HM_BinarySensor()
    {
        setClassName("HM_BinarySensor");
    }
};
}  // namespace ZYNPEG

#endif
