// CIMObjects.cpp - the handle classes (qualifiers, qualifier declarations,
// properties, parameters, methods, classes, instances, parameter values)
// and property lists.
#include <Pegasus/Common/CIMClass.h>
#include <Pegasus/Common/CIMInstance.h>
#include <Pegasus/Common/CIMMethod.h>
#include <Pegasus/Common/CIMParamValue.h>
#include <Pegasus/Common/CIMParameter.h>
#include <Pegasus/Common/CIMProperty.h>
#include <Pegasus/Common/CIMPropertyList.h>
#include <Pegasus/Common/CIMQualifier.h>
#include <Pegasus/Common/CIMQualifierDecl.h>
#include <Pegasus/Common/Exception.h>

PEGASUS_NAMESPACE_BEGIN

struct CIMQualifierRep
{
    CIMName name;
    CIMValue value;
    CIMFlavor flavor;
    Boolean propagated;
};

struct CIMQualifierDeclRep
{
    CIMName name;
    CIMValue value;
    CIMScope scope;
    CIMFlavor flavor;
    Uint32 arraySize;
};

struct CIMPropertyRep
{
    CIMName name;
    CIMValue value;
    Uint32 arraySize;
    CIMName referenceClassName;
    CIMName classOrigin;
    Boolean propagated;
    Array<CIMQualifier> qualifiers;
};

struct CIMParameterRep
{
    CIMName name;
    CIMType type;
    Boolean isArray;
    Uint32 arraySize;
    CIMName referenceClassName;
    Array<CIMQualifier> qualifiers;
};

struct CIMMethodRep
{
    CIMName name;
    CIMType type;
    CIMName classOrigin;
    Boolean propagated;
    Array<CIMQualifier> qualifiers;
    Array<CIMParameter> parameters;
};

struct CIMClassRep
{
    CIMName className;
    CIMName superClassName;
    CIMObjectPath path;
    Array<CIMQualifier> qualifiers;
    Array<CIMProperty> properties;
    Array<CIMMethod> methods;
};

struct CIMInstanceRep
{
    CIMName className;
    CIMObjectPath path;
    Array<CIMQualifier> qualifiers;
    Array<CIMProperty> properties;
};

struct CIMParamValueRep
{
    String name;
    CIMValue value;
    Boolean isTyped;
};

namespace
{
// The representation behind a handle; an uninitialized handle throws.
template<class Rep>
Rep& use(const std::shared_ptr<Rep>& rep)
{
    if (!rep)
        throw UninitializedObjectException();
    return *rep;
}

void requireName(const CIMName& name)
{
    if (name.isNull())
        throw UninitializedObjectException();
}

template<class Handle>
Uint32 findNamed(const Array<Handle>& items, const CIMName& name)
{
    for (Uint32 i = 0; i < items.size(); i++)
    {
        if (items[i].getName().equal(name))
            return i;
    }
    return PEG_NOT_FOUND;
}

template<class Handle>
void addNamed(Array<Handle>& items, const Handle& x, const char* what)
{
    if (x.isUninitialized())
        throw UninitializedObjectException();
    if (findNamed(items, x.getName()) != PEG_NOT_FOUND)
        throw AlreadyExistsException(String(what) + " \"" + x.getName().getString() + "\"");
    items.append(x);
}

template<class Handle>
Array<Handle> cloneAll(const Array<Handle>& items)
{
    Array<Handle> copies;
    copies.reserveCapacity(items.size());
    for (Uint32 i = 0; i < items.size(); i++)
        copies.append(items[i].clone());
    return copies;
}

template<class Handle>
bool identicalAll(const Array<Handle>& a, const Array<Handle>& b)
{
    if (a.size() != b.size())
        return false;
    for (Uint32 i = 0; i < a.size(); i++)
    {
        if (!a[i].identical(b[i]))
            return false;
    }
    return true;
}

// Whether the element has the boolean qualifier of that name, and it is
// true.
template<class Handle>
bool hasTrueQualifier(const Handle& element, const char* name)
{
    Uint32 i = element.findQualifier(CIMName(name));
    if (i == PEG_NOT_FOUND)
        return false;
    CIMValue value = element.getQualifier(i).getValue();
    if (value.getType() != CIMTYPE_BOOLEAN || value.isArray() || value.isNull())
        return false;
    Boolean b = false;
    value.get(b);
    return b;
}
}

