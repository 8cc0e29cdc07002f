#include "PowerRepository.h"

#include <Pegasus/Repository/CIMRepository.h>

#include "hwmon_root.h"

using namespace Pegasus;

namespace pwrctl
{
const char NAMESPACE[] = "root/dravon";
const char PWCTL_CALENDAR[] = "SM_PowerControlCalendar";
const char AVAILHISTORY[] = "SM_AvailibityHist";
const char REPOSITORY_PATH[] = "/usr/local/share/pegasus/repository";

namespace
{
// Holds one of the repository's locks for a scope.
template <void (CIMRepository::*lock)(), void (CIMRepository::*unlock)()>
class LockScope
{
public:
    explicit LockScope(CIMRepository &repository) : _repository(repository)
    {
        (_repository.*lock)();
    }
    ~LockScope() { (_repository.*unlock)(); }
    LockScope(const LockScope &) = delete;
    LockScope &operator=(const LockScope &) = delete;

private:
    CIMRepository &_repository;
};

using ReadLock = LockScope<&CIMRepository::read_lock, &CIMRepository::read_unlock>;
using WriteLock = LockScope<&CIMRepository::write_lock, &CIMRepository::write_unlock>;

// Deep inheritance and local-only true, no qualifiers, no class origin,
// every property.
Array<CIMInstance> listInstances(CIMRepository &repository, const char *className)
{
    return repository.enumerateInstances(NAMESPACE, className, true, true, false, false,
                                         CIMPropertyList());
}

class CimPowerRepository : public PowerRepository
{
public:
    CimPowerRepository() : _repository(hwmon::rootPath(REPOSITORY_PATH).c_str()) {}

    void loadCalendar(Array<CIMInstance> &instances, Array<CIMObjectPath> &names) override
    {
        ReadLock lock(_repository);
        instances = listInstances(_repository, PWCTL_CALENDAR);
        names = _repository.enumerateInstanceNames(NAMESPACE, PWCTL_CALENDAR);
    }

    void deleteEntry(const CIMObjectPath &path) override
    {
        WriteLock lock(_repository);
        _repository.deleteInstance(NAMESPACE, path);
    }

    Array<CIMInstance> listHistory() override
    {
        ReadLock lock(_repository);
        return listInstances(_repository, AVAILHISTORY);
    }

    CIMObjectPath createHistory(const CIMInstance &record) override
    {
        WriteLock lock(_repository);
        return _repository.createInstance(NAMESPACE, record);
    }

    void modifyHistory(const CIMInstance &record, const CIMPropertyList &properties) override
    {
        WriteLock lock(_repository);
        _repository.modifyInstance(NAMESPACE, record, false, properties);
    }

private:
    CIMRepository _repository;
};
}  // namespace

std::unique_ptr<PowerRepository> openPowerRepository()
{
    return std::make_unique<CimPowerRepository>();
}
}  // namespace pwrctl
