// ProviderManager.cpp - loading modules, making and ending providers.
#include "ProviderManager.h"

#include "Log.h"
#include "Utf8.h"

#include <Pegasus/Common/Exception.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <exception>

PEGASUS_USING_PEGASUS;

namespace cimserver
{

namespace
{
using CreateProviderFunction = CIMProvider* (*)(const String&);

constexpr const char* kEntryPoint = "PegasusCreateProvider";

// Logs and reports a provider that could not be made ready.
[[noreturn]] void loadFailed(const ProviderRegistration& registration, const std::string& reason)
{
    std::string message = registration.description() + " could not be loaded: " + reason;
    CIMSERVER_LOG(Error, logSafe(message, 512));
    throw CIMException(CIM_ERR_FAILED, pegStringLossy(message));
}
}  // namespace

std::string describeException(std::exception_ptr error)
{
    try
    {
        std::rethrow_exception(error);
    }
    catch (const Exception& e)
    {
        return utf8(e.getMessage());
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    catch (...)
    {
        return "an exception of unknown type";
    }
}

struct ProviderManager::Module
{
    std::string path;
    void* handle = nullptr;
    CreateProviderFunction create = nullptr;

    ~Module()
    {
        if (handle && dlclose(handle) != 0)
            CIMSERVER_LOG(Warning, "unloading " << path << ": " << dlerror());
    }
};

struct ProviderManager::Slot
{
    std::mutex initMutex;
    std::atomic<CIMProvider*> provider{nullptr};  // set once initialized
    std::shared_ptr<Module> module;
    std::string description;
};

ProviderManager::ProviderManager(std::string providerDirectory, CIMOMHandle cimom)
    : _directory(std::move(providerDirectory)), _cimom(std::move(cimom))
{
}

ProviderManager::~ProviderManager()
{
    shutdown();
}

std::string ProviderManager::modulePath(const std::string& directory, const std::string& location)
{
    return directory + "/lib" + location + ".so";
}

std::shared_ptr<ProviderManager::Module> ProviderManager::loadModule(
    const ProviderRegistration& registration)
{
    std::string path = modulePath(_directory, registration.location);
    std::lock_guard<std::mutex> lock(_mutex);
    auto loaded = _modules.find(path);
    if (loaded != _modules.end())
        return loaded->second;

    auto module = std::make_shared<Module>();
    module->path = path;
    module->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->handle == nullptr)
    {
        const char* reason = dlerror();
        loadFailed(registration, reason ? reason : "cannot load " + path);
    }
    module->create = reinterpret_cast<CreateProviderFunction>(dlsym(module->handle, kEntryPoint));
    if (module->create == nullptr)
        loadFailed(registration, path + " has no entry point " + kEntryPoint);
    CIMSERVER_LOG(Info, "provider module " << registration.moduleName << " loaded from " << path);
    _modules[path] = module;
    return module;
}

CIMProvider& ProviderManager::provider(const ProviderRegistration& registration)
{
    Slot* slot;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        std::unique_ptr<Slot>& entry =
            _slots[registration.moduleName + "\n" + registration.providerName];
        if (!entry)
        {
            entry = std::make_unique<Slot>();
            entry->description = registration.description();
        }
        slot = entry.get();
    }
    if (CIMProvider* ready = slot->provider.load(std::memory_order_acquire))
        return *ready;

    std::lock_guard<std::mutex> initLock(slot->initMutex);
    if (CIMProvider* ready = slot->provider.load(std::memory_order_acquire))
        return *ready;

    std::shared_ptr<Module> module = loadModule(registration);
    CIMProvider* created = nullptr;
    try
    {
        created = module->create(pegString(registration.providerName));
    }
    catch (...)
    {
        loadFailed(registration, std::string(kEntryPoint) +
                                     " failed: " + describeException(std::current_exception()));
    }
    if (created == nullptr)
        loadFailed(registration, std::string(kEntryPoint) + " returned no provider for \"" +
                                     registration.providerName + "\"");
    try
    {
        CIMOMHandle cimom = _cimom;
        created->initialize(cimom);
    }
    catch (...)
    {
        std::string reason = describeException(std::current_exception());
        delete created;
        loadFailed(registration, "initialize failed: " + reason);
    }
    slot->module = module;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _initialized.push_back(slot);
    }
    slot->provider.store(created, std::memory_order_release);
    CIMSERVER_LOG(Info, slot->description << " initialized");
    return *created;
}

void ProviderManager::shutdown()
{
    std::vector<Slot*> slots;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        slots.swap(_initialized);
    }
    for (auto it = slots.rbegin(); it != slots.rend(); ++it)
    {
        Slot* slot = *it;
        CIMProvider* provider = slot->provider.exchange(nullptr);
        try
        {
            provider->terminate();
        }
        catch (...)
        {
            CIMSERVER_LOG(Warning, slot->description
                                       << ": terminate failed: "
                                       << describeException(std::current_exception()));
        }
        delete provider;
        slot->module.reset();
        CIMSERVER_LOG(Info, slot->description << " terminated");
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _slots.clear();
    _modules.clear();
}

}  // namespace cimserver
