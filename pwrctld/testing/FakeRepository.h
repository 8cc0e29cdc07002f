// FakeRepository.h - an in-memory PowerRepository that records every call,
// for tests of the daemon's logic. Its store outlives the daemon's handle
// (which a stop releases), so a test can look at it afterwards.
#ifndef PWRCTLD_TESTING_FAKEREPOSITORY_H
#define PWRCTLD_TESTING_FAKEREPOSITORY_H

#include <Pegasus/Common/Exception.h>

#include <memory>
#include <string>
#include <vector>

#include "PowerRepository.h"
#include "pwrctld_testing.h"

namespace pwrctld_testing
{
struct FakeStore
{
    // Every call in order: "loadCalendar", "delete <path>", "listHistory",
    // "create <path>", "modify <path> <property>,...", and whatever the
    // test's own hooks add.
    std::vector<std::string> calls;
    // Stored objects, each with its path.
    std::vector<Pegasus::CIMInstance> calendar;
    std::vector<Pegasus::CIMInstance> history;
    // A call whose name ("delete", "modify", ...) starts with this fails
    // with CIM_ERR_FAILED.
    std::string failOn;
    // A call that starts with this finds the repository busy
    // (RepositoryBusyException).
    std::string busyOn;

    void addEntry(const Pegasus::CIMInstance &entry);
    void removeEntry(const std::string &id);
    // Adds a record with its path (the key StartTime).
    void addRecord(const Pegasus::CIMInstance &record);
    // The record's property as text ("" when absent).
    std::string recordValue(size_t record, const char *property) const;
};

class FakeRepository : public pwrctl::PowerRepository
{
public:
    explicit FakeRepository(std::shared_ptr<FakeStore> store) : _store(std::move(store)) {}

    void loadCalendar(Pegasus::Array<Pegasus::CIMInstance> &instances,
                      Pegasus::Array<Pegasus::CIMObjectPath> &names) override;
    void deleteEntry(const Pegasus::CIMObjectPath &path) override;
    Pegasus::Array<Pegasus::CIMInstance> listHistory() override;
    Pegasus::CIMObjectPath createHistory(const Pegasus::CIMInstance &record) override;
    void modifyHistory(const Pegasus::CIMInstance &record,
                       const Pegasus::CIMPropertyList &properties) override;

private:
    void _call(const std::string &call);

    std::shared_ptr<FakeStore> _store;
};

// The path of an availability record: its class and the key StartTime.
Pegasus::CIMObjectPath recordPath(const Pegasus::CIMInstance &record);
}  // namespace pwrctld_testing

#endif
