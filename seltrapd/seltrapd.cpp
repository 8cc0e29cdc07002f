// seltrapd - forwards new event-log entries as SNMP Platform Event Traps.
//
// One instance per machine, held by an exclusive lock on
// /var/ZarovuZarEve_SemFile for the life of the process. It polls the log
// every 10 seconds and runs until it is killed.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "SmbiosSelService.h"
#include "hwmon_root.h"
#include "smbios_access.h"

int main()
{
    // Standard output is the daemon's record of what it did: keep each line
    // whole and in order with the output of the trapgen runs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const std::string lockPath = hwmon::rootPath("/var/ZarovuZarEve_SemFile");
    const int lock = open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0)
    {
        std::printf("file locked!\n");
        return 0;
    }

    seltrap::SmbiosSelService service(VRXSMBIOSGetSmbiosSELRecords);
    const std::chrono::milliseconds period(seltrap::pollPeriodMs());
    for (;;)
    {
        try
        {
            service.poll();
        }
        catch (const std::exception &e)
        {
            // No failure ends the loop; the next poll tries again.
            std::fprintf(stderr, "seltrapd: poll failed: %s\n", e.what());
        }
        std::this_thread::sleep_for(period);
    }
}
