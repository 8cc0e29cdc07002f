// Sending one trap as a whole process: trapgen against snmptrap.
//
// Both send the same SNMPv1 trap (the PET enterprise, generic 6, specific
// 66817, the 47-byte PET variable and the event text) to a UDP socket of
// this process; each iteration starts the program, waits for it and
// receives the datagram. snmptrap runs with the system's snmp.conf, as a
// user would run it. The ratio trapgen / snmptrap is printed at the end.
//
//     cmake -B build -DHWMON_BUILD_BENCH=ON && cmake --build build --target traps_bench
//     build/bin/traps_bench
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FloorReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace
{
const char kPetData[] =
    "0000000000000000000000000000000000001234567801e0103010FF0003000000000000000000190000041a003BC1";

// A UDP socket on 127.0.0.1 that receives the traps.
class Sink
{
public:
    Sink()
    {
        _fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (_fd < 0 || bind(_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            getsockname(_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            std::perror("traps_bench: receiving socket");
        _port = ntohs(address.sin_port);
    }
    ~Sink() { close(_fd); }
    std::string address() const { return "127.0.0.1:" + std::to_string(_port); }
    // One datagram within a second; its size, or -1.
    ssize_t receive()
    {
        pollfd p = {_fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) != 1)
            return -1;
        char buffer[2048];
        return recv(_fd, buffer, sizeof buffer, 0);
    }

private:
    int _fd = -1;
    uint16_t _port = 0;
};

// Runs `argv` with its output discarded; true when it exited with 0.
bool run(std::vector<std::string> argv)
{
    std::vector<char *> args;
    for (auto &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void sendTraps(benchmark::State &state, const std::vector<std::string> &argv, Sink &sink)
{
    for (auto _ : state)
    {
        if (!run(argv) || sink.receive() <= 0)
        {
            state.SkipWithError("the trap was not sent");
            break;
        }
    }
}

void BM_Trapgen(benchmark::State &state)
{
    Sink sink;
    sendTraps(state,
              {TRAPGEN_PATH, "-d", sink.address(), "-i", "10.0.0.2", "-c", "public", "-o",
               "1.3.6.1.4.1.3183.1.1", "-g", "6", "-s", "66817", "-v", "1.3.6.1.4.1.3183.1.1.1",
               "H", std::string("0x") + kPetData, "-s", "CPU", "1", "Temp"},
              sink);
}

void BM_Snmptrap(benchmark::State &state)
{
    Sink sink;
    sendTraps(state,
              {"snmptrap", "-v", "1", "-c", "public", sink.address(), "1.3.6.1.4.1.3183.1.1",
               "10.0.0.2", "6", "66817", "", "1.3.6.1.4.1.3183.1.1.1", "x", kPetData,
               "1.3.6.1.4.1.3183.1.1.2", "s", "CPU 1 Temp"},
              sink);
}

BENCHMARK(BM_Snmptrap)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_Trapgen)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char **argv)
{
    // snmptrap keeps its persistent files away from the system's.
    char dir[] = "/tmp/traps_bench-XXXXXX";
    const bool haveDir = mkdtemp(dir) != nullptr;
    if (haveDir)
        setenv("SNMP_PERSISTENT_DIR", dir, 1);
    benchmark::Initialize(&argc, argv);
    bench::FloorReporter reporter(
        "net-snmp's own snmptrap command sending the same SNMPv1 trap to the same UDP "
        "socket: the standard program for the job, started as a whole process like trapgen.",
        {{"BM_Trapgen/iterations:200", "BM_Snmptrap/iterations:200", "trapgen, one trap",
          "net-snmp's snmptrap, the same trap",
          "both are a process start-up and one datagram; snmptrap also reads its "
          "configuration and loads the MIB files, which trapgen does not"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (haveDir)
        std::filesystem::remove_all(dir);
    return 0;
}
