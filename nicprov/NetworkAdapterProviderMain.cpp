// NetworkAdapterProviderMain.cpp - the entry point of the network adapter
// provider module.

#include "NetworkAdapterProvider.h"

PEGASUS_USING_PEGASUS;

extern "C" PEGASUS_EXPORT CIMProvider* PegasusCreateProvider(const String& providerName)
{
    try
    {
        if (String::equalNoCase(providerName, "nicprov"))
            return new NetworkAdapterProvider();
    }
    catch (...)
    {
    }
    return nullptr;
}
