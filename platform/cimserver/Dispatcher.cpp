// Dispatcher.cpp - the operation handlers.
//
// Errors the dispatcher raises itself:
//   an instance or method operation on a class  CIM_ERR_INVALID_CLASS
//     the repository does not have
//   GetInstance a provider answers with nothing CIM_ERR_NOT_FOUND (the
//                                               provider found no instance)
//   CreateInstance a provider answers without   CIM_ERR_FAILED
//     the new instance's name
//   ModifyInstance whose instance and path      CIM_ERR_INVALID_PARAMETER
//     name different classes
//   a method the class does not declare         CIM_ERR_METHOD_NOT_FOUND
//   a parameter the method does not declare,    CIM_ERR_INVALID_PARAMETER
//     or a value that does not fit its type
//   a method without a registered provider      CIM_ERR_METHOD_NOT_AVAILABLE
//   a provider not registered for the kind of   CIM_ERR_FAILED
//     request it gets (e.g. no instance provider)
//   a create, modify or delete the provider     CIM_ERR_NOT_SUPPORTED
//     returned from without completing it (and,
//     for a create, without the new name)
//   a ModifyInstance PropertyList naming a      CIM_ERR_INVALID_PARAMETER
//     property the class does not have
//   a user without the right the operation      CIM_ERR_ACCESS_DENIED
//     needs in the namespace
//
// A ModifyInstance PropertyList is applied before the provider sees the
// instance: it gets the listed properties and the keys, nothing else.
#include "Dispatcher.h"

#include "Authorizer.h"
#include "InteropProvider.h"
#include "Log.h"
#include "ResponseCollectors.h"
#include "Utf8.h"

#include <Pegasus/Common/Exception.h>
#include <Pegasus/Common/XmlReader.h>
#include <Pegasus/Provider/CIMInstanceProvider.h>
#include <Pegasus/Provider/CIMMethodProvider.h>
#include <Pegasus/Repository/CIMRepository.h>

#include <iterator>
#include <map>

PEGASUS_USING_PEGASUS;

