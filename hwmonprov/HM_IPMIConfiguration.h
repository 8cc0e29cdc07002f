// HM_IPMIConfiguration.h - the class of the IPMI configuration, served
// with the base's answers only: an empty enumeration, no answer to anything
// else.
#ifndef ZYNPEG_HM_IPMIConfiguration_h
#define ZYNPEG_HM_IPMIConfiguration_h

#include "OrvikPegProv.h"

namespace ZYNPEG
{
class HM_IPMIConfiguration : public OrvikPegProv
{
public:
    HM_IPMIConfiguration()
    {
        setClassName("HM_IPMIConfiguration");
    }
};
}  // namespace ZYNPEG

#endif
