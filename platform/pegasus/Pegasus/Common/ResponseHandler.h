// ResponseHandler.h - how providers hand their results to the server.
//
// A provider calls processing() before its first result, deliver() once per
// result (or once with an array) and complete() after the last one.
#ifndef Pegasus_ResponseHandler_h
#define Pegasus_ResponseHandler_h

#include <Pegasus/Common/Array.h>
#include <Pegasus/Common/CIMInstance.h>
#include <Pegasus/Common/CIMObjectPath.h>
#include <Pegasus/Common/CIMParamValue.h>
#include <Pegasus/Common/CIMValue.h>
#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/OperationContext.h>

PEGASUS_NAMESPACE_BEGIN

class ResponseHandler
{
public:
    virtual ~ResponseHandler();

    virtual void processing() = 0;
    virtual void complete() = 0;

    // Context for the whole response (e.g. its content language).
    void setContext(const OperationContext& context);

protected:
    ResponseHandler();
    ResponseHandler(const ResponseHandler& handler);
    ResponseHandler& operator=(const ResponseHandler& handler);

    OperationContext getContext() const;

private:
    OperationContext _context;
};

class InstanceResponseHandler : virtual public ResponseHandler
{
public:
    virtual void deliver(const CIMInstance& instance) = 0;
    // Delivers each instance in order.
    virtual void deliver(const Array<CIMInstance>& instances);
};

class ObjectPathResponseHandler : virtual public ResponseHandler
{
public:
    virtual void deliver(const CIMObjectPath& objectPath) = 0;
    // Delivers each path in order.
    virtual void deliver(const Array<CIMObjectPath>& objectPaths);
};

class MethodResultResponseHandler : virtual public ResponseHandler
{
public:
    virtual void deliverParamValue(const CIMParamValue& outParamValue) = 0;
    // Delivers each output parameter in order.
    virtual void deliverParamValue(const Array<CIMParamValue>& outParamValues);
    // The method's return value.
    virtual void deliver(const CIMValue& returnValue) = 0;
};

PEGASUS_NAMESPACE_END

#endif
