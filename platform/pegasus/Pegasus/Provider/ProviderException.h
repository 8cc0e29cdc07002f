// ProviderException.h - the exceptions a provider throws to report an
// error to the client; each carries its CIM status code.
#ifndef Pegasus_ProviderException_h
#define Pegasus_ProviderException_h

#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/Exception.h>
#include <Pegasus/Common/String.h>

PEGASUS_NAMESPACE_BEGIN

// CIM_ERR_FAILED, and the base of the others.
class CIMOperationFailedException : public CIMException
{
public:
    CIMOperationFailedException(const String& message);
    ~CIMOperationFailedException() override;

protected:
    CIMOperationFailedException(const CIMStatusCode code, const String& message);
};

#define PEGASUS_PROVIDER_EXCEPTION(NAME)                            \
    class NAME : public CIMOperationFailedException                 \
    {                                                               \
    public:                                                         \
        NAME(const String& message);                                \
        ~NAME() override;                                           \
    };

PEGASUS_PROVIDER_EXCEPTION(CIMAccessDeniedException)         // CIM_ERR_ACCESS_DENIED
PEGASUS_PROVIDER_EXCEPTION(CIMInvalidParameterException)     // CIM_ERR_INVALID_PARAMETER
PEGASUS_PROVIDER_EXCEPTION(CIMInvalidClassException)         // CIM_ERR_INVALID_CLASS
PEGASUS_PROVIDER_EXCEPTION(CIMObjectNotFoundException)       // CIM_ERR_NOT_FOUND
PEGASUS_PROVIDER_EXCEPTION(CIMNotSupportedException)         // CIM_ERR_NOT_SUPPORTED
PEGASUS_PROVIDER_EXCEPTION(CIMObjectAlreadyExistsException)  // CIM_ERR_ALREADY_EXISTS
PEGASUS_PROVIDER_EXCEPTION(CIMPropertyNotFoundException)     // CIM_ERR_NO_SUCH_PROPERTY
PEGASUS_PROVIDER_EXCEPTION(CIMMethodNotFoundException)       // CIM_ERR_METHOD_NOT_FOUND
#undef PEGASUS_PROVIDER_EXCEPTION

PEGASUS_NAMESPACE_END

#endif
