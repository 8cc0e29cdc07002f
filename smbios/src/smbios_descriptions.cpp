// smbios_descriptions.cpp - the named description tables and the lookup that
// turns a single code or a bit set into text.
//
// Each table is a constexpr array of {key, text} rows searched in stored
// order; `Table` lists them by _tablename. Section numbers refer to the
// SMBIOS reference (DSP0134) where a table follows a structure field.
#include "smbios_internal.h"

#include <cstring>
#include <iterator>

namespace
{
// 7.4.3 System enclosure, security status
constexpr SmbiosDescRow kChassisSecurityStatus[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Not available"},
    {4, "Chassis is open"}, {5, "Chassis is closed"}};

// 7.5 Processor, bit 6 of the status byte
constexpr SmbiosDescRow kProcessorSocketStatus[] = {
    {0, "CPU Socket Unpopulated"}, {1, "CPU Socket Populated"}};

// 7.5 Processor, bits 2-0 of the status byte
constexpr SmbiosDescRow kProcessorStatus[] = {
    {0, "N/A"},
    {1, "CPU Enabled"},
    {2, "CPU Disabled by User via BIOS Setup"},
    {3, "CPU Disabled By BIOS(POST Error)"},
    {4, "CPU is idle, waiting to be enabled"},
    {7, "Other"}};

// 7.5.2 Processor family
constexpr SmbiosDescRow kProcessorFamily[] = {
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "8086"},
    {0x04, "80286"},
    {0x05, "Intel386 processor"},
    {0x06, "Intel486 processor"},
    {0x07, "8087"},
    {0x08, "80287"},
    {0x09, "80387"},
    {0x0a, "80487"},
    {0x0b, "Pentium processor Family"},
    {0x0c, "Pentium Pro processor"},
    {0x0d, "Pentium II processor"},
    {0x0e, "Pentium processor with MMX technology"},
    {0x0f, "Celeron processor"},
    {0x10, "Pentium II Xeon processor"},
    {0x11, "Pentium III processor"},
    {0x12, "M1"},
    {0x13, "M2 Family"},
    {0x18, "AMD Duron Processor Family"},
    {0x19, "K5 Family"},
    {0x1a, "K6 Family"},
    {0x1b, "K6-2"},
    {0x1c, "K6-3"},
    {0x1d, "AMD Athlon Processor Family"},
    {0x1e, "AMD2900 Family"},
    {0x1f, "K6-2+"},
    {0x20, "Power PC Family"},
    {0x21, "Power PC 601"},
    {0x22, "Power PC 603"},
    {0x23, "Power PC 603+"},
    {0x24, "Power PC 604"},
    {0x25, "Power PC 620"},
    {0x26, "Power PC x704"},
    {0x27, "Power PC 750"},
    {0x30, "Alpha Family"},
    {0x31, "Alpha 21064"},
    {0x32, "Alpha 21066"},
    {0x33, "Alpha 21164"},
    {0x34, "21164PC"},
    {0x35, "Alpha 21164a"},
    {0x36, "Alpha 21264"},
    {0x37, "Alpha 21364"},
    {0x40, "MIPS Family"},
    {0x41, "MIPS R4000"},
    {0x42, "MIPS R4200"},
    {0x43, "MIPS R4400"},
    {0x44, "MIPS R4600"},
    {0x45, "MIPS R10000"},
    {0x50, "SPARC Family"},
    {0x51, "SuperSPARC"},
    {0x52, "microSPARC II"},
    {0x53, "microSPARC IIep"},
    {0x54, "UltraSPARC"},
    {0x55, "UltraSPARC II"},
    {0x56, "UltraSPARC IIi"},
    {0x57, "UltraSPARC III"},
    {0x58, "UltraSPARC IIIi"},
    {0x60, "68040 Family"},
    {0x61, "68xxx"},
    {0x62, "68000"},
    {0x63, "68010"},
    {0x64, "68020"},
    {0x65, "68030"},
    {0x70, "Hobbit Family"},
    {0x78, "Crusoe TM5000 Family"},
    {0x79, "Crusoe TM3000 Family"},
    {0x80, "Weitek"},
    {0x82, "Itanium processor"},
    {0x83, "AMD Athlon 64 Processor Family"},
    {0x84, "AMD Opteron Processor Family"},
    {0x90, "PA-RISC Family"},
    {0x91, "PA-RISC 8500"},
    {0x92, "PA-RISC 8000"},
    {0x93, "PA-RISC 7300LC"},
    {0x94, "PA-RISC 7200"},
    {0x95, "PA-RISC 7100LC"},
    {0x96, "PA-RISC 7100"},
    {0xa0, "V30 Family"},
    {0xb0, "Pentium III Xeon processor"},
    {0xb1, "Pentium III Processor with Intel SpeedStep Technology"},
    {0xb2, "Pentium 4 Processor"},
    {0xb3, "Intel Xeon"},
    {0xb4, "AS400 Family"},
    {0xb5, "Intel Xeon processor MP"},
    {0xb6, "AMD AthlonXP Processor Family"},
    {0xb7, "AMD AthlonMP Processor Family"},
    {0xb8, "Intel Itanium 2 processor"},
    {0xc8, "IBM390 Family"},
    {0xc9, "G4"},
    {0xca, "G5"},
    {0xfa, "i860"},
    {0xfb, "i960"}};