// The member functions every qualified element shares.
#define PEGASUS_QUALIFIER_FUNCTIONS(CLASS)                                 \
    CLASS& CLASS::addQualifier(const CIMQualifier& x)                      \
    {                                                                      \
        addNamed(use(_rep).qualifiers, x, "qualifier");                    \
        return *this;                                                      \
    }                                                                      \
    Uint32 CLASS::findQualifier(const CIMName& name) const                 \
    {                                                                      \
        return findNamed(use(_rep).qualifiers, name);                      \
    }                                                                      \
    CIMQualifier CLASS::getQualifier(Uint32 index)                         \
    {                                                                      \
        return use(_rep).qualifiers[index];                                \
    }                                                                      \
    CIMConstQualifier CLASS::getQualifier(Uint32 index) const              \
    {                                                                      \
        return use(_rep).qualifiers[index];                                \
    }                                                                      \
    void CLASS::removeQualifier(Uint32 index)                              \
    {                                                                      \
        use(_rep).qualifiers.remove(index);                                \
    }                                                                      \
    Uint32 CLASS::getQualifierCount() const                                \
    {                                                                      \
        return use(_rep).qualifiers.size();                                \
    }

// The same for the properties of classes and instances.
#define PEGASUS_PROPERTY_FUNCTIONS(CLASS)                                  \
    CLASS& CLASS::addProperty(const CIMProperty& x)                        \
    {                                                                      \
        addNamed(use(_rep).properties, x, "property");                     \
        return *this;                                                      \
    }                                                                      \
    Uint32 CLASS::findProperty(const CIMName& name) const                  \
    {                                                                      \
        return findNamed(use(_rep).properties, name);                      \
    }                                                                      \
    CIMProperty CLASS::getProperty(Uint32 index)                           \
    {                                                                      \
        return use(_rep).properties[index];                                \
    }                                                                      \
    CIMConstProperty CLASS::getProperty(Uint32 index) const                \
    {                                                                      \
        return use(_rep).properties[index];                                \
    }                                                                      \
    void CLASS::removeProperty(Uint32 index)                               \
    {                                                                      \
        use(_rep).properties.remove(index);                                \
    }                                                                      \
    Uint32 CLASS::getPropertyCount() const                                 \
    {                                                                      \
        return use(_rep).properties.size();                                \
    }

//
// CIMQualifier
//

CIMQualifier::CIMQualifier() = default;

CIMQualifier::CIMQualifier(const CIMName& name, const CIMValue& value, const CIMFlavor& flavor,
                           Boolean propagated)
{
    requireName(name);
    _rep = std::make_shared<CIMQualifierRep>(CIMQualifierRep{name, value, flavor, propagated});
}

const CIMName& CIMQualifier::getName() const
{
    return use(_rep).name;
}

void CIMQualifier::setName(const CIMName& name)
{
    requireName(name);
    use(_rep).name = name;
}

CIMType CIMQualifier::getType() const
{
    return use(_rep).value.getType();
}

Boolean CIMQualifier::isArray() const
{
    return use(_rep).value.isArray();
}

const CIMValue& CIMQualifier::getValue() const
{
    return use(_rep).value;
}

void CIMQualifier::setValue(const CIMValue& value)
{
    use(_rep).value = value;
}

void CIMQualifier::setFlavor(const CIMFlavor& flavor)
{
    use(_rep).flavor.addFlavor(flavor);
}

void CIMQualifier::unsetFlavor(const CIMFlavor& flavor)
{
    use(_rep).flavor.removeFlavor(flavor);
}

