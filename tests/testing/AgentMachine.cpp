#include "AgentMachine.h"

#include "hwmon_config.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace agent_testing
{
using hwmon_testing::buildPath;
using hwmon_testing::makeDirs;
using hwmon_testing::readFile;
using hwmon_testing::writeFile;

namespace
{
const char kNamespace[] = "root/cimv2";

// The classes with instances on the emulated server.
const char *const kClasses[] = {
    "HM_TemperatureSensor",   "HM_VoltageSensor",  "HM_Tachometer",
    "HM_Door",                "HM_SMBIOSConfiguration", "SM_IDEController",
    "SM_SCSIController",      "SM_PCVideoController",   "SM_NetworkAdapter"};

const char kIfconfig[] = R"(#!/bin/sh
eth0='eth0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500
        inet 192.0.2.10  netmask 255.255.255.0  broadcast 192.0.2.255
        ether 52:54:00:12:34:56  txqueuelen 1000  (Ethernet)
        RX packets 3000  bytes 6000000 (5.7 MiB)
        TX packets 1000  bytes 250000 (244.1 KiB)
'
ens4='ens4: flags=4098<BROADCAST,MULTICAST>  mtu 1500
        ether 52:54:00:ab:cd:0e  txqueuelen 1000  (Ethernet)
        RX packets 0  bytes 0 (0.0 B)
        TX packets 0  bytes 0 (0.0 B)
'
lo='lo: flags=73<UP,LOOPBACK,RUNNING>  mtu 65536
        inet 127.0.0.1  netmask 255.0.0.0
        loop  txqueuelen 1000  (Local Loopback)
'
case "$1" in
-a) printf '%s\n%s\n%s\n' "$eth0" "$ens4" "$lo" ;;
eth0) printf '%s\n' "$eth0" ;;
ens4) printf '%s\n' "$ens4" ;;
*) echo "$1: error fetching interface information: Device not found" >&2; exit 1 ;;
esac
)";

const char kLspci[] = R"(#!/bin/sh
echo '00:00.0 Host bridge: Intel Corporation 440FX - 82441FX PMC [Natoma] (rev 02)'
echo '00:02.0 VGA compatible controller: Device 1234:1111 (rev 02)'
echo '00:03.0 Ethernet controller: Red Hat, Inc. Virtio network device'
echo '00:04.0 Ethernet controller: Intel Corporation 82540EM Gigabit Ethernet Controller (rev 03)'
)";

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The key bindings of the first INSTANCENAME of an answer.
std::string firstKeyBindings(const std::string &body)
{
    const size_t name = body.find("<INSTANCENAME");
    const size_t from = body.find("<KEYBINDING", name);
    const size_t to = body.find("</INSTANCENAME>", from);
    if (name == std::string::npos || from == std::string::npos || to == std::string::npos)
        return std::string();
    return body.substr(from, to - from);
}

// The program `name` of PATH, or `name` itself.
std::string onPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
    {
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
    }
    return name;
}

std::string uint32Param(const char *name, unsigned value)
{
    return std::string("<PARAMVALUE NAME=\"") + name + "\" PARAMTYPE=\"uint32\"><VALUE>" +
           std::to_string(value) + "</VALUE></PARAMVALUE>";
}
}  // namespace

AgentMachine::AgentMachine(const Options &options)
{
    installStandIns();
    _driverOptions.image = buildPath("images/server.dmi");
    _driverOptions.eventLog = files / "server.sel";
    writeFile(_driverOptions.eventLog, readFile(buildPath("images/server.sel")));
    ::testing::AssertionResult started = startDriver();
    if (!started)
        throw std::runtime_error(std::string("the driver did not start: ") + started.message());

    cimserver_testing::CimServerFixture::Options server;
    server.repositoryCopy = buildPath("repository");
    server.providerModules = {buildPath("lib/libhwmonprov.so"), buildPath("lib/libctrlprov.so"),
                              buildPath("lib/libnicprov.so")};
    server.env = options.serverEnv;
    server.env["HWMON_ROOT"] = root.path();
    server.env["TMPDIR"] = files / "tmp";
    server.env["TZ"] = "UTC";
    server.extraArgs = options.serverArgs;
    server.https = options.https;
    _https = options.https;
    server.logLevel = "warning";
    _server = std::make_unique<cimserver_testing::CimServerFixture>(server);
    _serverPid = agent_testing::serverPid(*_server);
    if (_serverPid == -1)
        throw std::runtime_error("the server's process was not found");
}

AgentMachine::~AgentMachine()
{
    _server.reset();  // closes /dev/smbios before the driver goes
    _driver.reset();
}

void AgentMachine::installStandIns()
{
    makeDirs(files / "tmp");
    writeFile(root / "/sbin/ifconfig", kIfconfig, 0755);
    writeFile(root / "/sbin/lspci", kLspci, 0755);
    for (const char *channel : {"0", "1"})
    {
        makeDirs(root / ("/proc/ide/ide" + std::string(channel)));
        writeFile(root / ("/proc/ide/ide" + std::string(channel) + "/channel"),
                  std::string(channel) + "\n");
    }
    writeFile(root / "/proc/scsi/scsi", "Attached devices:\n");
    makeDirs(root / "/proc/scsi/ahci");
    makeDirs(root / "/proc/scsi/mptspi");
    // Shutdown on high temperature, no power-on time, one destination.
    const std::string config = root / HWMON_CONFIG_FILE;
    makeDirs(config.substr(0, config.rfind('/')));
    writeFile(config, std::string("\x01\x00\x01\x00\x00\xff\xff\xff\xff", 9) + "192.0.2.10;");
}