// 7.6 Memory controller, supported speeds (bits)
constexpr SmbiosDescRow kMemControllerSupportSpeed[] = {
    {0, "Other"}, {1, "Unknown"}, {2, "70ns"}, {3, "60ns"}, {4, "50ns"}};

// 7.7.1 Memory module, memory types (bits)
constexpr SmbiosDescRow kMemControllerSupportMemType[] = {
    {0, "Other"}, {1, "Unkown"}, {2, "Standard"}, {3, "Fast Page Mode"},
    {4, "EDO"}, {5, "Parity"}, {6, "ECC"}, {7, "SIMM"}, {8, "DIMM"},
    {9, "Burst EDO"}, {0xa, "SDRAM"}};

// 7.6.2 Memory controller, error correcting capability (bits)
constexpr SmbiosDescRow kMemControllerErrCorrectingCap[] = {
    {0, "Other"}, {1, "Unknown"}, {2, "None"},
    {3, "Single Bit Error Correcting"}, {4, "Double Bit Error Correcting"},
    {5, "Error Scrubbing"}};

// 7.7.2 Memory module size, bit 7
constexpr SmbiosDescRow kMemModuleSize[] = {{0, "Single Bank"}, {1, "Double Bank"}};

// 7.8 Cache configuration, bit 7
constexpr SmbiosDescRow kCacheStatus[] = {{0, "Disable"}, {1, "Enable"}};

// 7.8 Cache configuration, bits 6-5
constexpr SmbiosDescRow kCacheLocation[] = {
    {0, "Internal"}, {1, "External"}, {2, "Reserved"}, {3, "Unknown"}};

// 7.8 Cache configuration, bits 2-0
constexpr SmbiosDescRow kCacheLevel[] = {{0, "L1"}, {1, "L2"}, {2, "L3"}};

// 7.10.6 System slots, characteristics 1 (bits)
constexpr SmbiosDescRow kSlotCharacteristics1[] = {
    {0, "Characteristics Unknown"},
    {1, "Provides 5.0 Volts"},
    {2, "Provides 3.3 Volts"},
    {3, "Slot's opening is shared with another slot, e.g. PCI/EISA shared slot"},
    {4, "PC Card slot supports PC Card-16"},
    {5, "PC Card slot supports CardBus"},
    {6, "PC Card slot supports Zoom Video"},
    {7, "PC Card slot supports Modem ring Resume"}};

