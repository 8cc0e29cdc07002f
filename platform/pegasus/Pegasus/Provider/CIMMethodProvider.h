// CIMMethodProvider.h - the interface of providers that carry out
// extrinsic methods.
#ifndef Pegasus_CIMMethodProvider_h
#define Pegasus_CIMMethodProvider_h

#include <Pegasus/Common/Array.h>
#include <Pegasus/Common/CIMName.h>
#include <Pegasus/Common/CIMObjectPath.h>
#include <Pegasus/Common/CIMParamValue.h>
#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/OperationContext.h>
#include <Pegasus/Common/ResponseHandler.h>
#include <Pegasus/Provider/CIMProvider.h>

PEGASUS_NAMESPACE_BEGIN

class CIMMethodProvider : virtual public CIMProvider
{
public:
    CIMMethodProvider();
    ~CIMMethodProvider() override;

    virtual void invokeMethod(const OperationContext& context,
                              const CIMObjectPath& objectReference, const CIMName& methodName,
                              const Array<CIMParamValue>& inParameters,
                              MethodResultResponseHandler& handler) = 0;
};

PEGASUS_NAMESPACE_END

#endif
