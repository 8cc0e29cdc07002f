// HttpListener.cpp - the CIM server on cpp-httplib. This is the one
// translation unit that includes httplib.h.
#include "HttpListener.h"

#include "CimServer.h"
#include "Log.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace cimserver
{

namespace
{
// The request without its body.
HttpRequest toHttpRequest(const httplib::Request& req)
{
    HttpRequest request;
    request.method = req.method;
    request.path = req.path;
    request.remoteAddress = req.remote_addr;
    request.header = [&req](const std::string& name) -> std::optional<std::string> {
        if (!req.has_header(name.c_str()))
            return std::nullopt;
        return req.get_header_value(name.c_str());
    };
    return request;
}

const char* reasonPhrase(int status)
{
    switch (status)
    {
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "HTTP error";
    }
}

void fill(httplib::Response& res, const HttpResponse& response)
{
    res.status = response.status;
    for (const auto& h : response.headers)
        res.set_header(h.first.c_str(), h.second);
    res.set_content(response.body, response.contentType.c_str());
}
}  // namespace

class HttpListener::Impl
{
public:
    Impl(Settings settings, CimServer& server) : _settings(std::move(settings)), _server(server)
    {
        size_t threads = _settings.workerThreads;
        _http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        _http.set_payload_max_length(_settings.maxRequestBody);
        _http.set_read_timeout(_settings.readTimeoutSeconds);
        _http.set_write_timeout(_settings.writeTimeoutSeconds);
        _http.set_keep_alive_timeout(_settings.keepAliveSeconds);
        _http.set_keep_alive_max_count(_settings.keepAliveRequests);
        // SO_REUSEADDR only: the library's default adds SO_REUSEPORT, which
        // would let a second server share the port. No Nagle delay: a
        // response goes out as headers and body in two writes, and the
        // connections inherit the option from the listening socket.
        _http.set_socket_options([](int sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        });

        // Path, method and login are checked before a body is read.
        _http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            std::string user;
            std::optional<HttpResponse> refused = _server.screen(toHttpRequest(req), user);
            if (!refused)
                return httplib::Server::HandlerResponse::Unhandled;
            // The body, if any, is left unread.
            refuse(res, *refused);
            return httplib::Server::HandlerResponse::Handled;
        });
        // The body is read here, bounded whether it comes with a length or
        // in chunks.
        _http.Post(CimServer::kPath, [this](const httplib::Request& req, httplib::Response& res,
                                            const httplib::ContentReader& reader) {
            HttpRequest request = toHttpRequest(req);
            bool tooLarge = false;
            bool complete = reader([&](const char* data, size_t length) {
                tooLarge = request.body.size() + length > _settings.maxRequestBody;
                if (!tooLarge)
                    request.body.append(data, length);
                return !tooLarge;
            });
            if (complete)
            {
                fill(res, _server.handle(request));
                return;
            }
            refuse(res, tooLarge || res.status == 413
                            ? CimServer::httpError(
                                  413, "the request body is larger than " +
                                           std::to_string(_settings.maxRequestBody) + " bytes")
                            : CimServer::httpError(400, "the request body is incomplete"));
        });
        // Errors the HTTP layer answers itself (a malformed request line or
        // header) get a text.
        _http.set_error_handler(httplib::Server::HandlerWithResponse(
            [](const httplib::Request&, httplib::Response& res) {
                if (!res.body.empty())
                    return httplib::Server::HandlerResponse::Unhandled;
                res.set_content(std::to_string(res.status) + " " + reasonPhrase(res.status) + "\n",
                                "text/plain; charset=utf-8");
                return httplib::Server::HandlerResponse::Handled;
            }));
        _http.set_exception_handler(
            [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
                std::string reason = "unknown exception";
                try
                {
                    std::rethrow_exception(error);
                }
                catch (const std::exception& e)
                {
                    reason = e.what();
                }
                catch (...)
                {
                }
                CIMSERVER_LOG(Error, "request failed: " << reason);
                fill(res, CimServer::httpError(500, "internal error"));
            });
    }

    int bind()
    {
        errno = 0;
        int port = _settings.port;
        if (port == 0)
            port = _http.bind_to_any_port(_settings.address);
        else if (!_http.bind_to_port(_settings.address, port))
            port = -1;
        if (port <= 0)
            throw std::runtime_error("cannot listen on " + _settings.address + ":" +
                                     std::to_string(_settings.port) +
                                     (errno ? std::string(": ") + std::strerror(errno) : ""));
        _port = port;
        return port;
    }

    void run() { _http.listen_after_bind(); }

    void stop()
    {
        _http.stop();
        shutdownReading(_port);
    }

private:
    // Shuts the reading side of every accepted connection to port: a
    // worker waiting on an idle keep-alive connection for the next request
    // notices the stop at once, not when the connection times out, while
    // a response under way can still be written.
    static void shutdownReading(int port)
    {
        DIR* fds = opendir("/proc/self/fd");
        if (fds == nullptr)
            return;
        while (dirent* entry = readdir(fds))
        {
            int fd = atoi(entry->d_name);
            struct stat st;
            if (fd <= STDERR_FILENO || fd == dirfd(fds) || fstat(fd, &st) != 0 ||
                !S_ISSOCK(st.st_mode))
                continue;
            int listening = 0;
            socklen_t size = sizeof listening;
            if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening)
                continue;
            if (localPort(fd) == port)
                shutdown(fd, SHUT_RD);
        }
        closedir(fds);
    }

    // The port of a socket's local address; -1 when it has none.
    static int localPort(int fd)
    {
        sockaddr_storage address;
        socklen_t length = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return -1;
        if (address.ss_family == AF_INET)
            return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        if (address.ss_family == AF_INET6)
            return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
        return -1;
    }

    // Answers with a refusal and asks the client to close the connection:
    // what is left of the request cannot be told from a next one.
    static void refuse(httplib::Response& res, const HttpResponse& refusal)
    {
        fill(res, refusal);
        res.set_header("Connection", "close");
    }

    Settings _settings;
    CimServer& _server;
    int _port = 0;
    httplib::Server _http;
};

HttpListener::HttpListener(Settings settings, CimServer& server)
    : _impl(std::make_unique<Impl>(std::move(settings), server))
{
}

HttpListener::~HttpListener() = default;

int HttpListener::bind()
{
    return _impl->bind();
}

void HttpListener::run()
{
    _impl->run();
}

void HttpListener::stop()
{
    _impl->stop();
}

}  // namespace cimserver