const CIMFlavor& CIMQualifier::getFlavor() const
{
    return use(_rep).flavor;
}

Boolean CIMQualifier::getPropagated() const
{
    return use(_rep).propagated;
}

void CIMQualifier::setPropagated(Boolean propagated)
{
    use(_rep).propagated = propagated;
}

Boolean CIMQualifier::isUninitialized() const
{
    return !_rep;
}

Boolean CIMQualifier::identical(const CIMConstQualifier& x) const
{
    const CIMQualifierRep& a = use(_rep);
    const CIMQualifierRep& b = use(x._x._rep);
    return &a == &b || (a.name.equal(b.name) && a.value.equal(b.value) &&
                        a.flavor.equal(b.flavor) && a.propagated == b.propagated);
}

CIMQualifier CIMQualifier::clone() const
{
    CIMQualifier copy;
    copy._rep = std::make_shared<CIMQualifierRep>(use(_rep));
    return copy;
}

//
// CIMQualifierDecl
//

CIMQualifierDecl::CIMQualifierDecl() = default;

CIMQualifierDecl::CIMQualifierDecl(const CIMName& name, const CIMValue& value,
                                   const CIMScope& scope, const CIMFlavor& flavor,
                                   Uint32 arraySize)
{
    requireName(name);
    if (arraySize != 0 && !value.isArray())
        throw TypeMismatchException("an array size needs an array value");
    _rep = std::make_shared<CIMQualifierDeclRep>(
        CIMQualifierDeclRep{name, value, scope, flavor, arraySize});
}

const CIMName& CIMQualifierDecl::getName() const
{
    return use(_rep).name;
}

void CIMQualifierDecl::setName(const CIMName& name)
{
    requireName(name);
    use(_rep).name = name;
}

CIMType CIMQualifierDecl::getType() const
{
    return use(_rep).value.getType();
}

Boolean CIMQualifierDecl::isArray() const
{
    return use(_rep).value.isArray();
}

const CIMValue& CIMQualifierDecl::getValue() const
{
    return use(_rep).value;
}

void CIMQualifierDecl::setValue(const CIMValue& value)
{
    use(_rep).value = value;
}

const CIMScope& CIMQualifierDecl::getScope() const
{
    return use(_rep).scope;
}

const CIMFlavor& CIMQualifierDecl::getFlavor() const
{
    return use(_rep).flavor;
}

Uint32 CIMQualifierDecl::getArraySize() const
{
    return use(_rep).arraySize;
}

Boolean CIMQualifierDecl::isUninitialized() const
{
    return !_rep;
}

Boolean CIMQualifierDecl::identical(const CIMConstQualifierDecl& x) const
{
    const CIMQualifierDeclRep& a = use(_rep);
    const CIMQualifierDeclRep& b = use(x._x._rep);
    return &a == &b ||
           (a.name.equal(b.name) && a.value.equal(b.value) && a.scope.equal(b.scope) &&
            a.flavor.equal(b.flavor) && a.arraySize == b.arraySize);
}

CIMQualifierDecl CIMQualifierDecl::clone() const
{
    CIMQualifierDecl copy;
    copy._rep = std::make_shared<CIMQualifierDeclRep>(use(_rep));
    return copy;
}

//
// CIMProperty
//

CIMProperty::CIMProperty() = default;

CIMProperty::CIMProperty(const CIMName& name, const CIMValue& value, Uint32 arraySize,
                         const CIMName& referenceClassName, const CIMName& classOrigin,
                         Boolean propagated)
{
    requireName(name);
    if (arraySize != 0 && !value.isArray())
        throw TypeMismatchException("an array size needs an array value");
    if (value.isArray() && value.getType() == CIMTYPE_REFERENCE)
        throw TypeMismatchException("a property cannot hold an array of references");
    if (!referenceClassName.isNull() && value.getType() != CIMTYPE_REFERENCE)
        throw TypeMismatchException("a reference class needs a reference value");
    _rep = std::make_shared<CIMPropertyRep>(CIMPropertyRep{
        name, value, arraySize, referenceClassName, classOrigin, propagated, {}});
}

