// CimHttpClient.cpp - on cpp-httplib's client (with OpenSSL for HTTPS).
#include "CimHttpClient.h"

#define CPPHTTPLIB_OPENSSL_SUPPORT
#include <httplib.h>

#include <signal.h>
#include <strings.h>

namespace cimserver_testing
{

namespace
{
// Emits one NAMESPACE element per '/'-separated part. "root/cimv2" gives NAME="root" then
// NAME="cimv2". Because the loop runs while start <= size, an empty name still yields one element
// with an empty NAME, and a trailing '/' adds an empty last part.
std::string namespaceElements(const std::string& nameSpace)
{
    std::string out = "<LOCALNAMESPACEPATH>";
    size_t start = 0;
    while (start <= nameSpace.size())
    {
        size_t slash = nameSpace.find('/', start);
        if (slash == std::string::npos)
            slash = nameSpace.size();
        out += "<NAMESPACE NAME=\"" + nameSpace.substr(start, slash - start) + "\"/>";
        start = slash + 1;
    }
    return out + "</LOCALNAMESPACEPATH>";
}

// Keeps letters, digits, '_', '.' and '-', and writes every other byte as %XX in uppercase hex.
// "root/cimv2" becomes "root%2Fcimv2", since '/' is 0x2F.
std::string percentEscaped(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        if (isalnum(c) || c == '_' || c == '.' || c == '-')
            out += char(c);
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// One observer for the whole process, shared by every CimHttpClient. It sees only requests that
// got an answer.
std::function<void(const CimHttpClient::Response&)> g_answerObserver;

// Every request carries the same fixed MESSAGE ID.
std::string envelope(const std::string& call)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
           "<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><MESSAGE ID=\"42\" "
           "PROTOCOLVERSION=\"1.0\"><SIMPLEREQ>" +
           call + "</SIMPLEREQ></MESSAGE></CIM>\n";
}
}  // namespace

// Compares header names without regard to case and returns the first match, so "content-type"
// finds "Content-Type".
std::optional<std::string> CimHttpClient::Response::header(const std::string& name) const
{
    for (const auto& h : headers)
    {
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0)
            return h.second;
    }
    return std::nullopt;
}

class CimHttpClient::Impl
{
public:
    Impl(int port, const std::string& user, const std::string& password, bool https)
        : client((https ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port))
    {
        client.enable_server_certificate_verification(false);
        // A server that refuses a request closes the connection, maybe
        // while the body is still being sent: an error, not a signal.
        signal(SIGPIPE, SIG_IGN);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_connection_timeout(5);
        client.set_read_timeout(30);
        // An empty user sends no Authorization header, which lets tests make requests without a
        // login.
        if (!user.empty())
            client.set_basic_auth(user.c_str(), password.c_str());
    }

    httplib::Client client;
};

CimHttpClient::CimHttpClient(int port, const std::string& user, const std::string& password,
                             bool https)
    : _impl(std::make_unique<Impl>(port, user, password, https))
{
}

CimHttpClient::~CimHttpClient() = default;

CimHttpClient::Response CimHttpClient::request(const std::string& method, const std::string& path,
                                               const Headers& headers, const std::string& body,
                                               const std::string& contentType)
{
    httplib::Request req;
    req.method = method;
    req.path = path;
    for (const auto& h : headers)
        req.headers.emplace(h.first, h.second);
    // A POST always gets a body and its Content-Type, even an empty one. Other methods carry a
    // body only when one is given.
    if (!body.empty() || method == "POST")
    {
        req.body = body;
        if (!contentType.empty())
            req.headers.emplace("Content-Type", contentType);
    }
    httplib::Result result = _impl->client.send(req);
    Response response;
    // A transport failure, such as a refused connection or a timeout, returns a
    // default-constructed Response and does not call the observer.
    if (!result)
        return response;
    response.status = result->status;
    for (const auto& h : result->headers)
        response.headers.emplace_back(h.first, h.second);
    response.body = result->body;
    if (g_answerObserver)
        g_answerObserver(response);
    return response;
}

void CimHttpClient::setAnswerObserver(std::function<void(const Response&)> observer)
{
    g_answerObserver = std::move(observer);
}

