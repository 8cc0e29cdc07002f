// Resolver.cpp - resolution of classes against their superclass and
// qualifier declarations, of instances against their class, and the
// filters of the read operations.
#include <Pegasus/Repository/Resolver.h>

#include <Pegasus/Common/Exception.h>

#include <vector>

PEGASUS_NAMESPACE_BEGIN

namespace
{
// Every validation failure in this file except a wrong value type goes through here, so callers
// see CIM_ERR_INVALID_PARAMETER with a message naming the element.
[[noreturn]] void invalid(const String& message)
{
    throw CIMException(CIM_ERR_INVALID_PARAMETER, message);
}

// Builds the type text used in error messages, with "[]" appended for arrays; for example, a
// Uint32 array gives the CIM type name of Uint32 followed by "[]".
String typeText(CIMType type, Boolean isArray)
{
    return String(cimTypeToString(type)) + (isArray ? "[]" : "");
}

// Looks the scope up by exact equality, so a combined scope matches no entry and falls back to "an
// element"; only error messages use the result.
const char* scopeText(const CIMScope& scope)
{
    static const struct
    {
        const CIMScope* scope;
        const char* text;
    } kScopes[] = {{&CIMScope::CLASS, "a class"},        {&CIMScope::ASSOCIATION, "an association"},
                   {&CIMScope::INDICATION, "an indication"}, {&CIMScope::PROPERTY, "a property"},
                   {&CIMScope::REFERENCE, "a reference"}, {&CIMScope::METHOD, "a method"},
                   {&CIMScope::PARAMETER, "a parameter"}};
    for (const auto& s : kScopes)
    {
        if (scope.equal(*s.scope))
            return s.text;
    }
    return "an element";
}

// Counts as true only for a non-array Boolean qualifier with a non-null true value; a qualifier of
// any other type or a null value counts as false rather than raising an error.
Boolean trueBoolean(const CIMConstQualifier& qualifier)
{
    if (qualifier.getType() != CIMTYPE_BOOLEAN || qualifier.isArray() ||
        qualifier.getValue().isNull())
        return false;
    Boolean value = false;
    qualifier.getValue().get(value);
    return value;
}

template<class Element>
Boolean hasTrueQualifier(const Element& element, const char* name)
{
    // A missing qualifier and a false one are treated alike, so "Key(false)" does not make a key.
    Uint32 index = element.findQualifier(name);
    return index != PEG_NOT_FOUND && trueBoolean(element.getQualifier(index));
}

// The flavors of a qualifier: each of the pairs (EnableOverride,
// DisableOverride) and (ToSubclass, Restricted) as the qualifier sets it,
// else as its declaration does, else the default; TOINSTANCE and
// TRANSLATABLE when either sets them.
CIMFlavor resolveFlavor(const CIMFlavor& own, const CIMFlavor& declared)
{
    // Within each pair, the qualifier's own "no" flavor beats its own "yes", then the
    // declaration's "no" applies, else "yes". For example, a qualifier setting only TOSUBCLASS,
    // declared with DISABLEOVERRIDE and RESTRICTED, gets DISABLEOVERRIDE plus TOSUBCLASS.
    auto pick = [&](const CIMFlavor& yes, const CIMFlavor& no) {
        if (own.hasFlavor(no))
            return no;
        if (own.hasFlavor(yes))
            return yes;
        return declared.hasFlavor(no) ? no : yes;
    };
    CIMFlavor flavor = pick(CIMFlavor::ENABLEOVERRIDE, CIMFlavor::DISABLEOVERRIDE) +
                       pick(CIMFlavor::TOSUBCLASS, CIMFlavor::RESTRICTED);
    // Unlike the pairs, these two flavors are a union: the declaration can add them but never take
    // them away.
    for (const CIMFlavor* extra : {&CIMFlavor::TOINSTANCE, &CIMFlavor::TRANSLATABLE})
    {
        if (own.hasFlavor(*extra) || declared.hasFlavor(*extra))
            flavor.addFlavor(*extra);
    }
    return flavor;
}

// Checks the local qualifiers of element against their declarations and
// gives them the declared spelling and flavors; drops propagated ones.
template<class Element>
void resolveQualifiers(Element& element, const CIMScope& scope, const String& where,
                       const Resolver::QualifierDecls& decls)
{
    // Resolved qualifiers are collected first and the element is rebuilt afterwards, so no
    // qualifier is removed while the loop still indexes into the list.
    std::vector<CIMQualifier> resolved;
    for (Uint32 i = 0; i < element.getQualifierCount(); i++)
    {
        CIMQualifier qualifier = element.getQualifier(i);
        // Propagated qualifiers come from the superclass; skipping them here means
        // inheritQualifiers must run after this, or the inherited ones would be lost.
        if (qualifier.getPropagated())
            continue;
        const CIMName& name = qualifier.getName();
        // An uninitialized declaration means the name is not declared in the namespace, which is
        // always an error.
        CIMQualifierDecl decl = decls(name);
        if (decl.isUninitialized())
            invalid("the qualifier " + name.getString() + " of " + where + " is not declared");
        // Both the base type and array-ness must match; a Boolean qualifier against a Boolean[]
        // declaration is refused.
        if (decl.getType() != qualifier.getType() || decl.isArray() != qualifier.isArray())
        {
            invalid("the qualifier " + name.getString() + " of " + where + " is declared as " +
                    typeText(decl.getType(), decl.isArray()) + ", not " +
                    typeText(qualifier.getType(), qualifier.isArray()));
        }
        // The scope test goes through scopeAllows, so a qualifier declared for CLASS is accepted
        // on an association or an indication.
        if (!Resolver::scopeAllows(decl.getScope(), scope))
        {
            invalid("the qualifier " + name.getString() + " cannot be used on " +
                    scopeText(scope) + " (" + where + "); its scope is " +
                    decl.getScope().toString());
        }
        // The declaration's name is used so that the stored qualifier has the declared spelling
        // whatever case the class used; the value is kept as given.
        resolved.push_back(CIMQualifier(decl.getName(), qualifier.getValue(),
                                        resolveFlavor(qualifier.getFlavor(), decl.getFlavor())));
    }
    // Removing index 0 until the element is empty clears all qualifiers, including propagated
    // ones, before the resolved list is added back.
    while (element.getQualifierCount() > 0)
        element.removeQualifier(0);
    for (const CIMQualifier& qualifier : resolved)
        element.addQualifier(qualifier);
}

// Adds to target the qualifiers of inherited that pass to subclasses and
// target does not set; refuses a new value for a DisableOverride one.
template<class Target, class Source>
void inheritQualifiers(Target& target, const Source& inherited, const String& where)
{
    for (Uint32 i = 0; i < inherited.getQualifierCount(); i++)
    {
        CIMConstQualifier qualifier = inherited.getQualifier(i);
        // Qualifiers without TOSUBCLASS (Restricted) neither pass down nor constrain the
        // subclass's own value.
        if (!qualifier.getFlavor().hasFlavor(CIMFlavor::TOSUBCLASS))
            continue;
        Uint32 own = target.findQualifier(qualifier.getName());
        // A qualifier the target lacks is added as a copy marked propagated, so a later resolve or
        // a localOnly read can tell it apart from local ones.
        if (own == PEG_NOT_FOUND)
        {
            CIMQualifier copy = qualifier.clone();
            copy.setPropagated(true);
            target.addQualifier(copy);
        }
        else if (qualifier.getFlavor().hasFlavor(CIMFlavor::DISABLEOVERRIDE) &&
                 !target.getQualifier(own).getValue().equal(qualifier.getValue()))
        {
            invalid("the qualifier " + qualifier.getName().getString() + " of " + where +
                    " cannot be overridden (its flavor is DisableOverride)");
        }
    }
}

// An inherited element as a subclass holds it: marked as propagated, with
// only the qualifiers that pass to subclasses, all marked as propagated.
template<class Element>
Element propagated(const Element& element)
{
    Element copy = element.clone();
    copy.setPropagated(true);
    // Walks from the end so that removeQualifier(i) does not shift the indices still to be
    // visited.
    for (Uint32 i = copy.getQualifierCount(); i-- > 0;)
    {
        CIMQualifier qualifier = copy.getQualifier(i);
        if (qualifier.getFlavor().hasFlavor(CIMFlavor::TOSUBCLASS))
            qualifier.setPropagated(true);
        else
            copy.removeQualifier(i);
    }
    return copy;
}

String propertyWhere(const CIMName& className, const CIMName& name)
{
    return "property " + className.getString() + "." + name.getString();
}

String methodWhere(const CIMName& className, const CIMName& name)
{
    return "method " + className.getString() + "." + name.getString() + "()";
}

CIMProperty resolveLocalProperty(const CIMProperty& property, const CIMName& className,
                                 const Resolver::QualifierDecls& decls)
{
    CIMProperty copy = property.clone();
    // A reference-typed property is checked against REFERENCE scope, and every other property
    // against PROPERTY scope.
    CIMScope scope = property.getType() == CIMTYPE_REFERENCE ? CIMScope::REFERENCE
                                                             : CIMScope::PROPERTY;
    resolveQualifiers(copy, scope, propertyWhere(className, property.getName()), decls);
    // The class origin is set to the class being resolved even for an override, so overriding
    // elements report the subclass as their origin.
    copy.setClassOrigin(className);
    copy.setPropagated(false);
    return copy;
}

CIMMethod resolveLocalMethod(const CIMMethod& method, const CIMName& className,
                             const Resolver::QualifierDecls& decls)
{
    CIMMethod copy = method.clone();
    String where = methodWhere(className, method.getName());
    resolveQualifiers(copy, CIMScope::METHOD, where, decls);
    // Each parameter's qualifiers are resolved separately under PARAMETER scope, with a location
    // naming both the parameter and the method.
    for (Uint32 i = 0; i < copy.getParameterCount(); i++)
    {
        CIMParameter parameter = copy.getParameter(i);
        resolveQualifiers(parameter, CIMScope::PARAMETER,
                          "parameter " + parameter.getName().getString() + " of " + where, decls);
    }
    copy.setClassOrigin(className);
    copy.setPropagated(false);
    return copy;
}

void checkOverride(CIMProperty own, const CIMConstProperty& inherited,
                   const CIMName& className)
{
    String where = propertyWhere(className, own.getName());
    // An override must keep both the base type and array-ness; the message names the inherited
    // element by its own class origin.
    if (own.getType() != inherited.getType() || own.isArray() != inherited.isArray())
    {
        invalid(where + " is " + typeText(own.getType(), own.isArray()) + " but overrides " +
                typeText(inherited.getType(), inherited.isArray()) + " " +
                inherited.getClassOrigin().getString() + "." + inherited.getName().getString());
    }
    // Inherited qualifiers are merged before the Key test, so an override that omits Key picks up
    // a ToSubclass Key and passes the test.
    inheritQualifiers(own, inherited, where);
    if (hasTrueQualifier(inherited, "Key") && !hasTrueQualifier(own, "Key"))
        invalid(where + " overrides a key property and must stay a key");
}

void checkOverride(CIMMethod own, const CIMConstMethod& inherited,
                   const CIMName& className)
{
    String where = methodWhere(className, own.getName());
    // Only the return type is compared; parameters are matched by name just to inherit their
    // qualifiers.
    if (own.getType() != inherited.getType())
    {
        invalid(where + " returns " + cimTypeToString(own.getType()) + " but overrides a method returning " +
                cimTypeToString(inherited.getType()));
    }
    inheritQualifiers(own, inherited, where);
    for (Uint32 i = 0; i < own.getParameterCount(); i++)
    {
        CIMParameter parameter = own.getParameter(i);
        // A parameter the inherited method lacks gets no inherited qualifiers.
        Uint32 index = inherited.findParameter(parameter.getName());
        if (index != PEG_NOT_FOUND)
        {
            inheritQualifiers(parameter, inherited.getParameter(index),
                              "parameter " + parameter.getName().getString() + " of " + where);
        }
    }
}

// Properties or methods of the class being resolved: the superclass's in
// its order (overridden or propagated), then the new ones.
template<class Element, class Resolve>
std::vector<Element> mergeElements(const std::vector<Element>& local,
                                   const std::vector<Element>& inherited,
                                   const CIMName& className, Resolve resolveLocal)
{
    std::vector<Element> out;
    // used marks the local elements that matched an inherited one, so the second pass appends only
    // the new ones.
    std::vector<bool> used(local.size(), false);
    for (const Element& element : inherited)
    {
        Uint32 found = PEG_NOT_FOUND;
        // Names are matched with CIMName equality and the first match wins. For example,
        // superclass [Id, Note] and local [Note, Size] give [Id propagated, Note resolved and
        // checked, Size resolved].
        for (Uint32 i = 0; i < local.size() && found == PEG_NOT_FOUND; i++)
        {
            if (local[i].getName().equal(element.getName()))
                found = i;
        }
        if (found == PEG_NOT_FOUND)
        {
            out.push_back(propagated(element));
            continue;
        }
        used[found] = true;
        // The local element is resolved before checkOverride, so the override check sees declared
        // flavors and the class origin already set.
        Element own = resolveLocal(local[found]);
        checkOverride(own, element, className);
        out.push_back(own);
    }
    for (Uint32 i = 0; i < local.size(); i++)
    {
        if (!used[i])
            out.push_back(resolveLocal(local[i]));
    }
    return out;
}

// Copies of count elements got by get(i); with localOnly, only those
// that are not propagated.
template<class Element, class Get>
std::vector<Element> copiesOf(Uint32 count, Get get, Boolean localOnly)
{
    std::vector<Element> out;
    for (Uint32 i = 0; i < count; i++)
    {
        auto element = get(i);
        // resolveClass calls this with localOnly=true on the new class, which drops elements a
        // previously stored version marked as propagated, and with localOnly=false on the
        // superclass, which keeps its full element list.
        if (!localOnly || !element.getPropagated())
            out.push_back(element.clone());
    }
    return out;
}

std::vector<CIMProperty> propertiesOf(const CIMConstClass& cimClass, Boolean localOnly)
{
    return copiesOf<CIMProperty>(
        cimClass.getPropertyCount(), [&](Uint32 i) { return cimClass.getProperty(i); }, localOnly);
}

std::vector<CIMMethod> methodsOf(const CIMConstClass& cimClass, Boolean localOnly)
{
    return copiesOf<CIMMethod>(
        cimClass.getMethodCount(), [&](Uint32 i) { return cimClass.getMethod(i); }, localOnly);
}

template<class Element>
void removeQualifiers(Element& element)
{
    while (element.getQualifierCount() > 0)
        element.removeQualifier(0);
}

template<class Target, class Source>
void copyQualifiers(Target& target, const Source& source)
{
    // Replaces rather than merges: whatever qualifiers the target had are gone before the source's
    // are cloned in.
    removeQualifiers(target);
    for (Uint32 i = 0; i < source.getQualifierCount(); i++)
        target.addQualifier(source.getQualifier(i).clone());
}

// The value of property for the class property: checked, and typed as the
// class says when it is null.
CIMValue checkedValue(const CIMConstClass& cimClass, const CIMConstProperty& property,
                      const CIMConstProperty& declared)
{
    const CIMValue& value = property.getValue();
    // A null value is replaced by a null of the class's type and array-ness, so a typeless null
    // from the caller never reaches the stored instance.
    if (value.isNull())
        return CIMValue(declared.getType(), declared.isArray());
    // There is no conversion between types: a Uint16 value for a Uint32 property is refused with
    // CIM_ERR_TYPE_MISMATCH, not widened.
    if (value.getType() != declared.getType() || value.isArray() != declared.isArray())
    {
        throw CIMException(CIM_ERR_TYPE_MISMATCH,
                           propertyWhere(cimClass.getClassName(), declared.getName()) + " is " +
                               typeText(declared.getType(), declared.isArray()) +
                               ", the value given is " +
                               typeText(value.getType(), value.isArray()));
    }
    return value;
}

// The class property of each instance property (index into the class), or
// CIM_ERR_INVALID_PARAMETER for a property the class lacks.
std::vector<Uint32> classPropertiesOf(const CIMConstClass& cimClass,
                                      const CIMConstInstance& instance)
{
    // out is parallel to the instance's properties: out[i] is the class index of instance property
    // i. All values are checked here, before any result is built.
    std::vector<Uint32> out;
    for (Uint32 i = 0; i < instance.getPropertyCount(); i++)
    {
        CIMConstProperty property = instance.getProperty(i);
        Uint32 index = cimClass.findProperty(property.getName());
        if (index == PEG_NOT_FOUND)
        {
            invalid("class " + cimClass.getClassName().getString() + " has no property " +
                    property.getName().getString());
        }
        checkedValue(cimClass, property, cimClass.getProperty(index));
        out.push_back(index);
    }
    return out;
}

Boolean isKey(const CIMConstProperty& property)
{
    return hasTrueQualifier(property, "Key");
}

Boolean listed(const CIMPropertyList& propertyList, const CIMName& name)
{
    // A null property list means all properties, while an empty non-null list matches none.
    return propertyList.isNull() || propertyList.contains(name);
}
}