const CIMName& CIMProperty::getName() const
{
    return use(_rep).name;
}

void CIMProperty::setName(const CIMName& name)
{
    requireName(name);
    use(_rep).name = name;
}

const CIMValue& CIMProperty::getValue() const
{
    return use(_rep).value;
}

CIMType CIMProperty::getType() const
{
    return use(_rep).value.getType();
}

Boolean CIMProperty::isArray() const
{
    return use(_rep).value.isArray();
}

void CIMProperty::setValue(const CIMValue& value)
{
    CIMPropertyRep& rep = use(_rep);
    if (!value.typeCompatible(rep.value))
    {
        throw TypeMismatchException(String("property \"") + rep.name.getString() + "\" is " +
                                    cimTypeToString(rep.value.getType()) +
                                    (rep.value.isArray() ? " array" : ""));
    }
    rep.value = value;
}

Uint32 CIMProperty::getArraySize() const
{
    return use(_rep).arraySize;
}

const CIMName& CIMProperty::getReferenceClassName() const
{
    return use(_rep).referenceClassName;
}

const CIMName& CIMProperty::getClassOrigin() const
{
    return use(_rep).classOrigin;
}

void CIMProperty::setClassOrigin(const CIMName& classOrigin)
{
    use(_rep).classOrigin = classOrigin;
}

Boolean CIMProperty::getPropagated() const
{
    return use(_rep).propagated;
}

void CIMProperty::setPropagated(Boolean propagated)
{
    use(_rep).propagated = propagated;
}

PEGASUS_QUALIFIER_FUNCTIONS(CIMProperty)

Boolean CIMProperty::isUninitialized() const
{
    return !_rep;
}

Boolean CIMProperty::identical(const CIMConstProperty& x) const
{
    const CIMPropertyRep& a = use(_rep);
    const CIMPropertyRep& b = use(x._x._rep);
    return &a == &b ||
           (a.name.equal(b.name) && a.value.equal(b.value) && a.arraySize == b.arraySize &&
            a.referenceClassName.equal(b.referenceClassName) &&
            a.classOrigin.equal(b.classOrigin) && a.propagated == b.propagated &&
            identicalAll(a.qualifiers, b.qualifiers));
}

CIMProperty CIMProperty::clone() const
{
    CIMProperty copy;
    copy._rep = std::make_shared<CIMPropertyRep>(use(_rep));
    copy._rep->qualifiers = cloneAll(copy._rep->qualifiers);
    return copy;
}

//
// CIMParameter
//

CIMParameter::CIMParameter() = default;

CIMParameter::CIMParameter(const CIMName& name, CIMType type, Boolean isArray, Uint32 arraySize,
                           const CIMName& referenceClassName)
{
    requireName(name);
    if (arraySize != 0 && !isArray)
        throw TypeMismatchException("an array size needs an array parameter");
    if (!referenceClassName.isNull() && type != CIMTYPE_REFERENCE)
        throw TypeMismatchException("a reference class needs a reference parameter");
    _rep = std::make_shared<CIMParameterRep>(
        CIMParameterRep{name, type, isArray, arraySize, referenceClassName, {}});
}

const CIMName& CIMParameter::getName() const
{
    return use(_rep).name;
}

void CIMParameter::setName(const CIMName& name)
{
    requireName(name);
    use(_rep).name = name;
}

CIMType CIMParameter::getType() const
{
    return use(_rep).type;
}

Boolean CIMParameter::isArray() const
{
    return use(_rep).isArray;
}

Uint32 CIMParameter::getArraySize() const
{
    return use(_rep).arraySize;
}

const CIMName& CIMParameter::getReferenceClassName() const
{
    return use(_rep).referenceClassName;
}

PEGASUS_QUALIFIER_FUNCTIONS(CIMParameter)

Boolean CIMParameter::isUninitialized() const
{
    return !_rep;
}

