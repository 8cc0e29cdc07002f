// CIMStatusCode.h - the status codes of CIM operations (DMTF DSP0200).
#ifndef Pegasus_CIMStatusCode_h
#define Pegasus_CIMStatusCode_h

#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/String.h>

PEGASUS_NAMESPACE_BEGIN

// Of type int, so that any code a peer sends (servers add their own) is a
// value of the type and can be carried and shown.
enum CIMStatusCode : int
{
    CIM_ERR_SUCCESS = 0,
    CIM_ERR_FAILED = 1,
    CIM_ERR_ACCESS_DENIED = 2,
    CIM_ERR_INVALID_NAMESPACE = 3,
    CIM_ERR_INVALID_PARAMETER = 4,
    CIM_ERR_INVALID_CLASS = 5,
    CIM_ERR_NOT_FOUND = 6,
    CIM_ERR_NOT_SUPPORTED = 7,
    CIM_ERR_CLASS_HAS_CHILDREN = 8,
    CIM_ERR_CLASS_HAS_INSTANCES = 9,
    CIM_ERR_INVALID_SUPERCLASS = 10,
    CIM_ERR_ALREADY_EXISTS = 11,
    CIM_ERR_NO_SUCH_PROPERTY = 12,
    CIM_ERR_TYPE_MISMATCH = 13,
    CIM_ERR_QUERY_LANGUAGE_NOT_SUPPORTED = 14,
    CIM_ERR_INVALID_QUERY = 15,
    CIM_ERR_METHOD_NOT_AVAILABLE = 16,
    CIM_ERR_METHOD_NOT_FOUND = 17
};

// The symbolic name, e.g. "CIM_ERR_NOT_FOUND"; "CIM_ERR_UNKNOWN" for a
// code outside the table.
const char* cimStatusCodeName(CIMStatusCode code);

// The standard description, e.g. "The requested object could not be
// found".
const char* cimStatusCodeDescription(CIMStatusCode code);

// Name and description, e.g. "CIM_ERR_NOT_FOUND: The requested object could
// not be found"; an unknown code gives "Unrecognized CIM status code N".
String cimStatusCodeToString(CIMStatusCode code);

PEGASUS_NAMESPACE_END

#endif
