// ByteOrder.h - little-endian fields of SMBIOS data, read and written byte
// by byte, and shown as hex numbers. Callers check the bounds before they
// call.
#ifndef SMBIOSDRV_BYTE_ORDER_H
#define SMBIOSDRV_BYTE_ORDER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace smbiosimage
{
inline uint16_t getWord(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t getDword(const uint8_t *p)
{
    return static_cast<uint32_t>(getWord(p)) | static_cast<uint32_t>(getWord(p + 2)) << 16;
}

inline uint64_t getQword(const uint8_t *p)
{
    return static_cast<uint64_t>(getDword(p)) | static_cast<uint64_t>(getDword(p + 4)) << 32;
}

// The unsigned little-endian number of `width` (at most 8) bytes at `p`.
inline uint64_t getLittleEndian(const uint8_t *p, size_t width)
{
    uint64_t value = 0;
    for (size_t i = width; i-- > 0;)
        value = value << 8 | p[i];
    return value;
}

// Writes the `width` low bytes of `value` at `p`, least significant first.
inline void putLittleEndian(uint8_t *p, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// "0x" and the number in 2 * `width` (or more) upper-case hex digits, as
// descriptions and messages show a field of `width` bytes.
inline std::string hexNumber(uint64_t value, size_t width)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", static_cast<int>(2 * width), static_cast<unsigned long long>(value));
    return text;
}

// The byte that makes the sum of `size` bytes at `p` zero, given that the
// byte at `p[skip]` is counted as 0.
inline uint8_t checksumByte(const uint8_t *p, size_t size, size_t skip)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        if (i != skip)
            sum = static_cast<uint8_t>(sum + p[i]);
    return static_cast<uint8_t>(0x100 - sum);
}
}  // namespace smbiosimage

#endif
