/*
 * hwmon_config.h - the agent's management configuration file and the test
 * trap, as exported by libhwmonprov.
 *
 * The file /usr/local/share/vov/smbiosConfiguration.dat (resolved under
 * HWMON_ROOT) is little-endian binary:
 *
 *   offset 0  1 byte   ShutdownTempHigh          0 false, else true
 *   offset 1  1 byte   ScheduledPowerOn_Enabled  0 false, else true
 *   offset 2  1 byte   destination count N       0 to 8
 *   offset 3  2 bytes  Platform                  unsigned 16-bit
 *   offset 5  4 bytes  ScheduledPowerOn_Time     signed 32-bit seconds since
 *                                                the epoch, -1 = none
 *   offset 9  N destination texts, each followed by ';' (no terminator)
 *
 * A configuration record is the 9 header bytes followed by 8 slots of 24
 * bytes, slot i holding destination i as NUL-terminated text (at most 23
 * characters): 201 bytes in all.
 */
#ifndef HWMON_CONFIG_H
#define HWMON_CONFIG_H

#ifdef __cplusplus
extern "C" {
#endif

#define HWMON_CONFIG_FILE "/usr/local/share/vov/smbiosConfiguration.dat"

#define HWMON_CONFIG_HEADER_SIZE       9
#define HWMON_CONFIG_MAX_DESTINATIONS  8
#define HWMON_CONFIG_SLOT_SIZE         24
#define HWMON_CONFIG_DESTINATION_MAX   (HWMON_CONFIG_SLOT_SIZE - 1)
#define HWMON_CONFIG_RECORD_SIZE \
    (HWMON_CONFIG_HEADER_SIZE + HWMON_CONFIG_MAX_DESTINATIONS * HWMON_CONFIG_SLOT_SIZE)

/* Offsets of the fields in the header and the record. */
#define HWMON_CONFIG_SHUTDOWN_TEMP_HIGH  0
#define HWMON_CONFIG_POWER_ON_ENABLED    1
#define HWMON_CONFIG_DESTINATION_COUNT   2
#define HWMON_CONFIG_PLATFORM            3 /* 2 bytes */
#define HWMON_CONFIG_POWER_ON_TIME       5 /* 4 bytes */
#define HWMON_CONFIG_SLOTS               HWMON_CONFIG_HEADER_SIZE

/* Results of ReadConfigFile and WriteConfigFile besides 0. */
#define HWMON_CONFIG_ERR_FAILED  (-1)
#define HWMON_CONFIG_ERR_BUSY    (-2) /* a write is in progress in this process */

/* 1 while WriteConfigFile of this process is writing the file, else 0.
 * Read and written with atomic accesses. */
extern int file_lock;

/*
 * Fills the HWMON_CONFIG_RECORD_SIZE bytes at `record` from the file.
 * 0 on success; HWMON_CONFIG_ERR_FAILED for a null record, a missing or
 * unreadable file, a header shorter than 9 bytes, a count above 8 or fewer
 * destination texts than the count; HWMON_CONFIG_ERR_BUSY (record
 * untouched) while file_lock is set. Empty texts in the list are skipped;
 * longer texts are cut to 23 characters.
 */
int ReadConfigFile(unsigned char *record);

/*
 * Replaces the file with the header and the first N slots of `record`.
 * The new content goes to a temporary file in the same directory, reaches
 * the disk and is then renamed over the old file, so a crash or a reader
 * in another process sees either the old or the new file, never a part.
 * A missing directory is created (mode 0755). 0 on success;
 * HWMON_CONFIG_ERR_FAILED for a null record or when the new file could not
 * be written completely (the old file is then unchanged).
 */
int WriteConfigFile(unsigned char *record);

/*
 * Runs `trapgen -d ADDRESS` (found through PATH) without a shell, the
 * address being one argument of its own, and waits for it, at most 10
 * seconds. Returns its exit status, 128 + the signal number when a signal
 * ended it, -1 when it could not be run (or `address` is null), or
 * HWMON_TRAPGEN_TIMED_OUT when it did not finish in time and was killed.
 */
#define HWMON_TRAPGEN_TIMED_OUT (-2)
int sendTestTrap(const char *address);

#ifdef __cplusplus
}

#include <string>
#include <string_view>

namespace hwmon
{
/*
 * The file's bytes as ReadConfigFile takes them into `record` (the same
 * results, HWMON_CONFIG_ERR_BUSY aside), and the bytes WriteConfigFile
 * writes for a record.
 */
int parseConfigFile(std::string_view bytes, unsigned char *record);
std::string configFileContent(const unsigned char *record);

/*
 * A trap destination as the file holds it and the trap sender takes it:
 * 1 to 23 ASCII letters, digits, '.' and '-' (a host name or an IPv4
 * address). The one check of the provider that writes the destinations
 * and of the daemon that sends to them.
 */
inline bool isTrapDestination(std::string_view text)
{
    if (text.empty() || text.size() > HWMON_CONFIG_DESTINATION_MAX)
        return false;
    for (char c : text)
    {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-'))
            return false;
    }
    return true;
}
}  // namespace hwmon
#endif

#endif
