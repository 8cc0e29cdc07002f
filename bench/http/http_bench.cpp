// http_bench - the CIM server's HTTP layer against nginx, with wrk as the
// load generator for both.
//
// The agent runs as in the load test (driver on the sample server image,
// the three provider modules, HTTPS with a self-signed certificate). For
// each of three requests, EnumerateInstances of
//   - SM_AvailibityHist (the availability history: repository instances,
//     30 records created first),
//   - HM_SMBIOSConfiguration (the configuration file),
//   - HM_TemperatureSensor (twelve probes walked through /dev/smbios),
//     also against its own floor: a raw walk of the table through the
//     same driver plus a configuration request,
// cimserver's answer is saved to a file, and nginx (started here on
// loopback, one worker) serves those very bytes as a static file. wrk
// drives both for a few seconds with 1 and with 4 keep-alive connections;
// the figure is cimserver's rate, the floor nginx's. Then new TLS
// handshakes per second (openssl s_time) against cimserver's HTTPS port
// and nginx's, with the same certificate.
//
// Resident memory of the server idle and under load, and nginx's, are
// printed and go into the JSON context ("memory").
//
//     cmake -B build -DHWMON_BUILD_BENCH=ON && cmake --build build --target http_bench
//     build/bin/http_bench     (needs nginx and wrk: scripts/install-deps --bench)
#include "AgentMachine.h"
#include "FloorReporter.h"

#include <hwmon_testing.h>
#include <smbios_ioctl.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using agent_testing::AgentMachine;
using cimserver_testing::CimHttpClient;

