// Resolver.h - what a class or instance becomes when it is stored, and
// what an operation's flags leave of it when it is returned (internal to
// pegrepository; the MOF compiler uses it too, to check a whole run
// before it writes anything).
//
// Errors are CIMExceptions: CIM_ERR_INVALID_PARAMETER for an element
// that does not fit its declaration or class, CIM_ERR_TYPE_MISMATCH for a
// property value of the wrong type.
#ifndef Pegasus_Repository_Resolver_h
#define Pegasus_Repository_Resolver_h

#include <Pegasus/Common/CIMClass.h>
#include <Pegasus/Common/CIMInstance.h>
#include <Pegasus/Common/CIMPropertyList.h>
#include <Pegasus/Common/CIMQualifierDecl.h>
#include <Pegasus/Common/Config.h>

#include <functional>

PEGASUS_NAMESPACE_BEGIN

namespace Resolver
{
// The declaration of a qualifier in the class's namespace; an
// uninitialized one when there is none.
using QualifierDecls = std::function<CIMQualifierDecl(const CIMName& name)>;

// Whether a qualifier declared with the scope declared may be used on an
// element of scope (CLASS, ASSOCIATION, ..., PARAMETER); CLASS covers
// associations and indications, which are classes too.
Boolean scopeAllows(const CIMScope& declared, const CIMScope& scope);

// newClass as it is stored, given its superclass as stored (an
// uninitialized class when it has none):
// - elements marked as propagated in newClass are dropped (they come from
//   the superclass);
// - every qualifier must be declared, with the declared type and a scope
//   that allows the element it is on; it takes the declaration's spelling
//   and, where it does not say otherwise, the declaration's flavors;
// - the superclass's properties and methods come first, in its order:
//   those newClass overrides as newClass defines them (same type
//   required), the others copied and marked as propagated; then the new
//   ones. Qualifiers with the ToSubclass flavor pass down to the class and
//   to overriding elements that do not set them; a DisableOverride
//   qualifier cannot get another value, and a Key property stays a key;
// - local elements get the class as their class origin.
CIMClass resolveClass(const CIMConstClass& newClass, const CIMConstClass& superClass,
                      const QualifierDecls& qualifierDecls);

// instance as it is stored: checked against cimClass (no unknown
// property, values of the property's type, no abstract class, every key
// set), with one property per class property in the class's order, the
// class's default for each property the instance lacks, and the path
// built from the keys (without namespace).
CIMInstance resolveInstance(const CIMConstClass& cimClass, const CIMConstInstance& instance);

// stored with the changes of modified: with a null property list the
// properties modified has, otherwise exactly the listed ones (a listed
// property modified lacks goes back to the class default). Key values
// never change; a modified key value is refused. includeQualifiers takes
// modified's qualifiers for the instance and the changed properties.
CIMInstance modifyInstance(const CIMConstClass& cimClass, const CIMConstInstance& stored,
                           const CIMConstInstance& modified, Boolean includeQualifiers,
                           const CIMPropertyList& propertyList);

// What a read returns: localOnly drops propagated properties, methods and
// class qualifiers; includeQualifiers=false all qualifiers;
// includeClassOrigin=false the class origins; a non-null property list
// all properties it does not name.
CIMClass filterClass(const CIMConstClass& cimClass, Boolean localOnly, Boolean includeQualifiers,
                     Boolean includeClassOrigin, const CIMPropertyList& propertyList);

// The same for an instance; with an initialized onlyOf, also the
// properties that class does not have (an enumeration without deep
// inheritance).
CIMInstance filterInstance(const CIMConstInstance& instance, Boolean includeQualifiers,
                           Boolean includeClassOrigin, const CIMPropertyList& propertyList,
                           const CIMConstClass& onlyOf = CIMConstClass());
}

PEGASUS_NAMESPACE_END

#endif
