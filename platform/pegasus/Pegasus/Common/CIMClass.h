// CIMClass.h - a class definition: name, superclass, qualifiers,
// properties and methods.
//
// A handle: copies share one representation; clone() makes an independent
// deep copy. A default-constructed handle is uninitialized and throws
// UninitializedObjectException when used. CIMConstClass is the read-only
// view. Names are looked up ignoring case.
#ifndef Pegasus_CIMClass_h
#define Pegasus_CIMClass_h

#include <Pegasus/Common/Array.h>
#include <Pegasus/Common/CIMMethod.h>
#include <Pegasus/Common/CIMName.h>
#include <Pegasus/Common/CIMObjectPath.h>
#include <Pegasus/Common/CIMProperty.h>
#include <Pegasus/Common/CIMQualifier.h>
#include <Pegasus/Common/Config.h>

#include <memory>

PEGASUS_NAMESPACE_BEGIN

struct CIMClassRep;
class CIMConstClass;

class CIMClass
{
public:
    CIMClass();
    // Throws UninitializedObjectException for a null class name.
    CIMClass(const CIMName& className, const CIMName& superClassName = CIMName());

    // The boolean qualifier "Association" (or "Abstract") is present and
    // true.
    Boolean isAssociation() const;
    Boolean isAbstract() const;

    const CIMName& getClassName() const;
    const CIMObjectPath& getPath() const;
    void setPath(const CIMObjectPath& path);
    const CIMName& getSuperClassName() const;
    void setSuperClassName(const CIMName& superClassName);

    // The add functions throw AlreadyExistsException when an element of
    // that name exists; the find functions return PEG_NOT_FOUND when none
    // does; the get and remove functions throw IndexOutOfBoundsException.
    CIMClass& addQualifier(const CIMQualifier& qualifier);
    Uint32 findQualifier(const CIMName& name) const;
    CIMQualifier getQualifier(Uint32 index);
    CIMConstQualifier getQualifier(Uint32 index) const;
    void removeQualifier(Uint32 index);
    Uint32 getQualifierCount() const;

    CIMClass& addProperty(const CIMProperty& x);
    Uint32 findProperty(const CIMName& name) const;
    CIMProperty getProperty(Uint32 index);
    CIMConstProperty getProperty(Uint32 index) const;
    void removeProperty(Uint32 index);
    Uint32 getPropertyCount() const;

    CIMClass& addMethod(const CIMMethod& x);
    Uint32 findMethod(const CIMName& name) const;
    CIMMethod getMethod(Uint32 index);
    CIMConstMethod getMethod(Uint32 index) const;
    void removeMethod(Uint32 index);
    Uint32 getMethodCount() const;

    // Names of the properties with a true boolean "Key" qualifier, in
    // property order.
    void getKeyNames(Array<CIMName>& keyNames) const;
    Boolean hasKeys() const;

    CIMClass clone() const;
    Boolean identical(const CIMConstClass& x) const;
    Boolean isUninitialized() const;

private:
    friend class CIMConstClass;
    std::shared_ptr<CIMClassRep> _rep;
};

class CIMConstClass
{
public:
    CIMConstClass() {}
    CIMConstClass(const CIMClass& x) : _x(x) {}
    CIMConstClass(const CIMName& className, const CIMName& superClassName = CIMName())
        : _x(className, superClassName)
    {
    }

    Boolean isAssociation() const { return _x.isAssociation(); }
    Boolean isAbstract() const { return _x.isAbstract(); }
    const CIMName& getClassName() const { return _x.getClassName(); }
    const CIMObjectPath& getPath() const { return _x.getPath(); }
    const CIMName& getSuperClassName() const { return _x.getSuperClassName(); }

    Uint32 findQualifier(const CIMName& name) const { return _x.findQualifier(name); }
    CIMConstQualifier getQualifier(Uint32 index) const { return _x.getQualifier(index); }
    Uint32 getQualifierCount() const { return _x.getQualifierCount(); }

    Uint32 findProperty(const CIMName& name) const { return _x.findProperty(name); }
    CIMConstProperty getProperty(Uint32 index) const { return _x.getProperty(index); }
    Uint32 getPropertyCount() const { return _x.getPropertyCount(); }

    Uint32 findMethod(const CIMName& name) const { return _x.findMethod(name); }
    CIMConstMethod getMethod(Uint32 index) const { return _x.getMethod(index); }
    Uint32 getMethodCount() const { return _x.getMethodCount(); }

    void getKeyNames(Array<CIMName>& keyNames) const { _x.getKeyNames(keyNames); }
    Boolean hasKeys() const { return _x.hasKeys(); }

    CIMClass clone() const { return _x.clone(); }
    Boolean identical(const CIMConstClass& x) const { return _x.identical(x); }
    Boolean isUninitialized() const { return _x.isUninitialized(); }

private:
    friend class CIMClass;
    CIMClass _x;
};

PEGASUS_NAMESPACE_END

#endif
