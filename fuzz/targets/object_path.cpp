// Fuzz target: object paths in their text form (CIMObjectPath::set), as
// clients send them in key values and the repository stores them. A
// malformed text must be a MalformedObjectNameException that leaves the
// path as it was; what parses must print (toString) a text that parses
// back to an equal path and prints the same again.
#include "FuzzSupport.h"

#include <Pegasus/Common/CIMObjectPath.h>
#include <Pegasus/Common/Exception.h>

#include <string>

using namespace Pegasus;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text = hwmon_fuzz::toText(data, size);
    String input;
    try
    {
        input = String(text.c_str());
    }
    catch (const Exception &)
    {
        return 0;  // not UTF-8: no String to parse
    }

    const CIMObjectPath before("Fuzz_Class.Name=\"before\"");
    CIMObjectPath path = before;
    try
    {
        path.set(input);
    }
    catch (const MalformedObjectNameException &)
    {
        FUZZ_CHECK(path.identical(before), "a failed set changed the path");
        return 0;
    }

    const String printed = path.toString();
    CIMObjectPath again;
    try
    {
        again.set(printed);
    }
    catch (const MalformedObjectNameException &e)
    {
        FUZZ_CHECK(false, "\"" << printed.getCString() << "\" (printed from \"" << text
                               << "\") does not parse: " << e.getMessage().getCString());
    }
    FUZZ_CHECK(again == path && again.identical(path),
               "\"" << printed.getCString() << "\" parses to another path than \"" << text << "\"");
    FUZZ_CHECK(again.toString() == printed, "\"" << printed.getCString() << "\" prints as \""
                                                 << again.toString().getCString() << "\"");
    FUZZ_CHECK(again.makeHashCode() == path.makeHashCode(), "equal paths hash differently");
    return 0;
}
