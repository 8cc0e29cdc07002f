// Operation.h - the records that pass between the decoder, the dispatcher
// and the encoder: one decoded CIM operation request and its result.
#ifndef CIMSERVER_OPERATION_H
#define CIMSERVER_OPERATION_H

#include <Pegasus/Common/Array.h>
#include <Pegasus/Common/CIMClass.h>
#include <Pegasus/Common/CIMInstance.h>
#include <Pegasus/Common/CIMName.h>
#include <Pegasus/Common/CIMObjectPath.h>
#include <Pegasus/Common/CIMParamValue.h>
#include <Pegasus/Common/CIMPropertyList.h>
#include <Pegasus/Common/CIMQualifierDecl.h>
#include <Pegasus/Common/CIMValue.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace cimserver
{

// The operations the server carries out. The dispatcher's handler table is
// indexed by this enum; kOperationCount is its size.
enum class Operation
{
    GetClass,
    EnumerateClasses,
    EnumerateClassNames,
    GetInstance,
    EnumerateInstances,
    EnumerateInstanceNames,
    CreateInstance,
    ModifyInstance,
    DeleteInstance,
    GetQualifier,
    EnumerateQualifiers,
    InvokeMethod  // an extrinsic method call
};
constexpr size_t kOperationCount = size_t(Operation::InvokeMethod) + 1;

// One CIM operation request. Which parameters mean something depends on
// the operation; the others keep their defaults.
struct OperationRequest
{
    Operation operation = Operation::GetClass;
    // The intrinsic operation's name, or the extrinsic method's name.
    Pegasus::CIMName methodName;
    Pegasus::CIMNamespaceName nameSpace;

    Pegasus::CIMName className;         // ClassName
    Pegasus::CIMObjectPath objectName;  // InstanceName; InvokeMethod's target (no namespace)
    Pegasus::CIMInstance instance;      // NewInstance; ModifiedInstance (with its path)
    Pegasus::CIMName qualifierName;     // QualifierName
    bool localOnly = true;
    bool deepInheritance = false;
    bool includeQualifiers = false;
    bool includeClassOrigin = false;
    Pegasus::CIMPropertyList propertyList;                // null: all properties
    Pegasus::Array<Pegasus::CIMParamValue> inParameters;  // InvokeMethod

    // The authenticated user (empty when authentication is off).
    std::string userName;
};

// What an operation returns; the encoder writes the part that belongs to
// the operation.
struct OperationResult
{
    Pegasus::CIMClass cimClass;                            // GetClass
    Pegasus::Array<Pegasus::CIMClass> classes;             // EnumerateClasses
    Pegasus::Array<Pegasus::CIMName> classNames;           // EnumerateClassNames
    Pegasus::CIMInstance instance;                         // GetInstance
    Pegasus::Array<Pegasus::CIMInstance> instances;        // EnumerateInstances, each with its path
    Pegasus::Array<Pegasus::CIMObjectPath> instanceNames;  // EnumerateInstanceNames
    Pegasus::CIMObjectPath createdName;                    // CreateInstance
    Pegasus::CIMQualifierDecl qualifier;                   // GetQualifier
    Pegasus::Array<Pegasus::CIMQualifierDecl> qualifiers;  // EnumerateQualifiers
    std::optional<Pegasus::CIMValue> returnValue;          // InvokeMethod (none: none delivered)
    Pegasus::Array<Pegasus::CIMParamValue> outParameters;  // InvokeMethod
};

// A request refused at the HTTP level (DMTF DSP0200): the status code, the
// value of the CIMError header (empty: none) and a text for the body and
// the log.
class HttpError : public std::runtime_error
{
public:
    HttpError(int status, std::string cimError, const std::string& message)
        : std::runtime_error(message), _status(status), _cimError(std::move(cimError))
    {
    }

    int status() const { return _status; }
    const std::string& cimError() const { return _cimError; }

private:
    int _status;
    std::string _cimError;
};

}  // namespace cimserver

#endif
