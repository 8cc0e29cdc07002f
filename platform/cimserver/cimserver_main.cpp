// cimserver_main.cpp - the CIM server program: options, start-up, signals and
// an orderly stop.
//
// Start-up opens the repository, reads the users file and the provider
// registrations and binds the socket; anything wrong there ends the
// program with status 1 and a message, before it detaches. Then it prints
// "cimserver: listening on ADDRESS:PORT" and serves until SIGTERM or
// SIGINT: running requests finish, providers are terminated and deleted,
// modules unloaded, and the program exits with status 0 (or, when requests
// have not ended 30 seconds later, with status 1 without waiting for
// them). SIGHUP reads the provider registrations again.
#include "AgentCollector.h"
#include "Authenticator.h"
#include "Authorizer.h"
#include "CimServer.h"
#include "Dispatcher.h"
#include "HttpListener.h"
#include "Log.h"
#include "LoginThrottle.h"
#include "MetricsCache.h"
#include "PasswordFile.h"
#include "ProviderManager.h"
#include "ProviderRegistry.h"
#include "RepositoryCIMOMHandle.h"
#include "ServerOptions.h"
#include "Utf8.h"
#include "hwmon_daemon.h"

#include <Pegasus/Common/Exception.h>
#include <Pegasus/Repository/CIMRepository.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

PEGASUS_USING_PEGASUS;
using namespace cimserver;

namespace
{
constexpr const char* kVersion = "cimserver (hwmon-agent) 0.1.0";
// How long requests under way may take to end after a stop signal.
constexpr std::chrono::seconds kShutdownGrace{30};

std::string hostName()
{
    char name[HOST_NAME_MAX + 1] = {0};
    // The buffer is zeroed and gethostname gets one byte less than its size, so the last byte
    // stays zero and the name ends even when a long host name is cut short. A failing call yields
    // "localhost", and the Dispatcher at 435 gets that name.
    if (gethostname(name, sizeof name - 1) != 0)
        return "localhost";
    return name;
}

// An empty path comes back empty, and 489 then makes no PidFile. A relative path such as
// "run/cimserver.pid" becomes "CWD/run/cimserver.pid", taken from the directory the program runs
// in when 487 calls it, before the Daemon object is made.
std::string absolutePath(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        throw std::runtime_error(std::string("cannot determine the working directory: ") +
                                 std::strerror(errno));
    return std::string(cwd) + "/" + path;
}

// Reads the whole file into one string. The only test of its form is that the text holds
// "-----BEGIN " somewhere, so an empty file, or text without that marker, fails here at start-up
// with a message that names the file.
std::string readPem(const std::string& path, const char* what)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error(std::string("cannot read the ") + what + " " + path + ": " +
                                 std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().find("-----BEGIN ") == std::string::npos)
        throw std::runtime_error(std::string("the ") + what + " " + path + " is not PEM");
    return text.str();
}

// Builds a complete new registry before handing it over. When load throws, the dispatcher still
// holds the registry it had, and only an error is logged. A bad SIGHUP therefore never leaves the
// server without routes.
void reloadRegistrations(CIMRepository& repository, Dispatcher& dispatcher)
{
    try
    {
        auto registry = std::make_shared<ProviderRegistry>(ProviderRegistry::load(repository));
        CIMSERVER_LOG(Info, "provider registrations reloaded: " << registry->size() << " routes");
        dispatcher.setRegistry(std::move(registry));
    }
    catch (const Exception& e)
    {
        CIMSERVER_LOG(Error, "cannot reload the provider registrations, keeping the old ones: "
                                 << e.getMessage());
    }
}

