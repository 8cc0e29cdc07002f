// CIMQualifier.h - a qualifier applied to a class, instance, property,
// method or parameter.
//
// CIMQualifier is a handle: copies share one representation, so a change
// through one copy shows in all; clone() makes an independent copy. A
// default-constructed handle is uninitialized and throws
// UninitializedObjectException when used. CIMConstQualifier is the
// read-only view of the same representation.
#ifndef Pegasus_CIMQualifier_h
#define Pegasus_CIMQualifier_h

#include <Pegasus/Common/CIMFlavor.h>
#include <Pegasus/Common/CIMName.h>
#include <Pegasus/Common/CIMValue.h>
#include <Pegasus/Common/Config.h>

#include <memory>

PEGASUS_NAMESPACE_BEGIN

struct CIMQualifierRep;
class CIMConstQualifier;

class CIMQualifier
{
public:
    CIMQualifier();
    // Throws UninitializedObjectException for a null name.
    CIMQualifier(const CIMName& name, const CIMValue& value,
                 const CIMFlavor& flavor = CIMFlavor::NONE, Boolean propagated = false);

    const CIMName& getName() const;
    void setName(const CIMName& name);
    CIMType getType() const;
    Boolean isArray() const;
    const CIMValue& getValue() const;
    void setValue(const CIMValue& value);
    void setFlavor(const CIMFlavor& flavor);
    void unsetFlavor(const CIMFlavor& flavor);
    const CIMFlavor& getFlavor() const;
    Boolean getPropagated() const;
    void setPropagated(Boolean propagated);

    Boolean isUninitialized() const;
    Boolean identical(const CIMConstQualifier& x) const;
    CIMQualifier clone() const;

private:
    friend class CIMConstQualifier;
    std::shared_ptr<CIMQualifierRep> _rep;
};

class CIMConstQualifier
{
public:
    CIMConstQualifier() {}
    CIMConstQualifier(const CIMQualifier& x) : _x(x) {}
    CIMConstQualifier(const CIMName& name, const CIMValue& value,
                      const CIMFlavor& flavor = CIMFlavor::NONE, Boolean propagated = false)
        : _x(name, value, flavor, propagated)
    {
    }

    const CIMName& getName() const { return _x.getName(); }
    CIMType getType() const { return _x.getType(); }
    Boolean isArray() const { return _x.isArray(); }
    const CIMValue& getValue() const { return _x.getValue(); }
    const CIMFlavor& getFlavor() const { return _x.getFlavor(); }
    Boolean getPropagated() const { return _x.getPropagated(); }

    Boolean isUninitialized() const { return _x.isUninitialized(); }
    Boolean identical(const CIMConstQualifier& x) const { return _x.identical(x); }
    CIMQualifier clone() const { return _x.clone(); }

private:
    friend class CIMQualifier;
    CIMQualifier _x;
};

PEGASUS_NAMESPACE_END

#endif