Boolean CIMParameter::identical(const CIMConstParameter& x) const
{
    const CIMParameterRep& a = use(_rep);
    const CIMParameterRep& b = use(x._x._rep);
    return &a == &b ||
           (a.name.equal(b.name) && a.type == b.type && a.isArray == b.isArray &&
            a.arraySize == b.arraySize && a.referenceClassName.equal(b.referenceClassName) &&
            identicalAll(a.qualifiers, b.qualifiers));
}

CIMParameter CIMParameter::clone() const
{
    CIMParameter copy;
    copy._rep = std::make_shared<CIMParameterRep>(use(_rep));
    copy._rep->qualifiers = cloneAll(copy._rep->qualifiers);
    return copy;
}

//
// CIMMethod
//

CIMMethod::CIMMethod() = default;

CIMMethod::CIMMethod(const CIMName& name, CIMType type, const CIMName& classOrigin,
                     Boolean propagated)
{
    requireName(name);
    _rep = std::make_shared<CIMMethodRep>(
        CIMMethodRep{name, type, classOrigin, propagated, {}, {}});
}

const CIMName& CIMMethod::getName() const
{
    return use(_rep).name;
}

void CIMMethod::setName(const CIMName& name)
{
    requireName(name);
    use(_rep).name = name;
}

CIMType CIMMethod::getType() const
{
    return use(_rep).type;
}

void CIMMethod::setType(CIMType type)
{
    use(_rep).type = type;
}

const CIMName& CIMMethod::getClassOrigin() const
{
    return use(_rep).classOrigin;
}

void CIMMethod::setClassOrigin(const CIMName& classOrigin)
{
    use(_rep).classOrigin = classOrigin;
}

Boolean CIMMethod::getPropagated() const
{
    return use(_rep).propagated;
}

void CIMMethod::setPropagated(Boolean propagated)
{
    use(_rep).propagated = propagated;
}

PEGASUS_QUALIFIER_FUNCTIONS(CIMMethod)

CIMMethod& CIMMethod::addParameter(const CIMParameter& x)
{
    addNamed(use(_rep).parameters, x, "parameter");
    return *this;
}

Uint32 CIMMethod::findParameter(const CIMName& name) const
{
    return findNamed(use(_rep).parameters, name);
}

CIMParameter CIMMethod::getParameter(Uint32 index)
{
    return use(_rep).parameters[index];
}

CIMConstParameter CIMMethod::getParameter(Uint32 index) const
{
    return use(_rep).parameters[index];
}

void CIMMethod::removeParameter(Uint32 index)
{
    use(_rep).parameters.remove(index);
}

Uint32 CIMMethod::getParameterCount() const
{
    return use(_rep).parameters.size();
}

Boolean CIMMethod::isUninitialized() const
{
    return !_rep;
}

Boolean CIMMethod::identical(const CIMConstMethod& x) const
{
    const CIMMethodRep& a = use(_rep);
    const CIMMethodRep& b = use(x._x._rep);
    return &a == &b ||
           (a.name.equal(b.name) && a.type == b.type && a.classOrigin.equal(b.classOrigin) &&
            a.propagated == b.propagated && identicalAll(a.qualifiers, b.qualifiers) &&
            identicalAll(a.parameters, b.parameters));
}

CIMMethod CIMMethod::clone() const
{
    CIMMethod copy;
    copy._rep = std::make_shared<CIMMethodRep>(use(_rep));
    copy._rep->qualifiers = cloneAll(copy._rep->qualifiers);
    copy._rep->parameters = cloneAll(copy._rep->parameters);
    return copy;
}

//
// CIMClass
//

CIMClass::CIMClass() = default;

CIMClass::CIMClass(const CIMName& className, const CIMName& superClassName)
{
    requireName(className);
    _rep = std::make_shared<CIMClassRep>(
        CIMClassRep{className, superClassName,
                    CIMObjectPath(String(), CIMNamespaceName(), className), {}, {}, {}});
}

