// CIMProperty.h - a property of a class or instance.
//
// A handle: copies share one representation, so changing the property that
// CIMInstance::getProperty() returns changes the instance; clone() makes an
// independent copy. A default-constructed handle is uninitialized and
// throws UninitializedObjectException when used. CIMConstProperty is the
// read-only view.
#ifndef Pegasus_CIMProperty_h
#define Pegasus_CIMProperty_h

#include <Pegasus/Common/CIMName.h>
#include <Pegasus/Common/CIMQualifier.h>
#include <Pegasus/Common/CIMValue.h>
#include <Pegasus/Common/Config.h>

#include <memory>

PEGASUS_NAMESPACE_BEGIN

struct CIMPropertyRep;
class CIMConstProperty;

class CIMProperty
{
public:
    CIMProperty();
    // value gives the type (it may be null). A reference class name is only
    // allowed with a reference value (TypeMismatchException otherwise).
    CIMProperty(const CIMName& name, const CIMValue& value, Uint32 arraySize = 0,
                const CIMName& referenceClassName = CIMName(),
                const CIMName& classOrigin = CIMName(), Boolean propagated = false);

    const CIMName& getName() const;
    void setName(const CIMName& name);
    const CIMValue& getValue() const;
    CIMType getType() const;
    Boolean isArray() const;
    // Throws TypeMismatchException unless value has the property's type and
    // array-ness.
    void setValue(const CIMValue& value);
    Uint32 getArraySize() const;
    const CIMName& getReferenceClassName() const;
    const CIMName& getClassOrigin() const;
    void setClassOrigin(const CIMName& classOrigin);
    Boolean getPropagated() const;
    void setPropagated(Boolean propagated);

    // Throws AlreadyExistsException when a qualifier of that name exists.
    CIMProperty& addQualifier(const CIMQualifier& x);
    Uint32 findQualifier(const CIMName& name) const;
    CIMQualifier getQualifier(Uint32 index);
    CIMConstQualifier getQualifier(Uint32 index) const;
    void removeQualifier(Uint32 index);
    Uint32 getQualifierCount() const;

    Boolean isUninitialized() const;
    Boolean identical(const CIMConstProperty& x) const;
    CIMProperty clone() const;

private:
    friend class CIMConstProperty;
    std::shared_ptr<CIMPropertyRep> _rep;
};

class CIMConstProperty
{
public:
    CIMConstProperty() {}
    CIMConstProperty(const CIMProperty& x) : _x(x) {}
    CIMConstProperty(const CIMName& name, const CIMValue& value, Uint32 arraySize = 0,
                     const CIMName& referenceClassName = CIMName(),
                     const CIMName& classOrigin = CIMName(), Boolean propagated = false)
        : _x(name, value, arraySize, referenceClassName, classOrigin, propagated)
    {
    }

    const CIMName& getName() const { return _x.getName(); }
    const CIMValue& getValue() const { return _x.getValue(); }
    CIMType getType() const { return _x.getType(); }
    Boolean isArray() const { return _x.isArray(); }
    Uint32 getArraySize() const { return _x.getArraySize(); }
    const CIMName& getReferenceClassName() const { return _x.getReferenceClassName(); }
    const CIMName& getClassOrigin() const { return _x.getClassOrigin(); }
    Boolean getPropagated() const { return _x.getPropagated(); }

    Uint32 findQualifier(const CIMName& name) const { return _x.findQualifier(name); }
    CIMConstQualifier getQualifier(Uint32 index) const { return _x.getQualifier(index); }
    Uint32 getQualifierCount() const { return _x.getQualifierCount(); }

    Boolean isUninitialized() const { return _x.isUninitialized(); }
    Boolean identical(const CIMConstProperty& x) const { return _x.identical(x); }
    CIMProperty clone() const { return _x.clone(); }

private:
    friend class CIMProperty;
    CIMProperty _x;
};

PEGASUS_NAMESPACE_END

#endif