// 7.10.7 System slots, characteristics 2 (bits)
constexpr SmbiosDescRow kSlotCharacteristics2[] = {
    {0, "PCI slot supports Power Management Enable(PME#) signal"},
    {1, "Slot supports hot-plug devices"},
    {2, "PCI slot supports SMBus signal"}};

// 7.11.1 On-board device types
constexpr SmbiosDescRow kOnBoardDevDeviceType[] = {
    {1, "Other"}, {2, "Unkonwn"}, {3, "Video"}, {4, "SCSI Controller"},
    {5, "Ethernet"}, {6, "Token Ring"}, {7, "Sound"}};

// 7.11 On-board device, bit 7
constexpr SmbiosDescRow kOnBoardDevDeviceStatus[] = {
    {0, "Device Disabled"}, {1, "Device Enabled"}};

// 7.17.2 Physical memory array, use
constexpr SmbiosDescRow kPhysicalMemArrayUse[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "System memory"}, {4, "Video memory"},
    {5, "Flash memory"}, {6, "Non-volatile RAM"}, {7, "Cache memory"}};

// 7.17.3 Physical memory array, error correction types
constexpr SmbiosDescRow kPhysicalMemArrayMemErrorCorrection[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "None"}, {4, "Parity"},
    {5, "Single-bit ECC"}, {6, "Multiple-bit ECC"}, {7, "CRC"}};

// 7.18.2 Memory device, type
constexpr SmbiosDescRow kPhysicalMemMemType[] = {
    {0x01, "Other"}, {0x02, "Unknown"}, {0x03, "DRAM"}, {0x04, "EDRAM"},
    {0x05, "VRAM"}, {0x06, "SRAM"}, {0x07, "RAM"}, {0x08, "ROM"},
    {0x09, "FLASH"}, {0x0a, "EEPROM"}, {0x0b, "FEPROM"}, {0x0c, "EPROM"},
    {0x0d, "CDRAM"}, {0x0e, "3DRAM"}, {0x0f, "SDRAM"}, {0x10, "SGRAM"},
    {0x11, "RDRAM"}, {0x12, "DDR"}};

// 7.25 Hardware security, each two-bit setting
constexpr SmbiosDescRow kHWSecSetting[] = {
    {0, "Disabled"}, {1, "Enabled"}, {2, "Not Implemented"}, {3, "Unknown"}};

// 7.22.1 Built-in pointing device, type
constexpr SmbiosDescRow kPointingDevType[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Mouse"}, {4, "Track Ball"},
    {5, "Track Point"}, {6, "Glide Point"}, {7, "Touch Pad"},
    {8, "Touch Screen"}, {9, "Optional Sensor"}};

// 7.22.2 Built-in pointing device, interface
constexpr SmbiosDescRow kPointingDevInterface[] = {
    {0x01, "Other"}, {0x02, "Unknown"}, {0x03, "Serial"}, {0x04, "PS/2"},
    {0x05, "Infrared"}, {0x06, "HP-HIL"}, {0x07, "Bus mouse"},
    {0x08, "ADB(Apple Desktop Bus)"}, {0xa0, "Bus mouse DB-9"},
    {0xa1, "Bus mouse micro-DIN"}, {0xa2, "USB"}};

// 7.28.1 Cooling device, bits 4-0 of the device type and status byte
constexpr SmbiosDescRow kCoolingDeviceDeviceType[] = {
    {0x01, "Other"}, {0x02, "Unknown"}, {0x03, "Fan"},
    {0x04, "Centrifugal Blower"}, {0x05, "Chip Fan"}, {0x06, "Cabinet Fan"},
    {0x07, "Power Supply Fan"}, {0x08, "Heat Pipe"},
    {0x09, "Integrated Refrigeration"}, {0x10, "Active Cooling"},
    {0x11, "Passive Cooling"}};

