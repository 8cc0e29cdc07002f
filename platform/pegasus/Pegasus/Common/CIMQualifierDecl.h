// CIMQualifierDecl.h - the declaration of a qualifier: its type, default
// value, scope and flavor.
//
// A handle like CIMQualifier (shared on copy, clone() to copy, uninitialized
// when default-constructed); CIMConstQualifierDecl is its read-only view.
#ifndef Pegasus_CIMQualifierDecl_h
#define Pegasus_CIMQualifierDecl_h

#include <Pegasus/Common/CIMFlavor.h>
#include <Pegasus/Common/CIMName.h>
#include <Pegasus/Common/CIMScope.h>
#include <Pegasus/Common/CIMValue.h>
#include <Pegasus/Common/Config.h>

#include <memory>

PEGASUS_NAMESPACE_BEGIN

struct CIMQualifierDeclRep;
class CIMConstQualifierDecl;

class CIMQualifierDecl
{
public:
    CIMQualifierDecl();
    // value gives the type (and the default; it may be null). arraySize is
    // the fixed size of an array qualifier, 0 for any size.
    CIMQualifierDecl(const CIMName& name, const CIMValue& value, const CIMScope& scope,
                     const CIMFlavor& flavor = CIMFlavor::DEFAULTS, Uint32 arraySize = 0);

    const CIMName& getName() const;
    void setName(const CIMName& name);
    CIMType getType() const;
    Boolean isArray() const;
    const CIMValue& getValue() const;
    void setValue(const CIMValue& value);
    const CIMScope& getScope() const;
    const CIMFlavor& getFlavor() const;
    Uint32 getArraySize() const;

    Boolean isUninitialized() const;
    Boolean identical(const CIMConstQualifierDecl& x) const;
    CIMQualifierDecl clone() const;

private:
    friend class CIMConstQualifierDecl;
    std::shared_ptr<CIMQualifierDeclRep> _rep;
};

class CIMConstQualifierDecl
{
public:
    CIMConstQualifierDecl() {}
    CIMConstQualifierDecl(const CIMQualifierDecl& x) : _x(x) {}
    CIMConstQualifierDecl(const CIMName& name, const CIMValue& value, const CIMScope& scope,
                          const CIMFlavor& flavor = CIMFlavor::DEFAULTS, Uint32 arraySize = 0)
        : _x(name, value, scope, flavor, arraySize)
    {
    }

    const CIMName& getName() const { return _x.getName(); }
    CIMType getType() const { return _x.getType(); }
    Boolean isArray() const { return _x.isArray(); }
    const CIMValue& getValue() const { return _x.getValue(); }
    const CIMScope& getScope() const { return _x.getScope(); }
    const CIMFlavor& getFlavor() const { return _x.getFlavor(); }
    Uint32 getArraySize() const { return _x.getArraySize(); }

    Boolean isUninitialized() const { return _x.isUninitialized(); }
    Boolean identical(const CIMConstQualifierDecl& x) const { return _x.identical(x); }
    CIMQualifierDecl clone() const { return _x.clone(); }

private:
    friend class CIMQualifierDecl;
    CIMQualifierDecl _x;
};

PEGASUS_NAMESPACE_END

#endif
