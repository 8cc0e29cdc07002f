#include "snmptrapd_receiver.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace trapgen_testing
{
namespace
{
// One record per trap; varbinds are tab-separated, and a long hexadecimal
// value spans several lines, so the record ends with an explicit marker.
const char kFormat[] = "TRAP|%a|%N|%w|%q|%P|%v|END\n";

std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

ReceivedVar parseVar(const std::string &text)
{
    ReceivedVar var;
    size_t eq = text.find(" = ");
    var.oid = trim(text.substr(0, eq));
    if (eq == std::string::npos)
        return var;
    std::string rest = text.substr(eq + 3);
    size_t colon = rest.find(": ");
    if (colon == std::string::npos)
    {
        var.type = trim(rest);
        return var;
    }
    var.type = rest.substr(0, colon);
    std::string value = rest.substr(colon + 2);
    if (var.type == "Hex-STRING")
    {
        for (char c : value)
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                var.value += c;
    }
    else if (var.type == "STRING" && value.size() >= 2 && value.front() == '"')
        var.value = value.substr(1, value.rfind('"') - 1);
    else
        var.value = trim(value);
    return var;
}

// Inode of the first UDP socket `pid` holds, and its local port from
// /proc/net/udp.
uint16_t boundUdpPort(pid_t pid)
{
    std::vector<std::string> inodes;
    std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR *dir = opendir(fdDir.c_str()))
    {
        while (dirent *e = readdir(dir))
        {
            char target[256];
            std::string link = fdDir + "/" + e->d_name;
            ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0)
                continue;
            std::string t(target, static_cast<size_t>(n));
            if (t.rfind("socket:[", 0) == 0)
                inodes.push_back(t.substr(8, t.size() - 9));
        }
        closedir(dir);
    }
    std::ifstream udp("/proc/net/udp");
    std::string line;
    std::getline(udp, line);  // header
    while (std::getline(udp, line))
    {
        std::istringstream in(line);
        std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
        in >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
        for (const auto &mine : inodes)
            if (inode == mine)
                return static_cast<uint16_t>(std::stoul(local.substr(local.find(':') + 1), nullptr, 16));
    }
    return 0;
}
}  // namespace

std::string ReceivedTrap::value(const std::string &oid) const
{
    for (const auto &var : vars)
        if (var.oid == oid)
            return var.value;
    return "";
}

std::vector<ReceivedTrap> parseTrapLog(const std::string &log)
{
    std::vector<ReceivedTrap> traps;
    size_t pos = 0;
    while ((pos = log.find("TRAP|", pos)) != std::string::npos)
    {
        size_t end = log.find("|END\n", pos);
        if (end == std::string::npos)
            break;  // still being written
        std::string record = log.substr(pos + 5, end - pos - 5);
        pos = end + 5;
        std::vector<std::string> fields;
        size_t start = 0;
        for (int i = 0; i < 5; ++i)
        {
            size_t bar = record.find('|', start);
            fields.push_back(record.substr(start, bar - start));
            start = bar == std::string::npos ? record.size() : bar + 1;
        }
        ReceivedTrap trap;
        trap.agent = fields[0];
        trap.enterprise = fields[1];
        trap.generic = std::atoi(fields[2].c_str());
        trap.specific = std::atol(fields[3].c_str() + (fields[3].rfind('.', 0) == 0 ? 1 : 0));
        trap.security = fields[4];
        std::string vars = record.substr(start);
        size_t vstart = 0;
        while (vstart < vars.size())
        {
            size_t tab = vars.find('\t', vstart);
            std::string one = vars.substr(vstart, tab == std::string::npos ? tab : tab - vstart);
            if (!trim(one).empty())
                trap.vars.push_back(parseVar(one));
            vstart = tab == std::string::npos ? vars.size() : tab + 1;
        }
        traps.push_back(trap);
    }
    return traps;
}

TrapReceiver::TrapReceiver(uint16_t port) : _dir("snmptrapd")
{
    hwmon_testing::writeFile(_dir / "snmptrapd.conf", "disableAuthorization yes\n");
    hwmon_testing::Subprocess::Options options;
    options.env["SNMP_PERSISTENT_DIR"] = _dir / "persist";
    options.env["MIBS"] = "";
    options.stdoutPath = _dir / "stdout";
    options.stderrPath = _dir / "stderr";
    _process = std::make_unique<hwmon_testing::Subprocess>(
        std::vector<std::string>{"/usr/sbin/snmptrapd", "-f", "-C", "-c", _dir / "snmptrapd.conf",
                                 "-Lf", _dir / "trapd.log", "-n", "-On", "-F", kFormat,
                                 "udp:127.0.0.1:" + std::to_string(port)},
        options);
    bool up = hwmon_testing::waitUntil([this] {
        return !_process->running() || log().find("NET-SNMP version") != std::string::npos;
    });
    if (!up || !_process->running())
        throw std::runtime_error("snmptrapd did not start on 127.0.0.1:" + std::to_string(port) +
                                 ": " + log() + hwmon_testing::readFile(_dir / "stderr"));
    _port = port ? port : boundUdpPort(_process->pid());
    if (_port == 0)
        throw std::runtime_error("cannot find the port snmptrapd is bound to");
}

TrapReceiver::~TrapReceiver() = default;

std::string TrapReceiver::address() const
{
    return "127.0.0.1:" + std::to_string(_port);
}

std::string TrapReceiver::log() const
{
    std::string path = _dir / "trapd.log";
    return hwmon_testing::fileExists(path) ? hwmon_testing::readFile(path) : "";
}

std::vector<ReceivedTrap> TrapReceiver::traps() const
{
    return parseTrapLog(log());
}

std::vector<ReceivedTrap> TrapReceiver::waitForTraps(size_t count,
                                                     std::chrono::milliseconds timeout) const
{
    std::vector<ReceivedTrap> received;
    hwmon_testing::waitUntil(
        [&] {
            received = traps();
            return received.size() >= count;
        },
        timeout);
    return received;
}
}  // namespace trapgen_testing