// 7.27.1, 7.29.1, 7.28.1 Probe and cooling device status, bits 7-5
constexpr SmbiosDescRow kProbeStatus[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "OK"}, {4, "Non-critical"},
    {5, "Critical"}, {6, "Non-recoverable"}};

// 7.39 IPMI device information, interface type
constexpr SmbiosDescRow kIPMIInterfaceType[] = {
    {0, "Unknown"}, {1, "KCS:Keyboard Controller Style"},
    {2, "SMIC:Server Management Interface Chip"}, {3, "BT:Block Transfer"}};

// 7.40.1 System power supply, present bit
constexpr SmbiosDescRow kPowerSupplyState[] = {
    {0, "Power supply is not present"}, {1, "Power supply is present"}};

// 7.40.1 System power supply, status bits 9-7
constexpr SmbiosDescRow kPowerSupplyStatus[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "OK"}, {4, "Disconnected"}, {5, "Failed"}};

// 7.16.3 System event log, access method
constexpr SmbiosDescRow kSELAccessMethod[] = {
    {0, "Indexd I/O:1 8-bit index port, 1 8-bit data port"},
    {1, "Indexd I/O:2 8-bit index port, 1 8-bit data port"},
    {2, "Indexd I/O:1 16-bit index port, 1 8-bit data port"},
    {3, "Memory-mapped physical 32-bit address"},
    {4, "Available via General-Purpose NonVolatile Data functions"}};

// 7.16.6.2 Event log variable data format type
constexpr SmbiosDescRow kSELEventTypeDateFormat[] = {
    {0, "None"}, {1, "Handle"}, {2, "Multiple-Event"},
    {3, "Multiple-Event Handle"}, {4, "POST Results Bitmap"},
    {5, "System Management Type"}, {6, "Multiple-Event System Management Type"}};

// 7.16.4 System event log, status bits 1-0
constexpr SmbiosDescRow kSELStatus[] = {
    {0, "neither valid nor full"}, {1, "valid but not full"},
    {2, "not valid but full"}, {3, "both valid and full"}};

// 7.16.6.3 POST results bitmap, first double word (bits)
constexpr SmbiosDescRow kSELDescriptionPostErr1[] = {
    {0x00, "Channel 2 Timer error"},
    {0x01, "Master PIC(8259#1) error"},
    {0x02, "Slave PIC(8259#2) error"},
    {0x03, "CMOS Battery Failure"},
    {0x04, "CMOS System Options Not Set"},
    {0x05, "CMOS Checksum Error"},
    {0x06, "CMOS Configuration Error"},
    {0x07, "Mouse and Keyboard Swapped"},
    {0x08, "Keyboard Locked"},
    {0x09, "Keyboard Not Functional"},
    {0x0a, "Keyboard Controller Not Functional"},
    {0x0b, "CMOS Memory Size Different"},
    {0x0c, "Memory Decreased in Size"},
    {0x0d, "Cache Memory Error"},
    {0x0e, "Floppy Drive 0 Error"},
    {0x0f, "Floppy Drive 1 Error"},
    {0x10, "Floppy Controller Failure"},
    {0x11, "Number of ATA Drives Reduced Error"},
    {0x12, "CMOS Time Not Set"},
    {0x13, "DDC Monitor Configuration Change"}};

