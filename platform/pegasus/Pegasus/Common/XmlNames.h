// XmlNames.h - names shared by XmlWriter and XmlReader (internal to
// pegcommon).
#ifndef Pegasus_XmlNames_h
#define Pegasus_XmlNames_h

#include <Pegasus/Common/CIMScope.h>

PEGASUS_NAMESPACE_BEGIN

// The attributes of the SCOPE element and the scopes they stand for.
struct XmlScopeAttribute
{
    const char* name;
    const CIMScope* scope;
};

inline const XmlScopeAttribute kXmlScopeAttributes[] = {
    {"CLASS", &CIMScope::CLASS},         {"ASSOCIATION", &CIMScope::ASSOCIATION},
    {"REFERENCE", &CIMScope::REFERENCE}, {"PROPERTY", &CIMScope::PROPERTY},
    {"METHOD", &CIMScope::METHOD},       {"PARAMETER", &CIMScope::PARAMETER},
    {"INDICATION", &CIMScope::INDICATION}};

PEGASUS_NAMESPACE_END

#endif
