// ProviderRegistry.cpp - reading the provider registrations.
#include "ProviderRegistry.h"

#include "Log.h"
#include "Utf8.h"

#include <Pegasus/Common/Exception.h>
#include <Pegasus/Repository/CIMRepository.h>

#include <strings.h>

PEGASUS_USING_PEGASUS;

namespace cimserver
{

namespace
{
// The value of a property, when the instance has it, it is not null and
// of type T.
template<class T>
bool propertyValue(const CIMInstance& instance, const char* name, T& out)
{
    Uint32 index = instance.findProperty(CIMName(name));
    if (index == PEG_NOT_FOUND)
        return false;
    const CIMValue& value = instance.getProperty(index).getValue();
    if (value.isNull())
        return false;
    try
    {
        value.get(out);
    }
    catch (const TypeMismatchException&)
    {
        return false;
    }
    return true;
}

std::string stringProperty(const CIMInstance& instance, const char* name)
{
    String value;
    return propertyValue(instance, name, value) ? utf8(value) : std::string();
}

// The instances of one registration class; none when the namespace or
// the class does not exist.
Array<CIMInstance> registrationInstances(CIMRepository& repository, const char* className)
{
    try
    {
        return repository.enumerateInstancesForClass(ProviderRegistry::kInterOpNamespace,
                                                     CIMName(className));
    }
    catch (const CIMException& e)
    {
        if (e.getCode() != CIM_ERR_INVALID_NAMESPACE && e.getCode() != CIM_ERR_INVALID_CLASS)
            throw;
        CIMSERVER_LOG(Info, "no " << className << " registrations in "
                                  << ProviderRegistry::kInterOpNamespace << ": " << e.getMessage());
        return Array<CIMInstance>();
    }
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = char(tolower((unsigned char)c));
    return text;
}

struct ModuleInfo
{
    std::string name;
    std::string location;
};
}  // namespace

bool ProviderRegistry::validLocation(const std::string& location)
{
    return !location.empty() && location.find('/') == std::string::npos &&
           location.find("..") == std::string::npos && location.find('\0') == std::string::npos;
}

std::string ProviderRegistry::routeKey(const CIMNamespaceName& nameSpace, const CIMName& className)
{
    return lower(utf8(nameSpace.getString())) + ":" + lower(utf8(className.getString()));
}

const ProviderRegistration* ProviderRegistry::find(const Routes& routes,
                                                   const CIMNamespaceName& nameSpace,
                                                   const CIMName& className)
{
    auto it = routes.find(routeKey(nameSpace, className));
    return it == routes.end() ? nullptr : &it->second;
}

const ProviderRegistration* ProviderRegistry::instanceProvider(const CIMNamespaceName& nameSpace,
                                                               const CIMName& className) const
{
    return find(_instance, nameSpace, className);
}

const ProviderRegistration* ProviderRegistry::methodProvider(const CIMNamespaceName& nameSpace,
                                                             const CIMName& className) const
{
    return find(_method, nameSpace, className);
}

ProviderRegistry ProviderRegistry::load(CIMRepository& repository)
{
    ProviderRegistry registry;

    // Modules by lower-case name.
    std::map<std::string, ModuleInfo> modules;
    Array<CIMInstance> instances = registrationInstances(repository, "PG_ProviderModule");
    for (Uint32 i = 0; i < instances.size(); i++)
    {
        ModuleInfo module{stringProperty(instances[i], "Name"),
                          stringProperty(instances[i], "Location")};
        std::string interfaceType = stringProperty(instances[i], "InterfaceType");
        if (module.name.empty())
            CIMSERVER_LOG(Warning, "PG_ProviderModule without a Name ignored");
        else if (!validLocation(module.location))
            CIMSERVER_LOG(Warning, "provider module "
                                       << module.name << " ignored: Location \""
                                       << logSafe(module.location)
                                       << "\" must be a library name, without '/' or \"..\"");
        else if (strcasecmp(interfaceType.c_str(), "C++Default") != 0)
            CIMSERVER_LOG(Warning, "provider module " << module.name << " ignored: InterfaceType \""
                                                      << logSafe(interfaceType)
                                                      << "\" is not supported (C++Default is)");
        else
            modules[lower(module.name)] = module;
    }

    // Providers: lower-case "module\nprovider".
    std::map<std::string, std::string> providers;
    instances = registrationInstances(repository, "PG_Provider");
    for (Uint32 i = 0; i < instances.size(); i++)
    {
        std::string moduleName = stringProperty(instances[i], "ProviderModuleName");
        std::string name = stringProperty(instances[i], "Name");
        if (name.empty() || modules.count(lower(moduleName)) == 0)
            CIMSERVER_LOG(Warning, "provider \"" << logSafe(name) << "\" ignored: module \""
                                                 << logSafe(moduleName)
                                                 << "\" is not registered or usable");
        else
            providers[lower(moduleName) + "\n" + lower(name)] = name;
    }

    instances = registrationInstances(repository, "PG_ProviderCapabilities");
    for (Uint32 i = 0; i < instances.size(); i++)
    {
        const CIMInstance& capability = instances[i];
        std::string moduleName = stringProperty(capability, "ProviderModuleName");
        std::string providerName = stringProperty(capability, "ProviderName");
        std::string className = stringProperty(capability, "ClassName");
        Array<String> nameSpaces;
        Array<Uint16> types;
        auto provider = providers.find(lower(moduleName) + "\n" + lower(providerName));
        if (provider == providers.end())
        {
            CIMSERVER_LOG(Warning, "capabilities of provider \""
                                       << logSafe(providerName) << "\" (module \""
                                       << logSafe(moduleName)
                                       << "\") ignored: the provider is not registered or usable");
            continue;
        }
        if (!CIMName::legal(pegString(className)) ||
            !propertyValue(capability, "Namespaces", nameSpaces) ||
            !propertyValue(capability, "ProviderType", types))
        {
            CIMSERVER_LOG(Warning, "capabilities of provider "
                                       << providerName
                                       << " ignored: ClassName, Namespaces and ProviderType "
                                          "are required");
            continue;
        }
        const ModuleInfo& module = modules[lower(moduleName)];
        ProviderRegistration registration{module.name, provider->second, module.location};
        for (Uint32 t = 0; t < types.size(); t++)
        {
            Routes* routes = types[t] == kInstanceProvider ? &registry._instance
                             : types[t] == kMethodProvider ? &registry._method
                                                           : nullptr;
            if (routes == nullptr)
            {
                CIMSERVER_LOG(Warning, "provider " << providerName << ": ProviderType " << types[t]
                                                   << " is not supported (2 and 5 are)");
                continue;
            }
            for (Uint32 n = 0; n < nameSpaces.size(); n++)
            {
                CIMNamespaceName nameSpace;
                try
                {
                    nameSpace = CIMNamespaceName(nameSpaces[n]);
                }
                catch (const Exception&)
                {
                    CIMSERVER_LOG(Warning, "provider " << providerName << ": namespace \""
                                                       << logSafe(utf8(nameSpaces[n]))
                                                       << "\" is not a namespace name");
                    continue;
                }
                auto inserted = routes->emplace(routeKey(nameSpace, CIMName(pegString(className))),
                                                registration);
                if (!inserted.second)
                    CIMSERVER_LOG(Warning, "provider " << providerName << " ignored for class "
                                                       << className << " in "
                                                       << nameSpace.getString() << ": provider "
                                                       << inserted.first->second.providerName
                                                       << " already serves it");
            }
        }
    }
    return registry;
}

}  // namespace cimserver
