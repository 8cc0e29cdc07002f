// Exception.cpp - the exception classes and the status code texts.
#include <Pegasus/Common/CIMStatusCode.h>
#include <Pegasus/Common/Exception.h>

#include <iterator>
#include <string>

// Maps CIM status codes to their names and descriptions through a table whose row index is the
// code's numeric value, with fixed fallback texts for codes past the table. It also defines the
// exception constructors. Each one builds its message by putting a fixed phrase before the
// caller's text and passes the result to Exception, which stores it. CIMException also keeps its
// status code next to the message.
PEGASUS_NAMESPACE_BEGIN

namespace
{
// A row of the status code table: the symbolic name and a readable description, both static
// literals.
struct StatusCodeText
{
    const char* name;
    const char* description;
};

// DSP0200 (status codes), first entry is code 0.
constexpr StatusCodeText kStatusCodes[] = {
    {"CIM_ERR_SUCCESS", "Successful"},
    {"CIM_ERR_FAILED", "A general error occurred that is not covered by a more specific error code"},
    {"CIM_ERR_ACCESS_DENIED", "Access to a CIM resource was not available to the client"},
    {"CIM_ERR_INVALID_NAMESPACE", "The target namespace does not exist"},
    {"CIM_ERR_INVALID_PARAMETER", "One or more parameter values passed to the method were invalid"},
    {"CIM_ERR_INVALID_CLASS", "The specified class does not exist"},
    {"CIM_ERR_NOT_FOUND", "The requested object could not be found"},
    {"CIM_ERR_NOT_SUPPORTED", "The requested operation is not supported"},
    {"CIM_ERR_CLASS_HAS_CHILDREN",
     "Operation cannot be carried out on this class since it has subclasses"},
    {"CIM_ERR_CLASS_HAS_INSTANCES",
     "Operation cannot be carried out on this class since it has instances"},
    {"CIM_ERR_INVALID_SUPERCLASS",
     "Operation cannot be carried out since the specified superclass does not exist"},
    {"CIM_ERR_ALREADY_EXISTS",
     "Operation cannot be carried out because an object already exists"},
    {"CIM_ERR_NO_SUCH_PROPERTY", "The specified property does not exist"},
    {"CIM_ERR_TYPE_MISMATCH", "The value supplied is incompatible with the type"},
    {"CIM_ERR_QUERY_LANGUAGE_NOT_SUPPORTED", "The query language is not recognized or supported"},
    {"CIM_ERR_INVALID_QUERY", "The query is not valid for the specified query language"},
    {"CIM_ERR_METHOD_NOT_AVAILABLE", "The extrinsic method could not be executed"},
    {"CIM_ERR_METHOD_NOT_FOUND", "The specified extrinsic method does not exist"} /* 17 */};
// This fixes the row count at CIM_ERR_METHOD_NOT_FOUND + 1, so a row added or dropped without the
// matching enumerator stops compilation. Lookups depend on row order matching code values.
static_assert(std::size(kStatusCodes) == CIM_ERR_METHOD_NOT_FOUND + 1, "one text per CIMStatusCode");

const StatusCodeText* findStatusCode(CIMStatusCode code)
{
    // A code below zero converts to a very large size_t, so this one bounds check rejects codes
    // past either end of the table.
    size_t i = size_t(code);
    return i < std::size(kStatusCodes) ? &kStatusCodes[i] : nullptr;
}
}

const char* cimStatusCodeName(CIMStatusCode code)
{
    const StatusCodeText* text = findStatusCode(code);
    // For example, code 6 gives "CIM_ERR_NOT_FOUND", and a code of 99 gives the fallback
    // "CIM_ERR_UNKNOWN".
    return text ? text->name : "CIM_ERR_UNKNOWN";
}

const char* cimStatusCodeDescription(CIMStatusCode code)
{
    const StatusCodeText* text = findStatusCode(code);
    return text ? text->description : "Unrecognized CIM status code";
}

// For code 3 the result is "CIM_ERR_INVALID_NAMESPACE: The target namespace does not exist". An
// unknown code such as 42 gives "Unrecognized CIM status code 42".
String cimStatusCodeToString(CIMStatusCode code)
{
    const StatusCodeText* text = findStatusCode(code);
    if (!text)
        return String(("Unrecognized CIM status code " + std::to_string(int(code))).c_str());
    return String(text->name) + ": " + text->description;
}

Exception::Exception() = default;
Exception::Exception(const String& message) : _message(message) {}
Exception::Exception(const char* message) : _message(message) {}
// The defaulted copy operations copy the stored message, so a copied exception reports the same
// text.
Exception::Exception(const Exception& exception) = default;
Exception& Exception::operator=(const Exception& exception) = default;
Exception::~Exception() = default;

// Returns a reference to the member, so it stays valid only while this exception object exists.
const String& Exception::getMessage() const
{
    return _message;
}

IndexOutOfBoundsException::IndexOutOfBoundsException() : Exception("index out of bounds") {}

AlreadyExistsException::AlreadyExistsException(const String& message)
    : Exception("already exists: " + message)
{
}

// The name is quoted so that empty or space-padded names stay visible: "abc" gives the message
// invalid CIM name: "abc".
InvalidNameException::InvalidNameException(const String& name)
    : Exception("invalid CIM name: \"" + name + "\"")
{
}

InvalidNamespaceNameException::InvalidNamespaceNameException(const String& name)
    : Exception("invalid CIM namespace name: \"" + name + "\"")
{
}

UninitializedObjectException::UninitializedObjectException()
    : Exception("uninitialized object")
{
}

TypeMismatchException::TypeMismatchException() : Exception("type mismatch") {}

TypeMismatchException::TypeMismatchException(const String& message)
    : Exception("type mismatch: " + message)
{
}

DynamicCastFailedException::DynamicCastFailedException() : Exception("dynamic cast failed") {}

InvalidDateTimeFormatException::InvalidDateTimeFormatException()
    : Exception("invalid datetime format")
{
}

// The text and the reason are joined, for example invalid datetime format: "2024x": bad month.
InvalidDateTimeFormatException::InvalidDateTimeFormatException(const String& text,
                                                               const String& reason)
    : Exception("invalid datetime format: \"" + text + "\": " + reason)
{
}

DateTimeOutOfRangeException::DateTimeOutOfRangeException(const String& message)
    : Exception("datetime out of range: " + message)
{
}

MalformedObjectNameException::MalformedObjectNameException(const String& objectName)
    : Exception("malformed object name: " + objectName)
{
}

// The reason follows the object name after a colon, as in malformed object name: a.b: missing key.
MalformedObjectNameException::MalformedObjectNameException(const String& objectName,
                                                           const String& reason)
    : Exception("malformed object name: " + objectName + ": " + reason)
{
}

NullPointerException::NullPointerException() : Exception("null pointer") {}

NoSuchPropertyException::NoSuchPropertyException(const String& propertyName)
    : Exception("no such property: " + propertyName)
{
}

// The message goes to Exception unchanged, with no status text added, and the code is kept apart
// for getCode().
CIMException::CIMException(CIMStatusCode code, const String& message)
    : Exception(message), _code(code)
{
}

// The defaulted copy operations carry both the status code and the message.
CIMException::CIMException(const CIMException& cimException) = default;
CIMException& CIMException::operator=(const CIMException& cimException) = default;
CIMException::~CIMException() = default;

CIMStatusCode CIMException::getCode() const
{
    return _code;
}

PEGASUS_NAMESPACE_END
