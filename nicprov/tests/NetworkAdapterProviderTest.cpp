/*
 * Exercises NetworkAdapterProvider through AdapterProviderFixture, whose SetUp initialises the
 * provider against a temporary root and whose enumerate and get helpers return an InstanceRecorder
 * of what the handler received. Each test installs recorded ifconfig output, and /proc/pci where
 * needed, before its first request, because the provider runs the ifconfig script on every request
 * rather than keeping earlier results. The cases cover refreshing, instance names, getInstance
 * matching, the three changing operations, lock release after a throwing handler or a hung
 * command, and terminate followed by initialize. The module test alone builds its providers from
 * the loaded library's entry point.
 */
#include "NetworkAdapterProvider.h"

#include "NICDataTesting.h"
#include "NicFixture.h"
#include "ResponseRecorder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

PEGASUS_USING_PEGASUS;
using namespace std::chrono_literals;

namespace
{
using provider_testing::InstanceRecorder;
using provider_testing::PathRecorder;
using provider_testing::PlainRecorder;
using provider_testing::responseCalls;
using provider_testing::text;
using provider_testing::valueOf;

using NetworkAdapterProviderTest = nic_testing::AdapterProviderFixture;
using nic_testing::adapterReference;

TEST_F(NetworkAdapterProviderTest, EveryRequestRefreshes)
{
    installIfconfig(nic_testing::currentOutputs());
    InstanceRecorder first = enumerate();
    EXPECT_EQ(first.calls(), responseCalls(2));
    ASSERT_EQ(first.instances.size(), 2u);
    EXPECT_EQ(valueOf(first.instances[0], "OctetsReceived"), "6000000000");

    // The counters of the moment: the next request sees the new output.
    nic_testing::IfconfigOutputs later = nic_testing::currentOutputs();
    std::string& eth0 = later.interfaces["eth0"];
    // The text "bytes 6000000000" is exactly 16 characters, so only eth0's received byte count
    // changes. currentOutputs builds a fresh copy on each call, so the shared data keeps the old
    // value.
    eth0.replace(eth0.find("bytes 6000000000"), 16, "bytes 6000000500");
    installIfconfig(later);
    InstanceRecorder second = enumerate();
    ASSERT_EQ(second.instances.size(), 2u);
    EXPECT_EQ(valueOf(second.instances[0], "OctetsReceived"), "6000000500");
    EXPECT_EQ(ifconfigCalls().size(), 2u * 4u);  // -a and three names, twice
}

TEST_F(NetworkAdapterProviderTest, NamesArePathsOfTheFourKeysInScanOrder)
{
    installIfconfig(nic_testing::classicOutputs());
    PathRecorder names;
    // The handler receives only paths here; the provider fills in the keys from the ifconfig scan
    // and from the host name that NicFixture's hook gives.
    provider.enumerateInstanceNames(OperationContext(), CIMObjectPath("SM_NetworkAdapter"), names);
    EXPECT_EQ(names.calls(), responseCalls(3));
    std::vector<std::string> texts;
    for (const CIMObjectPath& path : names.paths)
        texts.push_back(text(path.toString()));
    // eth0:1 and lo appear in the classic output yet are absent from the expected names, while the
    // alias eth1:2 is present; the order follows the ifconfig -a listing.
    const char* const devices[] = {"eth0", "eth1", "eth1:2"};
    ASSERT_EQ(texts.size(), std::size(devices));
    for (size_t i = 0; i < texts.size(); i++)
        EXPECT_EQ(texts[i], std::string("SM_NetworkAdapter.CreationClassName=\"SM_NetworkAdapter\","
                                        "DeviceID=\"") +
                                devices[i] +
                                "\",SystemCreationClassName=\"CIM_ComputerSystem\","
                                "SystemName=\"testhost\"");
}

TEST_F(NetworkAdapterProviderTest, GetInstanceFindsTheAdapterAskedFor)
{
    installIfconfig(nic_testing::classicOutputs());
    installProcPci(nic_testing::kProcPci);
    struct Case
    {
        const char* device;
        bool found;
    };
    // eth0:1 and lo are printed by the script but are not adapters the provider reports, so asking
    // for them must give an empty answer.
    const Case cases[] = {{"eth1:2", true}, {"eth1", true}, {"eth0", true}, {"eth0:1", false},
                          {"lo", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.device);
        InstanceRecorder handler = get(adapterReference(c.device));
        // A missing adapter yields no delivery and no exception; a thrown exception would escape
        // the loop and fail the test.
        EXPECT_EQ(handler.calls(), responseCalls(c.found ? 1 : 0));
        if (c.found)
        {
            // at throws if nothing was delivered, so a wrong count becomes a test failure rather
            // than a read past an empty list.
            EXPECT_EQ(valueOf(handler.instances.at(0), "DeviceID"), c.device);
        }
    }
    // A path without keys matches no adapter.
    EXPECT_EQ(get(CIMObjectPath("SM_NetworkAdapter")).calls(), responseCalls(0));
}

// Each changing operation must throw CIMNotSupportedException carrying CIM_ERR_NOT_SUPPORTED and a
// message made of class name and operation, and must touch neither handler.
TEST_F(NetworkAdapterProviderTest, ChangingOperationsAreNotSupported)
{
    const CIMObjectPath path = adapterReference("eth0");
    const CIMInstance instance("SM_NetworkAdapter");
    PlainRecorder plain;
    PathRecorder paths;
    struct Case
    {
        const char* message;
        std::function<void()> operation;
    };
    const Case cases[] = {
        {"SM_NetworkAdapter::modifyInstance",
         [&] {
             provider.modifyInstance(OperationContext(), path, instance, false, CIMPropertyList(),
                                     plain);
         }},
        {"SM_NetworkAdapter::createInstance",
         [&] { provider.createInstance(OperationContext(), path, instance, paths); }},
        {"SM_NetworkAdapter::deleteInstance",
         [&] { provider.deleteInstance(OperationContext(), path, plain); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        try
        {
            c.operation();
            // Reached only if the operation returns normally; an exception of any other type
            // escapes the test and fails it.
            ADD_FAILURE() << "no exception";
        }
        catch (const CIMNotSupportedException& e)
        {
            EXPECT_EQ(e.getCode(), CIM_ERR_NOT_SUPPORTED);
            EXPECT_EQ(e.getMessage(), String(c.message));
        }
    }
    // No handler call of any kind may be recorded before the throw.
    EXPECT_TRUE(plain.calls().empty());
    EXPECT_TRUE(paths.calls().empty());
}

// A handler whose deliver throws, as a failing server connection may.
class ThrowingRecorder : public InstanceRecorder
{
public:
    // Only the single-instance deliver throws; the using declaration keeps InstanceRecorder's
    // other deliver overloads visible, which this declaration would otherwise hide.
    void deliver(const CIMInstance&) override { throw CIMException(CIM_ERR_FAILED, "gone"); }
    using InstanceRecorder::deliver;
};

TEST_F(NetworkAdapterProviderTest, FailedRequestReleasesTheLock)
{
    installIfconfig(nic_testing::currentOutputs());
    ThrowingRecorder failing;
    EXPECT_THROW(provider.enumerateInstances(OperationContext(), CIMObjectPath(), false, false,
                                             CIMPropertyList(), failing),
                 CIMException);
    // Another thread can still take the collector's lock.
    std::thread other([&] { EXPECT_EQ(enumerate().instances.size(), 2u); });
    // If the failed request had left the collector's lock held, the other thread's enumerate would
    // block and this join would never return.
    other.join();
}

TEST_F(NetworkAdapterProviderTest, AnIfconfigThatHangsFailsItsRequestAndHoldsUpNoOther)
{
    // A stand-in that notes its process id and never ends.
    const std::string starts = data / "starts";
    // The script writes its own process id ($$) and then execs sleep, so the recorded id is the
    // sleeping process that the provider has to kill.
    hwmon_testing::writeFile(root / "/sbin/ifconfig",
                             "#!/bin/sh\necho $$ >> '" + starts + "'\nexec sleep 600\n", 0755);
    // Five seconds keeps the test short while leaving the 20 s wait below room to see both
    // commands start before either is killed.
    hwmon_testing::ScopedEnv limit("HWMON_COMMAND_TIMEOUT_MS", "5000");
    // Reads the ids the script has appended, one per line; before the first start the file does
    // not exist and the list is empty.
    auto started = [&] {
        std::vector<pid_t> pids;
        if (hwmon_testing::fileExists(starts))
        {
            std::istringstream in(hwmon_testing::readFile(starts));
            for (std::string line; std::getline(in, line);)
                pids.push_back(std::stoi(line));
        }
        return pids;
    };
    // Each thread writes only its own element, so the strings need no lock; join makes the writes
    // visible before they are read.
    std::string failures[2];
    std::vector<std::thread> requests;
    for (std::string& failure : failures)
    {
        // failure is captured by reference and names an array element, which outlives the thread.
        requests.emplace_back([&] {
            try
            {
                enumerate();
                failure = "answered";
            }
            catch (const CIMException& e)
            {
                failure = std::to_string(e.getCode()) + " " +
                          static_cast<const char*>(e.getMessage().getCString());
            }
        });
    }
    // The second request's command starts while the first one's still
    // runs: it did not wait for the collector's lock behind it.
    ASSERT_TRUE(hwmon_testing::waitUntil([&] { return started().size() == 2; }, 20s));
    // The first command is still alive when the second has started, so the two requests ran their
    // commands side by side.
    EXPECT_FALSE(hwmon_testing::processGone(started()[0]));
    for (std::thread& request : requests)
        request.join();
    for (const std::string& failure : failures)
    {
        EXPECT_EQ(failure.rfind("1 ", 0), 0u) << failure;  // CIM_ERR_FAILED
        EXPECT_NE(failure.find("/sbin/ifconfig -a did not finish within 5000 ms and was killed"),
                  std::string::npos)
            << failure;
    }
    // Every process that started, counted after both requests ended, must have been killed, not
    // left sleeping.
    for (pid_t pid : started())
        EXPECT_TRUE(hwmon_testing::processGone(pid)) << pid;
    // No command output file may be left in TMPDIR after the killed runs.
    EXPECT_EQ(temporaryFiles(), 0u);
}

TEST_F(NetworkAdapterProviderTest, TerminateEmptiesTheSharedList)
{
    installIfconfig(nic_testing::currentOutputs());
    EXPECT_EQ(enumerate().instances.size(), 2u);
    // The emptied list is seen through a fresh NICData object, so the list is shared, not held per
    // object.
    provider.terminate();
    EXPECT_EQ(NICData().GetAllNICDatas().size(), 0u);
    InstanceRecorder handler;
    // Between terminate and initialize, requests fail with CIMOperationFailedException instead of
    // rebuilding the list.
    EXPECT_THROW(provider.enumerateInstances(OperationContext(), CIMObjectPath(), false, false,
                                             CIMPropertyList(), handler),
                 CIMOperationFailedException);
    CIMOMHandle cimom;
    // Initialising again makes the provider answer from the same installed script.
    provider.initialize(cimom);
    EXPECT_EQ(enumerate().instances.size(), 2u);
}

// Fits the host name hook that setHostNameFunctions takes; it reports failure with -1 and never
// writes to the buffer.
int failingHostName(char*, size_t)
{
    return -1;
}

TEST(NetworkAdapterModuleTest, EntryPointAndHostNameFailure)
{
    const std::string module = hwmon_testing::buildPath("lib/libnicprov.so");
    // RTLD_NOW resolves every symbol at load, so an unresolved reference fails here with dlerror
    // text; the deleter calls dlclose on every exit path, ASSERT returns included.
    std::unique_ptr<void, int (*)(void*)> handle(dlopen(module.c_str(), RTLD_NOW), dlclose);
    ASSERT_TRUE(handle) << dlerror();
    using Entry = CIMProvider* (*)(const String&);
    auto entry = reinterpret_cast<Entry>(dlsym(handle.get(), "PegasusCreateProvider"));
    ASSERT_NE(entry, nullptr);
    // Names other than the provider's give a null provider: a longer name with the right prefix,
    // the class name and the empty string.
    for (const char* name : {"SM_NetworkAdapter", "nicprovs", ""})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::unique_ptr<CIMProvider>(entry(name)), nullptr);
    }
    // The entry point matches the provider name in any letter case and returns a
    // NetworkAdapterProvider.
    for (const char* name : {"nicprov", "NICPROV", "NicProv"})
    {
        SCOPED_TRACE(name);
        std::unique_ptr<CIMProvider> provider(entry(name));
        ASSERT_NE(provider, nullptr);
        EXPECT_TRUE(typeid(*provider) == typeid(NetworkAdapterProvider));
    }

    // The host name failure reaches the server from initialize.
    NICDataTesting::forgetComputerSystemName();
    NICDataTesting::setHostNameFunctions(failingHostName, nullptr);
    std::unique_ptr<CIMProvider> provider(entry("nicprov"));
    CIMOMHandle cimom;
    EXPECT_THROW(provider->initialize(cimom), CIMOperationFailedException);
    // terminate after a failed initialize must not throw; the null hooks then undo this test's
    // setting.
    provider->terminate();
    NICDataTesting::setHostNameFunctions(nullptr, nullptr);
}

}  // namespace
