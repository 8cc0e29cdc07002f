// trap_sender.h - sends one SNMPv1 Trap-PDU with the net-snmp library.
#ifndef TRAPGEN_TRAP_SENDER_H
#define TRAPGEN_TRAP_SENDER_H

#include <string>

#include "trap_options.h"

namespace trapgen
{
// Builds the Trap-PDU from `options` and sends it once over UDP. Returns
// true when the datagram left; otherwise false with a one-line `error`.
bool sendTrap(const TrapOptions &options, std::string &error);
}  // namespace trapgen

#endif
