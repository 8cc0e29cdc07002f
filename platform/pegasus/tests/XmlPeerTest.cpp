// CIM-XML against a real client: wbemcli sends its requests to a loopback
// responder; the requests are read with XmlReader, the answers written with
// XmlWriter, and wbemcli's view of the answers is checked.
#include <Pegasus/Common/CIMClass.h>
#include <Pegasus/Common/CIMInstance.h>
#include <Pegasus/Common/XmlReader.h>
#include <Pegasus/Common/XmlWriter.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include "hwmon_testing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Runs the wbemcli command-line client against an in-process HTTP responder on the loopback
// interface, so CIM-XML written by XmlWriter and read by XmlReader is checked against an
// independent implementation. LoopbackResponder owns a listening socket and a thread that polls it
// and its connections, reads each HTTP request, parses the body into an XmlDocument and returns
// whatever the test's handler writes. Helpers walk the parsed request to the call element, its
// NAME attribute and named IPARAMVALUEs, and response wraps returned content in a CIM message.
// Each test checks the request inside its handler, then compares wbemcli's standard output and
// expects no recorded handler errors.
PEGASUS_USING_PEGASUS;

namespace
{
// SetUp fails the test when nothing executable is at this path.
const char kWbemcli[] = "/usr/bin/wbemcli";

std::string str(const String& s)
{
    return std::string(s.getCString());
}

// Answers CIM-XML requests on 127.0.0.1 with the answer of a handler,
// on as many connections and requests as the client makes.
class LoopbackResponder
{
public:
    // The handler receives the parsed request body and returns the complete XML response body.
    typedef std::function<std::string(const XmlDocument& request)> Handler;

    explicit LoopbackResponder(Handler handler) : _handler(std::move(handler))
    {
        // addr starts zeroed, so the bind below uses port 0 and the system picks a free port,
        // which getsockname then reads back.
        _listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        // Any failure in socket setup throws with errno's text, before the serving thread exists.
        if (_listener < 0 || bind(_listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            listen(_listener, 4) != 0 ||
            getsockname(_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error(std::string("loopback listener: ") + std::strerror(errno));
        _port = ntohs(addr.sin_port);
        // Starting the thread last means serve sees a listening socket and url already has its
        // port.
        _thread = std::thread([this] { serve(); });
    }

    ~LoopbackResponder()
    {
        // serve checks _stop between polls of at most 50 ms, so the join returns soon unless a
        // request is being read; the listener is closed only after the thread is done with it.
        _stop = true;
        _thread.join();
        close(_listener);
    }

    // url("") gives the host and port prefix, which the tests strip of its scheme to match
    // wbemcli's output.
    std::string url(const std::string& objectPath) const
    {
        return "http://127.0.0.1:" + std::to_string(_port) + "/" + objectPath;
    }

    // What went wrong while answering, if anything.
    std::string errors()
    {
        // Locked because answer appends to _errors from the serving thread.
        std::lock_guard<std::mutex> lock(_mutex);
        return _errors;
    }

private:
    void serve()
    {
        // Open connections; each round polls the listener at index 0 and then every client.
        std::vector<int> clients;
        while (!_stop)
        {
            std::vector<pollfd> fds{{_listener, POLLIN, 0}};
            for (int c : clients)
                fds.push_back({c, POLLIN, 0});
            // The 50 ms timeout lets the loop notice _stop; a timeout or poll error just starts
            // another round.
            if (poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN)
            {
                int c = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0)
                    clients.push_back(c);
            }
            // Any event on a client, whether data, hangup or error, leads to an answer attempt,
            // and a failed answer closes the connection and drops it from clients.
            for (size_t i = 1; i < fds.size(); i++)
            {
                if (fds[i].revents && !answer(fds[i].fd))
                {
                    close(fds[i].fd);
                    clients.erase(std::find(clients.begin(), clients.end(), fds[i].fd));
                }
            }
        }
        // Connections still open at shutdown are closed here.
        for (int c : clients)
            close(c);
    }

    // Reads one request and answers it; false when the client is gone.
    bool answer(int fd)
    {
        // data collects bytes until the blank line ending the header, then until the body length
        // taken from Content-Length has arrived.
        std::string data;
        size_t headerEnd;
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
        {
            if (!readSome(fd, data))
                return false;
        }
        std::string header = data.substr(0, headerEnd);
        size_t lengthAt = header.find("Content-Length:");
        // Without a Content-Length header the body counts as empty; the name match is exact, case
        // included, and stoul skips the space after the colon, so "Content-Length: 312" gives 312.
        size_t length = lengthAt == std::string::npos
                            ? 0
                            : std::stoul(header.substr(lengthAt + std::strlen("Content-Length:")));
        // For example, a header ending at offset 200 with a length of 300 needs 504 bytes in data,
        // counting the four bytes of the blank line.
        while (data.size() < headerEnd + 4 + length)
        {
            if (!readSome(fd, data))
                return false;
        }
        std::string body;
        // A Pegasus Exception from parsing or from the handler is recorded rather than thrown out
        // of the thread, and the client then gets a 200 reply with an empty body.
        try
        {
            XmlDocument request(data.substr(headerEnd + 4, length));
            body = _handler(request);
        }
        catch (const Exception& e)
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _errors += str(e.getMessage()) + "\n";
        }
        std::string response = "HTTP/1.1 200 OK\r\nContent-Type: application/xml; "
                               "charset=\"utf-8\"\r\nCIMOperation: MethodResponse\r\n"
                               "Content-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body;
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a short or failed send counts as
        // the client being gone.
        return send(fd, response.data(), response.size(), MSG_NOSIGNAL) ==
               ssize_t(response.size());
    }

    // Waits up to 5 s for data; a timeout, an error or a closed connection returns false, so
    // answer gives up on that client.
    static bool readSome(int fd, std::string& data)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            return false;
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        data.append(buffer, size_t(n));
        return true;
    }

