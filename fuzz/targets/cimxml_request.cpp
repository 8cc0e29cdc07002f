// Fuzz target: a whole CIM-XML request through the CIM server - headers,
// decoder, dispatcher against a copy of the agent's repository (schema and
// provider registrations; the provider modules are not there, so their
// classes answer with the server's load error), and encoder - without
// sockets. The input is the CIMMethod header's value, a line feed, the
// CIMObject header's value, a line feed, and the body. Every answer must
// be a client error or a CIM-XML response that is well-formed XML; the
// server must never fail internally.
#include "CimServer.h"
#include "Dispatcher.h"
#include "FuzzSupport.h"
#include "Log.h"
#include "ProviderManager.h"
#include "ProviderRegistry.h"
#include "RepositoryCIMOMHandle.h"

#include <Pegasus/Common/XmlReader.h>
#include <Pegasus/Repository/CIMRepository.h>

#include <string.h>
#include <strings.h>

#include <memory>
#include <string>

namespace
{
using namespace cimserver;

// The server's parts, on a repository of their own.
struct Server
{
    explicit Server(const std::string &home)
        : repository((home + "/repository").c_str()),
          providers(home + "/lib", Pegasus::CIMOMHandle(std::make_shared<RepositoryCIMOMHandle>(repository))),
          dispatcher(repository, providers, "fuzz.example"),
          server(dispatcher, nullptr)
    {
        dispatcher.setRegistry(std::make_shared<ProviderRegistry>(ProviderRegistry::load(repository)));
    }
    ~Server() { providers.shutdown(); }

    Pegasus::CIMRepository repository;
    ProviderManager providers;
    Dispatcher dispatcher;
    CimServer server;
};

std::string g_home;
std::unique_ptr<Server> g_server;

// A fresh copy of the agent's repository, and a server on it.
void resetServer()
{
    g_server.reset();
    hwmon_fuzz::replaceTree(HWMON_FUZZ_REPOSITORY, g_home + "/repository");
    g_server = std::make_unique<Server>(g_home);
}

bool changesTheRepository(const std::string &body)
{
    for (const char *name : {"CreateInstance", "ModifyInstance", "DeleteInstance"})
    {
        if (strcasestr(body.c_str(), name) != nullptr)
            return true;
    }
    return false;
}

std::string takeLine(std::string &text)
{
    size_t end = text.find('\n');
    std::string line = text.substr(0, end);
    text.erase(0, end == std::string::npos ? text.size() : end + 1);
    return line;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setLogLevel(LogLevel::Error);
    g_home = hwmon_fuzz::scratchDir() + "/home";
    hwmon_fuzz::makeDirs(g_home + "/lib");
    resetServer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string body = hwmon_fuzz::toText(data, size);
    const std::string cimMethod = takeLine(body);
    const std::string cimObject = takeLine(body);

    HttpRequest request;
    request.method = "POST";
    request.path = CimServer::kPath;
    request.remoteAddress = "127.0.0.1";
    request.body = body;
    request.header = [&](const std::string &name) -> std::optional<std::string> {
        if (strcasecmp(name.c_str(), "CIMOperation") == 0)
            return std::string("MethodCall");
        if (strcasecmp(name.c_str(), "CIMMethod") == 0)
            return cimMethod;
        if (strcasecmp(name.c_str(), "CIMObject") == 0)
            return cimObject;
        if (strcasecmp(name.c_str(), "Content-Type") == 0)
            return std::string(CimServer::kXmlContentType);
        return std::nullopt;
    };

    const HttpResponse response = g_server->server.handle(request);
    FUZZ_CHECK(response.status == 200 || response.status == 400 || response.status == 501,
               "status " << response.status << ": " << response.body);
    if (response.status == 200)
    {
        try
        {
            Pegasus::XmlDocument answer(response.body);
        }
        catch (const Pegasus::XmlException &e)
        {
            FUZZ_CHECK(false, "the answer is not well-formed XML: " << e.getMessage().getCString()
                                                                     << "\n" << response.body);
        }
    }
    if (changesTheRepository(body))
        resetServer();
    return 0;
}
