// ProviderRegistry.h - which provider serves which class, as registered in
// namespace root/PG_InterOp.
//
// A provider module is registered by three kinds of instances (compiled
// from a registration MOF with cimmofl; the classes are in
// schema/PG_ProviderRegistration.mof):
//
//   PG_ProviderModule        Name, Location (the library name: "hwmonprov"
//                            stands for <provider dir>/libhwmonprov.so),
//                            InterfaceType "C++Default", InterfaceVersion
//   PG_Provider              ProviderModuleName, Name (the name passed to
//                            PegasusCreateProvider)
//   PG_ProviderCapabilities  ProviderModuleName, ProviderName, CapabilityID,
//                            ClassName, Namespaces[], ProviderType[]
//                            (2 = instance, 5 = method)
//
// Registrations that cannot be used (a missing module or provider, a
// Location naming a path, an interface other than C++Default, a class
// already served by another provider) are logged and skipped; the others
// still count.
#ifndef CIMSERVER_PROVIDERREGISTRY_H
#define CIMSERVER_PROVIDERREGISTRY_H

#include <Pegasus/Common/CIMName.h>

#include <map>
#include <string>

namespace Pegasus
{
class CIMRepository;
}

namespace cimserver
{

// One provider of one module.
struct ProviderRegistration
{
    std::string moduleName;
    std::string providerName;
    std::string location;  // library name, without "lib" and ".so"

    // "provider P (module M)", for messages.
    std::string description() const
    {
        return "provider " + providerName + " (module " + moduleName + ")";
    }
};

class ProviderRegistry
{
public:
    static constexpr const char* kInterOpNamespace = "root/PG_InterOp";
    // ProviderType values.
    static constexpr unsigned kInstanceProvider = 2;
    static constexpr unsigned kMethodProvider = 5;

    // Empty: nothing is served by providers.
    ProviderRegistry() = default;

    // Reads the registrations from the repository. A repository without
    // the namespace root/PG_InterOp (or without the registration classes)
    // gives an empty registry. Throws CIMException when the repository
    // cannot be read.
    static ProviderRegistry load(Pegasus::CIMRepository& repository);

    // The provider registered for instances (or methods) of className in
    // nameSpace, or null.
    const ProviderRegistration* instanceProvider(const Pegasus::CIMNamespaceName& nameSpace,
                                                 const Pegasus::CIMName& className) const;
    const ProviderRegistration* methodProvider(const Pegasus::CIMNamespaceName& nameSpace,
                                               const Pegasus::CIMName& className) const;

    // Number of (namespace, class, type) routes.
    size_t size() const { return _instance.size() + _method.size(); }

    // A Location that names a library inside the provider directory: not
    // empty, no '/', no "..".
    static bool validLocation(const std::string& location);

private:
    using Routes = std::map<std::string, ProviderRegistration>;

    static std::string routeKey(const Pegasus::CIMNamespaceName& nameSpace,
                                const Pegasus::CIMName& className);
    static const ProviderRegistration* find(const Routes& routes,
                                            const Pegasus::CIMNamespaceName& nameSpace,
                                            const Pegasus::CIMName& className);

    Routes _instance;
    Routes _method;
};

}  // namespace cimserver

#endif
