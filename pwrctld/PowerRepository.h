// PowerRepository.h - the repository operations of the power control
// daemon: the calendar it reads and prunes, the availability history it
// writes.
//
// Each operation takes the repository lock the daemon's rules ask for:
// the read lock while the calendar or the history is listed, the write
// lock while an entry is deleted or a record written, so other users of
// the repository see whole changes. Failures are exceptions of the
// repository library (Pegasus::Exception).
#ifndef PWRCTLD_POWERREPOSITORY_H
#define PWRCTLD_POWERREPOSITORY_H

#include <Pegasus/Common/Array.h>
#include <Pegasus/Common/CIMInstance.h>
#include <Pegasus/Common/CIMObjectPath.h>
#include <Pegasus/Common/CIMPropertyList.h>

#include <memory>

namespace pwrctl
{
// The namespace and classes the daemon works in.
extern const char NAMESPACE[];       // "root/dravon"
extern const char PWCTL_CALENDAR[];  // "SM_PowerControlCalendar"
extern const char AVAILHISTORY[];    // "SM_AvailibityHist"
// The repository, resolved under HWMON_ROOT.
extern const char REPOSITORY_PATH[];  // "/usr/local/share/pegasus/repository"

class PowerRepository
{
public:
    virtual ~PowerRepository() = default;

    // The calendar entries and their paths, listed under one read lock:
    // entry i of `names` is the path of entry i of `instances`.
    virtual void loadCalendar(Pegasus::Array<Pegasus::CIMInstance> &instances,
                              Pegasus::Array<Pegasus::CIMObjectPath> &names) = 0;
    virtual void deleteEntry(const Pegasus::CIMObjectPath &path) = 0;

    // The availability records, each with its path.
    virtual Pegasus::Array<Pegasus::CIMInstance> listHistory() = 0;
    // Stores a new record; returns its path.
    virtual Pegasus::CIMObjectPath createHistory(const Pegasus::CIMInstance &record) = 0;
    // Writes the listed properties of the record at record's path.
    virtual void modifyHistory(const Pegasus::CIMInstance &record,
                               const Pegasus::CIMPropertyList &properties) = 0;
};

// The repository at REPOSITORY_PATH under HWMON_ROOT. Throws the
// repository library's exception when it cannot be opened.
std::unique_ptr<PowerRepository> openPowerRepository();
}  // namespace pwrctl

#endif
