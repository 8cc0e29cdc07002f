// IfconfigParser.h - what the network adapter collector reads from the
// output of ifconfig and from the PCI device lists.
//
// Two ifconfig layouts are read. The classic one ("eth0  Link encap:
// Ethernet  HWaddr 00:0C:..", "inet addr:", "RX bytes:") by the first line
// that contains each marker, as a fixed-size line buffer holds it (127
// bytes); the current one ("eth0: flags=..", "ether 00:0c:..", "inet ..",
// "RX packets N  bytes M") by the equivalent lines, used only where the
// classic marker is absent. Every function is pure: lines in, values out.
#ifndef IfconfigParser_h
#define IfconfigParser_h

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nicprov
{
// Longest line text the collector looks at (a 128-byte line buffer).
constexpr size_t kMaxLineLength = 127;
// Longest interface name (the Linux limit).
constexpr size_t kMaxInterfaceName = 15;

// What one interface's ifconfig output says; a value is absent when its
// line is.
struct InterfaceReport
{
    std::optional<std::string> hardwareAddress;  // "00-0C-29-3A-5B-7C"
    std::optional<std::string> networkAddress;
    std::optional<std::string> encapsulation;
    std::optional<uint64_t> octetsReceived;
    std::optional<uint64_t> octetsTransmitted;

    bool operator==(const InterfaceReport& other) const;
};

// The names of the interfaces of an `ifconfig -a` output that have a
// hardware address ("HWaddr", or an "ether" line), in output order; the
// loopback has none.
std::vector<std::string> parseAdapterNames(const std::vector<std::string>& lines);

// The values of the output of `ifconfig NAME`.
InterfaceReport parseInterface(const std::vector<std::string>& lines);

// A hardware address word as six two-digit upper-case hexadecimal numbers
// joined by '-' ("0:c:29:3a:5b:7c" -> "00-0C-29-3A-5B-7C"); a word that is
// not six hexadecimal bytes separated by ':' is kept as it is.
std::string formatHardwareAddress(const std::string& word);

// The descriptions of the "Ethernet controller:" lines of /proc/pci or of
// lspci, in order: each line's text from the second character after that
// colon to its end.
std::vector<std::string> parseEthernetControllers(const std::vector<std::string>& lines);
}  // namespace nicprov

#endif