int serve(const ServerOptions& options)
{
    // Signals are taken by sigwait() below; every thread started from here
    // on inherits the blocked set.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // With SIGPIPE ignored, a write to a client that has already closed its socket fails with an
    // error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    CIMRepository repository(pegString(options.home + "/repository"));
    std::unique_ptr<Authenticator> authenticator;
    std::unique_ptr<Authorizer> authorizer;
    if (options.authentication)
    {
        authenticator = std::make_unique<Authenticator>(PasswordFile::pathIn(options.home));
        // Runs before the Authorizer is built, so the Authorizer reads the rights file with any
        // adopted users already in it. The returned names are only logged.
        std::vector<std::string> adopted = AuthorizationFile::adoptExistingUsers(
            AuthorizationFile::pathIn(options.home), PasswordFile::pathIn(options.home));
        if (!adopted.empty())
        {
            std::string names;
            for (const std::string& name : adopted)
                names += (names.empty() ? "" : ", ") + name;
            CIMSERVER_LOG(Warning, "the users of this home predate namespace rights: "
                                       << names
                                       << " may read and change every namespace, as before; "
                                          "narrow that with cimauth");
        }
        authorizer = std::make_unique<Authorizer>(AuthorizationFile::pathIn(options.home));
    }
    else
        CIMSERVER_LOG(Warning,
                      "authentication is OFF: any local program can use this server "
                      "without a login; meant for a development server on "
                          << options.listenAddress << " only");

    // The providers get a CIMOMHandle backed by the same repository object the dispatcher uses.
    ProviderManager providers(options.providerDir,
                              CIMOMHandle(std::make_shared<RepositoryCIMOMHandle>(repository)));
    Dispatcher dispatcher(repository, providers, hostName());
    auto registry = std::make_shared<ProviderRegistry>(ProviderRegistry::load(repository));
    CIMSERVER_LOG(Info, registry->size()
                            << " provider routes registered; modules from " << options.providerDir);
    dispatcher.setRegistry(registry);
    dispatcher.setAuthorizer(authorizer.get());
    // A null authenticator (authentication off) is passed on as is.
    CimServer server(dispatcher, authenticator.get());

    LoginThrottle throttle;
    HttpListener::Settings settings;
    settings.address = options.listenAddress;
    settings.port = options.port;
    settings.workerThreads = options.workerThreads;
    settings.maxRequestBody = options.maxRequestBody;
    settings.maxHeaderBytes = options.maxHeaderBytes;
    settings.maxHeaderLines = options.maxHeaderLines;
    settings.headerTimeoutSeconds = options.headerTimeoutSeconds;
    settings.idleTimeoutSeconds = options.idleTimeoutSeconds;
    settings.maxConnections = options.maxConnections;
    settings.maxConnectionsPerClient = options.maxConnectionsPerClient;
    // The login throttle and the quick-login check are set only with authentication. Both use
    // objects declared before the listener in this frame, so they outlive it, since locals are
    // destroyed in reverse order.
    settings.throttle = authenticator ? &throttle : nullptr;
    if (authenticator)
        settings.quickLogin = [&authenticator](const std::string& authorization) {
            return authenticator->remembers(authorization);
        };
    HttpListener listener(settings, server);
    // bind runs before anything starts, so a socket error throws to main and ends the program with
    // status 1 before it detaches. The printed address uses the port that bind returns.
    int port = listener.bind();
    std::string where = options.listenAddress + ":" + std::to_string(port);
    if (!isLoopbackAddress(options.listenAddress))
        CIMSERVER_LOG(Warning, "plain HTTP on "
                                   << where
                                   << ": passwords travel in clear text to and from this "
                                      "address; serve other machines with HTTPS");

    std::unique_ptr<HttpListener> secure;
    std::string secureWhere;
    if (options.https)
    {
        // The copy keeps every limit, the throttle and the quick-login check of the plain
        // listener. Only the address, the port and the PEM texts differ.
        HttpListener::Settings tls = settings;
        tls.address = options.httpsAddress;
        tls.port = options.httpsPort;
        tls.certificatePem = readPem(options.certificate, "certificate");
        tls.privateKeyPem = readPem(options.privateKey, "private key");
        secure = std::make_unique<HttpListener>(tls, server);
        // Wipes the copy's private key once the HTTPS listener is constructed; the file text is no
        // longer needed here.
        explicit_bzero(tls.privateKeyPem.data(), tls.privateKeyPem.size());
        secureWhere = options.httpsAddress + ":" + std::to_string(secure->bind());
    }

    std::unique_ptr<hwmon::Daemon> daemon;
    std::unique_ptr<hwmon::PidFile> pidFile;
    // The pid path is made absolute before the Daemon object is created.
    if (options.daemon)
    {
        std::string pidPath = absolutePath(options.pidFile);
        daemon = std::make_unique<hwmon::Daemon>();
        if (!pidPath.empty())
            pidFile = std::make_unique<hwmon::PidFile>(pidPath);
    }

    // /metrics from snapshots taken by a thread of its own (made after the
    // fork of --daemon, which threads do not survive).
    metrics::MetricsCache metricsCache(metrics::collectAgent,
                                       metrics::MetricsCache::maxAgeFromEnvironment(),
                                       std::chrono::seconds(2));
    // Captures the cache by reference, and the cache is a local of this frame.
    server.setMetrics([&metricsCache] { return metricsCache.text(); });

    // Listeners start only after every fallible start-up step, so a failure never leaves a
    // half-serving process.
    listener.start();
    if (secure)
    {
        secure->start();
        printf("cimserver: listening for HTTPS on %s\n", secureWhere.c_str());
        CIMSERVER_LOG(Info, "listening for HTTPS on " << secureWhere << " with the certificate "
                                                      << options.certificate);
    }
    printf("cimserver: listening on %s\n", where.c_str());
    fflush(stdout);
    CIMSERVER_LOG(Info, "listening on " << where << ", home " << options.home);
    // The start is reported only after the listening lines are printed and flushed. A failure here
    // is logged and the server keeps running.
    if (daemon && !daemon->ready())
        CIMSERVER_LOG(Warning, "cannot report the start: " << std::strerror(errno));

    for (;;)
    {
        int sig = 0;
        // A failed sigwait just waits again. SIGHUP reloads and loops; SIGTERM or SIGINT leave the
        // loop.
        if (sigwait(&signals, &sig) != 0)
            continue;
        if (sig == SIGHUP)
        {
            reloadRegistrations(repository, dispatcher);
            continue;
        }
        CIMSERVER_LOG(Info, "stopping on signal " << sig);
        break;
    }
    // A provider that never returns must not keep the server from ending.
    std::thread([] {
        std::this_thread::sleep_for(kShutdownGrace);
        CIMSERVER_LOG(Error, "requests did not end within "
                                 << kShutdownGrace.count()
                                 << " seconds of the stop; exiting without terminating providers");
        _exit(1);
    }).detach();
    // Listeners stop before providers shut down, so no request can reach a provider that is being
    // terminated.
    if (secure)
        secure->stop();
    listener.stop();
    providers.shutdown();
    CIMSERVER_LOG(Info, "stopped");
    return 0;
}
}  // namespace