std::string CimHttpClient::intrinsicMessage(const std::string& method, const std::string& nameSpace,
                                            const std::string& params)
{
    return envelope("<IMETHODCALL NAME=\"" + method + "\">" + namespaceElements(nameSpace) +
                    params + "</IMETHODCALL>");
}

// The CIMObject header carries the namespace percent-escaped, while the XML body carries it as
// NAMESPACE elements.
CimHttpClient::Response CimHttpClient::intrinsic(const std::string& method,
                                                 const std::string& nameSpace,
                                                 const std::string& params)
{
    return request("POST", "/cimom",
                   {{"CIMOperation", "MethodCall"},
                    {"CIMMethod", method},
                    {"CIMObject", percentEscaped(nameSpace)}},
                   intrinsicMessage(method, nameSpace, params));
}

CimHttpClient::Response CimHttpClient::extrinsic(const std::string& method,
                                                 const std::string& nameSpace,
                                                 const std::string& className,
                                                 const std::string& keyBindings,
                                                 const std::string& params)
{
    // With no key bindings the method is called on the class; with key bindings it is called on
    // the instance they name.
    std::string target = keyBindings.empty()
                             ? "<LOCALCLASSPATH>" + namespaceElements(nameSpace) +
                                   "<CLASSNAME NAME=\"" + className + "\"/></LOCALCLASSPATH>"
                             : "<LOCALINSTANCEPATH>" + namespaceElements(nameSpace) +
                                   "<INSTANCENAME CLASSNAME=\"" + className + "\">" + keyBindings +
                                   "</INSTANCENAME></LOCALINSTANCEPATH>";
    std::string body =
        envelope("<METHODCALL NAME=\"" + method + "\">" + target + params + "</METHODCALL>");
    return request("POST", "/cimom",
                   {{"CIMOperation", "MethodCall"},
                    {"CIMMethod", method},
                    {"CIMObject", percentEscaped(nameSpace + ":" + className)}},
                   body);
}

std::string CimHttpClient::classNameParam(const std::string& className)
{
    return "<IPARAMVALUE NAME=\"ClassName\"><CLASSNAME NAME=\"" + className + "\"/></IPARAMVALUE>";
}

std::string CimHttpClient::booleanParam(const std::string& name, bool value)
{
    return "<IPARAMVALUE NAME=\"" + name + "\"><VALUE>" + (value ? "TRUE" : "FALSE") +
           "</VALUE></IPARAMVALUE>";
}

std::string CimHttpClient::stringKey(const std::string& name, const std::string& value)
{
    return "<KEYBINDING NAME=\"" + name + "\"><KEYVALUE VALUETYPE=\"string\">" + value +
           "</KEYVALUE></KEYBINDING>";
}

// Base64-encodes "user:password" three bytes at a time, padding the last group with '='. "a:b"
// (0x61 0x3A 0x62) packs to 0x613A62, whose 6-bit groups 24, 19, 41, 34 give "YTpi". A two-byte
// tail such as "a:" gives "YTo=".
std::string CimHttpClient::basicAuthorization(const std::string& user, const std::string& password)
{
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string text = user + ":" + password;
    std::string out = "Basic ";
    for (size_t i = 0; i < text.size(); i += 3)
    {
        unsigned value = unsigned(static_cast<unsigned char>(text[i])) << 16;
        if (i + 1 < text.size())
            value |= unsigned(static_cast<unsigned char>(text[i + 1])) << 8;
        if (i + 2 < text.size())
            value |= static_cast<unsigned char>(text[i + 2]);
        out += kDigits[value >> 18];
        out += kDigits[(value >> 12) & 63];
        out += i + 1 < text.size() ? kDigits[(value >> 6) & 63] : '=';
        out += i + 2 < text.size() ? kDigits[value & 63] : '=';
    }
    return out;
}

std::string CimHttpClient::instanceNameParam(const std::string& className,
                                             const std::string& keyBindings)
{
    return "<IPARAMVALUE NAME=\"InstanceName\"><INSTANCENAME CLASSNAME=\"" + className + "\">" +
           keyBindings + "</INSTANCENAME></IPARAMVALUE>";
}

}  // namespace cimserver_testing
