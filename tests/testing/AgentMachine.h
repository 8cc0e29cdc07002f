// AgentMachine.h - the whole agent on an emulated server, for the load and
// fault tests:
//
//   ROOT                     a temporary HWMON_ROOT
//   ROOT/dev/smbios          the driver, serving <build>/images/server.dmi
//                            and a copy of server.sel
//   ROOT/sbin/ifconfig       stand-in: two adapters in the current layout
//   ROOT/sbin/lspci          stand-in: a VGA and two Ethernet controllers
//   ROOT/proc/ide, /proc/scsi  two IDE channels, two SCSI host drivers
//   the configuration file   one trap destination
//   a CIM server             on a copy of <build>/repository (the agent's
//                            schema and registrations) with libhwmonprov,
//                            libctrlprov and libnicprov, and a stand-in
//                            trapgen first in PATH
//
// Everything stops and is removed with the object. Requests go to the
// server with CimHttpClient (keep-alive, one per thread).
#ifndef AGENT_TESTING_AGENT_MACHINE_H
#define AGENT_TESTING_AGENT_MACHINE_H

#include "CimHttpClient.h"
#include "CimServerFixture.h"
#include "SmbiosDriverFixture.h"
#include "hwmon_testing.h"
#include "trapgen_recorder.h"

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace agent_testing
{
using cimserver_testing::CimHttpClient;

class AgentMachine
{
public:
    struct Options
    {
        // More cimserver options.
        std::vector<std::string> serverArgs;
        // Added to the server's environment.
        std::map<std::string, std::string> serverEnv;
        // The server also serves HTTPS, and client() uses it.
        bool https = false;
    };

    // Starts the driver and the server; throws std::runtime_error with the
    // reason when one of them does not come up.
    AgentMachine() : AgentMachine(Options{}) {}
    explicit AgentMachine(const Options &options);
    ~AgentMachine();
    AgentMachine(const AgentMachine &) = delete;
    AgentMachine &operator=(const AgentMachine &) = delete;

    cimserver_testing::CimServerFixture &server() { return *_server; }
    // The server's process id (for /proc/<pid>/...).
    pid_t serverPid() const { return _serverPid; }
    // A logged-in client, over HTTPS when the options asked for it.
    std::unique_ptr<CimHttpClient> client() const;

    // The driver: stopped (SIGTERM), killed (SIGKILL; its mount goes with
    // it), unmounted under it (fusermount3 -uz: the mount leaves the tree,
    // descriptors open on it still reach the driver), or started again on
    // the same files.
    ::testing::AssertionResult startDriver();
    ::testing::AssertionResult stopDriver();
    void killDriver();
    ::testing::AssertionResult unmountDriver();
    smbiosdrv_testing::SmbiosDriverFixture &driver() { return *_driver; }

    hwmon_testing::TempRoot root;
    hwmon_testing::TempDir files{"agent-machine"};
    trapgen_testing::TrapgenRecorder trapgen;

private:
    void installStandIns();

    smbiosdrv_testing::DriverOptions _driverOptions;
    std::unique_ptr<smbiosdrv_testing::SmbiosDriverFixture> _driver;
    std::unique_ptr<cimserver_testing::CimServerFixture> _server;
    pid_t _serverPid = -1;
    bool _https = false;
};

// One kind of request a console sends.
struct AgentRequest
{
    std::string name;
    std::function<CimHttpClient::Response(CimHttpClient &)> send;
};

// The mix of the load test: EnumerateInstances, EnumerateInstanceNames and
// GetInstance of every served class with instances, and the configuration
// class's GetConfig and SetConfig. `probe` finds the instances to get.
std::vector<AgentRequest> agentRequests(CimHttpClient &probe);

// The process of a running server fixture.
pid_t serverPid(const cimserver_testing::CimServerFixture &server);

// The instances of an EnumerateInstances answer and the names of an
// EnumerateInstanceNames answer.
size_t instancesIn(const std::string &body);
size_t namesIn(const std::string &body);

// The answer is HTTP 200 without a CIM error.
::testing::AssertionResult answered(const CimHttpClient::Response &response);

// Resident memory of a process in KiB (VmRSS), -1 when it is gone.
long residentKiB(pid_t pid);

// Whether a thread of the process waits for a file lock (flock) now.
bool waitingForFileLock(pid_t pid);
}  // namespace agent_testing

#endif