namespace Resolver
{
Boolean scopeAllows(const CIMScope& declared, const CIMScope& scope)
{
    // An element of ASSOCIATION or INDICATION scope also accepts qualifiers declared only for
    // CLASS, but not the reverse.
    if (declared.hasScope(scope))
        return true;
    return (scope.equal(CIMScope::ASSOCIATION) || scope.equal(CIMScope::INDICATION)) &&
           declared.hasScope(CIMScope::CLASS);
}

CIMClass resolveClass(const CIMConstClass& newClass, const CIMConstClass& superClass,
                      const QualifierDecls& qualifierDecls)
{
    const CIMName& className = newClass.getClassName();
    Boolean hasSuper = !superClass.isUninitialized();
    CIMClass out(className, hasSuper ? superClass.getClassName() : CIMName());

    // Class qualifiers: an association or indication stays one in its
    // subclasses (Association and Indication pass down).
    CIMClass local = newClass.clone();
    // The class counts as an association or indication if either it or its superclass is one,
    // which decides the scope its qualifiers are checked against.
    Boolean association = local.isAssociation() || (hasSuper && superClass.isAssociation());
    Boolean indication = hasTrueQualifier(CIMConstClass(local), "Indication") ||
                         (hasSuper && hasTrueQualifier(superClass, "Indication"));
    // Association takes precedence when both hold, so an indication that is also an association is
    // checked under ASSOCIATION scope.
    CIMScope scope = association   ? CIMScope::ASSOCIATION
                     : indication ? CIMScope::INDICATION
                                  : CIMScope::CLASS;
    String where = "class " + className.getString();
    // Own qualifiers are resolved before inherited ones are added; the reverse order would make
    // resolveQualifiers drop the newly added propagated qualifiers.
    resolveQualifiers(local, scope, where, qualifierDecls);
    if (hasSuper)
        inheritQualifiers(local, superClass, where);
    // The qualifiers are moved from the working copy onto out, which otherwise starts with only
    // the class and superclass names.
    copyQualifiers(out, CIMConstClass(local));

    auto resolveProperty = [&](const CIMProperty& p) {
        return resolveLocalProperty(p, className, qualifierDecls);
    };
    auto resolveMethod = [&](const CIMMethod& m) {
        return resolveLocalMethod(m, className, qualifierDecls);
    };
    // Empty vectors stand in for the superclass's elements when there is no superclass, so every
    // local element simply comes out as new.
    std::vector<CIMProperty> noProperties;
    std::vector<CIMMethod> noMethods;
    for (const CIMProperty& property :
         mergeElements(propertiesOf(newClass, true),
                       hasSuper ? propertiesOf(superClass, false) : noProperties, className,
                       resolveProperty))
        out.addProperty(property);
    for (const CIMMethod& method :
         mergeElements(methodsOf(newClass, true), hasSuper ? methodsOf(superClass, false) : noMethods,
                       className, resolveMethod))
        out.addMethod(method);
    return out;
}

CIMInstance resolveInstance(const CIMConstClass& cimClass, const CIMConstInstance& instance)
{
    const CIMName& className = cimClass.getClassName();
    // The abstract check comes first, so an instance of an abstract class is refused before its
    // properties are looked at.
    if (cimClass.isAbstract())
        invalid("class " + className.getString() + " is abstract and cannot have instances");
    std::vector<Uint32> given = classPropertiesOf(cimClass, instance);

    CIMInstance out(className);
    copyQualifiers(out, instance);
    for (Uint32 c = 0; c < cimClass.getPropertyCount(); c++)
    {
        CIMConstProperty declared = cimClass.getProperty(c);
        // Each property starts as the class declares it, with the class's default value and class
        // origin; an instance property replaces only the value and qualifiers.
        CIMProperty property(declared.getName(), declared.getValue(), declared.getArraySize(),
                             declared.getReferenceClassName(), declared.getClassOrigin());
        // Scans every given property, so if the instance names a class property twice, the later
        // one wins.
        for (Uint32 i = 0; i < given.size(); i++)
        {
            if (given[i] == c)
            {
                CIMConstProperty own = instance.getProperty(i);
                property.setValue(checkedValue(cimClass, own, declared));
                copyQualifiers(property, own);
            }
        }
        // The key test runs after the instance value is applied, so a key with a class default may
        // be omitted from the instance.
        if (isKey(declared) && property.getValue().isNull())
            invalid("the key property " + declared.getName().getString() + " of class " +
                    className.getString() + " has no value");
        out.addProperty(property);
    }
    // The path is built from the finished instance, so defaulted key values count too.
    out.setPath(out.buildPath(cimClass));
    return out;
}

CIMInstance modifyInstance(const CIMConstClass& cimClass, const CIMConstInstance& stored,
                           const CIMConstInstance& modified, Boolean includeQualifiers,
                           const CIMPropertyList& propertyList)
{
    // Both the modified instance and the property list are validated before the stored instance is
    // copied, so a refused request changes nothing.
    std::vector<Uint32> given = classPropertiesOf(cimClass, modified);
    for (Uint32 i = 0; i < propertyList.size(); i++)
    {
        if (cimClass.findProperty(propertyList[i]) == PEG_NOT_FOUND)
        {
            invalid("the property list names " + propertyList[i].getString() +
                    ", which class " + cimClass.getClassName().getString() + " does not have");
        }
    }

    CIMInstance out = stored.clone();
    if (includeQualifiers)
        copyQualifiers(out, modified);
    for (Uint32 c = 0; c < cimClass.getPropertyCount(); c++)
    {
        CIMConstProperty declared = cimClass.getProperty(c);
        Uint32 own = PEG_NOT_FOUND;
        for (Uint32 i = 0; i < given.size(); i++)
        {
            if (given[i] == c)
                own = i;
        }
        // With a null list, only properties modified has are changed; with a list, exactly the
        // listed ones are. For example, the list {Note} with Note absent from modified resets Note
        // to the class default.
        if (propertyList.isNull() ? own == PEG_NOT_FOUND : !propertyList.contains(declared.getName()))
            continue;
        CIMValue value = own == PEG_NOT_FOUND
                             ? declared.getValue()
                             : checkedValue(cimClass, modified.getProperty(own), declared);
        Uint32 index = out.findProperty(declared.getName());
        // Key properties are never written here; a given value that differs from the stored one is
        // an error, while an equal value is accepted.
        if (isKey(declared))
        {
            if (own != PEG_NOT_FOUND && index != PEG_NOT_FOUND &&
                !value.equal(out.getProperty(index).getValue()))
            {
                invalid("the key property " + declared.getName().getString() +
                        " cannot be modified");
            }
            continue;
        }
        // A class property the stored instance lacks is added with the class's origin and then
        // looked up again to get its index.
        if (index == PEG_NOT_FOUND)
        {
            out.addProperty(CIMProperty(declared.getName(), value, declared.getArraySize(),
                                        declared.getReferenceClassName(),
                                        declared.getClassOrigin()));
            index = out.findProperty(declared.getName());
        }
        CIMProperty property = out.getProperty(index);
        property.setValue(value);
        // Property qualifiers are replaced only for properties modified actually supplies; a
        // listed but absent property keeps its stored qualifiers.
        if (includeQualifiers && own != PEG_NOT_FOUND)
            copyQualifiers(property, modified.getProperty(own));
    }
    return out;
}

CIMClass filterClass(const CIMConstClass& cimClass, Boolean localOnly, Boolean includeQualifiers,
                     Boolean includeClassOrigin, const CIMPropertyList& propertyList)
{
    // The result starts with only names and path, so anything not copied below is absent rather
    // than stale.
    CIMClass out(cimClass.getClassName(), cimClass.getSuperClassName());
    out.setPath(cimClass.getPath());
    if (includeQualifiers)
    {
        for (Uint32 i = 0; i < cimClass.getQualifierCount(); i++)
        {
            CIMConstQualifier qualifier = cimClass.getQualifier(i);
            // With localOnly, the class qualifiers marked propagated are left out.
            if (!localOnly || !qualifier.getPropagated())
                out.addQualifier(qualifier.clone());
        }
    }
    // propertiesOf already applies localOnly by dropping propagated properties; the property list
    // then filters by name.
    for (CIMProperty& property : propertiesOf(cimClass, localOnly))
    {
        if (!listed(propertyList, property.getName()))
            continue;
        if (!includeQualifiers)
            removeQualifiers(property);
        if (!includeClassOrigin)
            property.setClassOrigin(CIMName());
        out.addProperty(property);
    }
    // Methods are filtered only by localOnly; the property list does not apply to them.
    for (CIMMethod& method : methodsOf(cimClass, localOnly))
    {
        if (!includeQualifiers)
        {
            removeQualifiers(method);
            // Without qualifiers, each parameter's qualifiers are cleared as well as the method's.
            for (Uint32 i = 0; i < method.getParameterCount(); i++)
            {
                CIMParameter parameter = method.getParameter(i);
                removeQualifiers(parameter);
            }
        }
        if (!includeClassOrigin)
            method.setClassOrigin(CIMName());
        out.addMethod(method);
    }
    return out;
}

CIMInstance filterInstance(const CIMConstInstance& instance, Boolean includeQualifiers,
                           Boolean includeClassOrigin, const CIMPropertyList& propertyList,
                           const CIMConstClass& onlyOf)
{
    // Starts from the class name and the instance's path, so unlisted properties and unrequested
    // qualifiers are simply never added.
    CIMInstance out(instance.getClassName());
    out.setPath(instance.getPath());
    if (includeQualifiers)
        copyQualifiers(out, instance);
    for (Uint32 i = 0; i < instance.getPropertyCount(); i++)
    {
        CIMConstProperty source = instance.getProperty(i);
        // A property is kept only if it is listed (or the list is null) and, when onlyOf is given,
        // that class also has it; properties added by subclasses are dropped.
        if (!listed(propertyList, source.getName()) ||
            (!onlyOf.isUninitialized() && onlyOf.findProperty(source.getName()) == PEG_NOT_FOUND))
            continue;
        CIMProperty property = source.clone();
        if (!includeQualifiers)
            removeQualifiers(property);
        if (!includeClassOrigin)
            property.setClassOrigin(CIMName());
        out.addProperty(property);
    }
    return out;
}
}

PEGASUS_NAMESPACE_END
