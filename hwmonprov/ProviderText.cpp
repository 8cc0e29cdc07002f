// ProviderText.cpp - conversions between record bytes and CIM strings.
#include "ProviderText.h"

#include <Pegasus/Common/Exception.h>

#include <cstdio>
#include <cstring>

namespace ZYNPEG
{
String fieldText(const char* field, size_t size)
{
    size_t length = strnlen(field, size);
    try
    {
        return String(field, Uint32(length));
    }
    catch (const Exception&)
    {
        return latin1Text(std::string(field, length));
    }
}

String latin1Text(const std::string& bytes)
{
    String text;
    text.reserveCapacity(Uint32(bytes.size()));
    for (char c : bytes)
    {
        text.append(Char16(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string eightBitText(const String& text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (Uint32 i = 0; i < text.size(); i++)
    {
        bytes += static_cast<char>(text[i] & 0xFF);
    }
    return bytes;
}

String handleText(Uint16 handle)
{
    char text[8];
    std::snprintf(text, sizeof text, "%d", int(handle));
    return String(text);
}
}  // namespace ZYNPEG
