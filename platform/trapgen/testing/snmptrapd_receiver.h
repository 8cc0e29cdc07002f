// snmptrapd_receiver.h - Debian's snmptrapd as the receiving peer of a test.
//
// Starts snmptrapd in the foreground on 127.0.0.1 with its own configuration
// file, accepting every community and logging each trap as one record to a
// file; the traps received so far are read back from that file.
#ifndef SNMPTRAPD_RECEIVER_H
#define SNMPTRAPD_RECEIVER_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hwmon_testing.h"

namespace trapgen_testing
{
struct ReceivedVar
{
    std::string oid;    // numeric, with a leading '.'
    std::string type;   // as snmptrapd names it: "Hex-STRING", "STRING", "INTEGER", ...
    std::string value;  // hexadecimal strings as upper-case digits without blanks,
                        // strings without their quotes
};

struct ReceivedTrap
{
    std::string agent;       // agent-addr of the Trap-PDU
    std::string enterprise;  // numeric, with a leading '.'
    int generic = -1;
    long specific = -1;
    std::string security;    // "TRAP, SNMP v1, community public"
    std::vector<ReceivedVar> vars;

    // Value of the variable `oid` ("" when absent).
    std::string value(const std::string &oid) const;
};

class TrapReceiver
{
public:
    // port 0: an ephemeral port chosen by the system.
    explicit TrapReceiver(uint16_t port = 0);
    ~TrapReceiver();
    TrapReceiver(const TrapReceiver &) = delete;
    TrapReceiver &operator=(const TrapReceiver &) = delete;

    uint16_t port() const { return _port; }
    // "127.0.0.1:PORT"
    std::string address() const;

    std::vector<ReceivedTrap> traps() const;
    // Waits until at least `count` traps were logged; returns them.
    std::vector<ReceivedTrap> waitForTraps(size_t count,
                                           std::chrono::milliseconds timeout =
                                               std::chrono::seconds(10)) const;
    std::string log() const;

private:
    hwmon_testing::TempDir _dir;
    std::unique_ptr<hwmon_testing::Subprocess> _process;
    uint16_t _port = 0;
};

// Parses snmptrapd's log as written with TrapReceiver's format.
std::vector<ReceivedTrap> parseTrapLog(const std::string &log);
}  // namespace trapgen_testing

#endif