Boolean CIMClass::isAssociation() const
{
    return hasTrueQualifier(CIMConstClass(*this), "Association");
}

Boolean CIMClass::isAbstract() const
{
    return hasTrueQualifier(CIMConstClass(*this), "Abstract");
}

const CIMName& CIMClass::getClassName() const
{
    return use(_rep).className;
}

const CIMObjectPath& CIMClass::getPath() const
{
    return use(_rep).path;
}

void CIMClass::setPath(const CIMObjectPath& path)
{
    use(_rep).path = path;
}

const CIMName& CIMClass::getSuperClassName() const
{
    return use(_rep).superClassName;
}

void CIMClass::setSuperClassName(const CIMName& superClassName)
{
    use(_rep).superClassName = superClassName;
}

PEGASUS_QUALIFIER_FUNCTIONS(CIMClass)
PEGASUS_PROPERTY_FUNCTIONS(CIMClass)

CIMClass& CIMClass::addMethod(const CIMMethod& x)
{
    addNamed(use(_rep).methods, x, "method");
    return *this;
}

Uint32 CIMClass::findMethod(const CIMName& name) const
{
    return findNamed(use(_rep).methods, name);
}

CIMMethod CIMClass::getMethod(Uint32 index)
{
    return use(_rep).methods[index];
}

CIMConstMethod CIMClass::getMethod(Uint32 index) const
{
    return use(_rep).methods[index];
}

void CIMClass::removeMethod(Uint32 index)
{
    use(_rep).methods.remove(index);
}

Uint32 CIMClass::getMethodCount() const
{
    return use(_rep).methods.size();
}

void CIMClass::getKeyNames(Array<CIMName>& keyNames) const
{
    keyNames.clear();
    const Array<CIMProperty>& properties = use(_rep).properties;
    for (Uint32 i = 0; i < properties.size(); i++)
    {
        if (hasTrueQualifier(CIMConstProperty(properties[i]), "Key"))
            keyNames.append(properties[i].getName());
    }
}

Boolean CIMClass::hasKeys() const
{
    Array<CIMName> keyNames;
    getKeyNames(keyNames);
    return keyNames.size() > 0;
}

CIMClass CIMClass::clone() const
{
    CIMClass copy;
    copy._rep = std::make_shared<CIMClassRep>(use(_rep));
    copy._rep->qualifiers = cloneAll(copy._rep->qualifiers);
    copy._rep->properties = cloneAll(copy._rep->properties);
    copy._rep->methods = cloneAll(copy._rep->methods);
    return copy;
}

Boolean CIMClass::identical(const CIMConstClass& x) const
{
    const CIMClassRep& a = use(_rep);
    const CIMClassRep& b = use(x._x._rep);
    return &a == &b ||
           (a.className.equal(b.className) && a.superClassName.equal(b.superClassName) &&
            a.path == b.path && identicalAll(a.qualifiers, b.qualifiers) &&
            identicalAll(a.properties, b.properties) && identicalAll(a.methods, b.methods));
}

Boolean CIMClass::isUninitialized() const
{
    return !_rep;
}

//
// CIMInstance
//

CIMInstance::CIMInstance() = default;

CIMInstance::CIMInstance(const CIMName& className)
{
    requireName(className);
    _rep = std::make_shared<CIMInstanceRep>(CIMInstanceRep{
        className, CIMObjectPath(String(), CIMNamespaceName(), className), {}, {}});
}

const CIMName& CIMInstance::getClassName() const
{
    return use(_rep).className;
}

const CIMObjectPath& CIMInstance::getPath() const
{
    return use(_rep).path;
}

void CIMInstance::setPath(const CIMObjectPath& path)
{
    use(_rep).path = path;
}

PEGASUS_QUALIFIER_FUNCTIONS(CIMInstance)
PEGASUS_PROPERTY_FUNCTIONS(CIMInstance)

