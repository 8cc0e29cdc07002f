// Fuzz target: the CIM-XML reader on whole documents of the forms the
// repository stores in its files (class, instance, named instance,
// qualifier declaration, reference), as a damaged or hand-edited
// repository file would hand them over. Faults must be the object model's
// exceptions; what is read must be written (XmlWriter) as a document that
// reads back identical.
#include "FuzzSupport.h"

#include <Pegasus/Common/Exception.h>
#include <Pegasus/Common/XmlReader.h>
#include <Pegasus/Common/XmlWriter.h>

#include <string>

using namespace Pegasus;

namespace
{
// Reads `text` with read(); when that works, the written form must read
// back identical.
template <typename Object, typename Read, typename Write>
void roundTrip(const char *what, const std::string &text, Read read, Write write)
{
    Object object;
    try
    {
        object = read(text);
    }
    catch (const Exception &)
    {
        return;
    }
    const std::string written = write(object);
    Object again;
    try
    {
        again = read(written);
    }
    catch (const Exception &e)
    {
        FUZZ_CHECK(false, what << " written by XmlWriter does not read back: "
                               << e.getMessage().getCString() << "\n" << written);
    }
    FUZZ_CHECK(again.identical(object), what << " changed through XmlWriter\n" << written);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text = hwmon_fuzz::toText(data, size);
    roundTrip<CIMClass>("a class", text, XmlReader::classFromXml,
                        [](const CIMClass &c) { return XmlWriter::toXml(c); });
    roundTrip<CIMInstance>("an instance", text, XmlReader::instanceFromXml,
                           [](const CIMInstance &i) { return XmlWriter::toXml(i); });
    roundTrip<CIMInstance>("a named instance", text, XmlReader::namedInstanceFromXml,
                           [](const CIMInstance &i) { return XmlWriter::toNamedInstanceXml(i); });
    roundTrip<CIMQualifierDecl>("a qualifier declaration", text, XmlReader::qualifierDeclFromXml,
                                [](const CIMQualifierDecl &q) { return XmlWriter::toXml(q); });
    roundTrip<CIMObjectPath>("a reference", text, XmlReader::objectPathFromXml,
                             [](const CIMObjectPath &p) { return XmlWriter::toXml(p); });
    return 0;
}
