// CIMMethod.h - a method declaration of a class: return type, qualifiers
// and parameters.
//
// A handle like CIMProperty (shared on copy, clone() to copy, uninitialized
// when default-constructed); CIMConstMethod is its read-only view.
#ifndef Pegasus_CIMMethod_h
#define Pegasus_CIMMethod_h

#include <Pegasus/Common/CIMName.h>
#include <Pegasus/Common/CIMParameter.h>
#include <Pegasus/Common/CIMQualifier.h>
#include <Pegasus/Common/CIMType.h>
#include <Pegasus/Common/Config.h>

#include <memory>

PEGASUS_NAMESPACE_BEGIN

struct CIMMethodRep;
class CIMConstMethod;

class CIMMethod
{
public:
    CIMMethod();
    CIMMethod(const CIMName& name, CIMType type, const CIMName& classOrigin = CIMName(),
              Boolean propagated = false);

    const CIMName& getName() const;
    void setName(const CIMName& name);
    CIMType getType() const;
    void setType(CIMType type);
    const CIMName& getClassOrigin() const;
    void setClassOrigin(const CIMName& classOrigin);
    Boolean getPropagated() const;
    void setPropagated(Boolean propagated);

    // Throws AlreadyExistsException when a qualifier of that name exists.
    CIMMethod& addQualifier(const CIMQualifier& x);
    Uint32 findQualifier(const CIMName& name) const;
    CIMQualifier getQualifier(Uint32 index);
    CIMConstQualifier getQualifier(Uint32 index) const;
    void removeQualifier(Uint32 index);
    Uint32 getQualifierCount() const;

    // Throws AlreadyExistsException when a parameter of that name exists.
    CIMMethod& addParameter(const CIMParameter& x);
    Uint32 findParameter(const CIMName& name) const;
    CIMParameter getParameter(Uint32 index);
    CIMConstParameter getParameter(Uint32 index) const;
    void removeParameter(Uint32 index);
    Uint32 getParameterCount() const;

    Boolean isUninitialized() const;
    Boolean identical(const CIMConstMethod& x) const;
    CIMMethod clone() const;

private:
    friend class CIMConstMethod;
    std::shared_ptr<CIMMethodRep> _rep;
};

class CIMConstMethod
{
public:
    CIMConstMethod() {}
    CIMConstMethod(const CIMMethod& x) : _x(x) {}
    CIMConstMethod(const CIMName& name, CIMType type, const CIMName& classOrigin = CIMName(),
                   Boolean propagated = false)
        : _x(name, type, classOrigin, propagated)
    {
    }

    const CIMName& getName() const { return _x.getName(); }
    CIMType getType() const { return _x.getType(); }
    const CIMName& getClassOrigin() const { return _x.getClassOrigin(); }
    Boolean getPropagated() const { return _x.getPropagated(); }

    Uint32 findQualifier(const CIMName& name) const { return _x.findQualifier(name); }
    CIMConstQualifier getQualifier(Uint32 index) const { return _x.getQualifier(index); }
    Uint32 getQualifierCount() const { return _x.getQualifierCount(); }

    Uint32 findParameter(const CIMName& name) const { return _x.findParameter(name); }
    CIMConstParameter getParameter(Uint32 index) const { return _x.getParameter(index); }
    Uint32 getParameterCount() const { return _x.getParameterCount(); }

    Boolean isUninitialized() const { return _x.isUninitialized(); }
    Boolean identical(const CIMConstMethod& x) const { return _x.identical(x); }
    CIMMethod clone() const { return _x.clone(); }

private:
    friend class CIMMethod;
    CIMMethod _x;
};

PEGASUS_NAMESPACE_END

#endif
