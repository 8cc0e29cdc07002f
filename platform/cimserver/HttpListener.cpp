// HttpListener.cpp - the CIM server on GNU libmicrohttpd. This is the one
// translation unit that includes microhttpd.h.
#include "HttpListener.h"

#include "Authenticator.h"
#include "CimServer.h"
#include "Log.h"
#include "LoginThrottle.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace cimserver
{

namespace
{
using Clock = std::chrono::steady_clock;

// Threads that run the tasks given to them, in order.
class TaskPool
{
public:
    // Starts the given number of threads, each running work() until the pool is destroyed; with
    // zero threads, posted tasks wait in the queue and never run.
    explicit TaskPool(size_t threads)
    {
        for (size_t i = 0; i < threads; i++)
            _threads.emplace_back([this] { work(); });
    }
    // _stopping is set under the lock so that no worker checks the predicate and then misses the
    // wakeup. Workers still take what is queued before they return, so destruction runs every
    // pending task and only then joins.
    ~TaskPool()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        for (std::thread& t : _threads)
            t.join();
    }
    // The task is queued under the lock and the notification is sent after the lock is released.
    // One waiting worker is enough for one task; tasks start in the order posted, but with several
    // threads they may run at the same time.
    void post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _tasks.push_back(std::move(task));
        }
        _wake.notify_one();
    }

private:
    // The lock is held except while a task runs, so a running task can post() more work and other
    // workers keep taking tasks. The loop ends only once stopping is set and the queue is empty.
    void work()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;)
        {
            _wake.wait(lock, [this] { return _stopping || !_tasks.empty(); });
            // An empty queue after the wait can only mean _stopping was set; while tasks remain
            // they are run first, even during shutdown.
            if (_tasks.empty())
                return;
            std::function<void()> task = std::move(_tasks.front());
            _tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _tasks;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

// One thread that runs tasks at their time, and a routine every second.
class Timer
{
public:
    // _thread is declared last and assigned in the body, after _everySecond, the mutex and the map
    // exist, so work() never sees an unconstructed member.
    explicit Timer(std::function<void()> everySecond) : _everySecond(std::move(everySecond))
    {
        _thread = std::thread([this] { work(); });
    }
    // Once _stopping is set, work() stops waiting and runs every pending task at once, whatever
    // its time, then exits; the per-second routine does not run again.
    ~Timer()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        _thread.join();
    }
    // Tasks are keyed by due time; a multimap keeps equal times in the order given. notify_all
    // lets the worker recompute its wait in case this task is due before the one it is waiting
    // for.
    void after(std::chrono::milliseconds delay, std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _tasks.emplace(Clock::now() + delay, std::move(task));
        }
        _wake.notify_all();
    }
    // Runs every task now, and the ones given from now on at once.
    void flush()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _flushing = true;
        }
        // Once flushing, the worker waits with no deadline, so the per-second routine then runs
        // only when a task or stop() wakes the thread.
        _wake.notify_all();
    }

private:
    // Each pass sleeps until the earlier of the next second and the first task's time, runs what
    // is due, then runs the per-second routine if its second has come. The loop continues after
    // stopping until the map is empty.
    void work()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        Clock::time_point nextSecond = Clock::now() + std::chrono::seconds(1);
        while (!_stopping || !_tasks.empty())
        {
            Clock::time_point until = nextSecond;
            if (!_tasks.empty() && _tasks.begin()->first < until)
                until = _tasks.begin()->first;
            if (_flushing)
                _wake.wait(lock, [this] { return _stopping || !_tasks.empty(); });
            else if (!_stopping)
                _wake.wait_until(lock, until);
            Clock::time_point now = Clock::now();
            // Flushing or stopping makes every task due. For example, a task due 500 ms from now
            // runs at once after flush(). The lock is released around each task so that after()
            // and flush() can proceed meanwhile.
            while (!_tasks.empty() && (_flushing || _stopping || _tasks.begin()->first <= now))
            {
                std::function<void()> task = std::move(_tasks.begin()->second);
                _tasks.erase(_tasks.begin());
                lock.unlock();
                task();
                lock.lock();
            }
            // The next second is counted from now, not from the previous mark, so a late tick
            // shifts the schedule instead of catching up. A tick at 1.3 s sets the next one at 2.3
            // s.
            if (now >= nextSecond && !_stopping)
            {
                lock.unlock();
                _everySecond();
                lock.lock();
                nextSecond = now + std::chrono::seconds(1);
            }
        }
    }

    std::function<void()> _everySecond;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::multimap<Clock::time_point, std::function<void()>> _tasks;
    bool _stopping = false;
    bool _flushing = false;
    std::thread _thread;
};

