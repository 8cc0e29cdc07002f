// Clients that try to wear the server down, one kind per test, against a
// real server on loopback; meanwhile a console that is logged in keeps
// asking from another address. Each test shows the sound outcome: the
// console is answered throughout, the server's memory stays put, oversized
// requests get 414, 431 or 413 before the rest is read, a refused request
// gets exactly one answer and then the connection closes. Timeouts and
// delays are shortened by options so each test takes a few seconds; the
// timing assertions are generous bounds, not measurements of speed.
#include "CimHttpClient.h"
#include "CimServerFixture.h"

#include <hwmon_testing.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using cimserver_testing::CimHttpClient;
using cimserver_testing::CimServerFixture;
using Clock = std::chrono::steady_clock;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The console asks from here; the hostile clients from elsewhere in
// 127.0.0.0/8, so the limits per address do not touch the console.
constexpr const char* kConsole = "127.0.0.2";
constexpr const char* kHostile = "127.0.0.1";
// How long the console may wait for an answer: well above the second the
// server needs on a loaded machine, well below the minutes a stuck server
// takes.
constexpr auto kConsoleBound = 5s;
#ifdef HWMON_SANITIZE
constexpr long kAllowedGrowthKiB = 64 * 1024;
#else
constexpr long kAllowedGrowthKiB = 32 * 1024;
#endif

