// Dispatcher.h - carries out one decoded operation against the repository
// and the providers.
//
// Classes, qualifier declarations and namespaces come from the repository.
// Instance operations on a class go to the instance provider registered
// for it in the request's namespace, or, without one, to the repository's
// instances of the class; method calls go to the registered method
// provider. Enumerations visit the class and all its subclasses, each
// served by its own provider or from the repository.
//
// What the server builds itself, it builds as the request asks:
// DeepInheritance, LocalOnly, IncludeQualifiers, IncludeClassOrigin and
// PropertyList are honoured for classes; for instances, IncludeQualifiers,
// IncludeClassOrigin and PropertyList are passed to the provider or the
// repository and applied again to what comes back, and DeepInheritance
// false keeps only the properties of the requested class (providers of
// subclasses receive that class's properties as their property list).
// LocalOnly on instance operations is accepted and ignored, as DSP0200
// allows since it deprecated the parameter there.
//
// Errors are CIMExceptions: the repository's own, a provider's (code and
// message kept; any other exception from a provider becomes
// CIM_ERR_FAILED with its text), and the dispatcher's (see the .cpp).
//
// Namespace authorization (with an Authorizer, when logins are checked):
// every operation needs a right in its namespace, or is answered
// CIM_ERR_ACCESS_DENIED before anything is read or changed:
//   read   GetClass, EnumerateClasses, EnumerateClassNames, GetInstance,
//          EnumerateInstances, EnumerateInstanceNames, GetQualifier,
//          EnumerateQualifiers, and a method whose declaration carries
//          the qualifier ReadOnlyMethod (it changes nothing, e.g.
//          HM_SMBIOSConfiguration.GetConfig)
//   write  CreateInstance, ModifyInstance, DeleteInstance, and every other
//          method (e.g. SetConfig, TestTrap), including one the class
//          does not declare; the write right alone allows any method.
// The class and qualifier changes of DSP0200 are not served (the decoder
// answers them CIM_ERR_NOT_SUPPORTED); they would need the write right.
//
// The interop namespace root/PG_InterOp has the server's own
// CIM_ObjectManager and CIM_Namespace instances (InteropProvider.h).
#ifndef CIMSERVER_DISPATCHER_H
#define CIMSERVER_DISPATCHER_H

#include "Operation.h"
#include "ProviderManager.h"
#include "ProviderRegistry.h"

#include <memory>
#include <mutex>
#include <string>

namespace Pegasus
{
class CIMInstanceProvider;
class CIMRepository;
}  // namespace Pegasus

namespace cimserver
{

class Authorizer;
class InteropProvider;

class Dispatcher
{
public:
    // hostName goes into the object paths handed to providers.
    Dispatcher(Pegasus::CIMRepository& repository, ProviderManager& providers,
               std::string hostName);
    ~Dispatcher();

    // Replaces the provider registrations; requests already running keep
    // the ones they started with.
    void setRegistry(std::shared_ptr<const ProviderRegistry> registry);

    // Checks every request's rights from now on (null: no checks, as
    // without logins). Set before requests arrive; not owned.
    void setAuthorizer(Authorizer* authorizer);

    OperationResult dispatch(const OperationRequest& request);

private:
    using Handler = void (Dispatcher::*)(const OperationRequest&, OperationResult&);
    static const Handler kHandlers[];  // one per Operation, in its order

    // Class definitions needed while one request runs, fetched once each.
    class ClassCache;

    void getClass(const OperationRequest& r, OperationResult& out);
    void enumerateClasses(const OperationRequest& r, OperationResult& out);
    void enumerateClassNames(const OperationRequest& r, OperationResult& out);
    void getInstance(const OperationRequest& r, OperationResult& out);
    void enumerateInstances(const OperationRequest& r, OperationResult& out);
    void enumerateInstanceNames(const OperationRequest& r, OperationResult& out);
    void createInstance(const OperationRequest& r, OperationResult& out);
    void modifyInstance(const OperationRequest& r, OperationResult& out);
    void deleteInstance(const OperationRequest& r, OperationResult& out);
    void getQualifier(const OperationRequest& r, OperationResult& out);
    void enumerateQualifiers(const OperationRequest& r, OperationResult& out);
    void invokeMethod(const OperationRequest& r, OperationResult& out);

    // Throws CIM_ERR_ACCESS_DENIED when the request's user lacks the
    // right it needs.
    void authorize(const OperationRequest& r);
    std::shared_ptr<const ProviderRegistry> registry() const;
    Pegasus::CIMClass classOf(const Pegasus::CIMNamespaceName& nameSpace,
                              const Pegasus::CIMName& className);
    // The path handed to a provider: this host, the request's namespace.
    Pegasus::CIMObjectPath providerPath(const Pegasus::CIMNamespaceName& nameSpace,
                                        const Pegasus::CIMObjectPath& path) const;
    template<class Interface>
    Interface& providerFor(const ProviderRegistration& registration, const char* kind);
    // The instance provider registered for a class (null provider: none).
    struct InstanceRoute
    {
        Pegasus::CIMInstanceProvider* provider = nullptr;
        ProviderRegistration registration;
    };
    InstanceRoute instanceRoute(const Pegasus::CIMNamespaceName& nameSpace,
                                const Pegasus::CIMName& className);
    // A delivered instance as the answer carries it: a copy of its own,
    // with its path (built from the class's keys when the provider gave
    // none) and the requested properties, qualifiers and class origins.
    Pegasus::CIMInstance answerInstance(const Pegasus::CIMInstance& delivered,
                                        const OperationRequest& r, ClassCache& classes,
                                        const ProviderRegistration& registration);
    // A path as the answer carries it: no host, no namespace, and the
    // CIM type of each key from its class where the path lacks it.
    Pegasus::CIMObjectPath answerName(const Pegasus::CIMObjectPath& path, ClassCache& classes);
    Pegasus::Array<Pegasus::CIMParamValue> typedParameters(const OperationRequest& r,
                                                           const Pegasus::CIMConstMethod& method);

    Pegasus::CIMRepository& _repository;
    ProviderManager& _providers;
    const std::string _hostName;
    Authorizer* _authorizer = nullptr;
    std::unique_ptr<InteropProvider> _interop;
    mutable std::mutex _registryMutex;
    std::shared_ptr<const ProviderRegistry> _registry;
};

}  // namespace cimserver

#endif