// Gives the numeric text of an IPv4 or IPv6 address, or "unknown" for null, for any other family,
// or when conversion yields nothing.
std::string addressText(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (address == nullptr)
        return "unknown";
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    else if (address->sa_family == AF_INET6)
    {
        const in6_addr& a6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        // An IPv4-mapped IPv6 address from a dual-stack socket is shown as dotted IPv4 taken from
        // its last four bytes, so such a client appears in the same form as on an IPv4 socket.
        if (IN6_IS_ADDR_V4MAPPED(&a6))
            inet_ntop(AF_INET, &a6.s6_addr[12], text, sizeof text);
        else
            inet_ntop(AF_INET6, &a6, text, sizeof text);
    }
    return text[0] ? text : "unknown";
}

// The user name of Basic credentials, if there are any.
std::optional<std::string> basicUser(const std::optional<std::string>& authorization)
{
    // No Authorization header, or a scheme other than Basic (matched case-insensitively), gives
    // nullopt. Basic credentials that are empty or undecodable give an empty name, which still
    // counts as an attempt.
    if (!authorization || authorization->size() < 6 ||
        strncasecmp(authorization->c_str(), "Basic ", 6) != 0)
        return std::nullopt;
    // Extra spaces after the scheme are skipped before decoding.
    size_t start = authorization->find_first_not_of(' ', 6);
    std::string credentials;
    if (start == std::string::npos ||
        !Authenticator::decodeBase64(authorization->substr(start), credentials))
        return std::string();
    // The name is the text before the first colon, or all of it when there is none: "admin:secret"
    // gives "admin".
    std::string user = credentials.substr(0, credentials.find(':'));
    // The decoded password is wiped before the string's memory is released.
    explicit_bzero(credentials.data(), credentials.size());
    return user;
}

// The state of one request between the calls the library makes.
struct Request
{
    // In Screening and Running the connection is suspended while another thread works. Screened
    // and Done are set just before the connection is resumed, so the next library call knows what
    // to do.
    enum class Phase
    {
        Screening,  // the login check runs; the connection is set aside
        Screened,   // its outcome is in
        Body,       // reading the body
        Running,    // the operation runs; the connection is set aside
        Done        // the answer is in
    };
    Phase phase = Phase::Screening;
    // Copied from the library once. The header lookup in HttpRequest keeps a pointer to this
    // vector, which stays valid because the Request lives on the heap and is never moved.
    std::vector<std::pair<std::string, std::string>> headers;
    HttpRequest request;
    // Set when the request is answered early (limits, screen refusal) or when the operation
    // finishes.
    std::optional<HttpResponse> answer;
    std::string user;  // whom the login check let through
    // Keeps _underWay from counting the same request twice; leave() and completed() decrement only
    // when it is set.
    bool counted = false;  // among the requests stop() waits for
    // The throttle's delay already served before screening; it is subtracted from the delay of a
    // refusal.
    LoginThrottle::Delay waited{0};  // before the login check
    size_t contentLength = 0;        // as announced, once it is known to fit
};