std::unique_ptr<CimHttpClient> AgentMachine::client() const
{
    return std::make_unique<CimHttpClient>(_https ? _server->httpsPort() : _server->port(),
                                           _server->user(), _server->password(), _https);
}

::testing::AssertionResult AgentMachine::startDriver()
{
    _driver = std::make_unique<smbiosdrv_testing::SmbiosDriverFixture>(root, _driverOptions);
    return _driver->start();
}

::testing::AssertionResult AgentMachine::stopDriver()
{
    return _driver->stop();
}

void AgentMachine::killDriver()
{
    _driver->process()->signal(SIGKILL);
    _driver->process()->wait();
    // The mount goes with the driver: fusermount's auto_unmount helper
    // removes it once the killed driver's connection closes. Under load
    // that helper is not always prompt; then it is detached here, as a
    // service manager's clean-up after a killed driver would.
    if (!hwmon_testing::waitUntil(
            [&] { return !smbiosdrv_testing::isMountPoint(_driver->devicePath()); }))
    {
        hwmon_testing::Subprocess unmount({onPath("fusermount3"), "-u", "-z", _driver->devicePath()});
        unmount.wait();
    }
}

::testing::AssertionResult AgentMachine::unmountDriver()
{
    cimserver_testing::CimServerFixture::Result r =
        _server->run({onPath("fusermount3"), "-u", "-z", _driver->devicePath()});
    if (r.status != 0)
        return ::testing::AssertionFailure() << "fusermount3 -uz: " << r.output << r.errors;
    return ::testing::AssertionSuccess();
}

std::vector<AgentRequest> agentRequests(CimHttpClient &probe)
{
    std::vector<AgentRequest> requests;
    for (const char *c : kClasses)
    {
        const std::string className = c;
        const std::string classParam = CimHttpClient::classNameParam(className);
        requests.push_back({"EnumerateInstances " + className, [=](CimHttpClient &client) {
                                return client.intrinsic("EnumerateInstances", kNamespace,
                                                        classParam);
                            }});
        requests.push_back({"EnumerateInstanceNames " + className, [=](CimHttpClient &client) {
                                return client.intrinsic("EnumerateInstanceNames", kNamespace,
                                                        classParam);
                            }});
        const std::string keys = firstKeyBindings(
            probe.intrinsic("EnumerateInstanceNames", kNamespace, classParam).body);
        if (keys.empty())
            throw std::runtime_error(className + " has no instance to get");
        const std::string name = CimHttpClient::instanceNameParam(className, keys);
        requests.push_back({"GetInstance " + className, [=](CimHttpClient &client) {
                                return client.intrinsic("GetInstance", kNamespace, name);
                            }});
    }
    const std::string configuration = CimHttpClient::stringKey("Name", "HM_SMBIOSConfiguration");
    for (const char *method : {"GetConfig", "SetConfig"})
    {
        const std::string m = method;
        requests.push_back({m + " HM_SMBIOSConfiguration", [=](CimHttpClient &client) {
                                return client.extrinsic(m, kNamespace, "HM_SMBIOSConfiguration",
                                                        configuration, uint32Param("Flag", 0x1F));
                            }});
    }
    return requests;
}

pid_t serverPid(const cimserver_testing::CimServerFixture &server)
{
    const std::string &home = server.home();
    const std::string program = buildPath("bin/cimserver");
    DIR *proc = opendir("/proc");
    pid_t found = -1;
    for (struct dirent *e; found == -1 && proc != nullptr && (e = readdir(proc)) != nullptr;)
    {
        const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
        if (pid <= 0)
            continue;
        std::ifstream in("/proc/" + std::string(e->d_name) + "/cmdline");
        std::vector<std::string> argv;
        for (std::string arg; std::getline(in, arg, '\0');)
            argv.push_back(arg);
        for (size_t i = 1; !argv.empty() && argv[0] == program && i + 1 < argv.size(); ++i)
        {
            if (argv[i] == "--home" && argv[i + 1] == home)
                found = pid;
        }
    }
    if (proc != nullptr)
        closedir(proc);
    return found;
}

size_t instancesIn(const std::string &body)
{
    return count(body, "<VALUE.NAMEDINSTANCE>");
}

size_t namesIn(const std::string &body)
{
    return count(body, "<INSTANCENAME ");
}

::testing::AssertionResult answered(const CimHttpClient::Response &response)
{
    if (response.status == 200 && response.body.find("<ERROR") == std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "status " << response.status << ": " << response.body;
}

long residentKiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
    {
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

bool waitingForFileLock(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    bool waiting = false;
    for (struct dirent *e; !waiting && dir != nullptr && (e = readdir(dir)) != nullptr;)
    {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream in(tasks + "/" + e->d_name + "/wchan");
        std::string wchan;
        std::getline(in, wchan);
        waiting = wchan.find("lock_inode_wait") != std::string::npos;
    }
    if (dir != nullptr)
        closedir(dir);
    return waiting;
}
}  // namespace agent_testing
