// HttpListener.h - HTTP/1.1 for the CIM server: a listening socket, a
// bounded pool of worker threads, keep-alive connections, timeouts and a
// limit on the request body. Each request goes to a CimServer: first its
// screen() (path, method, login) before any body is read, then handle().
//
// The only part of the server that sees the HTTP library.
#ifndef CIMSERVER_HTTPLISTENER_H
#define CIMSERVER_HTTPLISTENER_H

#include <cstddef>
#include <memory>
#include <string>

namespace cimserver
{

class CimServer;

class HttpListener
{
public:
    struct Settings
    {
        std::string address = "127.0.0.1";
        int port = 5988;  // 0: any free port
        size_t workerThreads = 8;
        size_t maxRequestBody = 4 * 1024 * 1024;  // larger bodies get 413
        int readTimeoutSeconds = 10;
        int writeTimeoutSeconds = 10;
        int keepAliveSeconds = 5;
        size_t keepAliveRequests = 1000;  // per connection
    };

    HttpListener(Settings settings, CimServer& server);
    ~HttpListener();
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    // Binds the socket; returns the port bound. Throws std::runtime_error.
    int bind();
    // Serves until stop(); requests under way finish first.
    void run();
    // From any thread.
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace cimserver

#endif
