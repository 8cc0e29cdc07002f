// TestProviderMain.cpp - the entry point of libtestprov.so.
#include "TestProviders.h"

PEGASUS_USING_PEGASUS;

extern "C" CIMProvider* PegasusCreateProvider(const String& providerName)
{
    try
    {
        if (String::equalNoCase(providerName, "TestSensorProvider"))
            return new testprov::TestSensorProvider();
        if (String::equalNoCase(providerName, "ThrowingProvider"))
            return new testprov::MisbehavingProvider(testprov::MisbehavingProvider::Throwing);
        if (String::equalNoCase(providerName, "IncompleteProvider"))
            return new testprov::MisbehavingProvider(testprov::MisbehavingProvider::Incomplete);
        if (String::equalNoCase(providerName, "InitFailsProvider"))
            return new testprov::InitFailsProvider();
    }
    catch (...)
    {
    }
    // "NullProvider" and every other name.
    return nullptr;
}
