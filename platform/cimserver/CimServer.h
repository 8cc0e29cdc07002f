// CimServer.h - one HTTP request in, one HTTP response out: authentication,
// the CIM operation headers of DMTF DSP0200, then decoder, dispatcher and
// encoder. Knows nothing of sockets (HttpListener carries the bytes), so
// tests can drive it directly.
//
// Requests come as POST, or as M-POST, the extension form of DSP0200
// (RFC 2774): its Man header names the CIM mapping
// "http://www.dmtf.org/cim/mapping/http/v1.0" with a header prefix
// (";ns=73"), and the CIM headers carry that prefix ("73-CIMOperation",
// "73-CIMMethod", "73-CIMObject", ...), as do those of the answer, which
// also has an empty Ext header. An M-POST without a valid Man header gets
// 400; the other methods HTTP defines get 405, unknown ones 501 (after
// which a client falls back from M-POST to POST).
#ifndef CIMSERVER_CIMSERVER_H
#define CIMSERVER_CIMSERVER_H

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cimserver
{

class Authenticator;
class Dispatcher;

struct HttpRequest
{
    std::string method;
    std::string path;
    // The value of a header (name compared ignoring case), if present.
    std::function<std::optional<std::string>(const std::string&)> header;
    std::string body;
    std::string remoteAddress;
};

struct HttpResponse
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType;
    std::string body;
};

class CimServer
{
public:
    static constexpr const char* kPath = "/cimom";
    static constexpr const char* kRealm = "CIM server";
    static constexpr const char* kCimMapping = "http://www.dmtf.org/cim/mapping/http/v1.0";
    static constexpr const char* kXmlContentType = "application/xml; charset=\"utf-8\"";
    // Prometheus metrics: GET, with the same login as CIM operations.
    static constexpr const char* kMetricsPath = "/metrics";
    static constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

    // authenticator null: authentication is off.
    CimServer(Dispatcher& dispatcher, Authenticator* authenticator);

    HttpResponse handle(const HttpRequest& request);

    // The checks that need no body: path, method (and an M-POST's Man
    // header) and login. Returns the refusal, or nothing when the request
    // may go on; user receives the authenticated user. The listener runs
    // this before it reads a body. A request for /metrics needs no body:
    // its answer comes from here.
    std::optional<HttpResponse> screen(const HttpRequest& request, std::string& user);

    // What GET /metrics answers (Prometheus's text format); without one
    // the path is not served.
    void setMetrics(std::function<std::string()> metrics) { _metrics = std::move(metrics); }

    // A plain-text HTTP error (used by the listener too).
    static HttpResponse httpError(int status, const std::string& message,
                                  const std::string& cimError = std::string());

    // The header prefix ("73-") that an M-POST's Man header declares for
    // the CIM mapping; nothing when the header is missing or declares none
    // (a prefix is two or more digits).
    static std::optional<std::string> extensionPrefix(const HttpRequest& request);

    // The CIM operation of a request that screen() let through for user
    // (the listener screens once, before it reads the body).
    HttpResponse operation(const HttpRequest& request, const std::string& user);

private:
    using HeaderLookup = std::function<std::optional<std::string>(const std::string&)>;
    // The operation of a request whose CIM headers cimHeader gives by
    // their names without a prefix.
    HttpResponse carryOut(const HttpRequest& request, const HeaderLookup& cimHeader,
                          const std::string& user);
    // The login check; the refusal (401), or nothing when accepted.
    std::optional<HttpResponse> login(const HttpRequest& request, std::string& user);
    HttpResponse metrics(const HttpRequest& request, std::string& user);

    Dispatcher& _dispatcher;
    Authenticator* _authenticator;
    std::function<std::string()> _metrics;
};

}  // namespace cimserver

#endif
