#include "FakeRepository.h"

#include <Pegasus/Repository/CIMRepository.h>

#include <algorithm>

using namespace Pegasus;

namespace pwrctld_testing
{
namespace
{
std::vector<CIMInstance>::iterator findByPath(std::vector<CIMInstance> &objects,
                                              const CIMObjectPath &path)
{
    return std::find_if(objects.begin(), objects.end(), [&](const CIMInstance &object) {
        return object.getPath().getKeyBindings() == path.getKeyBindings() &&
               object.getClassName().equal(path.getClassName());
    });
}

[[noreturn]] void notFound(const CIMObjectPath &path)
{
    throw CIMException(CIM_ERR_NOT_FOUND, path.toString());
}
}  // namespace

CIMObjectPath recordPath(const CIMInstance &record)
{
    Array<CIMKeyBinding> keys;
    keys.append(CIMKeyBinding("StartTime", record.getProperty(record.findProperty("StartTime"))
                                               .getValue()));
    return CIMObjectPath(String(), CIMNamespaceName(pwrctl::NAMESPACE), pwrctl::AVAILHISTORY,
                         keys);
}

void FakeStore::addEntry(const CIMInstance &entry)
{
    CIMInstance stored = entry.clone();
    String id;
    stored.getProperty(stored.findProperty("InstanceID")).getValue().get(id);
    stored.setPath(calendarPath(str(id)));
    calendar.push_back(stored);
}

void FakeStore::removeEntry(const std::string &id)
{
    auto it = findByPath(calendar, calendarPath(id));
    ASSERT_NE(it, calendar.end()) << id;
    calendar.erase(it);
}

void FakeStore::addRecord(const CIMInstance &record)
{
    CIMInstance stored = record.clone();
    stored.setPath(recordPath(stored));
    history.push_back(stored);
}

std::string FakeStore::recordValue(size_t record, const char *property) const
{
    const CIMInstance &r = history.at(record);
    const Uint32 i = r.findProperty(property);
    return i == PEG_NOT_FOUND ? "" : str(r.getProperty(i).getValue().toString());
}

void FakeRepository::_call(const std::string &call)
{
    _store->calls.push_back(call);
    if (!_store->failOn.empty() && call.compare(0, _store->failOn.size(), _store->failOn) == 0)
        throw CIMException(CIM_ERR_FAILED, ("injected failure of " + call).c_str());
    if (!_store->busyOn.empty() && call.compare(0, _store->busyOn.size(), _store->busyOn) == 0)
        throw RepositoryBusyException(("repository busy: injected into " + call).c_str());
}

void FakeRepository::loadCalendar(Array<CIMInstance> &instances, Array<CIMObjectPath> &names)
{
    _call("loadCalendar");
    instances.clear();
    names.clear();
    for (const CIMInstance &entry : _store->calendar)
    {
        instances.append(entry.clone());
        names.append(entry.getPath());
    }
}

void FakeRepository::deleteEntry(const CIMObjectPath &path)
{
    _call("delete " + str(path.toString()));
    auto it = findByPath(_store->calendar, path);
    if (it == _store->calendar.end())
        notFound(path);
    _store->calendar.erase(it);
}

Array<CIMInstance> FakeRepository::listHistory()
{
    _call("listHistory");
    Array<CIMInstance> records;
    for (const CIMInstance &record : _store->history)
        records.append(record.clone());
    return records;
}

CIMObjectPath FakeRepository::createHistory(const CIMInstance &record)
{
    const CIMObjectPath path = recordPath(record);
    _call("create " + str(path.toString()));
    if (findByPath(_store->history, path) != _store->history.end())
        throw CIMException(CIM_ERR_ALREADY_EXISTS, path.toString());
    _store->addRecord(record);
    return path;
}

void FakeRepository::modifyHistory(const CIMInstance &record, const CIMPropertyList &properties)
{
    std::string call = "modify " + str(record.getPath().toString()) + " ";
    for (Uint32 i = 0; i < properties.size(); ++i)
        call += (i ? "," : "") + str(properties[i].getString());
    _call(call);
    auto it = findByPath(_store->history, record.getPath());
    if (it == _store->history.end())
        notFound(record.getPath());
    // Only the listed properties change, as in the repository.
    for (Uint32 i = 0; i < properties.size(); ++i)
    {
        const Uint32 from = record.findProperty(properties[i]);
        const Uint32 to = it->findProperty(properties[i]);
        if (to != PEG_NOT_FOUND)
            it->removeProperty(to);
        if (from != PEG_NOT_FOUND)
            it->addProperty(record.getProperty(from).clone());
    }
}
}  // namespace pwrctld_testing
