// Requests on several threads at once; built also with the thread
// sanitizer where the compiler offers it.
#include "NetworkAdapterProvider.h"

#include "NicFixture.h"
#include "ResponseRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

PEGASUS_USING_PEGASUS;

#ifdef HWMON_THREAD_SANITIZER
// Its own name, beside the same test of the ordinary build.
#define NetworkAdapterConcurrencyTest NetworkAdapterConcurrencyTsanTest
#endif

namespace
{
using provider_testing::InstanceRecorder;
using provider_testing::responseCalls;
using provider_testing::valueOf;

class NetworkAdapterConcurrencyTest : public nic_testing::AdapterProviderFixture
{
protected:
    void SetUp() override
    {
        AdapterProviderFixture::SetUp();
        installIfconfig(nic_testing::classicOutputs());
        installProcPci(nic_testing::kProcPci);
    }

    // True when an enumeration is complete: all three adapters, whole.
    bool enumerationIsComplete()
    {
        InstanceRecorder handler = enumerate();
        return handler.calls() == responseCalls(3) &&
               valueOf(handler.instances[0], "NetworkAddresses") == "192.168.10.5 192.168.10.6" &&
               valueOf(handler.instances[1], "MACAddress") == "00-E0-81-05-0A-FF" &&
               valueOf(handler.instances[2], "Index") == "2" &&
               handler.instances[2].getPropertyCount() == 16;
    }

    // True when getInstance delivers exactly the adapter asked for.
    bool getFindsTheAdapter(const char* device)
    {
        InstanceRecorder handler = get(nic_testing::adapterReference(device));
        return handler.calls() == responseCalls(1) &&
               valueOf(handler.instances[0], "DeviceID") == device &&
               handler.instances[0].getPropertyCount() == 16;
    }
};

// Several threads enumerate while others get instances: every answer is
// complete and consistent, and every request ran its own refresh.
TEST_F(NetworkAdapterConcurrencyTest, EnumerationsAndGetsAtOnce)
{
    constexpr int kThreads = 6;
    constexpr int kRequests = 8;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
    {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRequests; r++)
            {
                bool ok = t % 2 == 0 ? enumerationIsComplete()
                                     : getFindsTheAdapter(t % 4 == 1 ? "eth1" : "eth1:2");
                failures += ok ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    // "-a" and four interface names per request.
    EXPECT_EQ(ifconfigCalls().size(), size_t(kThreads * kRequests * 5));
    EXPECT_EQ(temporaryFiles(), 0u);
}
}  // namespace
