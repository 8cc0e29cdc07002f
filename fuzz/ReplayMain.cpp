// ReplayMain.cpp - runs a fuzz target on given inputs without libFuzzer:
// every file named, and every file of every directory named (sorted; names
// starting with '.' skipped). The builds without libFuzzer replay each
// target's seed corpus and its regression inputs with it, so an input that
// once made a target fail stays a test in every tree.
//
//   fuzz_<target> fuzz/corpus/<target> fuzz/regressions/<target> [FILE]...
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace fs = std::filesystem;

namespace
{
bool replay(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", file.c_str(), bytes.size());
    // A heap copy of exactly the input's size, as libFuzzer hands it: a
    // read past its end is caught by the address sanitizer.
    std::unique_ptr<uint8_t[]> input(new uint8_t[bytes.size()]);
    std::memcpy(input.get(), bytes.data(), bytes.size());
    LLVMFuzzerTestOneInput(input.get(), bytes.size());
    return true;
}
}  // namespace

int main(int argc, char **argv)
{
    // What the code under test prints is noise here, as under libFuzzer
    // (-close_fd_mask=1); the replay reports on standard error.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::perror("/dev/null");
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    size_t count = 0;
    for (int i = 1; i < argc; ++i)
    {
        fs::path path(argv[i]);
        std::error_code ec;
        if (!fs::is_directory(path, ec))
        {
            if (!replay(path))
                return 1;
            ++count;
            continue;
        }
        std::vector<fs::path> files;
        for (const auto &entry : fs::directory_iterator(path))
        {
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path &file : files)
        {
            if (!replay(file))
                return 1;
            ++count;
        }
    }
    std::fprintf(stderr, "%zu inputs replayed without a failure\n", count);
    return count > 0 ? 0 : 1;
}
