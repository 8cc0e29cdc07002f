// Utf8.h - the object model's String as std::string and back.
#ifndef CIMSERVER_UTF8_H
#define CIMSERVER_UTF8_H

#include <Pegasus/Common/String.h>

#include <string>

namespace cimserver
{

inline std::string utf8(const Pegasus::String& text)
{
    return std::string(text.getCString());
}

// Throws Pegasus::Exception when text is not valid UTF-8.
inline Pegasus::String pegString(const std::string& text)
{
    return Pegasus::String(text.data(), Pegasus::Uint32(text.size()));
}

// For text of unknown origin (e.g. what() of a provider's exception): bytes
// that do not form valid UTF-8 make the whole text fall back to ASCII, with
// '?' for every byte above 0x7f.
inline Pegasus::String pegStringLossy(const std::string& text)
{
    try
    {
        return pegString(text);
    }
    catch (...)
    {
        std::string ascii = text;
        for (char& c : ascii)
        {
            if ((unsigned char)c > 0x7f)
                c = '?';
        }
        return pegString(ascii);
    }
}

}  // namespace cimserver

#endif