int main(int argc, char* argv[])
{
    ServerOptions options;
    std::string error;
    // Bad options give status 2, as the tools do. Help and version are handled before logging is
    // set up and before any start-up.
    if (!parseServerOptions(argc, argv, options, error))
    {
        fprintf(stderr, "cimserver: %s\nTry 'cimserver --help'.\n", error.c_str());
        return 2;
    }
    if (options.help)
    {
        fputs(serverUsage("cimserver").c_str(), stdout);
        return 0;
    }
    if (options.version)
    {
        puts(kVersion);
        return 0;
    }
    setLogLevel(options.logLevel);
    setLogTarget(options.logTarget);
    // Providers loaded into the server look for the repository through
    // PEGASUS_HOME; they see the server's own home.
    setenv("PEGASUS_HOME", options.home.c_str(), 1);

    std::string reason;
    try
    {
        // serve returns 0 after an orderly stop. Any Pegasus or standard exception that escapes it
        // ends the program with status 1 and the logged reason.
        return serve(options);
    }
    catch (const Exception& e)
    {
        reason = utf8(e.getMessage());
    }
    catch (const std::exception& e)
    {
        reason = e.what();
    }
    CIMSERVER_LOG(Error, "cannot start: " << reason);
    // The terminal sees it too when the log goes to syslog.
    if (options.logTarget == LogTarget::Syslog)
        fprintf(stderr, "cimserver: cannot start: %s\n", reason.c_str());
    return 1;
}