// A connection as the header deadline sees it.
struct Connection
{
    int fd = -1;
    // True from begin() to completed(): the header deadline skips connections with a request in
    // progress.
    bool inRequest = false;  // its headers are complete
    Clock::time_point since;  // of the connection, or of the last answer
    // Set once the deadline has shut the socket, so it is shut only once.
    bool cut = false;
};
}  // namespace

class HttpListener::Impl
{
public:
    // Only stores the settings and the server; nothing is bound or started until bind() and
    // start().
    Impl(Settings settings, CimServer& server) : _settings(std::move(settings)), _server(server)
    {
    }

    // stop() ends the daemon and threads first. _socket is still open here only when bind()
    // succeeded but start() never passed it to the library.
    ~Impl()
    {
        stop();
        if (_socket >= 0)
            close(_socket);
    }

    // Resolves the address with a numeric port and tries each result in turn until one binds and
    // listens. The last failure's errno text goes into the exception. The port actually bound is
    // read back, so port 0 yields the one the kernel picked.
    int bind()
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        std::string port = std::to_string(_settings.port);
        int status = getaddrinfo(_settings.address.c_str(), port.c_str(), &hints, &found);
        if (status != 0)
            throw std::runtime_error("cannot listen on " + _settings.address + ": " +
                                     gai_strerror(status));
        std::string problem;
        for (addrinfo* a = found; a != nullptr && _socket < 0; a = a->ai_next)
        {
            // Non-blocking and close-on-exec from creation, so the socket is never inherited by
            // child processes.
            int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                            a->ai_protocol);
            if (fd < 0)
            {
                problem = std::strerror(errno);
                continue;
            }
            int yes = 1;
            // Lets a restarted server bind the port while old connections linger in TIME_WAIT.
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 128) != 0)
            {
                problem = std::strerror(errno);
                close(fd);
                continue;
            }
            _socket = fd;
        }
        freeaddrinfo(found);
        if (_socket < 0)
            throw std::runtime_error("cannot listen on " + _settings.address + ":" + port + ": " +
                                     problem);
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        getsockname(_socket, reinterpret_cast<sockaddr*>(&bound), &length);
        // The port sits at a different offset for each family, so it is read according to the
        // bound address's family.
        _port = ntohs(bound.ss_family == AF_INET6
                          ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                          : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        return _port;
    }

    // Requires bind(). The pools and the timer exist before the daemon starts because its
    // callbacks post to them from the first connection on.
    void start()
    {
        if (_socket < 0)
            throw std::runtime_error("the listener is not bound");
        _workers = std::make_unique<TaskPool>(_settings.workerThreads);
        // Login checks: more threads than password hashes may run at once
        // (the authenticator's own limit), so a login found in its cache is
        // not stuck behind hashes.
        _screeners = std::make_unique<TaskPool>(4);
        _timer = std::make_unique<Timer>([this] { everySecond(); });

        // The library polls on its own thread with epoll; suspend and resume are required by
        // setAside(). For example, maxHeaderBytes 8192 gives each connection 24576 bytes of
        // memory.
        unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL |
                         MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
        // TLS is used only when both a certificate and a key are given.
        bool tls = !_settings.certificatePem.empty() && !_settings.privateKeyPem.empty();
        if (tls)
            flags |= MHD_USE_TLS;
        // The request line and headers are read into the connection's
        // memory; the library answers 414 or 431 when they outgrow it.
        size_t memory = _settings.maxHeaderBytes + 16 * 1024;
        // The connection-start and connection-close notifications and the completion callback keep
        // _connections and _underWay current; the per-client limit is applied per IP address.
        std::vector<MHD_OptionItem> options = {
            {MHD_OPTION_EXTERNAL_LOGGER, intptr_t(&Impl::libraryLog), this},
            {MHD_OPTION_LISTEN_SOCKET, _socket, nullptr},
            {MHD_OPTION_CONNECTION_MEMORY_LIMIT, intptr_t(memory), nullptr},
            {MHD_OPTION_CONNECTION_LIMIT, intptr_t(_settings.maxConnections), nullptr},
            {MHD_OPTION_PER_IP_CONNECTION_LIMIT, intptr_t(_settings.maxConnectionsPerClient),
             nullptr},
            {MHD_OPTION_CONNECTION_TIMEOUT, intptr_t(_settings.idleTimeoutSeconds), nullptr},
            {MHD_OPTION_NOTIFY_COMPLETED, intptr_t(&Impl::completed), this},
            {MHD_OPTION_NOTIFY_CONNECTION, intptr_t(&Impl::connectionEvent), this},
        };
        if (tls)
        {
            options.push_back(
                {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(_settings.certificatePem.c_str())});
            options.push_back(
                {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(_settings.privateKeyPem.c_str())});
            // Allows TLS 1.2 and 1.3 only.
            options.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0,
                               const_cast<char*>("NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2")});
        }
        // The option array must end with MHD_OPTION_END.
        options.push_back({MHD_OPTION_END, 0, nullptr});
        // No accept-policy callback; access() handles every request. The daemon is given the
        // already listening socket, not a port.
        _daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Impl::access, this,
                                   MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
        // The threads are torn down, and _socket stays owned by this object, so the destructor
        // still closes it.
        if (_daemon == nullptr)
        {
            _timer.reset();
            _screeners.reset();
            _workers.reset();
            throw std::runtime_error(std::string("cannot serve ") + (tls ? "HTTPS" : "HTTP") +
                                     " on " + _settings.address + ":" + std::to_string(_port) +
                                     (tls ? " (is the certificate or key unusable?)" : ""));
        }
        // The library owns the socket now.
        _socket = -1;
    }

    // Does nothing unless started, so calling it again, or from the destructor, is harmless.
    // Quiescing stops new connections and hands back the listening socket, which is closed only
    // after the daemon stops.
    void stop()
    {
        if (_daemon == nullptr)
            return;
        MHD_socket listening = MHD_quiesce_daemon(_daemon);
        // Delayed answers go out now; then the requests under way end. A
        // request that begins from now on is refused.
        _timer->flush();
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _stopping = true;
            // Waits until every suspended request has been answered or finished; completed() and
            // leave() count down. Flushing first makes delayed screenings and delayed resumes run
            // now instead of holding this wait.
            _idle.wait(lock, [this] { return _underWay == 0; });
        }
        // Closes the connections that remain, including ones still idle or reading a body.
        MHD_stop_daemon(_daemon);
        _daemon = nullptr;
        if (listening != MHD_INVALID_SOCKET)
            close(listening);
        // The timer goes first; its destruction runs any task still queued.
        _timer.reset();
        _screeners.reset();
        _workers.reset();
    }

