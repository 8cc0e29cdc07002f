#include "StructureFields.h"

#include <cstring>
#include <iterator>

namespace smbiosimage
{
namespace
{
constexpr FieldKind N = FieldKind::Number;
constexpr FieldKind S = FieldKind::String;
constexpr FieldKind B = FieldKind::Bytes;

// Offsets and widths follow the SMBIOS reference, DMTF DSP0134,
// section by section.
constexpr FieldLayout kBios[] = {  // 7.1
    {0x04, 1, S, "vendor"},          {0x05, 1, S, "version"},          {0x06, 2, N, "start-segment"},
    {0x08, 1, S, "release-date"},    {0x09, 1, N, "rom-size"},         {0x0A, 8, N, "characteristics"},
    {0x12, 1, N, "characteristics-ext1"}, {0x13, 1, N, "characteristics-ext2"},
    {0x14, 1, N, "bios-major"},      {0x15, 1, N, "bios-minor"},       {0x16, 1, N, "firmware-major"},
    {0x17, 1, N, "firmware-minor"},  {0x18, 2, N, "extended-rom-size"},
};

constexpr FieldLayout kSystem[] = {  // 7.2
    {0x04, 1, S, "manufacturer"}, {0x05, 1, S, "product"}, {0x06, 1, S, "version"},
    {0x07, 1, S, "serial"},       {0x08, 16, B, "uuid"},   {0x18, 1, N, "wake-up-type"},
    {0x19, 1, S, "sku"},          {0x1A, 1, S, "family"},
};

constexpr FieldLayout kBaseboard[] = {  // 7.3
    {0x04, 1, S, "manufacturer"}, {0x05, 1, S, "product"},        {0x06, 1, S, "version"},
    {0x07, 1, S, "serial"},       {0x08, 1, S, "asset-tag"},      {0x09, 1, N, "features"},
    {0x0A, 1, S, "location"},     {0x0B, 2, N, "chassis-handle"}, {0x0D, 1, N, "board-type"},
    {0x0E, 1, N, "object-count"},
};

constexpr FieldLayout kChassis[] = {  // 7.4
    {0x04, 1, S, "manufacturer"},      {0x05, 1, N, "chassis-type"},       {0x06, 1, S, "version"},
    {0x07, 1, S, "serial"},            {0x08, 1, S, "asset-tag"},          {0x09, 1, N, "boot-up-state"},
    {0x0A, 1, N, "power-supply-state"}, {0x0B, 1, N, "thermal-state"},     {0x0C, 1, N, "security-status"},
    {0x0D, 4, N, "oem-defined"},       {0x11, 1, N, "height"},             {0x12, 1, N, "power-cords"},
    {0x13, 1, N, "element-count"},     {0x14, 1, N, "element-length"},
};

constexpr FieldLayout kProcessor[] = {  // 7.5
    {0x04, 1, S, "socket"},          {0x05, 1, N, "processor-type"},  {0x06, 1, N, "family"},
    {0x07, 1, S, "manufacturer"},    {0x08, 8, N, "id"},              {0x10, 1, S, "version"},
    {0x11, 1, N, "voltage"},         {0x12, 2, N, "external-clock"},  {0x14, 2, N, "max-speed"},
    {0x16, 2, N, "current-speed"},   {0x18, 1, N, "status"},          {0x19, 1, N, "upgrade"},
    {0x1A, 2, N, "l1-cache-handle"}, {0x1C, 2, N, "l2-cache-handle"}, {0x1E, 2, N, "l3-cache-handle"},
    {0x20, 1, S, "serial"},          {0x21, 1, S, "asset-tag"},       {0x22, 1, S, "part-number"},
    {0x23, 1, N, "core-count"},      {0x24, 1, N, "cores-enabled"},   {0x25, 1, N, "thread-count"},
    {0x26, 2, N, "characteristics"}, {0x28, 2, N, "family-2"},        {0x2A, 2, N, "core-count-2"},
    {0x2C, 2, N, "cores-enabled-2"}, {0x2E, 2, N, "thread-count-2"},
};

constexpr FieldLayout kMemoryModule[] = {  // 7.7
    {0x04, 1, S, "socket"},         {0x05, 1, N, "bank-connections"}, {0x06, 1, N, "current-speed"},
    {0x07, 2, N, "memory-type"},    {0x09, 1, N, "installed-size"},   {0x0A, 1, N, "enabled-size"},
    {0x0B, 1, N, "error-status"},
};

constexpr FieldLayout kEventLog[] = {  // 7.16
    {0x04, 2, N, "area-length"},       {0x06, 2, N, "header-start"},     {0x08, 2, N, "data-start"},
    {0x0A, 1, N, "access-method"},     {0x0B, 1, N, "status"},           {0x0C, 4, N, "change-token"},
    {0x10, 4, N, "access-address"},    {0x14, 1, N, "header-format"},    {0x15, 1, N, "descriptor-count"},
    {0x16, 1, N, "descriptor-length"},
};

constexpr FieldLayout kMemoryArray[] = {  // 7.17
    {0x04, 1, N, "location"},          {0x05, 1, N, "use"},               {0x06, 1, N, "error-correction"},
    {0x07, 4, N, "maximum-capacity"},  {0x0B, 2, N, "error-info-handle"}, {0x0D, 2, N, "device-count"},
    {0x0F, 8, N, "extended-maximum-capacity"},
};

constexpr FieldLayout kMemoryDevice[] = {  // 7.18
    {0x04, 2, N, "array-handle"},        {0x06, 2, N, "error-info-handle"}, {0x08, 2, N, "total-width"},
    {0x0A, 2, N, "data-width"},          {0x0C, 2, N, "size"},              {0x0E, 1, N, "form-factor"},
    {0x0F, 1, N, "device-set"},          {0x10, 1, S, "locator"},           {0x11, 1, S, "bank-locator"},
    {0x12, 1, N, "memory-type"},         {0x13, 2, N, "type-detail"},       {0x15, 2, N, "speed"},
    {0x17, 1, S, "manufacturer"},        {0x18, 1, S, "serial"},            {0x19, 1, S, "asset-tag"},
    {0x1A, 1, S, "part-number"},         {0x1B, 1, N, "attributes"},        {0x1C, 4, N, "extended-size"},
    {0x20, 2, N, "configured-speed"},    {0x22, 2, N, "minimum-voltage"},   {0x24, 2, N, "maximum-voltage"},
    {0x26, 2, N, "configured-voltage"},  {0x28, 1, N, "technology"},        {0x29, 2, N, "operating-modes"},
    {0x2B, 1, S, "firmware-version"},    {0x2C, 2, N, "module-manufacturer-id"},
    {0x2E, 2, N, "module-product-id"},   {0x30, 2, N, "controller-manufacturer-id"},
    {0x32, 2, N, "controller-product-id"}, {0x34, 8, N, "non-volatile-size"}, {0x3C, 8, N, "volatile-size"},
    {0x44, 8, N, "cache-size"},          {0x4C, 8, N, "logical-size"},      {0x54, 4, N, "extended-speed"},
    {0x58, 4, N, "extended-configured-speed"},
};

// Voltage, temperature and electrical current probes share one layout.
constexpr FieldLayout kProbe[] = {  // 7.27, 7.29, 7.30
    {0x04, 1, S, "description"}, {0x05, 1, N, "location-status"}, {0x06, 2, N, "maximum"},
    {0x08, 2, N, "minimum"},     {0x0A, 2, N, "resolution"},      {0x0C, 2, N, "tolerance"},
    {0x0E, 2, N, "accuracy"},    {0x10, 4, N, "oem-defined"},     {0x14, 2, N, "nominal"},
};

constexpr FieldLayout kCoolingDevice[] = {  // 7.28
    {0x04, 2, N, "temperature-probe-handle"}, {0x06, 1, N, "type-status"}, {0x07, 1, N, "unit-group"},
    {0x08, 4, N, "oem-defined"},              {0x0C, 2, N, "nominal-speed"}, {0x0E, 1, S, "description"},
};

constexpr FieldLayout kSystemBoot[] = {  // 7.33
    {0x0A, 1, N, "boot-status"},
};

template <size_t N>
constexpr TypeLayout layout(uint8_t type, const char *name, uint8_t length, const FieldLayout (&fields)[N])
{
    return {type, name, length, fields, N};
}

constexpr TypeLayout kTypes[] = {
    layout(0, "BIOS Information", 0x1A, kBios),
    layout(1, "System Information", 0x1B, kSystem),
    layout(2, "Baseboard Information", 0x0F, kBaseboard),
    layout(3, "System Enclosure", 0x15, kChassis),
    layout(4, "Processor Information", 0x30, kProcessor),
    layout(6, "Memory Module Information", 0x0C, kMemoryModule),
    layout(15, "System Event Log", 0x17, kEventLog),
    layout(16, "Physical Memory Array", 0x17, kMemoryArray),
    layout(17, "Memory Device", 0x5C, kMemoryDevice),
    layout(26, "Voltage Probe", 0x16, kProbe),
    layout(27, "Cooling Device", 0x0F, kCoolingDevice),
    layout(28, "Temperature Probe", 0x16, kProbe),
    layout(29, "Electrical Current Probe", 0x16, kProbe),
    layout(32, "System Boot Information", 0x0B, kSystemBoot),
    {127, "End Of Table", 0x04, nullptr, 0},
};
}  // namespace

const TypeLayout *findTypeLayout(uint8_t type)
{
    for (const auto &t : kTypes)
        if (t.type == type)
            return &t;
    return nullptr;
}

const FieldLayout *findField(const TypeLayout &layout, const char *name)
{
    for (size_t i = 0; i < layout.fieldCount; ++i)
        if (std::strcmp(layout.fields[i].name, name) == 0)
            return &layout.fields[i];
    return nullptr;
}
}  // namespace smbiosimage
