// The daemon's repository operations on a real repository: the calendar
// and its names in one order, and each operation under the lock it needs,
// so another user of the repository never sees half a change.
#include <Pegasus/Common/CIMDateTime.h>
#include <Pegasus/Common/Exception.h>
#include <Pegasus/Repository/CIMRepository.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "CalendarPlan.h"
#include "HistoryTime.h"
#include "PowerCtrl.h"
#include "PowerRepository.h"
#include "pwrctld_harness.h"
#include "pwrctld_testing.h"

namespace
{
using namespace pwrctl;
using namespace pwrctld_testing;
using namespace std::chrono_literals;
using namespace Pegasus;

class PowerRepositoryTest : public ::testing::Test
{
protected:
    PowerRepositoryTest()
    {
        compilePowerRepository(root / REPOSITORY_PATH);
        other = std::make_unique<CIMRepository>((root / REPOSITORY_PATH).c_str());
    }

    CIMInstance newRecord() const
    {
        CIMInstance r(AVAILHISTORY);
        r.addProperty(CIMProperty("StartTime", CIMValue(CIMDateTime(dateTimeText(1000).c_str()))));
        r.addProperty(CIMProperty("ShutdownType", CIMValue(Uint8(3))));
        return r;
    }

    hwmon_testing::TempRoot root;
    // Another program using the same repository.
    std::unique_ptr<CIMRepository> other;
};

TEST_F(PowerRepositoryTest, CalendarAndItsNamesComeInTheSameOrder)
{
    for (const char *id : {"b", "c", "a"})
        other->createInstance(NAMESPACE, calendarEntry(id, ACTION_REBOOT, POINT_DAILY, 0));
    auto repository = openPowerRepository();
    Array<CIMInstance> instances;
    Array<CIMObjectPath> names;
    repository->loadCalendar(instances, names);
    ASSERT_EQ(instances.size(), 3u);
    ASSERT_EQ(names.size(), 3u);
    for (Uint32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(instances[i].getPath().getKeyBindings(), names[i].getKeyBindings());
        EXPECT_EQ(instances[i].getProperty(instances[i].findProperty(PROPERTY_NAME_ACTIONTYPE))
                      .getValue(),
                  CIMValue(Uint8(ACTION_REBOOT)));
    }

    repository->deleteEntry(names[1]);
    EXPECT_EQ(other->enumerateInstanceNames(NAMESPACE, PWCTL_CALENDAR).size(), 2u);
}

TEST_F(PowerRepositoryTest, EachOperationWaitsForTheLockItNeeds)
{
    other->createInstance(NAMESPACE, calendarEntry("x", ACTION_REBOOT, POINT_DAILY, 0));
    auto repository = openPowerRepository();
    CIMObjectPath recordPath;

    struct Case
    {
        const char *name;
        bool otherWrites;  // the other program holds the write lock, else the read lock
        std::function<void()> operation;
    } cases[] = {
        {"loading the calendar", true,
         [&] {
             Array<CIMInstance> instances;
             Array<CIMObjectPath> names;
             repository->loadCalendar(instances, names);
         }},
        {"listing the history", true, [&] { repository->listHistory(); }},
        {"creating a record", false, [&] { recordPath = repository->createHistory(newRecord()); }},
        {"modifying a record", false,
         [&] {
             CIMInstance r = newRecord();
             r.setPath(recordPath);
             Array<CIMName> names;
             names.append("ShutdownType");
             repository->modifyHistory(r, CIMPropertyList(names));
         }},
        {"deleting an entry", false, [&] { repository->deleteEntry(calendarPath("x")); }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.otherWrites)
            other->write_lock();
        else
            other->read_lock();
        std::atomic<bool> done{false};
        std::string failure;
        std::thread worker([&] {
            try
            {
                c.operation();
            }
            catch (const Exception &e)
            {
                failure = str(e.getMessage());
            }
            done = true;
        });
        EXPECT_FALSE(hwmon_testing::waitUntil([&] { return done.load(); }, 100ms))
            << "went ahead while the other program held the lock";
        if (c.otherWrites)
            other->write_unlock();
        else
            other->read_unlock();
        EXPECT_TRUE(hwmon_testing::waitUntil([&] { return done.load(); }, 10s));
        worker.join();
        EXPECT_EQ(failure, "");
    }
    EXPECT_EQ(other->enumerateInstanceNames(NAMESPACE, PWCTL_CALENDAR).size(), 0u);
    EXPECT_EQ(other->enumerateInstanceNames(NAMESPACE, AVAILHISTORY).size(), 1u);
}
}  // namespace
