// CIMParamValue.h - a named parameter value of a method call.
//
// A handle like CIMProperty (shared on copy, clone() to copy, uninitialized
// when default-constructed). An untyped value (isTyped() false) holds the
// text a client sent without a type; the server gives it its declared type.
#ifndef Pegasus_CIMParamValue_h
#define Pegasus_CIMParamValue_h

#include <Pegasus/Common/CIMValue.h>
#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/String.h>

#include <memory>

PEGASUS_NAMESPACE_BEGIN

struct CIMParamValueRep;

class CIMParamValue
{
public:
    CIMParamValue();
    // Throws InvalidNameException unless parameterName is a legal name.
    CIMParamValue(String parameterName, CIMValue value, Boolean isTyped = true);

    String getParameterName() const;
    CIMValue getValue() const;
    Boolean isTyped() const;
    void setParameterName(String& parameterName);
    void setValue(CIMValue& value);
    void setIsTyped(Boolean isTyped = true);

    CIMParamValue clone() const;
    Boolean isUninitialized() const;

private:
    std::shared_ptr<CIMParamValueRep> _rep;
};

PEGASUS_NAMESPACE_END

#endif