private:
    // The message is formatted into 512 bytes; longer text is truncated, and trailing newlines are
    // removed before logging.
    static void libraryLog(void* self, const char* format, va_list arguments)
    {
        (void)self;
        char text[512];
        vsnprintf(text, sizeof text, format, arguments);
        size_t n = strlen(text);
        while (n > 0 && text[n - 1] == '\n')
            text[--n] = '\0';
        CIMSERVER_LOG(Debug, "http: " << text);
    }

    // Runs on the library's thread and keeps _connections under _mutex, because everySecond()
    // reads the map on the timer thread. A start records the socket and the time; any other code
    // drains and forgets the connection.
    static void connectionEvent(void* cls, MHD_Connection* connection, void** socketContext,
                                MHD_ConnectionNotificationCode code)
    {
        auto* self = static_cast<Impl*>(cls);
        std::lock_guard<std::mutex> lock(self->_mutex);
        if (code == MHD_CONNECTION_NOTIFY_STARTED)
        {
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            Connection& c = self->_connections[connection];
            c.fd = info ? info->connect_fd : -1;
            c.since = Clock::now();
        }
        else
        {
            // Told before the library closes the socket: the deadline never
            // shuts a socket that is no longer this connection's.
            auto it = self->_connections.find(connection);
            if (it != self->_connections.end())
            {
                drain(it->second.fd);
                self->_connections.erase(it);
            }
        }
        (void)socketContext;
    }

    // Before a close: the answer goes out now, and what the client sent on
    // that was not read is dropped, so that the close is a FIN. Closing
    // with unread bytes would reset the connection, and the reset can
    // overtake an answer not yet sent.
    static void drain(int fd)
    {
        // Does nothing without a socket. TCP_NODELAY pushes out a queued answer. Reading stops at
        // about 1 MiB (64 reads of 16 KiB) or when nothing is ready, so a client that keeps
        // sending cannot hold the library's thread.
        if (fd < 0)
            return;
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        char buffer[16384];
        for (size_t total = 0; total < 1024 * 1024;)
        {
            ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0)
                break;
            total += size_t(n);
        }
    }

    // Connections whose request line and headers are late get their socket
    // shut; the library then closes them.
    void everySecond()
    {
        // Also drives the throttle's tick on the timer thread. With headerTimeoutSeconds 10, a
        // connection opened at t=0 that has not completed its headers is shut at the first tick
        // from t=10 on, so a cut can come up to about a second late.
        if (_settings.throttle)
            _settings.throttle->tick();
        Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(_mutex);
        for (auto& entry : _connections)
        {
            Connection& c = entry.second;
            if (!c.inRequest && !c.cut && c.fd >= 0 &&
                now - c.since >= std::chrono::seconds(_settings.headerTimeoutSeconds))
            {
                shutdown(c.fd, SHUT_RDWR);
                c.cut = true;
            }
        }
    }

    // Called when a request ends, answered or aborted. Restarting the connection's clock gives the
    // next request on a kept-alive connection the full header deadline. A counted request is
    // counted down, waking stop() at zero, and the Request is deleted here and nowhere else.
    static void completed(void* cls, MHD_Connection* connection, void** context,
                          MHD_RequestTerminationCode code)
    {
        (void)code;
        auto* self = static_cast<Impl*>(cls);
        auto* request = static_cast<Request*>(*context);
        *context = nullptr;
        std::lock_guard<std::mutex> lock(self->_mutex);
        auto it = self->_connections.find(connection);
        if (it != self->_connections.end())
        {
            it->second.inRequest = false;
            it->second.since = Clock::now();
        }
        if (request)
        {
            if (request->counted && --self->_underWay == 0)
                self->_idle.notify_all();
            delete request;
        }
    }

    // Null names or values become empty strings; order is kept, and returning MHD_YES continues
    // the iteration.
    static MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, const char* value)
    {
        static_cast<Request*>(cls)->headers.emplace_back(key ? key : "", value ? value : "");
        return MHD_YES;
    }

    // The library calls this several times for each request. No exception may cross into the C
    // library, so one is logged and MHD_NO closes the connection.
    static MHD_Result access(void* cls, MHD_Connection* connection, const char* url,
                             const char* method, const char* version, const char* uploadData,
                             size_t* uploadSize, void** context)
    {
        (void)version;
        auto* self = static_cast<Impl*>(cls);
        try
        {
            return self->onRequest(connection, url, method, uploadData, uploadSize, context);
        }
        catch (const std::exception& e)
        {
            CIMSERVER_LOG(Error, "request failed: " << e.what());
            return MHD_NO;
        }
    }

    // The first call of a request has no context and goes to begin(); later calls continue by
    // phase.
    MHD_Result onRequest(MHD_Connection* connection, const char* url, const char* method,
                         const char* uploadData, size_t* uploadSize, void** context)
    {
        auto* request = static_cast<Request*>(*context);
        if (request == nullptr)
            return begin(connection, url, method, context);
        switch (request->phase)
        {
        // The connection is suspended while a thread works; there is nothing to do until it is
        // resumed.
        case Request::Phase::Screening:
        case Request::Phase::Running:
            return MHD_YES;
        // First call after screening: a refusal is sent, or body reading starts and the request
        // stops being counted.
        case Request::Phase::Screened:
            if (request->answer)
                return answer(connection, std::move(*request->answer));
            request->phase = Request::Phase::Body;
            request->request.body.reserve(request->contentLength);
            leave(*request);
            // The resumed call may carry no data; the body then arrives in the next calls.
            if (*uploadSize == 0)
                return MHD_YES;
            [[fallthrough]];
        // The library hands over the body in pieces, then calls with *uploadSize 0 at the end. A
        // Content-Length body was already checked in begin(); this catches chunked ones: with a 1
        // MiB limit, 900 KiB held and a 200 KiB piece, the connection closes.
        case Request::Phase::Body:
            if (*uploadSize > 0)
            {
                // Past the limit in chunks: the library cannot answer in the
                // middle of a body, so the connection closes unanswered.
                if (request->request.body.size() + *uploadSize > _settings.maxRequestBody)
                {
                    CIMSERVER_LOG(Info, "a chunked request body from "
                                            << request->request.remoteAddress
                                            << " passed the limit; connection closed");
                    return MHD_NO;
                }
                request->request.body.append(uploadData, *uploadSize);
                *uploadSize = 0;
                return MHD_YES;
            }
            // The body is complete: the operation runs on a worker, and the connection stays
            // suspended until operate() resumes it.
            request->phase = Request::Phase::Running;
            if (!setAside(connection, *request))
                return answer(connection, stopping());
            _workers->post([this, connection, request] { operate(connection, request); });
            return MHD_YES;
        case Request::Phase::Done:
            return answer(connection, std::move(*request->answer));
        }
        return MHD_NO;
    }

    // The request line and headers are in.
    MHD_Result begin(MHD_Connection* connection, const char* url, const char* method,
                     void** context)
    {
        auto request = std::make_unique<Request>();
        {
            // Stops the header deadline for this connection now that its headers are in.
            std::lock_guard<std::mutex> lock(_mutex);
            auto it = _connections.find(connection);
            if (it != _connections.end())
                it->second.inRequest = true;
        }
        // The count of header lines is compared with the limit below.
        size_t lines = size_t(MHD_get_connection_values(connection, MHD_HEADER_KIND,
                                                        &Impl::collectHeader, request.get()));
        const MHD_ConnectionInfo* size =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
        const MHD_ConnectionInfo* client =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        HttpRequest& r = request->request;
        r.method = method ? method : "";
        r.path = url ? url : "";
        r.remoteAddress = addressText(client ? client->client_addr : nullptr);
        const auto* headers = &request->headers;
        // Lookup is case-insensitive and the first match wins.
        r.header = [headers](const std::string& name) -> std::optional<std::string> {
            for (const auto& h : *headers)
            {
                if (strcasecmp(h.first.c_str(), name.c_str()) == 0)
                    return h.second;
            }
            return std::nullopt;
        };
        // From here the library's context owns the Request, so the early answers below leave
        // completed() to delete it.
        Request* raw = request.release();
        *context = raw;

        // With maxHeaderLines 100, a request of 101 header lines is answered 431 before anything
        // else is read.
        if (lines > _settings.maxHeaderLines ||
            (size && size->header_size > _settings.maxHeaderBytes))
            return answer(connection, CimServer::httpError(431, "the request has more than " +
                                                          std::to_string(_settings.maxHeaderLines) +
                                                          " header lines or " +
                                                          std::to_string(_settings.maxHeaderBytes) +
                                                          " bytes of headers"));
        // The library has checked the Content-Length is a number.
        std::optional<std::string> length = r.header("Content-Length");
        if (length)
        {
            unsigned long long bytes = strtoull(length->c_str(), nullptr, 10);
            // More than 18 digits is refused before strtoull could saturate: "9999999999999999999"
            // gets 413 without being compared.
            if (length->size() > 18 || bytes > _settings.maxRequestBody)
                return answer(connection, tooLarge());
            raw->contentLength = size_t(bytes);
        }

        // Only requests that carry credentials can be delayed by the throttle.
        LoginThrottle::Delay delay(0);
        std::optional<std::string> authorization = r.header("Authorization");
        if (_settings.throttle && authorization)
            delay = _settings.throttle->delayBefore(r.remoteAddress);
        raw->waited = delay;
        // No password to check, or one the authenticator remembers: screened
        // here and now (metrics excepted: their text may take a while).
        if (delay.count() == 0 && r.path != CimServer::kMetricsPath &&
            (!authorization || (_settings.quickLogin && _settings.quickLogin(*authorization))))
        {
            // The screen runs on the library's thread; an accepted request goes straight to its
            // body without being suspended.
            decide(*raw);
            if (raw->answer)
                return answer(connection, std::move(*raw->answer));
            raw->phase = Request::Phase::Body;
            r.body.reserve(raw->contentLength);
            return MHD_YES;
        }
        // The login check may compute a password hash: on a thread of its
        // own, after the delay the client's address has earned.
        if (!setAside(connection, *raw))
            return answer(connection, stopping());
        // The check goes to the screeners; a delayed one passes through the timer first, so no
        // hash ever runs on the timer thread.
        auto screen = [this, connection, raw] {
            _screeners->post([this, connection, raw] { this->screen(connection, raw); });
        };
        if (delay.count() > 0)
            _timer->after(delay, screen);
        else
            screen();
        // The connection is suspended; screen() resumes it.
        return MHD_YES;
    }

    void screen(MHD_Connection* connection, Request* request)
    {
        // Runs on a screener thread. The phase is set before the resume so the next call sees
        // Screened; a refusal is resumed only after its delay.
        LoginThrottle::Delay delay = decide(*request);
        request->phase = Request::Phase::Screened;
        if (delay.count() > 0)
            _timer->after(delay, [connection] { MHD_resume_connection(connection); });
        else
            MHD_resume_connection(connection);
    }

    // The screen's answer, if any, goes into request; returns how long a
    // refused login's answer waits.
    LoginThrottle::Delay decide(Request& r)
    {
        Request* request = &r;
        LoginThrottle::Delay delay(0);
        try
        {
            // The screen sets the answer when it refuses, and the user when it lets the request
            // through.
            request->answer = _server.screen(request->request, request->user);
        }
        catch (const std::exception& e)
        {
            CIMSERVER_LOG(Error, "request failed: " << e.what());
            request->answer = CimServer::httpError(500, "internal error");
        }
        // The throttle is fed only for Basic credentials. If failed() asks for 8 s and 3 s were
        // already waited, the refusal waits 5 s; after 10 s waited, it waits 0.
        std::optional<std::string> attempted = basicUser(request->request.header("Authorization"));
        if (_settings.throttle && attempted)
        {
            // The refusal waits as long as the name's failures ask, less
            // what the address's failures have made it wait already.
            if (request->answer && request->answer->status == 401)
                delay = std::max(LoginThrottle::Delay(0),
                                 _settings.throttle->failed(request->request.remoteAddress,
                                                            *attempted) -
                                     request->waited);
            else
                _settings.throttle->succeeded(request->request.remoteAddress);
        }
        return delay;
    }

    // Runs on a worker thread; an exception becomes a 500. The phase is set before the resume so
    // the next call sends the answer.
    void operate(MHD_Connection* connection, Request* request)
    {
        try
        {
            request->answer = _server.operation(request->request, request->user);
        }
        catch (const std::exception& e)
        {
            CIMSERVER_LOG(Error, "request failed: " << e.what());
            request->answer = CimServer::httpError(500, "internal error");
        }
        request->phase = Request::Phase::Done;
        MHD_resume_connection(connection);
    }

    // The connection waits, out of the event loop, for a thread's result;
    // stop() waits for the request. False once the listener stops.
    bool setAside(MHD_Connection* connection, Request& request)
    {
        {
            // Once stopping, nothing more is suspended; the caller answers 503 instead.
            std::lock_guard<std::mutex> lock(_mutex);
            if (_stopping)
                return false;
            if (!request.counted)
                _underWay++;
            request.counted = true;
        }
        // Suspended outside the lock, after the request is counted, so stop() cannot miss it.
        MHD_suspend_connection(connection);
        return true;
    }

    static HttpResponse stopping()
    {
        return CimServer::httpError(503, "the server is stopping");
    }

    // A request that reads its body is not waited for by stop().
    void leave(Request& request)
    {
        // Sets the request aside from stop()'s count while the body is read, so a client that
        // sends it slowly does not hold stop() up; setAside() counts it again once the body is
        // complete.
        std::lock_guard<std::mutex> lock(_mutex);
        if (request.counted && --_underWay == 0)
            _idle.notify_all();
        request.counted = false;
    }

    HttpResponse tooLarge() const
    {
        return CimServer::httpError(413, "the request body is larger than " +
                                   std::to_string(_settings.maxRequestBody) + " bytes");
    }

    // Queues the answer. From 400 on, the connection closes after it: what
    // follows a refused request cannot be told from a next one.
    static MHD_Result answer(MHD_Connection* connection, HttpResponse response)
    {
        // The body moves to the heap, and the library frees it through the callback when the
        // response is destroyed, so it is not copied.
        auto* body = new std::string(std::move(response.body));
        MHD_Response* r = MHD_create_response_from_buffer_with_free_callback_cls(
            body->size(), body->data(), [](void* text) { delete static_cast<std::string*>(text); },
            body);
        // Without a response the body is freed here, and MHD_NO closes the connection.
        if (r == nullptr)
        {
            delete body;
            return MHD_NO;
        }
        // The library refuses an empty value, which some headers need (an
        // M-POST's Ext): a blank says the same, as readers trim it.
        for (const auto& h : response.headers)
            MHD_add_response_header(r, h.first.c_str(), h.second.empty() ? " " : h.second.c_str());
        if (!response.contentType.empty())
            MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, response.contentType.c_str());
        if (response.status >= 400)
            MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
        // The library keeps its own reference to a queued response, so releasing ours at once is
        // enough.
        MHD_Result queued = MHD_queue_response(connection, unsigned(response.status), r);
        MHD_destroy_response(r);
        return queued;
    }

    Settings _settings;
    CimServer& _server;
    // -1 until bind(), and -1 again once start() hands the socket to the library.
    int _socket = -1;
    int _port = 0;
    MHD_Daemon* _daemon = nullptr;
    std::unique_ptr<TaskPool> _workers;
    std::unique_ptr<TaskPool> _screeners;
    std::unique_ptr<Timer> _timer;

    // Guards _underWay, _stopping, _connections and the Connection entries, which the library,
    // screener, worker and timer threads all touch.
    std::mutex _mutex;
    std::condition_variable _idle;
    size_t _underWay = 0;
    bool _stopping = false;
    // Keyed by the library's connection handle, from its start notification until it closes.
    std::unordered_map<MHD_Connection*, Connection> _connections;
};

// bind() must come before start(); stop() may be called more than once, and destruction calls it
// too.
HttpListener::HttpListener(Settings settings, CimServer& server)
    : _impl(std::make_unique<Impl>(std::move(settings), server))
{
}

HttpListener::~HttpListener() = default;

int HttpListener::bind()
{
    return _impl->bind();
}

void HttpListener::start()
{
    _impl->start();
}

void HttpListener::stop()
{
    _impl->stop();
}

}  // namespace cimserver
