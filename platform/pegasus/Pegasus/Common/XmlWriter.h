// XmlWriter.h - CIM-XML (DMTF DSP0201) elements for the objects of the
// object model.
//
// Every function appends one element, as UTF-8 text, to out. Text and
// attribute values are escaped; a string holding a character that XML 1.0
// cannot carry (a control character other than tab, line feed and carriage
// return, U+FFFE, U+FFFF or a lone surrogate) throws Exception and appends
// nothing usable, so no unreadable document is ever produced.
//
// Null values are written as the absence of a value element; an empty,
// non-null array as an empty VALUE.ARRAY.
#ifndef Pegasus_XmlWriter_h
#define Pegasus_XmlWriter_h

#include <Pegasus/Common/CIMClass.h>
#include <Pegasus/Common/CIMInstance.h>
#include <Pegasus/Common/CIMMethod.h>
#include <Pegasus/Common/CIMName.h>
#include <Pegasus/Common/CIMObjectPath.h>
#include <Pegasus/Common/CIMParamValue.h>
#include <Pegasus/Common/CIMParameter.h>
#include <Pegasus/Common/CIMProperty.h>
#include <Pegasus/Common/CIMQualifier.h>
#include <Pegasus/Common/CIMQualifierDecl.h>
#include <Pegasus/Common/CIMValue.h>
#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/String.h>

#include <string>

PEGASUS_NAMESPACE_BEGIN

class XmlWriter
{
public:
    // Escaped text for element content or an attribute value, in UTF-8.
    // A character XML 1.0 cannot carry throws Exception and leaves out as
    // it was.
    static void appendEscaped(std::string& out, const String& text);

    // VALUE, VALUE.ARRAY, VALUE.REFERENCE or VALUE.REFARRAY; nothing for a
    // null value.
    static void appendValueElement(std::string& out, const CIMValue& value);
    // VALUE.REFERENCE holding CLASSNAME, LOCALCLASSPATH or CLASSPATH (a
    // path without key bindings) or INSTANCENAME, LOCALINSTANCEPATH or
    // INSTANCEPATH, chosen by whether the path has a namespace and a host.
    static void appendValueReferenceElement(std::string& out, const CIMObjectPath& reference);

    static void appendClassNameElement(std::string& out, const CIMName& className);
    static void appendInstanceNameElement(std::string& out, const CIMObjectPath& instanceName);
    static void appendLocalNameSpacePathElement(std::string& out,
                                                const CIMNamespaceName& nameSpace);
    static void appendNameSpacePathElement(std::string& out, const String& host,
                                           const CIMNamespaceName& nameSpace);
    static void appendLocalInstancePathElement(std::string& out, const CIMObjectPath& path);
    static void appendInstancePathElement(std::string& out, const CIMObjectPath& path);
    static void appendLocalClassPathElement(std::string& out, const CIMObjectPath& path);
    static void appendClassPathElement(std::string& out, const CIMObjectPath& path);

    static void appendQualifierElement(std::string& out, const CIMConstQualifier& qualifier);
    static void appendQualifierDeclElement(std::string& out, const CIMConstQualifierDecl& decl);
    // PROPERTY, PROPERTY.ARRAY or PROPERTY.REFERENCE.
    static void appendPropertyElement(std::string& out, const CIMConstProperty& property);
    // PARAMETER, PARAMETER.ARRAY, PARAMETER.REFERENCE or PARAMETER.REFARRAY.
    static void appendParameterElement(std::string& out, const CIMConstParameter& parameter);
    static void appendMethodElement(std::string& out, const CIMConstMethod& method);
    static void appendClassElement(std::string& out, const CIMConstClass& cimClass);
    static void appendInstanceElement(std::string& out, const CIMConstInstance& instance);
    // INSTANCENAME from the instance's path, then INSTANCE.
    static void appendValueNamedInstanceElement(std::string& out,
                                                const CIMConstInstance& namedInstance);
    // INSTANCEPATH (the instance's path, with host and namespace) and
    // INSTANCE, or CLASSPATH and CLASS.
    static void appendValueObjectWithPathElement(std::string& out,
                                                 const CIMConstInstance& instance);
    static void appendValueObjectWithPathElement(std::string& out, const CIMConstClass& cimClass);
    // PARAMVALUE with PARAMTYPE when the value is typed.
    static void appendParamValueElement(std::string& out, const CIMParamValue& paramValue);
    // RETURNVALUE with PARAMTYPE; empty for a null value.
    static void appendReturnValueElement(std::string& out, const CIMValue& value);

    // One element as a string: CLASS, INSTANCE, QUALIFIER.DECLARATION,
    // VALUE.REFERENCE; toNamedInstanceXml gives VALUE.NAMEDINSTANCE.
    static std::string toXml(const CIMConstClass& cimClass);
    static std::string toXml(const CIMConstInstance& instance);
    static std::string toXml(const CIMConstQualifierDecl& decl);
    static std::string toXml(const CIMObjectPath& reference);
    static std::string toNamedInstanceXml(const CIMConstInstance& namedInstance);
};

PEGASUS_NAMESPACE_END

#endif