    Handler _handler;
    int _listener = -1;
    int _port = 0;
    // Atomic because the destructor sets it while serve reads it on the other thread.
    std::atomic<bool> _stop{false};
    std::thread _thread;
    // Guards _errors only.
    std::mutex _mutex;
    std::string _errors;
};

// Lists direct child elements, only those with the given name when one is passed, skipping text
// and other node kinds.
std::vector<const xmlNode*> elements(const xmlNode* node, const char* name = nullptr)
{
    std::vector<const xmlNode*> out;
    for (const xmlNode* c = node->children; c; c = c->next)
    {
        if (c->type == XML_ELEMENT_NODE &&
            (!name || std::strcmp(reinterpret_cast<const char*>(c->name), name) == 0))
            out.push_back(c);
    }
    return out;
}

// The IMETHODCALL or METHODCALL element of a request.
const xmlNode* call(const XmlDocument& request)
{
    // Walks from the root element through MESSAGE and SIMPLEREQ to its first child element, which
    // is the call.
    const xmlNode* message = elements(request.getRootElement(), "MESSAGE").at(0);
    const xmlNode* simple = elements(message, "SIMPLEREQ").at(0);
    return elements(simple).at(0);
}

std::string methodName(const xmlNode* call)
{
    std::string name;
    // Returns the text of the NAME attribute, or an empty string when there is none; used for
    // calls and for IPARAMVALUE names alike.
    for (const xmlAttr* a = call->properties; a; a = a->next)
    {
        if (std::strcmp(reinterpret_cast<const char*>(a->name), "NAME") == 0)
            name = reinterpret_cast<const char*>(a->children->content);
    }
    return name;
}

// The content element of the IPARAMVALUE of that name.
const xmlNode* iparam(const xmlNode* call, const std::string& name)
{
    // Returns the first child element of the matching IPARAMVALUE; a missing parameter throws a
    // Pegasus Exception, which answer records.
    for (const xmlNode* p : elements(call, "IPARAMVALUE"))
    {
        if (methodName(p) == name)
            return elements(p).at(0);
    }
    throw Exception(("no IPARAMVALUE " + name).c_str());
}

std::string response(const std::string& method, bool intrinsic, const std::string& content)
{
    // Intrinsic operations such as GetInstance answer with IMETHODRESPONSE and extrinsic methods
    // with METHODRESPONSE; the MESSAGE ID is fixed.
    std::string element = intrinsic ? "IMETHODRESPONSE" : "METHODRESPONSE";
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
           "<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><MESSAGE ID=\"4711\" "
           "PROTOCOLVERSION=\"1.0\"><SIMPLERSP><" +
           element + " NAME=\"" + method + "\">" + content + "</" + element +
           "></SIMPLERSP></MESSAGE></CIM>\n";
}

// Runs wbemcli with the arguments; returns its standard output.
std::string wbemcli(const std::vector<std::string>& args)
{
    // Standard output and error go to files in a temporary directory and are read after the
    // process ends.
    hwmon_testing::TempDir dir("pegasus-peer");
    hwmon_testing::Subprocess::Options options;
    options.stdoutPath = dir / "out";
    options.stderrPath = dir / "err";
    std::vector<std::string> argv{kWbemcli, "-nl"};
    argv.insert(argv.end(), args.begin(), args.end());
    hwmon_testing::Subprocess client(argv, options);
    // Waits up to 20 s; a non-zero or abnormal exit fails the test and shows stderr, but stdout is
    // returned either way.
    int status = client.wait(std::chrono::seconds(20));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << ": " << hwmon_testing::readFile(dir / "err");
    return hwmon_testing::readFile(dir / "out");
}

class WbemcliPeer : public testing::Test
{
protected:
    void SetUp() override
    {
        // A missing client fails the test instead of skipping it.
        if (access(kWbemcli, X_OK) != 0)
            FAIL() << kWbemcli << " is missing (package sblim-wbemcli)";
    }
};

TEST_F(WbemcliPeer, EnumerateInstancesReadsWhatTheWriterWrites)
{
    LoopbackResponder responder([](const XmlDocument& request) {
        // The handler checks the namespace, class name and DeepInheritance as XmlReader reads
        // them, then answers with one named instance covering each value kind, text that needs
        // escaping, an array, a reference and a null property.
        const xmlNode* c = call(request);
        EXPECT_EQ(methodName(c), "EnumerateInstances");
        EXPECT_EQ(XmlReader::getLocalNameSpacePathElement(elements(c, "LOCALNAMESPACEPATH").at(0)),
                  CIMNamespaceName("root/cimv2"));
        EXPECT_EQ(XmlReader::getClassNameElement(iparam(c, "ClassName")), CIMName("HM_Door"));
        EXPECT_EQ(XmlReader::getValueElement(iparam(c, "DeepInheritance"), CIMTYPE_BOOLEAN),
                  CIMValue(true));

        CIMInstance door("HM_Door");
        door.addProperty(CIMProperty("DeviceID", CIMValue(String("3"))));
        door.addProperty(
            CIMProperty("Name", CIMValue(String("a <b> & \"c\" 'd' caf\xC3\xA9"))));
        door.addProperty(CIMProperty("Open", CIMValue(true)));
        door.addProperty(CIMProperty("Reading", CIMValue(Sint32(-200))));
        door.addProperty(CIMProperty("Big", CIMValue(Uint64(18446744073709551615ull))));
        door.addProperty(CIMProperty("Ratio", CIMValue(Real64(0.5))));
        door.addProperty(CIMProperty("Letter", CIMValue(Char16('x'))));
        door.addProperty(
            CIMProperty("When", CIMValue(CIMDateTime("20060101120000.000000+480"))));
        Array<String> states;
        states.append("OK");
        states.append("Non-critical");
        door.addProperty(CIMProperty("PossibleStates", CIMValue(states), 2));
        door.addProperty(
            CIMProperty("Owner", CIMValue(CIMObjectPath(R"(root/cimv2:HM_Owner.Name="o")"))));
        door.addProperty(CIMProperty("Missing", CIMValue(CIMTYPE_STRING, false)));
        // The path gives the instance name that wbemcli prints on the first output line.
        door.setPath(CIMObjectPath(R"(HM_Door.DeviceID="3")"));
        std::string out = "<IRETURNVALUE>";
        XmlWriter::appendValueNamedInstanceElement(out, door);
        out += "</IRETURNVALUE>";
        return response("EnumerateInstances", true, out);
    });
    // The ei request arrives as EnumerateInstances, which the handler checks.
    std::string output = wbemcli({"ei", responder.url("root/cimv2:HM_Door")});
    EXPECT_EQ(responder.errors(), "");
    std::string host = responder.url("").substr(std::strlen("http://"));
    // Expected output: host and instance path, then one dash-prefixed line per property in the
    // order written; the special characters come back as written, the double quotes escaped in
    // wbemcli's output, and the null property prints as empty.
    EXPECT_EQ(output, host + "root/cimv2:HM_Door.DeviceID=\"3\"\n"
                             "-DeviceID=\"3\"\n"
                             "-Name=\"a <b> & \\\"c\\\" 'd' caf\xC3\xA9\"\n"
                             "-Open=TRUE\n"
                             "-Reading=-200\n"
                             "-Big=18446744073709551615\n"
                             "-Ratio=0.5\n"
                             "-Letter=x\n"
                             "-When=20060101120000.000000+480\n"
                             "-PossibleStates=\"OK\",\"Non-critical\"\n"
                             "-Owner=root/cimv2:HM_Owner.Name=\"o\"\n"
                             "-Missing=\n\n");
}

TEST_F(WbemcliPeer, GetInstanceKeysAreReadFromTheClient)
{
    LoopbackResponder responder([](const XmlDocument& request) {
        const xmlNode* c = call(request);
        EXPECT_EQ(methodName(c), "GetInstance");
        CIMObjectPath name = XmlReader::getInstanceNameElement(iparam(c, "InstanceName"));
        // The client sends Open=true, which the reader makes a BOOLEAN binding equal to Open=TRUE;
        // the bindings come back sorted by name, so N precedes Open.
        EXPECT_EQ(name, CIMObjectPath(R"(HM_Door.DeviceID="3",Open=TRUE,N=5)"));
        const Array<CIMKeyBinding>& keys = name.getKeyBindings();
        EXPECT_EQ(keys[0].getType(), CIMKeyBinding::STRING);
        EXPECT_EQ(keys[1].getType(), CIMKeyBinding::NUMERIC);
        EXPECT_EQ(keys[2].getType(), CIMKeyBinding::BOOLEAN);

        CIMInstance door("HM_Door");
        door.addProperty(CIMProperty("DeviceID", CIMValue(String("3"))));
        std::string out = "<IRETURNVALUE>";
        // GetInstance returns a bare INSTANCE element, so the test looks only for the property
        // line.
        XmlWriter::appendInstanceElement(out, door);
        out += "</IRETURNVALUE>";
        return response("GetInstance", true, out);
    });
    std::string output =
        wbemcli({"gi", responder.url(R"(root/cimv2:HM_Door.DeviceID="3",Open=true,N=5)")});
    EXPECT_EQ(responder.errors(), "");
    EXPECT_NE(output.find("-DeviceID=\"3\"\n"), std::string::npos) << output;
}

// Answers GetClass with the class and SetConfig with its flag.
std::string configurationCall(const XmlDocument& request)
{
    const xmlNode* c = call(request);
    // A GetClass request gets the class; any other request is treated as the SetConfig call and
    // checked as such.
    if (methodName(c) == "GetClass")
    {
        CIMClass cls("HM_SMBIOSConfiguration");
        // The class declares Flag as Uint32 with In true.
        cls.addProperty(CIMProperty("Name", CIMValue(String()))
                            .addQualifier(CIMQualifier("Key", CIMValue(true))));
        CIMMethod set("SetConfig", CIMTYPE_UINT32);
        set.addParameter(CIMParameter("Flag", CIMTYPE_UINT32)
                             .addQualifier(CIMQualifier("In", CIMValue(true))));
        cls.addMethod(set);
        std::string out = "<IRETURNVALUE>";
        XmlWriter::appendClassElement(out, cls);
        out += "</IRETURNVALUE>";
        return response("GetClass", true, out);
    }
    EXPECT_EQ(methodName(c), "SetConfig");
    EXPECT_EQ(XmlReader::getLocalInstancePathElement(elements(c, "LOCALINSTANCEPATH").at(0)),
              CIMObjectPath(R"(root/cimv2:HM_SMBIOSConfiguration.Name="HM_SMBIOSConfiguration")"));
    std::vector<const xmlNode*> params = elements(c, "PARAMVALUE");
    EXPECT_EQ(params.size(), 1u);
    CIMParamValue flag = XmlReader::getParamValueElement(params.at(0));
    EXPECT_EQ(str(flag.getParameterName()), "Flag");
    CIMValue value = flag.getValue();
    // An untyped PARAMVALUE arrives as a string and is converted to Uint32 here, so either form of
    // the value 4 passes.
    if (!flag.isTyped())
    {
        String text;
        value.get(text);
        value = XmlReader::stringToValue(text, CIMTYPE_UINT32);
    }
    EXPECT_EQ(value, CIMValue(Uint32(4)));
    std::string out;
    // The value is echoed back as the method's return value, which wbemcli prints after the method
    // name.
    XmlWriter::appendReturnValueElement(out, value);
    return response("SetConfig", false, out);
}

TEST_F(WbemcliPeer, MethodCallAfterTheClientReadsTheClass)
{
    // Written by the responder's thread; read once it has been joined.
    std::vector<std::string> calls;
    std::string output;
    std::string errors;
    std::string host;
    {
        LoopbackResponder responder([&calls](const XmlDocument& request) {
            calls.push_back(methodName(call(request)));
            return configurationCall(request);
        });
        host = responder.url("").substr(std::strlen("http://"));
        output = wbemcli({"cm",
                          responder.url(
                              R"(root/cimv2:HM_SMBIOSConfiguration.Name="HM_SMBIOSConfiguration")"),
                          "SetConfig.Flag=4"});
        // Errors are read before the block ends, while the responder still exists.
        errors = responder.errors();
    }
    EXPECT_EQ(errors, "");
    // Exactly two requests are expected: GetClass first, then the SetConfig call.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "GetClass");
    EXPECT_EQ(output, host + "root/cimv2:HM_SMBIOSConfiguration.Name=\"HM_SMBIOSConfiguration\" "
                             "SetConfig: 4\n");
}
}
