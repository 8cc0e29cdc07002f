// Fuzz target: CIM datetime text - the object model's CIMDateTime, and
// the SMBIOS library's reader and writers of it, which the configuration
// provider exchanges with clients. A valid text must print
// back unchanged and compare equal to itself through its microseconds; a
// text the library reads must come back as the same instant when written.
#include "FuzzSupport.h"
#include "smbios_access.h"

#include <Pegasus/Common/CIMDateTime.h>
#include <Pegasus/Common/Exception.h>

#include <cstring>
#include <string>

using namespace Pegasus;

namespace
{
void objectModel(const std::string &text)
{
    CIMDateTime value;
    try
    {
        value = CIMDateTime(String(text.c_str()));
    }
    catch (const Exception &)
    {
        return;  // not a datetime (or not UTF-8)
    }
    FUZZ_CHECK(std::string(value.toString().getCString()) == text,
               "\"" << text << "\" prints as \"" << value.toString().getCString() << "\"");
    FUZZ_CHECK(CIMDateTime(value.toString()) == value, "\"" << text << "\" differs from its copy");
    FUZZ_CHECK(CIMDateTime::getDifference(value, value) == 0, "\"" << text << "\" differs from itself");
    Uint64 usec = 0;
    try
    {
        usec = value.toMicroSeconds();
    }
    catch (const DateTimeOutOfRangeException &)
    {
        return;
    }
    try
    {
        const CIMDateTime same(usec, value.isInterval());
        FUZZ_CHECK(CIMDateTime::getDifference(same, value) == 0,
                   "\"" << text << "\" is not \"" << same.toString().getCString()
                        << "\" of the same microseconds");
    }
    catch (const DateTimeOutOfRangeException &)
    {
        // An instant whose UTC form is past the year 9999.
    }
}

void smbiosLibrary(const std::string &text, long seconds)
{
    char written[32];
    long read = 0;
    if (GetTimeFromString(&read, text.c_str()) == 0 && read >= 0 && read < 253402300800L)
    {
        GetDateTimeString(written, sizeof written, read);
        long again = -1;
        FUZZ_CHECK(GetTimeFromString(&again, written) == 0 && again == read,
                   "\"" << text << "\" is " << read << ", written \"" << written << "\" reads " << again);
    }
    for (unsigned size : {1u, 8u, 25u, 26u})
    {
        std::memset(written, 'x', sizeof written);
        GetDateTimeString(written, size, seconds);
        FUZZ_CHECK(hwmon_fuzz::terminated(written, size), "written past " << size << " bytes");
        std::memset(written, 'x', sizeof written);
        GetLocalTimeString(written, size, seconds);
        FUZZ_CHECK(hwmon_fuzz::terminated(written, size), "written past " << size << " bytes");
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    long seconds = 0;
    std::memcpy(&seconds, data, std::min(size, sizeof seconds));
    const std::string text = hwmon_fuzz::toText(data, size).c_str();
    objectModel(text);
    smbiosLibrary(text, seconds);
    return 0;
}
