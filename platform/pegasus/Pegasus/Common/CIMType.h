// CIMType.h - the CIM data types.
#ifndef Pegasus_CIMType_h
#define Pegasus_CIMType_h

#include <Pegasus/Common/Config.h>

PEGASUS_NAMESPACE_BEGIN

enum CIMType
{
    CIMTYPE_BOOLEAN,
    CIMTYPE_UINT8,
    CIMTYPE_SINT8,
    CIMTYPE_UINT16,
    CIMTYPE_SINT16,
    CIMTYPE_UINT32,
    CIMTYPE_SINT32,
    CIMTYPE_UINT64,
    CIMTYPE_SINT64,
    CIMTYPE_REAL32,
    CIMTYPE_REAL64,
    CIMTYPE_CHAR16,
    CIMTYPE_STRING,
    CIMTYPE_DATETIME,
    CIMTYPE_REFERENCE
};

// The type's name as CIM-XML and MOF write it: "boolean", "uint8", ...,
// "datetime", "reference".
const char* cimTypeToString(const CIMType type);

// The reverse of cimTypeToString (exact, lower case); false for any other
// text.
Boolean cimTypeFromString(const char* name, CIMType& type);

PEGASUS_NAMESPACE_END

#endif
