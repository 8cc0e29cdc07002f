// CimHttpClient.h - a small CIM-XML over HTTP client for tests and
// benchmarks: raw requests with any headers and body, or intrinsic and
// extrinsic calls it wraps into a proper message. It keeps its connection
// alive between requests. Loopback use only; one object per thread.
//
//   CimHttpClient client(server.port(), server.user(), server.password());
//   auto r = client.intrinsic("EnumerateInstanceNames", "root/cimv2",
//                             CimHttpClient::classNameParam("Test_Sensor"));
//   EXPECT_EQ(r.status, 200);
//   EXPECT_THAT(r.body, HasSubstr("<INSTANCENAME"));
#ifndef CIMSERVER_TESTING_CIMHTTPCLIENT_H
#define CIMSERVER_TESTING_CIMHTTPCLIENT_H

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cimserver_testing
{

class CimHttpClient
{
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    struct Response
    {
        int status = 0;  // 0: no answer (connection failed)
        Headers headers;
        std::string body;
        // The value of a response header (name ignoring case).
        std::optional<std::string> header(const std::string& name) const;
    };

    // Credentials empty: no Authorization header. https: TLS, with any
    // certificate accepted (the tests' servers have self-signed ones).
    explicit CimHttpClient(int port, const std::string& user = std::string(),
                           const std::string& password = std::string(), bool https = false);
    ~CimHttpClient();
    CimHttpClient(const CimHttpClient&) = delete;
    CimHttpClient& operator=(const CimHttpClient&) = delete;

    // Any request to 127.0.0.1:port, with these headers (plus the
    // Authorization header when credentials were given).
    Response request(const std::string& method, const std::string& path, const Headers& headers,
                     const std::string& body = std::string(),
                     const std::string& contentType = kXmlContentType);

    // POST /cimom of an intrinsic call: the message around params (a
    // sequence of IPARAMVALUE elements) with the CIMOperation, CIMMethod
    // and CIMObject headers of DSP0200.
    Response intrinsic(const std::string& method, const std::string& nameSpace,
                       const std::string& params = std::string());
    // POST /cimom of an extrinsic call on className (keys: KEYBINDING
    // elements; none for a class-level call) with PARAMVALUE elements.
    Response extrinsic(const std::string& method, const std::string& nameSpace,
                       const std::string& className, const std::string& keyBindings,
                       const std::string& params = std::string());

    // The request bodies the two calls above send.
    static std::string intrinsicMessage(const std::string& method, const std::string& nameSpace,
                                        const std::string& params);
    // IPARAMVALUE helpers.
    static std::string classNameParam(const std::string& className);
    static std::string booleanParam(const std::string& name, bool value);
    static std::string stringKey(const std::string& name, const std::string& value);
    static std::string instanceNameParam(const std::string& className,
                                         const std::string& keyBindings);

    // The Authorization header's value for HTTP Basic: "Basic " and the
    // base64 of "user:password", for requests written by hand.
    static std::string basicAuthorization(const std::string& user, const std::string& password);

    static constexpr const char* kXmlContentType = "application/xml; charset=\"utf-8\"";

    // Called with every answer any client of this process receives (to
    // check the form of all the answers of a test program); empty: none.
    // Set it before clients run; it is called on the client's thread.
    static void setAnswerObserver(std::function<void(const Response&)> observer);

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace cimserver_testing

#endif
