// CIMParameter.h - a parameter of a method declaration.
//
// A handle like CIMProperty (shared on copy, clone() to copy, uninitialized
// when default-constructed); CIMConstParameter is its read-only view.
#ifndef Pegasus_CIMParameter_h
#define Pegasus_CIMParameter_h

#include <Pegasus/Common/CIMName.h>
#include <Pegasus/Common/CIMQualifier.h>
#include <Pegasus/Common/CIMType.h>
#include <Pegasus/Common/Config.h>

#include <memory>

PEGASUS_NAMESPACE_BEGIN

struct CIMParameterRep;
class CIMConstParameter;

class CIMParameter
{
public:
    CIMParameter();
    // A reference class name is only allowed with CIMTYPE_REFERENCE and an
    // array size only with an array (TypeMismatchException otherwise).
    CIMParameter(const CIMName& name, CIMType type, Boolean isArray = false,
                 Uint32 arraySize = 0, const CIMName& referenceClassName = CIMName());

    const CIMName& getName() const;
    void setName(const CIMName& name);
    CIMType getType() const;
    Boolean isArray() const;
    Uint32 getArraySize() const;
    const CIMName& getReferenceClassName() const;

    // Throws AlreadyExistsException when a qualifier of that name exists.
    CIMParameter& addQualifier(const CIMQualifier& x);
    Uint32 findQualifier(const CIMName& name) const;
    CIMQualifier getQualifier(Uint32 index);
    CIMConstQualifier getQualifier(Uint32 index) const;
    void removeQualifier(Uint32 index);
    Uint32 getQualifierCount() const;

    Boolean isUninitialized() const;
    Boolean identical(const CIMConstParameter& x) const;
    CIMParameter clone() const;

private:
    friend class CIMConstParameter;
    std::shared_ptr<CIMParameterRep> _rep;
};

class CIMConstParameter
{
public:
    CIMConstParameter() {}
    CIMConstParameter(const CIMParameter& x) : _x(x) {}
    CIMConstParameter(const CIMName& name, CIMType type, Boolean isArray = false,
                      Uint32 arraySize = 0, const CIMName& referenceClassName = CIMName())
        : _x(name, type, isArray, arraySize, referenceClassName)
    {
    }

    const CIMName& getName() const { return _x.getName(); }
    CIMType getType() const { return _x.getType(); }
    Boolean isArray() const { return _x.isArray(); }
    Uint32 getArraySize() const { return _x.getArraySize(); }
    const CIMName& getReferenceClassName() const { return _x.getReferenceClassName(); }

    Uint32 findQualifier(const CIMName& name) const { return _x.findQualifier(name); }
    CIMConstQualifier getQualifier(Uint32 index) const { return _x.getQualifier(index); }
    Uint32 getQualifierCount() const { return _x.getQualifierCount(); }

    Boolean isUninitialized() const { return _x.isUninitialized(); }
    Boolean identical(const CIMConstParameter& x) const { return _x.identical(x); }
    CIMParameter clone() const { return _x.clone(); }

private:
    friend class CIMParameter;
    CIMParameter _x;
};

PEGASUS_NAMESPACE_END

#endif
