// CIMInstance.h - an instance of a class: class name, qualifiers,
// properties and object path.
//
// A handle: copies share one representation, and the CIMProperty that
// getProperty() returns is the instance's own, so changing it changes the
// instance. clone() makes an independent deep copy. A default-constructed
// handle is uninitialized and throws UninitializedObjectException when
// used. CIMConstInstance is the read-only view. Names are looked up
// ignoring case.
#ifndef Pegasus_CIMInstance_h
#define Pegasus_CIMInstance_h

#include <Pegasus/Common/CIMName.h>
#include <Pegasus/Common/CIMObjectPath.h>
#include <Pegasus/Common/CIMProperty.h>
#include <Pegasus/Common/CIMQualifier.h>
#include <Pegasus/Common/Config.h>

#include <memory>

PEGASUS_NAMESPACE_BEGIN

struct CIMInstanceRep;
class CIMConstClass;
class CIMConstInstance;

class CIMInstance
{
public:
    CIMInstance();
    // Throws UninitializedObjectException for a null class name.
    CIMInstance(const CIMName& className);

    const CIMName& getClassName() const;
    const CIMObjectPath& getPath() const;
    void setPath(const CIMObjectPath& path);

    // The add functions throw AlreadyExistsException when an element of
    // that name exists; the find functions return PEG_NOT_FOUND when none
    // does; the get and remove functions throw IndexOutOfBoundsException.
    CIMInstance& addQualifier(const CIMQualifier& qualifier);
    Uint32 findQualifier(const CIMName& name) const;
    CIMQualifier getQualifier(Uint32 index);
    CIMConstQualifier getQualifier(Uint32 index) const;
    void removeQualifier(Uint32 index);
    Uint32 getQualifierCount() const;

    CIMInstance& addProperty(const CIMProperty& x);
    Uint32 findProperty(const CIMName& name) const;
    CIMProperty getProperty(Uint32 index);
    CIMConstProperty getProperty(Uint32 index) const;
    void removeProperty(Uint32 index);
    Uint32 getPropertyCount() const;

    // The path of this instance: its class name and one key binding per
    // property that cimClass marks as Key, valued from this instance's
    // property (see CIMKeyBinding(name, value)); no host, no namespace. A
    // class without key properties gives a path without key bindings.
    // Throws NoSuchPropertyException when the instance lacks a key
    // property.
    CIMObjectPath buildPath(const CIMConstClass& cimClass) const;

    CIMInstance clone() const;
    Boolean identical(const CIMConstInstance& x) const;
    Boolean isUninitialized() const;

private:
    friend class CIMConstInstance;
    std::shared_ptr<CIMInstanceRep> _rep;
};

class CIMConstInstance
{
public:
    CIMConstInstance() {}
    CIMConstInstance(const CIMInstance& x) : _x(x) {}
    CIMConstInstance(const CIMName& className) : _x(className) {}

    const CIMName& getClassName() const { return _x.getClassName(); }
    const CIMObjectPath& getPath() const { return _x.getPath(); }

    Uint32 findQualifier(const CIMName& name) const { return _x.findQualifier(name); }
    CIMConstQualifier getQualifier(Uint32 index) const { return _x.getQualifier(index); }
    Uint32 getQualifierCount() const { return _x.getQualifierCount(); }

    Uint32 findProperty(const CIMName& name) const { return _x.findProperty(name); }
    CIMConstProperty getProperty(Uint32 index) const { return _x.getProperty(index); }
    Uint32 getPropertyCount() const { return _x.getPropertyCount(); }

    CIMObjectPath buildPath(const CIMConstClass& cimClass) const { return _x.buildPath(cimClass); }

    CIMInstance clone() const { return _x.clone(); }
    Boolean identical(const CIMConstInstance& x) const { return _x.identical(x); }
    Boolean isUninitialized() const { return _x.isUninitialized(); }

private:
    friend class CIMInstance;
    CIMInstance _x;
};

PEGASUS_NAMESPACE_END

#endif
