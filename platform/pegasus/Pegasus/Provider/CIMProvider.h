// CIMProvider.h - the base of every provider.
//
// A provider module exports
//
//     extern "C" CIMProvider* PegasusCreateProvider(const String& providerName);
//
// which returns a new provider for a registered name (or null). The server
// owns the object, calls initialize() before any request and terminate()
// before it deletes the provider through the virtual destructor.
#ifndef Pegasus_CIMProvider_h
#define Pegasus_CIMProvider_h

#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/OperationContext.h>
#include <Pegasus/Common/ResponseHandler.h>
#include <Pegasus/Provider/CIMOMHandle.h>
#include <Pegasus/Provider/ProviderException.h>

PEGASUS_NAMESPACE_BEGIN

class CIMProvider
{
public:
    CIMProvider();
    virtual ~CIMProvider();

    virtual void initialize(CIMOMHandle& cimom) = 0;
    virtual void terminate() = 0;
    // Asks the provider to stop if it can; the default calls terminate()
    // and reports success.
    virtual Boolean tryTerminate();
};

PEGASUS_NAMESPACE_END

#endif