CIMObjectPath CIMInstance::buildPath(const CIMConstClass& cimClass) const
{
    const CIMInstanceRep& rep = use(_rep);
    Array<CIMName> keyNames;
    cimClass.getKeyNames(keyNames);
    Array<CIMKeyBinding> keyBindings;
    for (Uint32 i = 0; i < keyNames.size(); i++)
    {
        Uint32 index = findNamed(rep.properties, keyNames[i]);
        if (index == PEG_NOT_FOUND)
            throw NoSuchPropertyException(keyNames[i].getString());
        keyBindings.append(CIMKeyBinding(keyNames[i], rep.properties[index].getValue()));
    }
    return CIMObjectPath(String(), CIMNamespaceName(), rep.className, keyBindings);
}

CIMInstance CIMInstance::clone() const
{
    CIMInstance copy;
    copy._rep = std::make_shared<CIMInstanceRep>(use(_rep));
    copy._rep->qualifiers = cloneAll(copy._rep->qualifiers);
    copy._rep->properties = cloneAll(copy._rep->properties);
    return copy;
}

Boolean CIMInstance::identical(const CIMConstInstance& x) const
{
    const CIMInstanceRep& a = use(_rep);
    const CIMInstanceRep& b = use(x._x._rep);
    return &a == &b || (a.className.equal(b.className) && a.path == b.path &&
                        identicalAll(a.qualifiers, b.qualifiers) &&
                        identicalAll(a.properties, b.properties));
}

Boolean CIMInstance::isUninitialized() const
{
    return !_rep;
}

//
// CIMParamValue
//

CIMParamValue::CIMParamValue() = default;

CIMParamValue::CIMParamValue(String parameterName, CIMValue value, Boolean isTyped)
{
    if (!CIMName::legal(parameterName))
        throw InvalidNameException(parameterName);
    _rep = std::make_shared<CIMParamValueRep>(CIMParamValueRep{parameterName, value, isTyped});
}

String CIMParamValue::getParameterName() const
{
    return use(_rep).name;
}

CIMValue CIMParamValue::getValue() const
{
    return use(_rep).value;
}

Boolean CIMParamValue::isTyped() const
{
    return use(_rep).isTyped;
}

void CIMParamValue::setParameterName(String& parameterName)
{
    if (!CIMName::legal(parameterName))
        throw InvalidNameException(parameterName);
    use(_rep).name = parameterName;
}

void CIMParamValue::setValue(CIMValue& value)
{
    use(_rep).value = value;
}

void CIMParamValue::setIsTyped(Boolean isTyped)
{
    use(_rep).isTyped = isTyped;
}

CIMParamValue CIMParamValue::clone() const
{
    CIMParamValue copy;
    copy._rep = std::make_shared<CIMParamValueRep>(use(_rep));
    return copy;
}

Boolean CIMParamValue::isUninitialized() const
{
    return !_rep;
}

//
// CIMPropertyList
//

CIMPropertyList::CIMPropertyList() : _isNull(true)
{
}

CIMPropertyList::CIMPropertyList(const Array<CIMName>& propertyNames) : _isNull(true)
{
    set(propertyNames);
}

void CIMPropertyList::set(const Array<CIMName>& propertyNames)
{
    for (Uint32 i = 0; i < propertyNames.size(); i++)
    {
        if (propertyNames[i].isNull())
            throw UninitializedObjectException();
    }
    _names = propertyNames;
    _isNull = false;
}

void CIMPropertyList::clear()
{
    _names.clear();
    _isNull = true;
}

Boolean CIMPropertyList::isNull() const
{
    return _isNull;
}

Uint32 CIMPropertyList::size() const
{
    return _names.size();
}

const CIMName& CIMPropertyList::operator[](Uint32 index) const
{
    return _names[index];
}

Array<CIMName> CIMPropertyList::getPropertyNameArray() const
{
    return _names;
}

Boolean CIMPropertyList::contains(const CIMName& name) const
{
    for (Uint32 i = 0; i < _names.size(); i++)
    {
        if (_names[i].equal(name))
            return true;
    }
    return false;
}

PEGASUS_NAMESPACE_END