namespace cimserver
{

namespace
{
// Folds the UTF-8 text of a class name to lower case one byte at a time, so ClassCache files
// "CIM_Foo" and "cim_foo" under one key. The cast to unsigned char keeps bytes of multi-byte
// characters from reaching tolower as negative values.
std::string lower(const CIMName& name)
{
    std::string text = utf8(name.getString());
    for (char& c : text)
        c = char(tolower((unsigned char)c));
    return text;
}

// Runs one provider operation. A CIMException passes unchanged; anything
// else a provider throws becomes CIM_ERR_FAILED with its text.
template<class Collector, class F>
void callProvider(const ProviderRegistration& registration, const char* operation,
                  Collector& collector, F f)
{
    try
    {
        // f runs the provider call, and that call delivers into the same collector. callProvider
        // never reads what was delivered; after a normal return it only asks whether complete()
        // was called.
        f();
    }
    catch (const CIMException& e)
    {
        // A failure (a command that hung, a device gone) is worth a
        // warning; the other codes are answers (not found, not supported).
        if (e.getCode() == CIM_ERR_FAILED)
            CIMSERVER_LOG(Warning, registration.description()
                                       << " " << operation << ": " << cimStatusCodeName(e.getCode())
                                       << " " << logSafe(utf8(e.getMessage()), 256));
        else
            CIMSERVER_LOG(Debug, registration.description()
                                     << " " << operation << ": " << cimStatusCodeName(e.getCode())
                                     << " " << logSafe(utf8(e.getMessage()), 256));
        // The rethrow keeps the provider's own status code and message for the client. Only the
        // log level depends on the code.
        throw;
    }
    catch (...)
    {
        // describeException gives text for the exception now being handled, whatever its type. The
        // same text goes into the log, through logSafe with a limit of 256, and into the
        // CIM_ERR_FAILED message the client gets.
        std::string reason = describeException(std::current_exception());
        CIMSERVER_LOG(Warning, registration.description()
                                   << " failed in " << operation << ": " << logSafe(reason, 256));
        throw CIMException(CIM_ERR_FAILED,
                           pegStringLossy(registration.description() + " failed: " + reason));
    }
    // Reached only when f returned without throwing. Each caller decides whether a missing
    // complete() matters: getInstance and the enumerations answer with what was delivered, while
    // createInstance, modifyInstance and deleteInstance check completed() again and can throw
    // CIM_ERR_NOT_SUPPORTED.
    if (!collector.completed())
        CIMSERVER_LOG(Debug, registration.description() << " returned from " << operation
                                                        << " without complete(); answering with "
                                                           "what it delivered");
}

// A fresh context is built for each provider call. Its only entry is the requesting user's name,
// as an IdentityContainer.
OperationContext contextFor(const OperationRequest& r)
{
    OperationContext context;
    context.insert(IdentityContainer(pegString(r.userName)));
    return context;
}

// A path as the answer carries it: no host, no namespace.
CIMObjectPath localName(CIMObjectPath path)
{
    path.setHost(String());
    path.setNameSpace(CIMNamespaceName());
    return path;
}

// Applies the request's property list, the properties a shallow
// enumeration keeps (restrictTo) and the qualifier and class origin
// flags to an instance.
void shapeInstance(CIMInstance& instance, const OperationRequest& r,
                   const CIMConstClass* restrictTo)
{
    // Walking from the last index down means removeProperty(i) never shifts a property that is
    // still to be visited. A forward walk would skip the property after each one removed. A count
    // of 0 runs no iterations.
    for (Uint32 i = instance.getPropertyCount(); i-- > 0;)
    {
        CIMProperty property = instance.getProperty(i);
        // A property stays only if it passes both filters. A null property list keeps every
        // property, but an empty, non-null list drops all of them. restrictTo, when given, drops
        // what the requested class does not declare. For example, a shallow EnumerateInstances of
        // CIM_A drops the extra property X of a CIM_B instance.
        bool keep = (r.propertyList.isNull() || r.propertyList.contains(property.getName())) &&
                    (restrictTo == nullptr ||
                     restrictTo->findProperty(property.getName()) != PEG_NOT_FOUND);
        if (!keep)
        {
            instance.removeProperty(i);
            continue;
        }
        if (!r.includeQualifiers)
        {
            for (Uint32 q = property.getQualifierCount(); q-- > 0;)
                property.removeQualifier(q);
        }
        if (!r.includeClassOrigin)
            property.setClassOrigin(CIMName());
    }
    // Instance-level qualifiers go too when includeQualifiers is false, not just those on
    // properties.
    if (!r.includeQualifiers)
    {
        for (Uint32 q = instance.getQualifierCount(); q-- > 0;)
            instance.removeQualifier(q);
    }
}

// Records each key's CIM type from its class where the path lacks it, so
// that the answer's KEYVALUE carries it.
void typeKeys(CIMObjectPath& path, const CIMConstClass& cimClass)
{
    // Works on a copy of the bindings. They are written back only if at least one key got a type,
    // so the path is left untouched when every key already had a type or the class declares none
    // of them.
    Array<CIMKeyBinding> keys = path.getKeyBindings();
    bool typed = false;
    for (Uint32 i = 0; i < keys.size(); i++)
    {
        // A key that already has a type, or one the class does not declare, gets PEG_NOT_FOUND and
        // keeps whatever type its value tells.
        Uint32 index =
            keys[i].hasCIMType() ? PEG_NOT_FOUND : cimClass.findProperty(keys[i].getName());
        // setCIMType comes before || so that it runs for every key. Written as typed ||
        // setCIMType(...), short-circuiting would stop typing keys after the first success.
        if (index != PEG_NOT_FOUND)
            typed = keys[i].setCIMType(cimClass.getProperty(index).getType()) || typed;
    }
    if (typed)
        path.setKeyBindings(keys);
}

// A property counts as a key only when its Key qualifier is a non-null, non-array boolean that is
// true. A Key qualifier that is null, an array or of another type counts as not a key.
bool isKey(const CIMConstProperty& property)
{
    Uint32 index = property.findQualifier(CIMName("Key"));
    if (index == PEG_NOT_FOUND)
        return false;
    CIMValue value = property.getQualifier(index).getValue();
    Boolean key = false;
    if (value.getType() == CIMTYPE_BOOLEAN && !value.isArray() && !value.isNull())
        value.get(key);
    return key;
}

// The instance a ModifyInstance with propertyList changes: the listed
// properties and the keys. Every listed name must be a property of the
// class.
CIMInstance listedProperties(const CIMInstance& instance, const CIMPropertyList& propertyList,
                             const CIMConstClass& cimClass)
{
    // Every listed name is checked against the class before anything is copied. One unknown name
    // fails the whole ModifyInstance with CIM_ERR_INVALID_PARAMETER, whether a provider or the
    // repository holds the instance.
    for (Uint32 i = 0; i < propertyList.size(); i++)
    {
        if (cimClass.findProperty(propertyList[i]) == PEG_NOT_FOUND)
            throw CIMException(CIM_ERR_INVALID_PARAMETER,
                               pegString("PropertyList: class " +
                                         utf8(cimClass.getClassName().getString()) +
                                         " has no property " +
                                         utf8(propertyList[i].getString())));
    }
    // The clone is what gets trimmed, so r.instance stays whole. The repository path in
    // modifyInstance still uses r.instance.
    CIMInstance listed = instance.clone();
    // Without a property list the provider receives every property the client sent.
    if (propertyList.isNull())
        return listed;
    // Walks backwards for the same reason as in shapeInstance: each removal shifts only indices
    // already visited.
    for (Uint32 i = listed.getPropertyCount(); i-- > 0;)
    {
        CIMConstProperty property = listed.getProperty(i);
        Uint32 declared = cimClass.findProperty(property.getName());
        // Keys stay even when they are not listed, so the provider can still tell which instance
        // is meant. An undeclared property is never a key and can't have been listed (the check
        // above refuses that), so it is removed.
        bool key = declared != PEG_NOT_FOUND && isKey(cimClass.getProperty(declared));
        if (!key && !propertyList.contains(property.getName()))
            listed.removeProperty(i);
    }
    return listed;
}

// A change the provider did not carry out: it returned without
// completing the request.
[[noreturn]] void notCarriedOut(const ProviderRegistration& registration, const char* operation)
{
    CIMSERVER_LOG(Debug, registration.description()
                             << " returned from " << operation
                             << " without carrying it out; answering CIM_ERR_NOT_SUPPORTED");
    throw CIMException(CIM_ERR_NOT_SUPPORTED,
                       pegString(registration.description() + " does not carry out " + operation));
}

// The right each operation needs. A method declared ReadOnlyMethod may be
// called with the read right as well (Dispatcher::authorize).
constexpr Authorizer::Right kRightNeeded[] = {
    Authorizer::Right::Read,   // GetClass
    Authorizer::Right::Read,   // EnumerateClasses
    Authorizer::Right::Read,   // EnumerateClassNames
    Authorizer::Right::Read,   // GetInstance
    Authorizer::Right::Read,   // EnumerateInstances
    Authorizer::Right::Read,   // EnumerateInstanceNames
    Authorizer::Right::Write,  // CreateInstance
    Authorizer::Right::Write,  // ModifyInstance
    Authorizer::Right::Write,  // DeleteInstance
    Authorizer::Right::Read,   // GetQualifier
    Authorizer::Right::Read,   // EnumerateQualifiers
    Authorizer::Right::Write,  // InvokeMethod
};
static_assert(std::size(kRightNeeded) == kOperationCount, "one right per Operation");

// The qualifier of a method that changes nothing.
const char kReadOnlyMethod[] = "ReadOnlyMethod";

// Lists every property of the class in class order. Classes from ClassCache are read with
// localOnly false, so inherited properties are included. A class with no properties yields an
// empty, non-null list, which asks providers for no properties at all.
CIMPropertyList propertyNamesOf(const CIMConstClass& cimClass)
{
    Array<CIMName> names;
    for (Uint32 i = 0; i < cimClass.getPropertyCount(); i++)
        names.append(cimClass.getProperty(i).getName());
    return CIMPropertyList(names);
}
}  // namespace

// Remembers the repository classes of one namespace for one request, keyed by lower-cased class
// name. Each handler builds its own cache, so a class is read at most once per request, and a
// change in the repository shows up on the next request. Must not outlive the Dispatcher it refers
// to.
class Dispatcher::ClassCache
{
public:
    ClassCache(Dispatcher& dispatcher, const CIMNamespaceName& nameSpace)
        : _dispatcher(dispatcher), _nameSpace(nameSpace)
    {
    }