// A TCP connection from a chosen loopback address, bytes in and out.
class Raw
{
public:
    Raw(int port, const char* from)
    {
        _fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        if (_fd < 0 || bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            connect(_fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0)
        {
            if (_fd >= 0)
                close(_fd);
            _fd = -1;
        }
    }
    ~Raw()
    {
        if (_fd >= 0)
            close(_fd);
    }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool connected() const { return _fd >= 0; }

    // Sends it all; false when the peer closed or reset.
    bool send(const std::string& bytes)
    {
        size_t done = 0;
        while (_fd >= 0 && done < bytes.size())
        {
            ssize_t n = ::send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return _fd >= 0;
    }

    // Reads until the peer closes or within passes; true when it closed.
    bool readToClose(std::chrono::milliseconds within)
    {
        Clock::time_point end = Clock::now() + within;
        while (_fd >= 0)
        {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            pollfd p{_fd, POLLIN, 0};
            if (poll(&p, 1, int(std::max<long>(0, left.count()))) <= 0)
            {
                if (left.count() <= 0)
                    return false;
                continue;
            }
            char buffer[65536];
            ssize_t n = recv(_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
            {
                return true;
            }
            received.append(buffer, size_t(n));
        }
        return true;
    }

    // Reads what has come within a moment, without waiting for a close.
    void readAvailable(std::chrono::milliseconds within)
    {
        pollfd p{_fd, POLLIN, 0};
        Clock::time_point end = Clock::now() + within;
        for (;;)
        {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (poll(&p, 1, int(std::max<long>(0, left.count()))) <= 0)
                return;
            char buffer[65536];
            ssize_t n = recv(_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            received.append(buffer, size_t(n));
        }
    }

    // Answers in what was received (status lines of HTTP/1.1).
    size_t answers() const
    {
        size_t count = 0;
        for (size_t at = received.find("HTTP/1.1 "); at != std::string::npos;
             at = received.find("HTTP/1.1 ", at + 1))
            count += at == 0 || received[at - 1] == '\n';
        return count;
    }
    int status() const
    {
        return received.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(received.c_str() + 9) : 0;
    }

    std::string received;

private:
    int _fd = -1;
};

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

class HostileClients : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CimServerFixture::Options options;
        options.mof = CimServerFixture::baseSchema();
        options.extraArgs = {"--header-timeout=2", "--idle-timeout=3"};
#ifdef HWMON_SANITIZE
        // Freed memory would wait in the sanitizer's quarantine (256 MiB by
        // default) and count as growth: keep it small.
        const char* inherited = std::getenv("ASAN_OPTIONS");
        options.env["ASAN_OPTIONS"] = std::string(inherited ? inherited : "") +
                                      ":quarantine_size_mb=1:thread_local_quarantine_size_kb=64";
#endif
        server = new CimServerFixture(options);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        _pid = serverPid();
        ASSERT_GT(_pid, 0);
        ASSERT_TRUE(console()) << "the console is not answered before the test";
        _baseKiB = residentKiB(_pid);
        _sampler = std::thread([this] {
            while (!_done)
            {
                long kib = residentKiB(_pid);
                long peak = _peakKiB.load();
                while (kib > peak && !_peakKiB.compare_exchange_weak(peak, kib))
                {
                }
                std::this_thread::sleep_for(20ms);
            }
        });
    }

    void TearDown() override
    {
        _done = true;
        _sampler.join();
        long growth = _peakKiB.load() - _baseKiB;
        RecordProperty("rss_growth_kib", std::to_string(growth));
        EXPECT_LT(growth, kAllowedGrowthKiB + _bodiesKiB) << "server memory grew during the test";
        EXPECT_TRUE(server->running()) << server->log();
    }

    static pid_t serverPid() { return pid_t(server->pid()); }

    // A logged-in request from the console's address; true when its answer
    // (200, CIM-XML) came within kConsoleBound.
    static ::testing::AssertionResult console()
    {
        std::string body =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><CIM CIMVERSION=\"2.0\" "
            "DTDVERSION=\"2.0\"><MESSAGE ID=\"1\" PROTOCOLVERSION=\"1.0\"><SIMPLEREQ>"
            "<IMETHODCALL NAME=\"EnumerateClassNames\"><LOCALNAMESPACEPATH><NAMESPACE "
            "NAME=\"root\"/><NAMESPACE NAME=\"cimv2\"/></LOCALNAMESPACEPATH></IMETHODCALL>"
            "</SIMPLEREQ></MESSAGE></CIM>";
        Clock::time_point start = Clock::now();
        Raw raw(server->port(), kConsole);
        raw.send(post(body, "Authorization: " +
                                CimHttpClient::basicAuthorization(server->user(),
                                                                  server->password()) +
                                "\r\nCIMOperation: MethodCall\r\nCIMMethod: "
                                "EnumerateClassNames\r\nCIMObject: root%2Fcimv2\r\n"
                                "Connection: close\r\n"));
        bool closed = raw.readToClose(kConsoleBound);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        if (!closed || raw.status() != 200 || raw.received.find("<CIM") == std::string::npos)
            return ::testing::AssertionFailure()
                   << "console not answered within " << kConsoleBound.count() << " s (after "
                   << took.count() << " ms): " << raw.received.substr(0, 300);
        return ::testing::AssertionSuccess() << took.count() << " ms";
    }

    static std::string post(const std::string& body, const std::string& headers = "")
    {
        return "POST /cimom HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/xml; "
               "charset=utf-8\r\n" +
               headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    // The console, asked again and again while hostile() runs.
    void consoleThroughout(const std::function<void()>& hostile)
    {
        std::atomic<bool> over{false};
        std::vector<std::string> failures;
        size_t asked = 0;
        // At least once: on a busy machine the thread may start only after
        // a quick hostile() is over.
        std::thread asking([&] {
            do
            {
                ::testing::AssertionResult r = console();
                asked++;
                if (!r)
                    failures.push_back(r.message());
                std::this_thread::sleep_for(100ms);
            } while (!over);
        });
        hostile();
        over = true;
        asking.join();
        EXPECT_GT(asked, 0u);
        EXPECT_THAT(failures, ::testing::IsEmpty());
    }

    static CimServerFixture* server;
    pid_t _pid = -1;
    long _baseKiB = 0;
    // Request bodies the server must hold at once, allowed on top.
    long _bodiesKiB = 0;
    std::atomic<long> _peakKiB{0};
    std::atomic<bool> _done{false};
    std::thread _sampler;
};

CimServerFixture* HostileClients::server = nullptr;

// Connections that send a header byte now and then are closed when their
// headers are late, and hold no thread meanwhile.
TEST_F(HostileClients, SlowHeadersAreCutOff)
{
    consoleThroughout([&] {
        std::vector<std::unique_ptr<Raw>> slow;
        for (int i = 0; i < 8; i++)
            slow.push_back(std::make_unique<Raw>(server->port(), kHostile));
        const std::string request = "POST /cimom HTTP/1.1\r\nHost: x\r\nX-Slow: ";
        Clock::time_point start = Clock::now();
        size_t at = 0;
        bool allClosed = false;
        // A byte each 300 ms: never idle long, but the headers never end.
        while (!allClosed && Clock::now() - start < 15s)
        {
            allClosed = true;
            for (auto& c : slow)
                allClosed = !c->send(std::string(1, request[std::min(at, request.size() - 1)]))
                                ? allClosed
                                : false;
            at++;
            std::this_thread::sleep_for(300ms);
        }
        for (auto& c : slow)
        {
            EXPECT_TRUE(c->readToClose(5s)) << "a slow connection stayed open";
            EXPECT_EQ(c->answers(), 0u) << c->received;
        }
        // The header timeout is 2 s; cut within a few seconds of it.
        EXPECT_LT(Clock::now() - start, 10s);
    });
}

// Keep-alive connections that repeat a request without a login get one 401
// each, and the connection ends there: the second request is not read.
TEST_F(HostileClients, RefusedRequestsCloseTheirConnection)
{
    consoleThroughout([&] {
        std::vector<std::unique_ptr<Raw>> clients;
        for (int i = 0; i < 8; i++)
        {
            clients.push_back(std::make_unique<Raw>(server->port(), kHostile));
            clients.back()->send(post("<CIM/>") + post("<CIM/>") + post("<CIM/>"));
        }
        for (auto& c : clients)
        {
            EXPECT_TRUE(c->readToClose(kConsoleBound));
            EXPECT_EQ(c->answers(), 1u) << c->received;
            EXPECT_EQ(c->status(), 401);
            EXPECT_THAT(c->received, HasSubstr("Connection: close"));
        }
    });
}

// A refused POST whose body holds another request: one answer, no second.
TEST_F(HostileClients, NoRequestIsSmuggledAfterARefusal)
{
    struct Case
    {
        const char* name;
        std::string request;
        int status;
    };
    std::string smuggled = "GET /x HTTP/1.1\r\nHost: x\r\n\r\n";
    std::string body = std::string(4096, ' ') + smuggled;
    std::string login =
        "Authorization: " + CimHttpClient::basicAuthorization(server->user(), server->password()) +
        "\r\n";
    std::vector<Case> cases = {
        {"no login", post(body), 401},
        {"wrong path", "POST /x HTTP/1.1\r\nHost: x\r\n" + login + "Content-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body,
         404},
        {"M-POST without Man", "M-POST /cimom HTTP/1.1\r\nHost: x\r\n" + login +
                                   "Content-Length: " + std::to_string(body.size()) +
                                   "\r\n\r\n" + body,
         400},
        {"chunked, no login",
         "POST /cimom HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
             std::string("1010\r\n") + body.substr(0, 4112) + "\r\n0\r\n\r\n" + smuggled,
         401},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Raw raw(server->port(), kHostile);
        raw.send(c.request);
        EXPECT_TRUE(raw.readToClose(kConsoleBound));
        EXPECT_EQ(raw.answers(), 1u) << raw.received;
        EXPECT_EQ(raw.status(), c.status) << raw.received.substr(0, 200);
    }
    EXPECT_TRUE(console());
}

// Idle connections hold no thread; beyond the limit per address a new
// connection is closed at once.
TEST_F(HostileClients, IdleConnectionsHoldNothing)
{
    consoleThroughout([&] {
        std::vector<std::unique_ptr<Raw>> idle;
        // 200 from ten addresses: within both limits, all accepted.
        for (int i = 0; i < 200; i++)
        {
            std::string from = "127.0.0." + std::to_string(10 + i % 10);
            idle.push_back(std::make_unique<Raw>(server->port(), from.c_str()));
            EXPECT_TRUE(idle.back()->connected());
        }
        std::this_thread::sleep_for(500ms);
        for (auto& c : idle)
        {
            c->readAvailable(1ms);
            EXPECT_EQ(c->received, "");
        }
        // 40 more from one address: 32 are taken, the rest closed at once.
        std::vector<std::unique_ptr<Raw>> more;
        for (int i = 0; i < 40; i++)
            more.push_back(std::make_unique<Raw>(server->port(), "127.0.0.50"));
        std::this_thread::sleep_for(300ms);
        size_t closedAtOnce = 0;
        for (auto& c : more)
            closedAtOnce += c->readToClose(1ms) ? 1 : 0;
        EXPECT_EQ(closedAtOnce, 8u);
        // The idle ones are closed after the idle timeout (3 s).
        for (auto& c : idle)
            EXPECT_TRUE(c->readToClose(10s));
    });
}

// Oversized request lines, header blocks and bodies are answered at once,
// long before they have been sent in full, and the connection closes.
TEST_F(HostileClients, OversizedRequestsAreRefusedAtOnce)
{
    std::string login =
        "Authorization: " + CimHttpClient::basicAuthorization(server->user(), server->password()) +
        "\r\n";
    struct Case
    {
        const char* name;
        std::string head;     // sent first
        std::string filler;   // then this, again and again, up to 64 MiB
        int status;
    };
    std::vector<Case> cases = {
        {"request line", "POST /cimom?", std::string(8192, 'a'), 414},
        {"header lines", "POST /cimom HTTP/1.1\r\nHost: x\r\n",
         "X-Filler: " + std::string(8180, 'b') + "\r\n", 431},
        {"header count", "POST /cimom HTTP/1.1\r\nHost: x\r\n", "X-A: b\r\n", 431},
        {"length of the body", "POST /cimom HTTP/1.1\r\nHost: x\r\n" + login +
                                   "Content-Length: 104857600\r\n\r\n",
         std::string(65536, 'c'), 413},
        {"length, no login",
         "POST /cimom HTTP/1.1\r\nHost: x\r\nContent-Length: 104857600\r\n\r\n",
         std::string(65536, 'c'), 413},
        {"body after no login",
         "POST /cimom HTTP/1.1\r\nHost: x\r\nContent-Length: 4000000\r\n\r\n",
         std::string(65536, 'c'), 401},
        // The library cannot answer in the middle of a body: the
        // connection closes without one.
        {"chunks of the body",
         "POST /cimom HTTP/1.1\r\nHost: x\r\n" + login +
             "Transfer-Encoding: chunked\r\n\r\n6400000\r\n",
         std::string(65536, 'c'), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Raw raw(server->port(), kHostile);
        ASSERT_TRUE(raw.connected());
        raw.send(c.head);
        size_t sent = c.head.size();
        // Send until the answer comes or the server stops reading.
        while (sent < 64u * 1024 * 1024 && raw.received.empty() && raw.send(c.filler))
        {
            sent += c.filler.size();
            raw.readAvailable(1ms);
        }
        EXPECT_TRUE(raw.readToClose(kConsoleBound));
        EXPECT_EQ(raw.status(), c.status) << raw.received.substr(0, 200);
        EXPECT_EQ(raw.answers(), c.status ? 1u : 0u);
        // The server stopped reading long before the end: what was sent
        // fits in its limit and the socket buffers.
        EXPECT_LT(sent, 16u * 1024 * 1024) << "sent before the answer";
    }
    EXPECT_TRUE(console());
}

// Wrong passwords from one address make that address wait, more with each
// failure; the owner of the name still gets in from another address at
// once; the log has one line for the address, not one per failure.
TEST_F(HostileClients, PasswordGuessingIsSlowedDown)
{
    const std::string guesser = "127.0.0.3";
    auto attempt = [&](const std::string& from, const std::string& password) {
        Raw raw(server->port(), from.c_str());
        raw.send(post("<CIM/>", "Authorization: " +
                                    CimHttpClient::basicAuthorization(server->user(), password) +
                                    "\r\n"));
        Clock::time_point start = Clock::now();
        raw.readToClose(60s);
        return std::make_pair(raw.status(), Clock::now() - start);
    };
    std::vector<Clock::duration> took;
    for (int i = 0; i < 6; i++)
    {
        auto [status, duration] = attempt(guesser, "guess" + std::to_string(i));
        EXPECT_EQ(status, 401);
        took.push_back(duration);
    }
    // After five failures within the minute, the sixth waits a second.
    for (size_t i = 0; i < 5; i++)
        EXPECT_LT(took[i], 1s) << i;
    EXPECT_GE(took[5], 900ms);
    // The right password from elsewhere: at once, though the name is being
    // guessed.
    ::testing::AssertionResult answered = console();
    EXPECT_TRUE(answered);
    std::istringstream log(server->log());
    size_t lines = 0;
    for (std::string line; std::getline(log, line);)
        lines += line.find("login refused") != std::string::npos &&
                 line.find(guesser) != std::string::npos;
    EXPECT_EQ(lines, 1u) << server->log();
}

// Requests of many tiny elements stop at the element limit while they are
// parsed: the memory of eight at once stays bounded.
TEST_F(HostileClients, ManyElementsStopTheParse)
{
    std::string elements;
    for (size_t i = 0; elements.size() + 200 < 4u * 1024 * 1024; i++)
        elements += "<x/>";
    std::string body =
        "<?xml version=\"1.0\"?><CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><MESSAGE ID=\"1\" "
        "PROTOCOLVERSION=\"1.0\"><SIMPLEREQ>" +
        elements + "</SIMPLEREQ></MESSAGE></CIM>";
    std::string request =
        post(body, "Authorization: " +
                       CimHttpClient::basicAuthorization(server->user(), server->password()) +
                       "\r\nCIMOperation: MethodCall\r\nCIMMethod: EnumerateClassNames\r\n"
                       "CIMObject: root%2Fcimv2\r\n");
    // The eight bodies are held while they are decoded.
    _bodiesKiB = 8 * long(request.size() / 1024);
    consoleThroughout([&] {
        std::vector<std::thread> senders;
        std::vector<int> statuses(8);
        for (int i = 0; i < 8; i++)
            senders.emplace_back([&, i] {
                Raw raw(server->port(), kHostile);
                raw.send(request);
                raw.readToClose(30s);
                statuses[size_t(i)] = raw.status();
            });
        for (auto& t : senders)
            t.join();
        EXPECT_THAT(statuses, ::testing::Each(400));
    });
}
}  // namespace
