// The trap receiver down (nothing listens on 127.0.0.1:162) or unreachable
// (the real trapgen runs in a network namespace of its own, where no
// address can be reached): seltrapd runs trapgen for each new entry as
// always, trapgen fails or its trap is lost, and the daemon goes on
// polling; once a receiver listens, the next entry reaches it.
#include "SmbiosSelService.h"
#include "seltrapd_harness.h"
#include "sel_records.h"
#include "snmptrapd_receiver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>

namespace
{
using namespace std::chrono_literals;
using seltrapd_testing::DaemonHarness;

// A trapgen first in PATH that runs the real one, in a network namespace
// without a reachable address while the file `unreachable` exists, and
// counts its runs.
class TrapgenWrapper
{
public:
    TrapgenWrapper()
        : _path("PATH", (_dir.path() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")).c_str())
    {
        hwmon_testing::writeFile(
            _dir / "trapgen",
            "#!/bin/sh\n"
            "echo run >> '" + _dir / "runs" + "'\n"
            "if [ -e '" + unreachableFlag() + "' ]; then\n"
            "    exec unshare --net '" + hwmon_testing::buildPath("bin/trapgen") + "' \"$@\"\n"
            "fi\n"
            "exec '" + hwmon_testing::buildPath("bin/trapgen") + "' \"$@\"\n",
            0755);
    }

    std::string unreachableFlag() const { return _dir / "unreachable"; }
    size_t runs() const
    {
        const std::string log = _dir / "runs";
        if (!hwmon_testing::fileExists(log))
            return 0;
        const std::string text = hwmon_testing::readFile(log);
        return size_t(std::count(text.begin(), text.end(), '\n'));
    }

private:
    hwmon_testing::TempDir _dir{"trapgen-wrapper"};
    hwmon_testing::ScopedEnv _path;
};

TEST(TrapReceiverFaults, TheDaemonGoesOnWhileTheReceiverIsDownOrUnreachable)
{
    // Network namespaces need the privilege CI has; say so rather than
    // test something else.
    hwmon_testing::Subprocess probe({"/usr/bin/unshare", "--net", "/bin/true"});
    const int probed = probe.wait();
    ASSERT_TRUE(probed != -1 && WIFEXITED(probed) && WEXITSTATUS(probed) == 0)
        << "unshare --net is not permitted here: run as root";

    TrapgenWrapper trapgen;
    const seltrapd_testing::Entry boot = {0x17, {2024, 5, 1, 8, 0, 0}, {}};
    DaemonHarness harness({boot});
    harness.writeConfig(seltrap_testing::configFile(1, "127.0.0.1;"));
    ASSERT_TRUE(harness.startDriver());
    harness.startDaemon({{"SELTRAPD_POLL_MS", "100"}, {"TZ", "UTC0"}});
    ASSERT_TRUE(harness.awaitFullPoll());

    struct Fault
    {
        const char *name;
        bool unreachable;
    } faults[] = {{"no receiver listens", false}, {"no address can be reached", true}};
    unsigned minute = 0;
    for (const Fault &f : faults)
    {
        SCOPED_TRACE(f.name);
        if (f.unreachable)
            hwmon_testing::writeFile(trapgen.unreachableFlag(), "");
        const size_t before = trapgen.runs();
        harness.append({0x10, {2024, 5, 17, 10, minute++, 0}, {0x11, 0, 0, 0}});
        ASSERT_TRUE(hwmon_testing::waitUntil([&] { return trapgen.runs() > before; }, 20s))
            << harness.output();
        // Polls go on after the failed send.
        ASSERT_TRUE(harness.awaitFullPoll());
        ASSERT_TRUE(harness.awaitFullPoll());
        EXPECT_TRUE(harness.daemon->running());
        if (f.unreachable)
        {
            EXPECT_THAT(hwmon_testing::readFile(harness.files / "stderr"),
                        ::testing::HasSubstr("Network is unreachable"));
            // The daemon's own log names the destination and the outcome.
            EXPECT_THAT(harness.output(),
                        ::testing::HasSubstr("trap to 127.0.0.1 not sent: trapgen could not "
                                             "send it (exit status 1)\n"));
        }
        std::remove(trapgen.unreachableFlag().c_str());
    }

    trapgen_testing::TrapReceiver receiver(162);
    harness.append({0x10, {2024, 5, 17, 11, 0, 0}, {0x11, 0, 0, 0}});
    const auto traps = receiver.waitForTraps(1, 20s);
    ASSERT_EQ(traps.size(), 1u) << receiver.log() << harness.output();
    EXPECT_EQ(traps[0].value(".1.3.6.1.4.1.3183.1.1.2"), "CPU 1 Temp");
    ASSERT_TRUE(harness.awaitFullPoll());
    EXPECT_EQ(receiver.traps().size(), 1u) << "the lost traps are not sent again";
    EXPECT_TRUE(harness.daemon->running());
}
}  // namespace