// 7.16.6.3 POST results bitmap, second double word (bits)
constexpr SmbiosDescRow kSELDescriptionPostErr2[] = {
    {0x07, "PCI Memory Conflict"},
    {0x08, "PCI I/O Conflict"},
    {0x09, "PCI IRQ Conflict"},
    {0x0a, "PNP Memory Conflict"},
    {0x0b, "PNP 32 bit Memory Conflict"},
    {0x0c, "PNP I/O Conflict"},
    {0x0d, "PNP IRQ Conflict"},
    {0x0e, "PNP DMA Conflict"},
    {0x0f, "Bad PNP Serial ID Checksum"},
    {0x10, "Bad PNP Resource Data Checksum"},
    {0x11, "Static Resource Conflict"},
    {0x12, "NVRAM Checksum Error, NVRAM Cleared"},
    {0x13, "System Board Device Resource Conflict"},
    {0x14, "Primary Output Device Not Found"},
    {0x15, "Primary Input Device Not Found"},
    {0x16, "Primary Boot Device Not Found"},
    {0x17, "NVRAM Cleared By Jumper"},
    {0x18, "NVRAM Data Invalid, NVRAM Cleared"},
    {0x19, "FDC Resource Conflict"},
    {0x1a, "Primary ATA Controller Resource Conflict"},
    {0x1b, "Secondary ATA Controller Resource Conflict"},
    {0x1c, "Parallel Port Resource Conflict"},
    {0x1d, "Serial Port 1 Resource Conflict"},
    {0x1e, "Serial Port 2 Resource Conflict"},
    {0x1f, "Audio Resource Conflict"}};

// 7.16.5.1 Event log types
constexpr SmbiosDescRow kSELEventType[] = {
    {0x00, "Reserved"},
    {0x01, "Single-bit ECC memory error"},
    {0x02, "Multi-bit ECC memory error"},
    {0x03, "Parity memory error"},
    {0x04, "Bus time-out"},
    {0x05, "I/O Channel Check"},
    {0x06, "Software NMI"},
    {0x07, "POST Memory Resize"},
    {0x08, "POST Error"},
    {0x09, "PCI Parity Error"},
    {0x0a, "PCI System Error"},
    {0x0b, "CPU Failure"},
    {0x0c, "EISA FailSafe Timer time-out"},
    {0x0d, "Correctable memory log disabled"},
    {0x0e, "Logging disabled for a specific Event Type-too many errors of the "
           "same type received in a shortamount of time"},
    {0x0f, "Reserved"},
    {0x10, "System Limit Exceeded"},
    {0x11, "Asynchronous hardware timer expired and issued a system reset"},
    {0x12, "System configuration information"},
    {0x13, "Hard-disk information"},
    {0x14, "System reconfigured"},
    {0x15, "Uncorrectable CPU-complex error"},
    {0x16, "Log Area Reset/Cleared"},
    {0x17, "System boot"},
    {0x82, "Miscellaneous Errors"},
    {0x88, "AC Power Recovery"},
    {0xff, "End-of-log"}};

// 7.16.6.4 System management types of the platform
constexpr SmbiosDescRow kSELDescriptionSys[] = {
    {0x00000002, "3.3V out of range"},
    {0x00000003, "5V out of range"},
    {0x00000005, "12V out of range"},
    {0x00000006, "-12V out of range"},
    {0x00000010, "System board temperature out of range"},
    {0x00000011, "Processor 1 temperature out of range"},
    {0x00000030, "Chassis secure switch activated"},
    {0x80000002, "3.3V Standby out of range"},
    {0x80000003, "5.0V Standby out of range"},
    {0x80000006, "Processor 1 Vcore out of range"},
    {0x80000010, "LAN 1.2V out of range"},
    {0x80000015, "VGA 2.5V out of range"},
    {0x80000016, "Vbat out of range"},
    {0x80000017, "LAN 1.8V out of range"},
    {0x80000018, "MCH Vtt out of range"},
    {0x80000019, "DDR Vtt out of range"},
    {0x8000002b, "Temp out of range and system shutdown"},
    {0x8000002c, "1.5V out of range"},
    {0x8000002d, "2.6V out of range"},
    {0x80000030, "Processor Hot, #1"},
    {0x80000111, "Front FAN 1 out of range"},
    {0x80000121, "Rear FAN 1 out of range"},
    {0x80000151, "Power Supply 1 Fan out of range"},
    {0x80000171, "Power Supply 2 Fan 1 out of range"},
    {0x80000251, "Power Supply 1 Power Good Asserted"},
    {0x80000252, "Power Supply 1 Failed"},
    {0x80000253, "Power Supply 1 AC Loss"},
    {0x80000254, "Power Supply 1 Detected"},
    {0x80000255, "Power Supply 1 Not Detected"},
    {0x80000271, "Power Supply 2 Power Good Asserted"},
    {0x80000272, "Power Supply 2 Failed"},
    {0x80000273, "Power Supply 2 AC Loss"},
    {0x80000274, "Power Supply 2 Detected"},
    {0x80000275, "Power Supply 2 Not Detected"}};

