// trap_sender.cpp - the Trap-PDU on the wire, through net-snmp.
//
// No MIB is loaded and no configuration file is read: every OID arrives in
// numeric form, so start-up costs only the socket.
#include "trap_sender.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace trapgen
{
namespace
{
std::vector<oid> toNetsnmp(const Oid &in)
{
    return std::vector<oid>(in.begin(), in.end());
}

std::string sessionError(netsnmp_session *session)
{
    int libErrno = 0;
    int snmpErrno = 0;
    char *text = nullptr;
    snmp_error(session, &libErrno, &snmpErrno, &text);
    std::string message = text ? text : "unknown error";
    std::free(text);
    return message;
}

// Adds one variable; false when net-snmp refused it.
bool addVariable(netsnmp_pdu *pdu, const VarBind &var)
{
    std::vector<oid> name = toNetsnmp(var.name);
    long integer = static_cast<long>(var.number);
    u_char type = ASN_OCTET_STR;
    const void *value = var.octets.data();
    size_t length = var.octets.size();
    std::vector<oid> objectId;
    switch (var.type)
    {
    case VarType::Integer:
        type = ASN_INTEGER;
        break;
    case VarType::Unsigned:
        type = ASN_GAUGE;
        break;
    case VarType::Counter:
        type = ASN_COUNTER;
        break;
    case VarType::TimeTicks:
        type = ASN_TIMETICKS;
        break;
    case VarType::IpAddress:
        type = ASN_IPADDRESS;
        break;
    case VarType::ObjectId:
        type = ASN_OBJECT_ID;
        objectId = toNetsnmp(var.objectId);
        value = objectId.data();
        length = objectId.size() * sizeof(oid);
        break;
    case VarType::String:
    case VarType::HexString:
        break;
    }
    if (type == ASN_INTEGER || type == ASN_GAUGE || type == ASN_COUNTER || type == ASN_TIMETICKS)
    {
        value = &integer;
        length = sizeof integer;
    }
    return snmp_pdu_add_variable(pdu, name.data(), name.size(), type, value, length) != nullptr;
}

netsnmp_pdu *buildPdu(const TrapOptions &options, std::string &error)
{
    netsnmp_pdu *pdu = snmp_pdu_create(SNMP_MSG_TRAP);
    if (!pdu)
    {
        error = "out of memory";
        return nullptr;
    }
    std::vector<oid> enterprise = toNetsnmp(options.enterprise);
    pdu->enterprise = snmp_duplicate_objid(enterprise.data(), enterprise.size());
    pdu->enterprise_length = enterprise.size();
    in_addr_t agent = options.agent ? *options.agent : get_myaddr();
    std::memcpy(pdu->agent_addr, &agent, sizeof agent);
    pdu->trap_type = options.generic;
    pdu->specific_type = options.specific;
    pdu->time = static_cast<u_long>(get_uptime());
    for (const VarBind &var : options.vars)
    {
        if (!addVariable(pdu, var))
        {
            error = "cannot add a variable to the trap";
            snmp_free_pdu(pdu);
            return nullptr;
        }
    }
    return pdu;
}
}  // namespace

bool sendTrap(const TrapOptions &options, std::string &error)
{
    const std::string peer = peerName(options);
    netsnmp_session settings;
    snmp_sess_init(&settings);
    settings.version = SNMP_VERSION_1;
    std::vector<u_char> community(options.community.begin(), options.community.end());
    settings.community = community.data();
    settings.community_len = community.size();

    netsnmp_transport *transport = netsnmp_transport_open_client("snmptrap", peer.c_str());
    if (!transport)
    {
        error = "cannot reach " + peer + ": unknown host or unusable address";
        return false;
    }
    netsnmp_session *session = snmp_add(&settings, transport, nullptr, nullptr);
    if (!session)
    {
        error = "cannot open a session to " + peer;
        return false;  // snmp_add has closed the transport
    }

    bool sent = false;
    netsnmp_pdu *pdu = buildPdu(options, error);
    if (pdu)
    {
        // snmp_send frees the PDU only when it succeeds.
        sent = snmp_send(session, pdu) != 0;
        if (!sent)
        {
            error = "sending to " + peer + " failed: " + sessionError(session);
            snmp_free_pdu(pdu);
        }
    }
    snmp_close(session);
    return sent;
}
}  // namespace trapgen