    // Returns a reference into the map. std::map keeps references valid across later inserts, so
    // callers may keep it while other classes are added. If classOf throws, nothing is stored, and
    // the same name is read again on the next get.
    const CIMClass& get(const CIMName& className)
    {
        std::string key = lower(className);
        auto it = _classes.find(key);
        if (it == _classes.end())
            it = _classes.emplace(key, _dispatcher.classOf(_nameSpace, className)).first;
        return it->second;
    }

private:
    Dispatcher& _dispatcher;
    CIMNamespaceName _nameSpace;
    std::map<std::string, CIMClass> _classes;
};

// Indexed by the Operation value, in the same order as kRightNeeded. dispatch checks only that the
// counts match.
const Dispatcher::Handler Dispatcher::kHandlers[] = {
    &Dispatcher::getClass,
    &Dispatcher::enumerateClasses,
    &Dispatcher::enumerateClassNames,
    &Dispatcher::getInstance,
    &Dispatcher::enumerateInstances,
    &Dispatcher::enumerateInstanceNames,
    &Dispatcher::createInstance,
    &Dispatcher::modifyInstance,
    &Dispatcher::deleteInstance,
    &Dispatcher::getQualifier,
    &Dispatcher::enumerateQualifiers,
    &Dispatcher::invokeMethod,
};

// _interop receives the member _hostName, not the parameter that has just been moved from.
// _registry starts as a default-constructed registry, so lookups have something to query before
// setRegistry is called.
Dispatcher::Dispatcher(CIMRepository& repository, ProviderManager& providers, std::string hostName)
    : _repository(repository),
      _providers(providers),
      _hostName(std::move(hostName)),
      _interop(std::make_unique<InteropProvider>(repository, _hostName)),
      _registry(std::make_shared<ProviderRegistry>())
{
}

// Defined here, where InteropProvider is a complete type, as std::unique_ptr needs in order to
// destroy it.
Dispatcher::~Dispatcher() = default;

// The Dispatcher does not own the authorizer. A null pointer switches every access check off.
void Dispatcher::setAuthorizer(Authorizer* authorizer)
{
    _authorizer = authorizer;
}

void Dispatcher::authorize(const OperationRequest& r)
{
    if (_authorizer == nullptr)
        return;
    const std::string nameSpace = utf8(r.nameSpace.getString());
    // The right comes from the table by operation. For example, GetInstance needs Read, and
    // ModifyInstance and InvokeMethod need Write.
    const Authorizer::Right needed = kRightNeeded[size_t(r.operation)];
    if (_authorizer->allowed(r.userName, nameSpace, needed))
        return;
    // Only InvokeMethod has a second chance. A user holding only the read right may still call a
    // method whose ReadOnlyMethod qualifier is boolean true. If the qualifier is absent, false,
    // null or of another type, the method needs the write right.
    if (r.operation == Operation::InvokeMethod &&
        _authorizer->allowed(r.userName, nameSpace, Authorizer::Right::Read))
    {
        try
        {
            // classOf turns a missing class into CIM_ERR_INVALID_CLASS. The catch below swallows
            // that and any other CIMException, and the request ends as CIM_ERR_ACCESS_DENIED
            // rather than reporting the class.
            CIMClass cimClass = classOf(r.nameSpace, r.objectName.getClassName());
            Uint32 index = cimClass.findMethod(r.methodName);
            if (index != PEG_NOT_FOUND)
            {
                CIMConstMethod method = cimClass.getMethod(index);
                Uint32 qualifier = method.findQualifier(CIMName(kReadOnlyMethod));
                CIMValue value = qualifier == PEG_NOT_FOUND
                                     ? CIMValue()
                                     : method.getQualifier(qualifier).getValue();
                Boolean readOnly = false;
                if (value.getType() == CIMTYPE_BOOLEAN && !value.isArray() && !value.isNull())
                    value.get(readOnly);
                if (readOnly)
                    return;
            }
        }
        catch (const CIMException&)
        {
            // No such class: a method of it needs the write right.
        }
    }
    const std::string method = utf8(r.methodName.getString());
    CIMSERVER_LOG(Warning, "user \"" << logSafe(r.userName, 64) << "\" may not run "
                                     << logSafe(method) << " in the namespace "
                                     << logSafe(nameSpace) << ": it needs the "
                                     << (needed == Authorizer::Right::Read ? "read" : "write")
                                     << " right there");
    // Denial is decided before any handler runs, so the client learns nothing about the class or
    // instance it asked for.
    throw CIMException(CIM_ERR_ACCESS_DENIED,
                       pegString("Not authorized to run " + method + " in the namespace " +
                                 nameSpace));
}

// The swap happens under the mutex. A request that already holds the old registry through its
// shared_ptr keeps using it until it lets go.
void Dispatcher::setRegistry(std::shared_ptr<const ProviderRegistry> registry)
{
    std::lock_guard<std::mutex> lock(_registryMutex);
    _registry = std::move(registry);
}

// Returns a shared_ptr copy taken under the lock, so the registry a caller holds stays alive even
// if setRegistry replaces it meanwhile.
std::shared_ptr<const ProviderRegistry> Dispatcher::registry() const
{
    std::lock_guard<std::mutex> lock(_registryMutex);
    return _registry;
}

OperationResult Dispatcher::dispatch(const OperationRequest& request)
{
    static_assert(std::size(kHandlers) == kOperationCount, "one handler per Operation");
    OperationResult result;
    try
    {
        // Authorization comes before the handler. A refused request reaches no provider and no
        // repository operation beyond the class read that authorize may do for ReadOnlyMethod.
        authorize(request);
        (this->*kHandlers[size_t(request.operation)])(request, result);
    }
    catch (const CIMException&)
    {
        // CIMExceptions from authorize, the handlers, the repository or providers pass through
        // with their own codes.
        throw;
    }
    catch (const Exception& e)
    {
        // The object model refused something (a malformed value, a missing
        // key property...).
        throw CIMException(CIM_ERR_FAILED, e.getMessage());
    }
    // The result holds only the fields the handler for this operation filled in.
    return result;
}

// Reads the class with inherited members (localOnly false) and with qualifiers, because isKey and
// authorize's ReadOnlyMethod check read qualifiers. Class origin is left out. Used for validation
// and key typing, not for GetClass answers.
CIMClass Dispatcher::classOf(const CIMNamespaceName& nameSpace, const CIMName& className)
{
    try
    {
        return _repository.getClass(nameSpace, className, false, true, false);
    }
    catch (const CIMException& e)
    {
        // The repository answers as GetClass does; for the other
        // operations a missing class is an invalid one.
        if (e.getCode() != CIM_ERR_NOT_FOUND)
            throw;
        throw CIMException(CIM_ERR_INVALID_CLASS, e.getMessage());
    }
}

CIMObjectPath Dispatcher::providerPath(const CIMNamespaceName& nameSpace,
                                       const CIMObjectPath& path) const
{
    // The provider always sees this server's host name and the request's namespace, whatever host
    // or namespace the incoming path carried. Class name and key bindings are kept.
    return CIMObjectPath(pegString(_hostName), nameSpace, path.getClassName(),
                         path.getKeyBindings());
}

template<class Interface>
Interface& Dispatcher::providerFor(const ProviderRegistration& registration, const char* kind)
{
    // The registration may name a provider of another kind. dynamic_cast checks that it implements
    // the interface asked for, and a mismatch becomes CIM_ERR_FAILED naming the provider and the
    // kind.
    Interface* provider = dynamic_cast<Interface*>(&_providers.provider(registration));
    if (provider == nullptr)
        throw CIMException(CIM_ERR_FAILED,
                           pegString(registration.description() + " is not " + kind));
    return *provider;
}

Dispatcher::InstanceRoute Dispatcher::instanceRoute(const CIMNamespaceName& nameSpace,
                                                    const CIMName& className)
{
    InstanceRoute route;
    // The built-in interop provider takes precedence over any registration for the classes it
    // serves. A route whose provider stays null means the repository holds the instances.
    if (InteropProvider::serves(nameSpace, className))
    {
        route.registration = ProviderRegistration{"cimserver", "InteropProvider", std::string()};
        route.provider = _interop.get();
        return route;
    }
    const ProviderRegistration* found = registry()->instanceProvider(nameSpace, className);
    if (found != nullptr)
    {
        route.registration = *found;
        route.provider =
            &providerFor<CIMInstanceProvider>(route.registration, "an instance provider");
    }
    return route;
}

CIMInstance Dispatcher::answerInstance(const CIMInstance& delivered, const OperationRequest& r,
                                       ClassCache& classes,
                                       const ProviderRegistration& registration)
{
    // An empty instance from a provider is refused rather than answered.
    if (delivered.isUninitialized())
        throw CIMException(CIM_ERR_FAILED,
                           pegString(registration.description() + " delivered an empty instance"));
    CIMInstance instance = delivered.clone();
    CIMObjectPath path = instance.getPath();
    // The provider's path is used as delivered unless it lacks a class name or keys. In that case
    // the path is built from the instance's key properties and its class; failure becomes
    // CIM_ERR_FAILED naming the provider.
    if (path.getClassName().isNull() || path.getKeyBindings().size() == 0)
    {
        try
        {
            path = instance.buildPath(classes.get(instance.getClassName()));
        }
        catch (const Exception& e)
        {
            throw CIMException(CIM_ERR_FAILED,
                               pegString(registration.description() + " delivered an instance of " +
                                         utf8(instance.getClassName().getString()) +
                                         " without a usable path: " + utf8(e.getMessage())));
        }
    }
    // The path loses host and namespace, and its keys get the types the class declares.
    instance.setPath(answerName(path, classes));
    const CIMConstClass* restrictTo = nullptr;
    CIMConstClass requested;
    // Only a shallow EnumerateInstances restricts properties to the requested class. GetInstance
    // and deep enumerations use the property list and flags alone.
    if (r.operation == Operation::EnumerateInstances && !r.deepInheritance)
    {
        requested = classes.get(r.className);
        restrictTo = &requested;
    }
    shapeInstance(instance, r, restrictTo);
    return instance;
}

CIMObjectPath Dispatcher::answerName(const CIMObjectPath& path, ClassCache& classes)
{
    CIMObjectPath name = localName(path);
    try
    {
        // Key typing needs the class. When classes.get throws, the name is still answered, just
        // without declared types.
        typeKeys(name, classes.get(name.getClassName()));
    }
    catch (const CIMException&)
    {
        // A class the repository does not have: the keys keep the types
        // their values tell.
    }
    return name;
}

//
// Classes and qualifier declarations
//

void Dispatcher::getClass(const OperationRequest& r, OperationResult& out)
{
    // The repository applies localOnly, qualifiers, class origin and the property list itself; a
    // missing class comes back as the repository reports it.
    out.cimClass = _repository.getClass(r.nameSpace, r.className, r.localOnly, r.includeQualifiers,
                                        r.includeClassOrigin, r.propertyList);
}

void Dispatcher::enumerateClasses(const OperationRequest& r, OperationResult& out)
{
    out.classes =
        _repository.enumerateClasses(r.nameSpace, r.className, r.deepInheritance, r.localOnly,
                                     r.includeQualifiers, r.includeClassOrigin);
}

void Dispatcher::enumerateClassNames(const OperationRequest& r, OperationResult& out)
{
    // The repository applies deepInheritance to the class names it returns.
    out.classNames = _repository.enumerateClassNames(r.nameSpace, r.className, r.deepInheritance);
}

void Dispatcher::getQualifier(const OperationRequest& r, OperationResult& out)
{
    out.qualifier = _repository.getQualifier(r.nameSpace, r.qualifierName);
}

void Dispatcher::enumerateQualifiers(const OperationRequest& r, OperationResult& out)
{
    out.qualifiers = _repository.enumerateQualifiers(r.nameSpace);
}

//
// Instances
//

void Dispatcher::getInstance(const OperationRequest& r, OperationResult& out)
{
    const CIMName& className = r.objectName.getClassName();
    ClassCache classes(*this, r.nameSpace);
    // Called only to fail early with CIM_ERR_INVALID_CLASS before any routing or provider call; it
    // also primes the cache for answerInstance.
    classes.get(className);
    InstanceRoute route = instanceRoute(r.nameSpace, className);
    if (route.provider == nullptr)
    {
        out.instance = _repository.getInstance(r.nameSpace, r.objectName, r.includeQualifiers,
                                               r.includeClassOrigin, r.propertyList);
        return;
    }
    InstanceCollector collector;
    callProvider(route.registration, "getInstance", collector, [&] {
        route.provider->getInstance(contextFor(r), providerPath(r.nameSpace, r.objectName),
                                    r.includeQualifiers, r.includeClassOrigin, r.propertyList,
                                    collector);
    });
    // A provider that delivers nothing means the instance does not exist. The path text becomes
    // the message. Only the first delivered instance is answered; any others are ignored.
    if (collector.instances().size() == 0)
        throw CIMException(CIM_ERR_NOT_FOUND, r.objectName.toString());
    out.instance = answerInstance(collector.instances()[0], r, classes, route.registration);
}

void Dispatcher::enumerateInstances(const OperationRequest& r, OperationResult& out)
{
    ClassCache classes(*this, r.nameSpace);
    CIMConstClass requested = classes.get(r.className);
    Array<CIMName> classNames;
    classNames.append(r.className);
    // Subclasses are always listed deeply. Instances of every subclass are collected whatever
    // deepInheritance says, and deepInheritance only limits which properties are answered.
    classNames.appendArray(_repository.enumerateClassNames(r.nameSpace, r.className, true));

    // A shallow enumeration asks the providers of subclasses for the
    // requested class's properties only.
    CIMPropertyList providerList = r.propertyList;
    // Example: a shallow enumeration of CIM_A with no property list asks the provider of subclass
    // CIM_B for CIM_A's properties only. An explicit property list is passed to providers
    // unchanged.
    if (!r.deepInheritance && providerList.isNull())
        providerList = propertyNamesOf(requested);

    for (Uint32 i = 0; i < classNames.size(); i++)
    {
        InstanceRoute route = instanceRoute(r.nameSpace, classNames[i]);
        if (route.provider == nullptr)
        {
            // The repository gets the client's property list. The shallow restriction to the
            // requested class is applied afterwards by shapeInstance.
            Array<CIMInstance> stored = _repository.enumerateInstancesForClass(
                r.nameSpace, classNames[i], r.includeQualifiers, r.includeClassOrigin,
                r.propertyList);
            for (Uint32 k = 0; k < stored.size(); k++)
            {
                stored[k].setPath(answerName(stored[k].getPath(), classes));
                shapeInstance(stored[k], r, r.deepInheritance ? nullptr : &requested);
                out.instances.append(stored[k]);
            }
            continue;
        }
        InstanceCollector collector;
        // The class reference carries host, namespace and class but no keys: it names the class
        // whose instances the provider should deliver.
        CIMObjectPath classReference(pegString(_hostName), r.nameSpace, classNames[i]);
        callProvider(route.registration, "enumerateInstances", collector, [&] {
            route.provider->enumerateInstances(contextFor(r), classReference, r.includeQualifiers,
                                               r.includeClassOrigin, providerList, collector);
        });
        for (Uint32 k = 0; k < collector.instances().size(); k++)
            out.instances.append(
                answerInstance(collector.instances()[k], r, classes, route.registration));
    }
}

void Dispatcher::enumerateInstanceNames(const OperationRequest& r, OperationResult& out)
{
    ClassCache classes(*this, r.nameSpace);
    classes.get(r.className);
    Array<CIMName> classNames;
    classNames.append(r.className);
    // As in enumerateInstances, instance names of the class and of all its subclasses are
    // gathered, one source per class.
    classNames.appendArray(_repository.enumerateClassNames(r.nameSpace, r.className, true));
    for (Uint32 i = 0; i < classNames.size(); i++)
    {
        InstanceRoute route = instanceRoute(r.nameSpace, classNames[i]);
        if (route.provider == nullptr)
        {
            Array<CIMObjectPath> stored =
                _repository.enumerateInstanceNamesForClass(r.nameSpace, classNames[i]);
            for (Uint32 k = 0; k < stored.size(); k++)
                out.instanceNames.append(answerName(stored[k], classes));
            continue;
        }
        ObjectPathCollector collector;
        CIMObjectPath classReference(pegString(_hostName), r.nameSpace, classNames[i]);
        callProvider(route.registration, "enumerateInstanceNames", collector, [&] {
            route.provider->enumerateInstanceNames(contextFor(r), classReference, collector);
        });
        for (Uint32 k = 0; k < collector.paths().size(); k++)
            out.instanceNames.append(answerName(collector.paths()[k], classes));
    }
}

void Dispatcher::createInstance(const OperationRequest& r, OperationResult& out)
{
    const CIMName& className = r.instance.getClassName();
    ClassCache classes(*this, r.nameSpace);
    // Read first, so an unknown class fails with CIM_ERR_INVALID_CLASS before routing. The class
    // also feeds buildPath below.
    CIMClass cimClass = classes.get(className);
    InstanceRoute route = instanceRoute(r.nameSpace, className);
    if (route.provider == nullptr)
    {
        out.createdName =
            answerName(_repository.createInstance(r.nameSpace, r.instance), classes);
        return;
    }
    // The provider gets the path the instance's keys make, as far as it
    // carries them.
    CIMObjectPath reference(String(), CIMNamespaceName(), className);
    // If the instance lacks keys (for example, ones the provider assigns), buildPath throws and
    // the reference names the class alone.
    try
    {
        reference = r.instance.buildPath(cimClass);
    }
    catch (const Exception&)
    {
    }
    ObjectPathCollector collector;
    callProvider(route.registration, "createInstance", collector, [&] {
        route.provider->createInstance(contextFor(r), providerPath(r.nameSpace, reference),
                                       r.instance, collector);
    });
    // No name returned: if the provider also never completed, the answer is CIM_ERR_NOT_SUPPORTED;
    // otherwise it is CIM_ERR_FAILED. When several names arrive, only the first is answered.
    if (collector.paths().size() == 0)
    {
        if (!collector.completed())
            notCarriedOut(route.registration, "createInstance");
        throw CIMException(CIM_ERR_FAILED,
                           pegString(route.registration.description() +
                                     " did not return the name of the new instance"));
    }
    out.createdName = answerName(collector.paths()[0], classes);
}

void Dispatcher::modifyInstance(const OperationRequest& r, OperationResult&)
{
    const CIMObjectPath& path = r.instance.getPath();
    const CIMName& className = path.getClassName();
    // The path inside ModifiedInstance decides the class, and the instance itself must agree with
    // it.
    if (className != r.instance.getClassName())
        throw CIMException(CIM_ERR_INVALID_PARAMETER,
                           "ModifiedInstance: the instance and its name are of different classes");
    CIMClass cimClass = classOf(r.nameSpace, className);
    // Computed before routing, so an unknown PropertyList name is refused even when the
    // repository, not a provider, holds the instance.
    CIMInstance listed = listedProperties(r.instance, r.propertyList, cimClass);
    InstanceRoute route = instanceRoute(r.nameSpace, className);
    if (route.provider == nullptr)
    {
        // The repository receives the whole instance and the client's property list, and applies
        // the list itself.
        _repository.modifyInstance(r.nameSpace, r.instance, r.includeQualifiers, r.propertyList);
        return;
    }
    CompletionCollector collector;
    callProvider(route.registration, "modifyInstance", collector, [&] {
        route.provider->modifyInstance(contextFor(r), providerPath(r.nameSpace, path), listed,
                                       r.includeQualifiers, r.propertyList, collector);
    });
    // Returning without complete() counts as not done, even if the provider threw nothing.
    if (!collector.completed())
        notCarriedOut(route.registration, "modifyInstance");
}

void Dispatcher::deleteInstance(const OperationRequest& r, OperationResult&)
{
    const CIMName& className = r.objectName.getClassName();
    // Called only for its check: an unknown class fails with CIM_ERR_INVALID_CLASS before routing.
    classOf(r.nameSpace, className);
    InstanceRoute route = instanceRoute(r.nameSpace, className);
    if (route.provider == nullptr)
    {
        _repository.deleteInstance(r.nameSpace, r.objectName);
        return;
    }
    CompletionCollector collector;
    callProvider(route.registration, "deleteInstance", collector, [&] {
        route.provider->deleteInstance(contextFor(r), providerPath(r.nameSpace, r.objectName),
                                       collector);
    });
    if (!collector.completed())
        notCarriedOut(route.registration, "deleteInstance");
}

//
// Methods
//

Array<CIMParamValue> Dispatcher::typedParameters(const OperationRequest& r,
                                                 const CIMConstMethod& method)
{
    Array<CIMParamValue> typed;
    for (Uint32 i = 0; i < r.inParameters.size(); i++)
    {
        const CIMParamValue& given = r.inParameters[i];
        std::string name = utf8(given.getParameterName());
        // Parameter names are looked up in the method as the class declares it. An unknown name
        // rejects the whole call before any provider is chosen.
        Uint32 index = method.findParameter(CIMName(given.getParameterName()));
        if (index == PEG_NOT_FOUND)
            throw CIMException(CIM_ERR_INVALID_PARAMETER,
                               pegString("method " + utf8(method.getName().getString()) +
                                         " has no parameter " + name));
        CIMConstParameter parameter = method.getParameter(index);
        CIMValue value = given.getValue();
        try
        {
            // Untyped values arrive as text and are converted to the declared type. For example,
            // "42" for a uint32 parameter becomes Uint32 42. A null stays null, but gets the
            // declared type and array-ness.
            if (!given.isTyped())
            {
                // Untyped text takes the declared type.
                if (value.isNull())
                    value = CIMValue(parameter.getType(), parameter.isArray());
                else if (value.isArray() != parameter.isArray())
                    throw Exception(parameter.isArray() ? "an array is expected"
                                                        : "a single value is expected");
                else if (value.isArray())
                {
                    Array<String> texts;
                    value.get(texts);
                    value = XmlReader::stringArrayToValue(texts, parameter.getType());
                }
                else
                {
                    String text;
                    value.get(text);
                    value = XmlReader::stringToValue(text, parameter.getType());
                }
            }
            else if (value.getType() != parameter.getType() ||
                     value.isArray() != parameter.isArray())
                throw Exception(String("the value is not of the declared type ") +
                                cimTypeToString(parameter.getType()) +
                                (parameter.isArray() ? "[]" : ""));
        }
        catch (const Exception& e)
        {
            // Conversion and mismatch errors become CIM_ERR_INVALID_PARAMETER naming the parameter
            // as the client spelled it.
            throw CIMException(CIM_ERR_INVALID_PARAMETER,
                               pegString("parameter " + name + ": " + utf8(e.getMessage())));
        }
        // Each value is passed on under the name as the class declares it, marked typed, in the
        // order the client sent.
        typed.append(CIMParamValue(parameter.getName().getString(), value, true));
    }
    return typed;
}

void Dispatcher::invokeMethod(const OperationRequest& r, OperationResult& out)
{
    const CIMName& className = r.objectName.getClassName();
    CIMClass cimClass = classOf(r.nameSpace, className);
    Uint32 index = cimClass.findMethod(r.methodName);
    if (index == PEG_NOT_FOUND)
        throw CIMException(CIM_ERR_METHOD_NOT_FOUND,
                           pegString("class " + utf8(className.getString()) + " has no method " +
                                     utf8(r.methodName.getString())));
    CIMConstMethod method = cimClass.getMethod(index);
    // Parameters are checked before the provider lookup, so a bad parameter is reported even for a
    // class with no method provider.
    Array<CIMParamValue> parameters = typedParameters(r, method);

    const ProviderRegistration* found = registry()->methodProvider(r.nameSpace, className);
    if (found == nullptr)
        throw CIMException(
            CIM_ERR_METHOD_NOT_AVAILABLE,
            pegString("no provider carries out methods of class " + utf8(className.getString())));
    // A copy of the registration is used for the provider lookup and for every message about this
    // call.
    ProviderRegistration registration = *found;
    CIMMethodProvider& provider = providerFor<CIMMethodProvider>(registration, "a method provider");
    MethodResultCollector collector;
    callProvider(registration, "invokeMethod", collector, [&] {
        provider.invokeMethod(contextFor(r), providerPath(r.nameSpace, r.objectName),
                              method.getName(), parameters, collector);
    });
    // The answer takes the return value and output parameters from whatever the provider delivered
    // into the collector.
    out.returnValue = collector.returnValue();
    out.outParameters = collector.outParameters();
}

}  // namespace cimserver
