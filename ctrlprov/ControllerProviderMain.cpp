// ControllerProviderMain.cpp - the entry point of the controller provider
// module.

#include "ControllerProvider.h"

PEGASUS_USING_PEGASUS;

extern "C" PEGASUS_EXPORT CIMProvider* PegasusCreateProvider(const String& providerName)
{
    try
    {
        if (String::equalNoCase(providerName, "SM_IDEController"))
            return new SM_IDEController();
        if (String::equalNoCase(providerName, "SM_SCSIController"))
            return new SM_SCSIController();
        if (String::equalNoCase(providerName, "SM_PCVideoController"))
            return new SM_PCVideoController();
    }
    catch (...)
    {
    }
    return nullptr;
}
