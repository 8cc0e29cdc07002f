// HwmonProviderMain.cpp - the entry of the provider module libhwmonprov.
#include "HM_BinarySensor.h"
#include "HM_Door.h"
#include "HM_IPMIConfiguration.h"
#include "HM_NumericSensor.h"
#include "HM_SMBIOSConfiguration.h"
#include "HM_Tachometer.h"
#include "HM_TemperatureSensor.h"
#include "HM_VoltageSensor.h"

PEGASUS_USING_PEGASUS;

namespace
{
template <typename Provider>
CIMProvider* create()
{
    return new Provider();
}

struct ProviderEntry
{
    const char* name;
    CIMProvider* (*create)();
};

const ProviderEntry kProviders[] = {
    {"HM_TemperatureSensor", create<ZYNPEG::HM_TemperatureSensor>},
    {"HM_VoltageSensor", create<ZYNPEG::HM_VoltageSensor>},
    {"HM_Tachometer", create<ZYNPEG::HM_Tachometer>},
    {"HM_BinarySensor", create<ZYNPEG::HM_BinarySensor>},
    {"HM_Door", create<ZYNPEG::HM_Door>},
    {"HM_NumericSensor", create<ZYNPEG::HM_NumericSensor>},
    {"HM_SMBIOSConfiguration", create<ZYNPEG::HM_SMBIOSConfiguration>},
    {"HM_IPMIConfiguration", create<ZYNPEG::HM_IPMIConfiguration>},
};
}  // namespace

// A new provider for each registered name, owned by the CIM server; null
// for a name the module does not serve, or when the provider cannot be
// made.
extern "C" PEGASUS_EXPORT CIMProvider* PegasusCreateProvider(
    const String& providerName)
{
    try
    {
        for (const ProviderEntry& entry : kProviders)
        {
            if (String::equalNoCase(providerName, entry.name))
            {
                return entry.create();
            }
        }
    }
    catch (...)
    {
    }
    return nullptr;
}
