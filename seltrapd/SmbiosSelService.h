// SmbiosSelService.h - polling the event log and deciding what is new.
//
// Each poll reads the whole log through the SMBIOS library and compares it
// with the cursor of the state file (SelState.h): how many entries were
// forwarded, and the stored bytes of the first one and of the last one
// forwarded (with the log's change token). When they still match, the
// entries after the cursor are new; when they do not (the log was cleared,
// replaced or is shorter), every entry of the log is. Each new entry goes
// to every configured destination as Platform Event Traps, and the cursor
// moves past it, on disk, once it was handed to all of them.
#ifndef SELTRAPD_SMBIOS_SEL_SERVICE_H
#define SELTRAPD_SMBIOS_SEL_SERVICE_H

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "HostAndTime.h"
#include "SelState.h"
#include "SnmpAction.h"
#include "TrapConfig.h"
#include "TrapDelivery.h"
#include "smbios_access.h"

namespace seltrap
{
// The event-log read: VRXSMBIOSGetSmbiosSELRecords in the daemon.
using SelReader = std::function<int(unsigned short start, unsigned short *count, SelRecord *out)>;
// The stored bytes of every entry (rawEntryBytes) and the log's change
// token: getRawDataForSmbiosSELRecord and the type-15 structure in the
// daemon. Returns the library's status.
using RawLogReader =
    std::function<int(std::vector<std::string> &entries, std::optional<uint32_t> &token)>;

struct EventLogSource
{
    SelReader records;
    RawLogReader raw;
};

// One consistent read of the log: entry i of `raw` is record i.
struct EventLogView
{
    std::vector<SelRecord> records;
    std::vector<std::string> raw;
    std::optional<uint32_t> token;
};

enum class LogRead
{
    Entries,  // `view` holds at least one entry
    Empty,    // the log has no entry (`status` SMBIOS_E_NOT_FOUND, as reported)
    Failed    // `status` is the library's failure, -1 for an exception or a
              // log that kept changing while it was read
};

// Reads the log as a poll does: the count query, the stored entries, the
// records, the stored entries again, printing the failure messages; a read
// during which the log changed is tried again, three times at most. When
// `unreadable` is given and says true of the count query's status (a log
// this machine cannot give, which it reports itself), the read fails with
// that status and prints nothing.
LogRead readEventLog(const EventLogSource &source, EventLogView &view, int &status,
                     const std::function<bool(int status)> &unreadable = {});

// The bytes of an entry as the log stores them: type, length, the six BCD
// date bytes and the variable data the library keeps (at most 12 bytes).
std::string rawEntryBytes(const LogBuf &entry);
// The change token of an event-log structure (type 15, offset 0x0C), when
// its formatted area holds one.
std::optional<uint32_t> changeToken(const unsigned char *structure, size_t size);

// Where forwarding goes on in a log, given the cursor.
struct CursorMatch
{
    uint32_t start = 0;    // position of the first entry to forward
    std::string replaced;  // why the log is not the cursor's any more; "" when it is
};
CursorMatch matchCursor(const SelCursor &cursor, const std::vector<std::string> &raw,
                        std::optional<uint32_t> token);
// The cursor after the first `count` entries of `view`.
SelCursor cursorAfter(const EventLogView &view, uint32_t count);

struct ServiceOptions
{
    DeliverySettings delivery;
    std::string stateDir;                 // "": stateDirectory()
    std::function<bool()> stopRequested;  // checked between entries
};

// The service is also the outlet of the sensor watch's traps: they share
// its delivery, its outboxes and the counters of its state file.
class SmbiosSelService : public TrapOutlet
{
public:
    // Loads the state file and the outboxes, logging what it finds damaged.
    explicit SmbiosSelService(EventLogSource source, alert::TrapRunner runner = {},
                              ServiceOptions options = {});
    ~SmbiosSelService() override;

    // One polling cycle. 0 after forwarding; the read status when nothing
    // was new; the library's failure status; -1 when the read threw or
    // kept changing, or the configuration could not be read. With
    // --inform, the traps that wait go out first, also at a poll that
    // cannot read the log.
    int poll();

    const SelState &state() const { return _state; }

    // TrapOutlet
    void deliver(const std::string &destination, const std::vector<std::string> &args) override;
    void refuse(const std::string &destination, const std::string &reason) override;
    void settle() override;

private:
    // Writes the outboxes, then the state file; logs what fails.
    void persist();
    void moveCursor(const SelCursor &cursor);
    bool unreadableLog(int status);
    bool hasBacklog() const;
    // Reads the destinations and sends the traps that wait, in order:
    // 0, or loadTrapConfig's failure (printed).
    int readDestinationsAndDrain(ConfigRecord &config);

    SelState _state;
    bool _firstPoll = true;
    std::string _localAddress;
    EventLogSource _source;
    ServiceOptions _options;
    std::string _stateDir;
    std::string _statePath;
    TrapDelivery _delivery;
    int _unreadable = 0;  // the status of a log that cannot be read, once said
};

}  // namespace seltrap

#endif
