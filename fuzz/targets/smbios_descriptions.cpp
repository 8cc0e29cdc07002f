// Fuzz target: the description lookups of the SMBIOS access library -
// GetSmbiosDescription over every table in both modes with any value,
// length, output size, default text and separator; GetSmbiosSelDscr with
// any event type, data format and data; and the size and POST-result texts
// built on them. Every text must end inside its buffer.
#include "FuzzSupport.h"
#include "smbios_access.h"
#include "smbios_internal.h"

#include <string>
#include <vector>

namespace
{
using namespace hwmon::smbios;

void checkInside(const std::vector<char> &out, const char *what)
{
    FUZZ_CHECK(hwmon_fuzz::terminated(out.data(), out.size()), what << " runs past its buffer");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    hwmon_fuzz::InputReader in(data, size);
    const auto mode = static_cast<_tabletype>(in.below(4));
    // Past the last table too: the lookup refuses it.
    const auto table = static_cast<_tablename>(in.below(TableLen + 2));
    const size_t outSize = 1 + in.below(300);
    const size_t valueBytes = in.below(9);
    const std::string defaultText = in.text(80);
    const std::string separator = in.text(8);
    std::vector<uint8_t> value(valueBytes + 1);
    for (size_t i = 0; i < valueBytes; ++i)
        value[i] = in.byte();

    std::vector<char> out(outSize, 'x');
    int status = GetSmbiosDescription(mode, table, value.data(), static_cast<int>(valueBytes),
                                      out.data(), static_cast<int>(outSize), defaultText.c_str(),
                                      separator.c_str());
    if (status == 0)
        checkInside(out, "GetSmbiosDescription");

    const uint8_t eventType = in.byte();
    const uint8_t format = in.byte();
    std::vector<uint8_t> selData = in.rest();
    selData.push_back(0);
    std::fill(out.begin(), out.end(), 'x');
    status = GetSmbiosSelDscr(eventType, format, selData.data(), static_cast<int>(selData.size() - 1),
                              out.data(), static_cast<int>(outSize));
    if (status == 0)
        checkInside(out, "GetSmbiosSelDscr");

    uint8_t bitmaps[8] = {};
    std::copy_n(selData.begin(), std::min<size_t>(8, selData.size()), bitmaps);
    std::fill(out.begin(), out.end(), 'x');
    postErrorText(bitmaps, out.data(), outSize, defaultText.c_str(), separator.c_str());
    checkInside(out, "postErrorText");
    std::fill(out.begin(), out.end(), 'x');
    installedSizeText(bitmaps[0], bitmaps[1], out.data(), outSize, defaultText.c_str());
    checkInside(out, "installedSizeText");
    std::fill(out.begin(), out.end(), 'x');
    enabledSizeText(bitmaps[2], out.data(), outSize);
    checkInside(out, "enabledSizeText");
    return 0;
}
