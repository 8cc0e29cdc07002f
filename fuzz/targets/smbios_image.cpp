// Fuzz target: the driver's reading of an SMBIOS image (the
// `dmidecode --dump-bin` format): the entry point, the walk of the
// structure table and the requests the driver answers from it. A table the
// walk did not have to cut must come back unchanged through its text
// description (describeImage, then parseImageDescription), and the driver
// must deliver every structure it walked, byte for byte, in table order.
#include "FuzzSupport.h"
#include "ImageDescription.h"
#include "SmbiosDevice.h"
#include "SmbiosTable.h"
#include "smbios_ioctl.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace
{
using smbiosimage::SmbiosTable;

// The caller's memory is one buffer of this process.
class Buffer : public smbiosdrv::CallerMemory
{
public:
    int read(pid_t, uint32_t, uint8_t *, size_t) override { return -EFAULT; }
    int write(pid_t, uint32_t address, const uint8_t *from, size_t size) override
    {
        if (address != kAddress || size > sizeof bytes)
            return -EFAULT;
        std::memcpy(bytes, from, size);
        delivered = size;
        return 0;
    }

    static constexpr uint32_t kAddress = 0x1000;
    uint8_t bytes[0x10000];
    size_t delivered = 0;
};

void walkTheDevice(const SmbiosTable &table)
{
    Buffer memory;
    smbiosdrv::SmbiosDevice device(table, memory);
    uint16_t cursor = SMBIOS_HANDLE_FIRST;
    for (size_t i = 0; i < table.structures().size(); ++i)
    {
        FUZZ_CHECK(cursor != SMBIOS_HANDLE_END, "the walk ends after " << i << " structures");
        smbios_ioc_struct record{};
        record.handle = cursor;
        record.buffer = Buffer::kAddress;
        int result = device.handle(1, SMBIOS_IOC_GET_STRUCT, reinterpret_cast<uint8_t *>(&record),
                                   sizeof record);
        FUZZ_CHECK(result == 0, "structure " << i << ": result " << result);
        std::vector<uint8_t> expected = table.bytes(i);
        FUZZ_CHECK(memory.delivered == expected.size() &&
                       std::memcmp(memory.bytes, expected.data(), expected.size()) == 0,
                   "structure " << i << " delivered differently");
        cursor = record.handle;
    }
    FUZZ_CHECK(cursor == SMBIOS_HANDLE_END, "the walk goes on past the last structure");

    smbios_ioc_info info{};
    FUZZ_CHECK(device.handle(1, SMBIOS_IOC_GET_INFO, reinterpret_cast<uint8_t *>(&info),
                             sizeof info) == 0,
               "GET_INFO refused");
    for (size_t i = 0; i < table.structures().size(); ++i)
        FUZZ_CHECK(table.structures()[i].size <= info.max_struct_size,
                   "structure " << i << " is larger than the largest announced");
}

std::string hex(const std::vector<uint8_t> &bytes)
{
    std::string out;
    char digits[4];
    for (uint8_t b : bytes)
    {
        std::snprintf(digits, sizeof digits, "%02X ", b);
        out += digits;
    }
    return out;
}

void describeAndRebuild(const SmbiosTable &table)
{
    const std::string text = smbiosimage::describeImage(table);
    if (!table.warnings().empty())
        return;
    smbiosimage::ImageBuilder rebuilt;
    try
    {
        rebuilt = smbiosimage::parseImageDescription(text, "description");
    }
    catch (const smbiosimage::DescriptionError &e)
    {
        FUZZ_CHECK(false, "the description does not parse: " << e.what() << "\n" << text);
    }
    const SmbiosTable again = SmbiosTable::fromImage(rebuilt.image());
    const auto &a = table.entryPoint();
    const auto &b = again.entryPoint();
    FUZZ_CHECK(a.kind == b.kind && a.major == b.major && a.minor == b.minor &&
                   a.docrev == b.docrev && a.structureCount == b.structureCount &&
                   a.tableLength == b.tableLength,
               "the entry point changed through the description\n" << text);
    FUZZ_CHECK(again.structures().size() == table.structures().size(),
               table.structures().size() << " structures became " << again.structures().size()
                                         << "\n" << text);
    for (size_t i = 0; i < table.structures().size(); ++i)
        FUZZ_CHECK(again.bytes(i) == table.bytes(i),
                   "structure " << i << " changed through the description:\n"
                                << hex(table.bytes(i)) << "\nbecame\n"
                                << hex(again.bytes(i)) << "\n" << text);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<uint8_t> image(data, data + size);
    std::optional<SmbiosTable> table;
    try
    {
        table.emplace(SmbiosTable::fromImage(image));
    }
    catch (const smbiosimage::ImageError &)
    {
        return 0;
    }
    for (size_t i = 0; i < table->structures().size(); ++i)
    {
        const auto &s = table->structures()[i];
        FUZZ_CHECK(s.length >= 4 && s.length <= s.size, "structure " << i << " has bad bounds");
        table->strings(i);
    }
    walkTheDevice(*table);
    describeAndRebuild(*table);
    return 0;
}
