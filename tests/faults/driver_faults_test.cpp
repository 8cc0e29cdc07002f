// The /dev/smbios driver going away while clients walk the structure
// table through the CIM server - killed, stopped (it unmounts), or
// unmounted under it and then stopped - and coming back. Meanwhile every
// sensor answer is whole or empty, never an error or a part; the server
// stays up; once a driver is back every answer is whole again, without a
// restart of the server.
#include "AgentMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using agent_testing::AgentMachine;
using agent_testing::CimHttpClient;

const char *const kSensorClasses[] = {"HM_TemperatureSensor", "HM_VoltageSensor",
                                      "HM_Tachometer", "HM_Door"};

// Clients enumerating the sensor classes without pause, each answer
// sorted: whole (every instance), empty, or neither (a fault).
class Walkers
{
public:
    Walkers(AgentMachine &machine, int count)
    {
        std::unique_ptr<CimHttpClient> probe = machine.client();
        for (const char *c : kSensorClasses)
        {
            const std::string param = CimHttpClient::classNameParam(c);
            CimHttpClient::Response r = probe->intrinsic("EnumerateInstances", "root/cimv2", param);
            _whole.push_back(agent_testing::instancesIn(r.body));
            _params.push_back(param);
        }
        for (int i = 0; i < count; ++i)
            _threads.emplace_back([this, &machine, i] { walk(*machine.client(), size_t(i)); });
    }
    ~Walkers() { stop(); }

    void stop()
    {
        _done = true;
        for (std::thread &t : _threads)
            t.join();
        _threads.clear();
    }

    // Counts from now on.
    void mark()
    {
        _wholeSince = 0;
        _emptySince = 0;
    }
    size_t wholeSince() const { return _wholeSince; }
    size_t emptySince() const { return _emptySince; }
    size_t answers() const { return _answers; }
    std::vector<std::string> faults() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _faults;
    }
    // Every whole count was more than none.
    bool sensible() const
    {
        for (size_t n : _whole)
            if (n == 0)
                return false;
        return true;
    }

private:
    void walk(CimHttpClient &client, size_t first)
    {
        for (size_t i = first; !_done; ++i)
        {
            const size_t kind = i % _params.size();
            CimHttpClient::Response r = client.intrinsic("EnumerateInstances", "root/cimv2", _params[kind]);
            const size_t instances = agent_testing::instancesIn(r.body);
            ++_answers;
            if (!agent_testing::answered(r) || (instances != 0 && instances != _whole[kind]))
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _faults.push_back(std::string(kSensorClasses[kind]) + ": " +
                                  std::to_string(instances) + " of " + std::to_string(_whole[kind]) +
                                  " instances, status " + std::to_string(r.status) + ": " +
                                  r.body.substr(0, 400));
            }
            else if (instances == 0)
                ++_emptySince;
            else
                ++_wholeSince;
        }
    }

    std::vector<size_t> _whole;
    std::vector<std::string> _params;
    std::atomic<bool> _done{false};
    std::atomic<size_t> _wholeSince{0}, _emptySince{0}, _answers{0};
    mutable std::mutex _mutex;
    std::vector<std::string> _faults;
    std::vector<std::thread> _threads;
};

TEST(DriverFaults, AnswersAreWholeOrEmptyWhileItIsGoneAndWholeOnceItIsBack)
{
    AgentMachine machine;
    Walkers walkers(machine, 3);
    ASSERT_TRUE(walkers.sensible());

    struct Way
    {
        const char *name;
        std::function<::testing::AssertionResult()> remove;
    };
    const Way ways[] = {
        {"killed", [&] {
             machine.killDriver();
             return ::testing::AssertionSuccess();
         }},
        {"stopped", [&] { return machine.stopDriver(); }},
        {"unmounted under it, then stopped", [&] {
             ::testing::AssertionResult unmounted = machine.unmountDriver();
             if (!unmounted)
                 return unmounted;
             // Descriptors opened before still reach the driver.
             walkers.mark();
             if (!hwmon_testing::waitUntil([&] { return walkers.wholeSince() >= 10; }, 20s))
                 return ::testing::AssertionFailure() << "no whole answer after the unmount";
             return machine.stopDriver();
         }},
    };
    for (const Way &way : ways)
    {
        SCOPED_TRACE(way.name);
        // Walks under way when the driver goes.
        const size_t before = walkers.answers();
        ASSERT_TRUE(hwmon_testing::waitUntil([&] { return walkers.answers() >= before + 20; }, 30s));
        ASSERT_TRUE(way.remove());
        walkers.mark();
        EXPECT_TRUE(hwmon_testing::waitUntil([&] { return walkers.emptySince() >= 10; }, 20s))
            << "no empty answer without the driver";
        EXPECT_TRUE(machine.server().running());

        ASSERT_TRUE(machine.startDriver());
        walkers.mark();
        EXPECT_TRUE(hwmon_testing::waitUntil([&] { return walkers.wholeSince() >= 10; }, 20s))
            << "no whole answer after the driver came back";
    }
    walkers.stop();
    const std::vector<std::string> faults = walkers.faults();
    EXPECT_TRUE(faults.empty()) << faults.size() << " answers neither whole nor empty, the first:\n"
                                << (faults.empty() ? "" : faults[0]);
    EXPECT_TRUE(machine.server().running());
}
}  // namespace
