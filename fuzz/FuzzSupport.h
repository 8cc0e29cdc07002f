// FuzzSupport.h - what the fuzz targets share: checks of a property that
// end the run with a message, a reader that takes typed values off the
// front of an input, lines, and a scratch directory for targets whose
// parser reads files.
//
// A target is a file of fuzz/targets/ defining LLVMFuzzerTestOneInput (and
// LLVMFuzzerInitialize when it needs set-up). The same file is built with
// libFuzzer in the fuzz tree and with ReplayMain.cpp everywhere else.
#ifndef HWMON_FUZZ_SUPPORT_H
#define HWMON_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// Ends the run (abort, so libFuzzer keeps the input) when a property of
// the code under test does not hold.
#define FUZZ_CHECK(condition, what)                                                        \
    do                                                                                     \
    {                                                                                      \
        if (!(condition))                                                                  \
        {                                                                                  \
            std::ostringstream fuzz_message_;                                              \
            fuzz_message_ << what;                                                         \
            hwmon_fuzz::fail(__FILE__, __LINE__, #condition, fuzz_message_.str());         \
        }                                                                                  \
    } while (0)

namespace hwmon_fuzz
{
[[noreturn]] void fail(const char *file, int line, const char *condition,
                       const std::string &message);

// Takes values off the front of an input; past its end every value is 0
// and every text empty.
class InputReader
{
public:
    InputReader(const uint8_t *data, size_t size) : _data(data), _size(size) {}

    uint8_t byte();
    uint16_t word();
    // A value in [0, bound) (0 for bound 0).
    size_t below(size_t bound);
    bool flag() { return byte() & 1; }
    // Up to `max` bytes, ending early after a NUL byte (not included).
    std::string text(size_t max);
    // Everything not taken yet.
    std::vector<uint8_t> rest();
    std::string restText();
    size_t left() const { return _size; }

private:
    const uint8_t *_data;
    size_t _size;
};

// The input's lines, split at '\n' (not included); a last line without
// one counts.
std::vector<std::string> lines(const std::string &text);

std::string toText(const uint8_t *data, size_t size);

// A directory of this process for the files a target works on: on tmpfs
// (/dev/shm) where there is one, so writes and fsync cost little. Made on
// the first call, removed with its contents when the process exits.
const std::string &scratchDir();

void writeFile(const std::string &path, const std::string &content);
// mkdir -p
void makeDirs(const std::string &path);
// rm -rf, then a copy of the tree `from` at `to` (regular files and
// directories only).
void replaceTree(const std::string &from, const std::string &to);
void removeTree(const std::string &path);

// True when `text` has a NUL within its first `size` bytes.
bool terminated(const char *text, size_t size);
}  // namespace hwmon_fuzz

#endif
