// ProviderManager.h - provider modules and the provider objects they make.
//
// On the first request for a registered provider the manager loads its
// module (<provider dir>/lib<Location>.so, dlopen), calls the module's
// PegasusCreateProvider with the registered provider name, and calls
// initialize() on the new object, once. From then on the object serves
// every request for its classes, on whatever worker thread carries the
// request, several at a time.
//
// A module that cannot be loaded, a missing entry point, an entry that
// returns no provider or throws, or an initialize() that throws: the
// request gets CIMException(CIM_ERR_FAILED, "provider P (module M) could
// not be loaded: reason"), the reason is logged, and the next request
// tries again. A provider whose initialize() failed is deleted without a
// terminate() call.
//
// shutdown() calls terminate() on every initialized provider, newest
// first, destroys each through its virtual destructor, and then unloads
// the modules. It must run when no request is in progress.
#ifndef CIMSERVER_PROVIDERMANAGER_H
#define CIMSERVER_PROVIDERMANAGER_H

#include "ProviderRegistry.h"

#include <Pegasus/Provider/CIMOMHandle.h>
#include <Pegasus/Provider/CIMProvider.h>

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cimserver
{

class ProviderManager
{
public:
    // cimom is handed to every provider's initialize().
    ProviderManager(std::string providerDirectory, Pegasus::CIMOMHandle cimom);
    ~ProviderManager();
    ProviderManager(const ProviderManager&) = delete;
    ProviderManager& operator=(const ProviderManager&) = delete;

    // The initialized provider object for the registration.
    Pegasus::CIMProvider& provider(const ProviderRegistration& registration);

    void shutdown();

    // <directory>/lib<location>.so
    static std::string modulePath(const std::string& directory, const std::string& location);

private:
    struct Module;
    struct Slot;

    std::shared_ptr<Module> loadModule(const ProviderRegistration& registration);

    const std::string _directory;
    Pegasus::CIMOMHandle _cimom;

    std::mutex _mutex;                                        // guards the maps and _initialized
    std::map<std::string, std::shared_ptr<Module>> _modules;  // by library path
    std::map<std::string, std::unique_ptr<Slot>> _slots;      // by module and provider name
    std::vector<Slot*> _initialized;                          // in order of initialization
};

// What an exception thrown by provider code says: the message of a
// Pegasus::Exception or std::exception, or a note that its type is unknown.
std::string describeException(std::exception_ptr error);

}  // namespace cimserver

#endif
