// StructureFields.h - named fields of the SMBIOS structure types that image
// descriptions use, with each type's default formatted length.
#ifndef SMBIOSDRV_STRUCTURE_FIELDS_H
#define SMBIOSDRV_STRUCTURE_FIELDS_H

#include <cstddef>
#include <cstdint>

namespace smbiosimage
{
enum class FieldKind
{
    Number,  // little-endian unsigned of `width` bytes
    String,  // a string number (1 byte)
    Bytes    // `width` bytes as they are (UUID)
};

struct FieldLayout
{
    uint8_t offset;
    uint8_t width;
    FieldKind kind;
    const char *name;
};

struct TypeLayout
{
    uint8_t type;
    const char *name;
    uint8_t length;  // default formatted length
    const FieldLayout *fields;
    size_t fieldCount;
};

// The description of `type`, or null when its fields have no names.
const TypeLayout *findTypeLayout(uint8_t type);
// The field `name` of `layout`, or null.
const FieldLayout *findField(const TypeLayout &layout, const char *name);
}  // namespace smbiosimage

#endif