// PCI devices of the platform, keyed by the 3-byte device key of PCI parity
// and system error entries
constexpr SmbiosDescRow kSELDescriptionPCI[] = {
    {0x40700, "VGA - PCI Parity/System Error"},
    {0x42000, "LAN2 - PCI Parity/System Error"},
    {0x32800, "SATA - PCI Parity/System Error"},
    {0x20800, "LAN1 - PCI Parity/System Error"},
    {0x31001, "SLOT - 1 - PCI Parity/System Error"},
    {0x31802, "SLOT - 2 - PCI Parity/System Error"},
    {0x32003, "SLOT - 3 - PCI Parity/System Error"},
    {0x41004, "SLOT - 4 - PCI Parity /System Error"},
    {0x51805, "SLOT - 5 - PCI Parity/System Error"},
    {0x10006, "SLOT - AGP - PCI Parity/System Error"},
    {0xf000, "South Bridge Controller"},
    {0xf900, "IDE (P-ATA)"},
    {0xfa00, "IDE S-ATA"},
    {0xe800, "USB UHCI Controller"},
    {0xe900, "USB UHCI Controller"},
    {0xef00, "USB EHCI Controller"},
    {0xf800, "LPC I/F Bridge"}};

template <size_t N>
constexpr SmbiosDescTable table(const char *name, const SmbiosDescRow (&rows)[N])
{
    return {name, static_cast<int>(N), rows};
}

constexpr SmbiosDescTable emptyTable(const char *name)
{
    return {name, 0, nullptr};
}

// Appends the text of `key` to `out` (`size` bytes) followed by the
// separator, both cut where the room ends. False when no row has the key.
bool appendKey(const SmbiosDescTable &t, uint32_t key, char *out, size_t size,
               const char *separator)
{
    for (int i = 0; i < t.rowCount; ++i)
    {
        if (t.rows[i].key != key)
            continue;
        const char *text = t.rows[i].text;
        size_t used = std::strlen(out);
        size_t textLength = std::strlen(text);
        if (used + textLength + 1 > size)
        {
            std::memcpy(out + used, text, size - used - 1);
            out[size - 1] = '\0';
            return true;
        }
        std::memcpy(out + used, text, textLength + 1);
        used += textLength;
        size_t sepLength = std::strlen(separator);
        if (used + sepLength + 1 > size)
        {
            std::memcpy(out + used, separator, size - used - 1);
            out[size - 1] = '\0';
        }
        else
        {
            std::memcpy(out + used, separator, sepLength + 1);
        }
        return true;
    }
    return false;
}

// Removes the trailing separator by its length.
void dropSeparator(char *out, const char *separator)
{
    size_t used = std::strlen(out);
    size_t sepLength = std::strlen(separator);
    out[used > sepLength ? used - sepLength : 0] = '\0';
}
}  // namespace