namespace
{
struct Request
{
    const char* name;       // in the benchmarks' names
    const char* label;      // for the table
    const char* nameSpace;
    const char* className;
};

const Request kRequests[] = {
    {"History", "EnumerateInstances of the availability history (30 records)", "root/dravon",
     "SM_AvailibityHist"},
    {"Configuration", "EnumerateInstances of HM_SMBIOSConfiguration", "root/cimv2",
     "HM_SMBIOSConfiguration"},
    {"Temperatures", "EnumerateInstances of HM_TemperatureSensor", "root/cimv2",
     "HM_TemperatureSensor"},
};

int freePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Standard output of a shell command.
std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// A Lua string literal.
std::string lua(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

// Walks of the whole table through the agent's driver, a GET_STRUCT per
// structure as the temperature provider's walk makes them, on a
// descriptor of its own: the round trips a temperature request cannot
// avoid.
class RawWalker
{
public:
    RawWalker()
    {
        const char* root = std::getenv("HWMON_ROOT");
        _fd = open((std::string(root ? root : "") + "/dev/smbios").c_str(), O_RDWR | O_CLOEXEC);
        // The driver writes structures to 32-bit addresses.
        _buffer = mmap(nullptr, 0x10000, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    }
    ~RawWalker()
    {
        if (_fd >= 0)
            close(_fd);
        if (_buffer != MAP_FAILED)
            munmap(_buffer, 0x10000);
    }
    RawWalker(const RawWalker&) = delete;
    RawWalker& operator=(const RawWalker&) = delete;

    // The round trips of one walk; 0 when the driver refused one.
    size_t walk()
    {
        if (_fd < 0 || _buffer == MAP_FAILED)
            return 0;
        smbios_ioc_struct record{};
        record.buffer = uint32_t(reinterpret_cast<uintptr_t>(_buffer));
        size_t trips = 0;
        do
        {
            if (ioctl(_fd, SMBIOS_IOC_GET_STRUCT, &record) != 0 || ++trips > 4096)
                return 0;
        } while (record.handle != 0xFFFF);
        return trips;
    }

private:
    int _fd = -1;
    void* _buffer = MAP_FAILED;
};

// Whole-table walks per second, from `threads` threads at once for about
// three seconds.
double rawWalkRate(int threads)
{
    std::atomic<long> walks{0};
    std::atomic<bool> failed{false};
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::vector<std::thread> walkers;
    for (int t = 0; t < threads; t++)
        walkers.emplace_back([&] {
            RawWalker walker;
            while (std::chrono::steady_clock::now() < until)
            {
                if (walker.walk() == 0)
                {
                    failed = true;
                    return;
                }
                walks++;
            }
        });
    for (std::thread& w : walkers)
        w.join();
    return failed ? 0 : double(walks) / 3;
}

// The agent, nginx beside it, and what wrk sends to each.
class Bench
{
public:
    Bench()
    {
        AgentMachine::Options options;
        options.https = true;
        agent = std::make_unique<AgentMachine>(options);
        auto& server = agent->server();
        createHistory();
        CimHttpClient client(server.port(), server.user(), server.password());
        std::string auth = CimHttpClient::basicAuthorization(server.user(), server.password());
        for (const Request& r : kRequests)
        {
            std::string body = CimHttpClient::intrinsicMessage(
                "EnumerateInstances", r.nameSpace, CimHttpClient::classNameParam(r.className));
            CimHttpClient::Response answer =
                client.request("POST", "/cimom",
                               {{"CIMOperation", "MethodCall"},
                                {"CIMMethod", "EnumerateInstances"},
                                {"CIMObject", escaped(r.nameSpace)}},
                               body);
            if (answer.status != 200)
                throw std::runtime_error(std::string(r.className) + " answered " +
                                         std::to_string(answer.status));
            hwmon_testing::writeFile(_dir / (std::string(r.name) + ".xml"), answer.body);
            answerBytes.push_back(answer.body.size());
            hwmon_testing::writeFile(
                _dir / (std::string(r.name) + ".lua"),
                "wrk.method = \"POST\"\nwrk.body = " + lua(body) +
                    "\nwrk.headers[\"Content-Type\"] = \"application/xml; charset=utf-8\"\n"
                    "wrk.headers[\"Authorization\"] = " +
                    lua(auth) +
                    "\nwrk.headers[\"CIMOperation\"] = \"MethodCall\"\n"
                    "wrk.headers[\"CIMMethod\"] = \"EnumerateInstances\"\n"
                    "wrk.headers[\"CIMObject\"] = " +
                    lua(escaped(r.nameSpace)) + "\n");
        }
        startNginx();
    }

    ~Bench()
    {
        _nginx.reset();
        agent.reset();
    }

    // Requests per second wrk reached.
    double wrk(bool cim, size_t request, int connections)
    {
        const Request& r = kRequests[request];
        std::string command =
            "wrk -t" + std::to_string(connections == 1 ? 1 : 2) + " -c" +
            std::to_string(connections) + " -d3s ";
        if (cim)
            command += "-s " + (_dir / (std::string(r.name) + ".lua")) + " http://127.0.0.1:" +
                       std::to_string(agent->server().port()) + "/cimom";
        else
            command += "http://127.0.0.1:" + std::to_string(nginxPort) + "/" + r.name + ".xml";
        std::string out = run(command + " 2>&1");
        size_t at = out.find("Requests/sec:");
        if (out.find("Non-2xx") != std::string::npos || at == std::string::npos)
        {
            std::fprintf(stderr, "http_bench: %s\n%s\n", command.c_str(), out.c_str());
            return 0;
        }
        return std::atof(out.c_str() + at + 13);
    }

    // New TLS handshakes per second (openssl s_time, no session reuse).
    double handshakes(bool cim)
    {
        int port = cim ? agent->server().httpsPort() : nginxTlsPort;
        std::string out = run("openssl s_time -connect 127.0.0.1:" + std::to_string(port) +
                              " -new -time 3 2>&1");
        size_t at = out.find("connections in");
        if (at == std::string::npos)
            return 0;
        size_t start = out.rfind('\n', at);
        long count = std::atol(out.c_str() + (start == std::string::npos ? 0 : start + 1));
        size_t real = out.find("; ", at);
        double seconds = 3;
        if (real != std::string::npos && out.find("real seconds", at) != std::string::npos)
            seconds = std::atof(out.c_str() + out.find("in ", at) + 3);
        return seconds > 0 ? double(count) / seconds : 0;
    }

    // Resident memory of the server, and of nginx's master and worker.
    long serverKiB() { return residentKiB(agent->serverPid()); }
    long nginxKiB()
    {
        std::string master = hwmon_testing::fileExists(_dir / "nginx.pid")
                                 ? hwmon_testing::readFile(_dir / "nginx.pid")
                                 : std::string();
        long total = residentKiB(pid_t(std::atol(master.c_str())));
        std::istringstream workers(run("pgrep -P " + std::to_string(std::atol(master.c_str()))));
        for (std::string pid; std::getline(workers, pid);)
            total += residentKiB(pid_t(std::atol(pid.c_str())));
        return total;
    }

    std::unique_ptr<AgentMachine> agent;
    std::vector<size_t> answerBytes;
    int nginxPort = 0;
    int nginxTlsPort = 0;

private:
    static std::string escaped(const std::string& nameSpace)
    {
        std::string out;
        for (char c : nameSpace)
            out += c == '/' ? std::string("%2F") : std::string(1, c);
        return out;
    }

    void createHistory()
    {
        auto& server = agent->server();
        CimHttpClient client(server.port(), server.user(), server.password());
        for (int i = 0; i < 30; i++)
        {
            char start[64], end[64];
            std::snprintf(start, sizeof start, "202601%02d080000.000000+000", i % 28 + 1);
            std::snprintf(end, sizeof end, "202601%02d170000.000000+000", i % 28 + 1);
            std::string instance =
                "<IPARAMVALUE NAME=\"NewInstance\"><INSTANCE CLASSNAME=\"SM_AvailibityHist\">"
                "<PROPERTY NAME=\"StartTime\" TYPE=\"datetime\"><VALUE>" +
                std::string(start).replace(12, 2, std::to_string(10 + i / 28)) +
                "</VALUE></PROPERTY><PROPERTY NAME=\"EndTime\" TYPE=\"datetime\"><VALUE>" + end +
                "</VALUE></PROPERTY><PROPERTY NAME=\"BootType\" TYPE=\"uint8\"><VALUE>0</VALUE>"
                "</PROPERTY><PROPERTY NAME=\"ShutdownType\" TYPE=\"uint8\"><VALUE>2</VALUE>"
                "</PROPERTY><PROPERTY NAME=\"Comment\" TYPE=\"string\"><VALUE>bench record " +
                std::to_string(i) + "</VALUE></PROPERTY></INSTANCE></IPARAMVALUE>";
            CimHttpClient::Response r = client.intrinsic("CreateInstance", "root/dravon", instance);
            if (r.status != 200 || r.body.find("<ERROR") != std::string::npos)
                std::fprintf(stderr, "http_bench: CreateInstance: %d %s\n", r.status,
                             r.body.substr(0, 300).c_str());
        }
    }

    void startNginx()
    {
        nginxPort = freePort();
        nginxTlsPort = freePort();
        const std::string home = agent->server().home();
        hwmon_testing::makeDirs(_dir / "nginx");
        std::string conf =
            std::string(geteuid() == 0 ? "user root;\n" : "") +
            "worker_processes 1;\ndaemon off;\npid " + (_dir / "nginx.pid") +
            ";\nerror_log " + (_dir / "nginx-error.log") +
            " warn;\nevents { worker_connections 1024; }\nhttp {\n"
            "  access_log off;\n  default_type application/xml;\n"
            "  keepalive_requests 1000000;\n  client_body_temp_path " + (_dir / "nginx") +
            ";\n  proxy_temp_path " + (_dir / "nginx") + ";\n  fastcgi_temp_path " +
            (_dir / "nginx") + ";\n  uwsgi_temp_path " + (_dir / "nginx") +
            ";\n  scgi_temp_path " + (_dir / "nginx") + ";\n  server {\n    listen 127.0.0.1:" +
            std::to_string(nginxPort) + ";\n    listen 127.0.0.1:" + std::to_string(nginxTlsPort) +
            " ssl;\n    ssl_certificate " + home + "/server.pem;\n    ssl_certificate_key " + home +
            "/file.pem;\n    ssl_protocols TLSv1.2 TLSv1.3;\n    root " + _dir.path() +
            ";\n  }\n}\n";
        hwmon_testing::writeFile(_dir / "nginx.conf", conf);
        hwmon_testing::Subprocess::Options options;
        options.stderrPath = _dir / "nginx.out";
        _nginx = std::make_unique<hwmon_testing::Subprocess>(
            std::vector<std::string>{"/usr/sbin/nginx", "-c", _dir / "nginx.conf", "-e",
                                     _dir / "nginx-error.log"},
            options);
        bool up = hwmon_testing::waitUntil(
            [&] {
                return run("curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:" +
                           std::to_string(nginxPort) + "/History.xml") == "200";
            },
            std::chrono::seconds(10));
        if (!up)
            throw std::runtime_error("nginx did not start: " +
                                     hwmon_testing::readFile(_dir / "nginx-error.log"));
    }

    hwmon_testing::TempDir _dir{"http-bench"};
    std::unique_ptr<hwmon_testing::Subprocess> _nginx;
};

Bench& theBench()
{
    static Bench b;
    return b;
}

void reportRate(benchmark::State& state, double rate)
{
    for (auto _ : state)
    {
    }
    if (rate <= 0)
        state.SkipWithError("no rate measured");
    state.counters["requests_per_s"] = rate;
}

void BM_Wrk(benchmark::State& state, bool cim)
{
    size_t request = size_t(state.range(0));
    int connections = int(state.range(1));
    reportRate(state, theBench().wrk(cim, request, connections));
}

void BM_CimServer(benchmark::State& state)
{
    BM_Wrk(state, true);
}
void BM_Nginx(benchmark::State& state)
{
    BM_Wrk(state, false);
}
// The floor of a temperature request: a raw walk of the table through the
// driver plus a configuration request (login, CIM-XML in and out, a
// provider answering from a file), each measured here at the same number
// of connections; the rate counter is the inverse of their summed cost.
void BM_TemperatureFloor(benchmark::State& state)
{
    int connections = int(state.range(0));
    double walks = rawWalkRate(connections);
    double configurations = theBench().wrk(true, 1, connections);
    double rate = walks > 0 && configurations > 0 ? 1 / (1 / walks + 1 / configurations) : 0;
    state.counters["walks_per_s"] = walks;
    state.counters["configuration_requests_per_s"] = configurations;
    reportRate(state, rate);
}
void BM_HandshakeCimServer(benchmark::State& state)
{
    reportRate(state, theBench().handshakes(true));
}
void BM_HandshakeNginx(benchmark::State& state)
{
    reportRate(state, theBench().handshakes(false));
}

void arguments(benchmark::internal::Benchmark* b)
{
    for (int request = 0; request < 3; request++)
        for (int connections : {1, 4})
            b->Args({request, connections});
    b->Iterations(1);
}

BENCHMARK(BM_CimServer)->Apply(arguments);
BENCHMARK(BM_Nginx)->Apply(arguments);
BENCHMARK(BM_TemperatureFloor)->Arg(1)->Arg(4)->Iterations(1);
BENCHMARK(BM_HandshakeCimServer)->Iterations(1);
BENCHMARK(BM_HandshakeNginx)->Iterations(1);

std::vector<bench::Comparison> comparisons()
{
    std::vector<bench::Comparison> out;
    for (int request = 0; request < 3; request++)
        for (int connections : {1, 4})
        {
            std::string args = "/" + std::to_string(request) + "/" +
                               std::to_string(connections) + "/iterations:1";
            out.push_back({"BM_CimServer" + args, "BM_Nginx" + args,
                           std::string(kRequests[request].label) + ", " +
                               std::to_string(connections) +
                               (connections == 1 ? " connection" : " connections"),
                           "nginx serving the same answer as a file",
                           request == 2
                               ? "authentication (cached), CIM-XML in and out, and the "
                                 "provider's walk of the probes through /dev/smbios"
                               : "authentication (cached), CIM-XML in and out, the "
                                 "provider or repository and the instances copied",
                           "requests_per_s"});
        }
    for (int connections : {1, 4})
        out.push_back({"BM_CimServer/2/" + std::to_string(connections) + "/iterations:1",
                       "BM_TemperatureFloor/" + std::to_string(connections) + "/iterations:1",
                       std::string(kRequests[2].label) + ", " + std::to_string(connections) +
                           (connections == 1 ? " connection" : " connections"),
                       "a raw walk of the table through the driver plus a configuration "
                       "request, at the same connections",
                       "decoding the probes into instances; the rest is the walk's round "
                       "trips and the request's own cost",
                       "requests_per_s"});
    out.push_back({"BM_HandshakeCimServer/iterations:1", "BM_HandshakeNginx/iterations:1",
                   "new TLS handshakes with cimserver", "with nginx, same certificate",
                   "GnuTLS in the server's event thread against OpenSSL in nginx's worker",
                   "requests_per_s"});
    return out;
}
}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Bench& b = theBench();
    // Memory: idle, then under a short load of 4 connections on the
    // temperatures, sampled every 100 ms.
    long idle = b.serverKiB();
    std::atomic<bool> done{false};
    std::atomic<long> peak{idle}, nginxPeak{b.nginxKiB()};
    std::thread sampler([&] {
        while (!done)
        {
            peak = std::max(peak.load(), b.serverKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    b.wrk(true, 2, 4);
    b.wrk(false, 2, 4);
    nginxPeak = std::max(nginxPeak.load(), b.nginxKiB());
    done = true;
    sampler.join();
    std::string memory = "cimserver resident memory idle " + std::to_string(idle / 1024) +
                         " MiB, under load (4 connections) " + std::to_string(peak / 1024) +
                         " MiB; nginx (master and worker) " + std::to_string(nginxPeak / 1024) +
                         " MiB";
    std::printf("%s\n", memory.c_str());
    for (size_t i = 0; i < b.answerBytes.size(); i++)
        std::printf("%s: %zu answer bytes\n", kRequests[i].className, b.answerBytes[i]);
    benchmark::AddCustomContext("memory", memory);
    bench::FloorReporter reporter(
        "nginx (Debian nginx-light, started by the benchmark on loopback, one worker) serves "
        "cimserver's own answer to each request as a static file, over the same loopback, "
        "to the same wrk (keep-alive connections, 3 s a run); the temperature request is "
        "also set against the sum of a raw walk of the table through the agent's driver "
        "(GET_STRUCT round trips from the benchmark, one descriptor per connection) and a "
        "configuration request; for TLS, openssl s_time makes "
        "new full handshakes with each, the same certificate on both. " +
            memory + ".",
        comparisons());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
