// The configuration file written while seltrapd reads it: by the
// configuration provider (WriteConfigFile, which replaces the file whole)
// and by a program that rewrites it in place. Every trap goes to the
// destinations of one whole file, no entry is lost, and with the
// provider's writes the daemon never even fails a read.
#include "SmbiosSelService.h"
#include "seltrapd_harness.h"
#include "hwmon_config.h"
#include "sel_records.h"
#include "trapgen_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

namespace
{
using namespace std::chrono_literals;
using seltrapd_testing::DaemonHarness;
using seltrapd_testing::Entry;

const std::vector<std::string> kFirst = {"192.0.2.1", "192.0.2.2"};
const std::vector<std::string> kSecond = {"192.0.2.3"};

std::string fileOf(const std::vector<std::string> &destinations)
{
    std::string list;
    for (const std::string &d : destinations)
        list += d + ";";
    return seltrap_testing::configFile(static_cast<uint8_t>(destinations.size()), list);
}

// The provider's way: the record, replaced whole.
void writeWhole(const std::vector<std::string> &destinations)
{
    const std::string content = fileOf(destinations);
    std::vector<unsigned char> record(HWMON_CONFIG_RECORD_SIZE, 0);
    std::copy_n(content.begin(), HWMON_CONFIG_HEADER_SIZE, record.begin());
    for (size_t i = 0; i < destinations.size(); ++i)
        std::copy(destinations[i].begin(), destinations[i].end(),
                  record.begin() + HWMON_CONFIG_SLOTS + long(i * HWMON_CONFIG_SLOT_SIZE));
    ASSERT_EQ(WriteConfigFile(record.data()), 0);
}

// A program that truncates the file and writes it a few bytes at a time.
void writeInPlace(const std::string &path, const std::vector<std::string> &destinations)
{
    const std::string content = fileOf(destinations);
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (size_t at = 0; at < content.size(); at += 3)
        ASSERT_GT(write(fd, content.data() + at, std::min<size_t>(3, content.size() - at)), 0);
    close(fd);
}

// The destinations of the trapgen runs from `from` on ("ADDRESS:162").
std::vector<std::string> destinationsOf(const trapgen_testing::TrapgenRecorder &recorder, size_t from)
{
    std::vector<std::string> out;
    const auto runs = recorder.runs();
    for (size_t i = from; i < runs.size(); ++i)
        out.push_back(runs[i].size() > 1 ? runs[i][1] : "");
    return out;
}

std::vector<std::string> withPort(const std::vector<std::string> &destinations)
{
    std::vector<std::string> out;
    for (const std::string &d : destinations)
        out.push_back(d + ":162");
    return out;
}

TEST(ConfigurationWrittenWhileRead, TrapsGoToTheDestinationsOfOneWholeFile)
{
    struct Writer
    {
        const char *name;
        bool whole;
    } writers[] = {{"the provider's writes", true}, {"a program writing in place", false}};
    for (const Writer &writer : writers)
    {
        SCOPED_TRACE(writer.name);
        trapgen_testing::TrapgenRecorder recorder;
        const Entry boot = {0x17, {2024, 5, 1, 8, 0, 0}, {}};
        DaemonHarness harness({boot});
        harness.writeConfig(fileOf(kFirst));
        ASSERT_TRUE(harness.startDriver());
        harness.startDaemon({{"SELTRAPD_POLL_MS", "20"}, {"TZ", "UTC0"}});
        ASSERT_TRUE(harness.awaitFullPoll());

        std::atomic<bool> done{false};
        std::atomic<size_t> rewrites{0};
        const std::string path = harness.root / seltrap_testing::kConfigPath;
        std::thread rewriter([&] {
            for (size_t i = 0; !done; ++i)
            {
                const std::vector<std::string> &next = i % 2 ? kFirst : kSecond;
                if (writer.whole)
                    writeWhole(next);
                else
                    writeInPlace(path, next);
                ++rewrites;
                // A rewrite now and then, not a file that is never whole.
                std::this_thread::sleep_for(1ms);
            }
        });
        for (unsigned minute = 0; minute < 10; ++minute)
        {
            SCOPED_TRACE("entry " + std::to_string(minute));
            const size_t before = recorder.runs().size();
            harness.append({0x10, {2024, 5, 17, 10, minute, 0}, {0x11, 0, 0, 0}});
            ASSERT_TRUE(hwmon_testing::waitUntil([&] { return recorder.runs().size() > before; }, 20s))
                << harness.output();
            // The poll that sent it has ended once the next one begins.
            ASSERT_TRUE(harness.awaitFullPoll());
            const std::vector<std::string> sent = destinationsOf(recorder, before);
            EXPECT_TRUE(sent == withPort(kFirst) || sent == withPort(kSecond))
                << ::testing::PrintToString(sent);
        }
        done = true;
        rewriter.join();
        EXPECT_GT(rewrites.load(), 10u);
        EXPECT_TRUE(harness.daemon->running());
        const std::string output = harness.output();
        size_t failedReads = 0;
        for (size_t at = output.find("read config file error"); at != std::string::npos;
             at = output.find("read config file error", at + 1))
            ++failedReads;
        std::printf("%s: %zu rewrites, %zu reads of a partial file retried\n", writer.name,
                    rewrites.load(), failedReads);
        if (writer.whole)
        {
            EXPECT_THAT(harness.output(),
                        ::testing::Not(::testing::HasSubstr("read config file error")));
        }
    }
}
}  // namespace
