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

class Dispatcher
{
public:
    // hostName goes into the object paths handed to providers.
    Dispatcher(Pegasus::CIMRepository& repository, ProviderManager& providers,
               std::string hostName);

    // Replaces the provider registrations; requests already running keep
    // the ones they started with.
    void setRegistry(std::shared_ptr<const ProviderRegistry> registry);

    OperationResult dispatch(const OperationRequest& request);

private:
    using Handler = void (Dispatcher::*)(const OperationRequest&, OperationResult&);
    static const Handler kHandlers[kOperationCount];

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
    Pegasus::Array<Pegasus::CIMParamValue> typedParameters(const OperationRequest& r,
                                                           const Pegasus::CIMConstMethod& method);

    Pegasus::CIMRepository& _repository;
    ProviderManager& _providers;
    const std::string _hostName;
    mutable std::mutex _registryMutex;
    std::shared_ptr<const ProviderRegistry> _registry;
};

}  // namespace cimserver

#endif