extern "C" {

const SmbiosDescTable Table[] = {
    table("Chassis_SecurityStatus", kChassisSecurityStatus),
    table("Processor_SocketStatus", kProcessorSocketStatus),
    table("Processor_Status", kProcessorStatus),
    table("Processor_Family", kProcessorFamily),
    table("MemController_SupportSpeed", kMemControllerSupportSpeed),
    table("MemController_SupportMemType", kMemControllerSupportMemType),
    table("MemController_ErrCorrectingCap", kMemControllerErrCorrectingCap),
    table("MemModule_Size", kMemModuleSize),
    table("Cache_Status", kCacheStatus),
    table("Cache_Location", kCacheLocation),
    table("Cache_Level", kCacheLevel),
    table("Slot_Characteristics1", kSlotCharacteristics1),
    table("Slot_Characteristics2", kSlotCharacteristics2),
    table("OnBoardDev_DeviceType", kOnBoardDevDeviceType),
    table("OnBoardDev_DeviceStatus", kOnBoardDevDeviceStatus),
    table("PhysicalMemArray_Use", kPhysicalMemArrayUse),
    table("PhysicalMemArray_MemErrorCorrection", kPhysicalMemArrayMemErrorCorrection),
    table("PhysicalMem_MemType", kPhysicalMemMemType),
    table("HWSecSetting", kHWSecSetting),
    table("PointingDev_Type", kPointingDevType),
    table("PointingDev_Interface", kPointingDevInterface),
    table("CoolingDevice_DeviceType", kCoolingDeviceDeviceType),
    table("Temperature_Status", kProbeStatus),
    table("Voltage_Status", kProbeStatus),
    table("CoolingDevice_Status", kProbeStatus),
    table("IPMI_InterfaceType", kIPMIInterfaceType),
    table("PowerSupply_State", kPowerSupplyState),
    table("PowerSupply_Status", kPowerSupplyStatus),
    table("SEL_AccessMethod", kSELAccessMethod),
    table("SEL_EventTypeDateFormat", kSELEventTypeDateFormat),
    table("SEL_Status", kSELStatus),
    table("SEL_Description_PostErr1", kSELDescriptionPostErr1),
    table("SEL_Description_PostErr2", kSELDescriptionPostErr2),
    emptyTable("Fan_Description"),
    table("SEL_EventType", kSELEventType),
    table("SEL_Description_Sys", kSELDescriptionSys),
    table("SEL_Description_PCI", kSELDescriptionPCI),
};

static_assert(std::size(Table) == SEL_Description_PCI + 1, "one table per _tablename");
const int TableLen = static_cast<int>(std::size(Table));

int GetSmbiosDescription(_tabletype mode, _tablename table, unsigned char *value,
                         int valueBytes, char *out, int outSize,
                         const char *defaultText, const char *separator)
{
    if (value == nullptr || out == nullptr || defaultText == nullptr ||
        separator == nullptr || outSize < 1 || table < 0 || table >= TableLen)
        return -1;
    const SmbiosDescTable &t = Table[table];
    size_t size = static_cast<size_t>(outSize);
    out[0] = '\0';
    if (mode != DESC_BIT_SET)
    {
        uint32_t key = 0;
        for (int n = 0; n < valueBytes && n < 4; ++n)
            key |= static_cast<uint32_t>(value[n]) << (8 * n);
        if (appendKey(t, key, out, size, separator))
            dropSeparator(out, separator);
        else
            hwmon::smbios::copyText(out, size, defaultText);
        return 0;
    }
    for (int n = 0; n < valueBytes; ++n)
    {
        for (unsigned bit = 0; bit < 8; ++bit)
        {
            if (value[n] & (1u << bit))
                appendKey(t, 8u * static_cast<uint32_t>(n) + bit, out, size, separator);
        }
    }
    if (out[0] == '\0')
        hwmon::smbios::copyText(out, size, defaultText);
    else
        dropSeparator(out, separator);
    return 0;
}

}  // extern "C"

void hwmon::smbios::describeValue(_tablename table, uint32_t key, char *out,
                                  size_t size, const char *defaultText)
{
    unsigned char bytes[4] = {static_cast<unsigned char>(key), static_cast<unsigned char>(key >> 8),
                              static_cast<unsigned char>(key >> 16),
                              static_cast<unsigned char>(key >> 24)};
    GetSmbiosDescription(DESC_SINGLE_VALUE, table, bytes, 4, out,
                         static_cast<int>(size), defaultText, "");
}
