// PetEventTable.cpp - the Platform Event Trap rows and the row copy.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "PetMapping.h"

namespace seltrap
{
namespace
{
// Copies `text` into a NUL-terminated field. A text that does not fit is a
// compile-time error in the constant table below.
template <size_t N>
constexpr void setField(char (&field)[N], const char *text)
{
    for (size_t i = 0; text[i] != '\0'; ++i)
    {
        if (i + 1 >= N)
            throw "text longer than its field";
        field[i] = text[i];
    }
}

// Column k (two hexadecimal digits) of a row's field list.
constexpr void setColumn(char (&field)[3], const char *columns, size_t k)
{
    const char *digits = columns + 3 * k;
    if (digits[0] == '\0' || digits[1] == '\0' || (digits[2] != ' ' && digits[2] != '\0'))
        throw "malformed column list";
    field[0] = digits[0];
    field[1] = digits[1];
}

// `columns` lists eleven two-digit fields in table order: sensor type,
// event type, event offset, trap source type, event source type, severity,
// sensor device, sensor number, entity, event data 1, event data 2.
constexpr PetEvent petRow(int32_t id, const char *columns, const char *manufacturerId,
                          const char *systemId, const char *oemField, const char *text)
{
    PetEvent row{};
    row.id = id;
    setColumn(row.sensorType, columns, 0);
    setColumn(row.eventType, columns, 1);
    setColumn(row.eventOffset, columns, 2);
    setColumn(row.trapSourceType, columns, 3);
    setColumn(row.eventSourceType, columns, 4);
    setColumn(row.severity, columns, 5);
    setColumn(row.sensorDevice, columns, 6);
    setColumn(row.sensorNumber, columns, 7);
    setColumn(row.entity, columns, 8);
    setColumn(row.eventData[0], columns, 9);
    setColumn(row.eventData[1], columns, 10);
    if (columns[32] != '\0')
        throw "more than eleven columns";
    setField(row.manufacturerId, manufacturerId);
    setField(row.systemId, systemId);
    setField(row.oemField, oemField);
    setField(row.text, text);
    return row;
}

constexpr PetEvent endRow()
{
    PetEvent row{};
    row.id = kEndOfPetTable;
    return row;
}

template <size_t N>
void copyField(char (&to)[N], const char (&from)[N])
{
    std::memcpy(to, from, N);
}
}  // namespace

// Rows in ascending id order: id, the eleven two-digit columns (see
// petRow), manufacturer id, system id, OEM field, text. Ids without a row:
// 1-7, 11, 26, 27, 34, 45, 47, 49, 51, 54, 57, 58. The POST error rows
// 59-120 and 122 carry event data 2 = id - 59; row 121 keeps its lower-case
// digits.
constexpr PetEvent PetEventTable[] = {
    petRow(0, "00 00 00 00 00 00 00 00 00 00 00", "0000", "0000", "00",
           "CPU 1 Temp"),
    petRow(8, "01 05 01 10 30 10 FF 00 03 00 00", "041A", "003B", "C1",
           "CPU 1 Temp"),
    petRow(9, "01 05 01 10 30 10 FF 00 03 00 00", "041A", "003B", "C1",
           "Baseboard Temp"),
    petRow(10, "01 03 01 10 30 10 FF 00 07 00 00", "041A", "003B", "C1",
           "CPU 1 Hot"),
    petRow(12, "02 05 01 10 30 10 FF 00 03 00 00", "041A", "003B", "C1",
           "CPU Vcore"),
    petRow(13, "02 05 01 10 30 10 FF 00 0A 00 00", "041A", "003B", "C1",
           "12V"),
    petRow(14, "02 05 01 10 30 10 FF 00 0A 00 00", "041A", "003B", "C1",
           "-12V"),
    petRow(15, "02 05 01 10 30 10 FF 00 0A 00 00", "041A", "003B", "C1",
           "5V"),
    petRow(16, "02 05 01 10 30 10 FF 00 07 00 00", "041A", "003B", "",
           "VGA 2.5V"),
    petRow(17, "02 05 01 10 30 10 FF 00 07 00 00", "041A", "003B", "",
           "1.5V"),
    petRow(18, "02 05 01 10 30 10 FF 00 07 00 00", "041A", "003B", "",
           "2.6V"),
    petRow(19, "02 05 01 10 30 10 FF 00 0A 00 00", "041A", "003B", "",
           "3.3V"),
    petRow(20, "02 05 01 10 30 10 FF 00 0A 00 00", "041A", "003B", "",
           "3.3V Standby "),
    petRow(21, "02 05 01 10 30 10 FF 00 0A 00 00", "041A", "003B", "",
           "5V Standby"),
    petRow(22, "02 05 01 10 30 10 FF 00 07 00 00", "041A", "003B", "",
           "LAN 1.2V"),
    petRow(23, "02 05 01 10 30 10 FF 00 0A 00 00", "041A", "003B", "",
           "Vbat"),
    petRow(24, "02 05 01 10 30 10 FF 00 0A 00 00", "041A", "003B", "",
           "MCH Vtt"),
    petRow(25, "02 05 01 10 30 10 FF 00 0A 00 00", "041A", "003B", "",
           "DDR Vtt"),
    petRow(28, "04 05 01 10 30 10 FF 00 07 00 00", "041A", "003B", "C1",
           "Front FAN 1"),
    petRow(29, "04 05 01 10 30 10 FF 00 07 00 00", "041A", "003B", "C1",
           "PSU 1 Front FAN"),
    petRow(30, "04 05 01 10 30 10 FF 00 0A 00 00", "041A", "003B", "C1",
           "PSU 1 FAN 1"),
    petRow(31, "04 05 01 10 30 10 FF 00 0A 00 00", "041A", "003B", "C1",
           "PSU 1 FAN 2"),
    petRow(32, "04 05 01 10 30 10 FF 00 0A 00 00", "041A", "003B", "C1",
           "PSU 2 FAN 1"),
    petRow(33, "04 05 01 10 30 10 FF 00 0A 00 00", "041A", "003B", "C1",
           "PSU 2 FAN 1"),
    petRow(35, "08 6F 00 10 30 10 FF 00 0A 00 00", "041A", "003B", "C1",
           "PSU 1 Power Good Assert"),
    petRow(36, "08 6F 00 10 30 10 FF 00 0A 00 00", "041A", "003B", "C1",
           "PSU 1 Status"),
    petRow(37, "08 6F 03 10 30 02 FF 00 0A 00 00", "041A", "003B", "C1",
           "PSU 1 Status"),
    petRow(38, "08 6F 03 10 30 02 FF 00 0A 00 00", "041A", "003B", "C1",
           "PSU 1 Status"),
    petRow(39, "08 6F 01 10 30 10 FF 00 0A 00 00", "041A", "002A", "C1",
           "PSU 1 Status"),
    petRow(40, "08 6F 00 10 30 10 FF 00 0A 00 00", "041A", "002A", "C1",
           "PSU 1 Power Good Assert"),
    petRow(41, "08 6F 00 10 30 10 FF 00 0A 00 00", "041A", "002A", "C1",
           "PSU 1 Status"),
    petRow(42, "08 6F 03 10 30 02 FF 00 0A 00 00", "041A", "002A", "C1",
           "PSU 1 Status"),
    petRow(43, "08 6F 03 10 30 02 FF 00 0A 00 00", "041A", "002A", "C1",
           "PSU 1 Status"),
    petRow(44, "08 6F 01 10 30 10 FF 00 0A 00 00", "041A", "003B", "C1",
           "PSU 1 Status"),
    petRow(46, "09 6F 04 10 00 02 FF 00 13 00 00", "041A", "002A", "C1",
           "C1"),
    petRow(48, "05 6F 00 10 00 08 FF 00 17 00 00", "041A", "003B", "C1",
           "ChassisIntru"),
    petRow(50, "0E 00 00 10 00 08 FF 00 20 90 FF", "041A", "003B", "",
           "DIMM#:xx/BANK#:xx"),
    petRow(52, "0C 6F 00 10 00 08 FF 00 20 90 FF", "041A", "003B", "C1",
           "DIMM#:xx/BANK#:xx"),
    petRow(53, "0C 6F 01 10 00 10 FF 00 20 90 FF", "041A", "003B", "C1",
           "DIMM#:xx/BANK#:xx"),
    petRow(55, "13 6F 04 10 00 10 FF 00 24 A0 00", "041A", "003B", "C1",
           "Bus#:xx/Dev#:xx/Fun#:xx"),
    petRow(56, "13 6F 05 10 00 10 FF 00 24 A0 00", "041A", "003B", "C1",
           "Bus#:xx/Dev#:xx/Fun#:xx"),
    petRow(59, "0F 6F 00 10 00 08 FF 00 22 A0 00", "041A", "003B", "C1",
           "POST Err - Channel 2 Timer"),
    petRow(60, "0F 6F 00 10 00 08 FF 00 22 A0 01", "041A", "003B", "C1",
           "POST Err - Master PIC (82259 #1) error"),
    petRow(61, "0F 6F 00 10 00 08 FF 00 22 A0 02", "041A", "003B", "C1",
           "POST Err - Slave PIC (82259 #2) error"),
    petRow(62, "0F 6F 00 10 00 08 FF 00 22 A0 03", "041A", "003B", "C1",
           "POST Err - CMOS Battery Failure"),
    petRow(63, "0F 6F 00 10 00 08 FF 00 22 A0 04", "041A", "003B", "C1",
           "POST Err - CMOS System Options Not Set"),
    petRow(64, "0F 6F 00 10 00 08 FF 00 22 A0 05", "041A", "003B", "C1",
           "POST Err - CMOS Checksum Error"),
    petRow(65, "0F 6F 00 10 00 08 FF 00 22 A0 06", "041A", "003B", "C1",
           "POST Err - CMOS Configuration Error"),
    petRow(66, "0F 6F 00 10 00 08 FF 00 22 A0 07", "041A", "003B", "C1",
           "POST Err - Mouse and Keyboard Swapped"),
    petRow(67, "0F 6F 00 10 00 08 FF 00 22 A0 08", "041A", "003B", "C1",
           "POST Err - Keyboard Locked"),
    petRow(68, "0F 6F 00 10 00 08 FF 00 22 A0 09", "041A", "003B", "C1",
           "POST Err - Keyboard Not Function"),
    petRow(69, "0F 6F 00 10 00 08 FF 00 22 A0 0A", "041A", "003B", "C1",
           "POST Err - Keyboard Controller Not Function"),
    petRow(70, "0F 6F 00 10 00 08 FF 00 22 A0 0B", "041A", "003B", "C1",
           "POST Err - CMOS Memory Size Different"),
    petRow(71, "0F 6F 00 10 00 08 FF 00 22 A0 0C", "041A", "003B", "C1",
           "POST Err - Memory Decreased in Size"),
    petRow(72, "0F 6F 00 10 00 08 FF 00 22 A0 0D", "041A", "003B", "C1",
           "POST Err - Cache Memory Error"),
    petRow(73, "0F 6F 00 10 00 08 FF 00 22 A0 0E", "041A", "003B", "C1",
           "POST Err - Floppy Drive 0 Error"),
    petRow(74, "0F 6F 00 10 00 08 FF 00 22 A0 0F", "041A", "003B", "C1",
           "POST Err - Floppy Drive 1 Error"),
    petRow(75, "0F 6F 00 10 00 08 FF 00 22 A0 10", "041A", "003B", "C1",
           "POST Err - Floppy Controller Failure"),
    petRow(76, "0F 6F 00 10 00 08 FF 00 22 A0 11", "041A", "003B", "C1",
           "POST Err -  Number of ATA Drives Reduced Error"),
    petRow(77, "0F 6F 00 10 00 08 FF 00 22 A0 12", "041A", "003B", "C1",
           "POST Err - CMOS Time Not Set"),
    petRow(78, "0F 6F 00 10 00 08 FF 00 22 A0 13", "041A", "003B", "C1",
           "POST Err - DDC Monitor Configuration Change"),
    petRow(79, "0F 6F 00 10 00 08 FF 00 22 A0 14", "041A", "003B", "C1",
           "POST Err"),
    petRow(80, "0F 6F 00 10 00 08 FF 00 22 A0 15", "041A", "003B", "C1",
           "POST Err"),
    petRow(81, "0F 6F 00 10 00 08 FF 00 22 A0 16", "041A", "003B", "C1",
           "POST Err"),
    petRow(82, "0F 6F 00 10 00 08 FF 00 22 A0 17", "041A", "003B", "C1",
           "POST Err"),
    petRow(83, "0F 6F 00 10 00 08 FF 00 22 A0 18", "041A", "003B", "C1",
           "POST Err - Second DWORD has valid data"),
    petRow(84, "0F 6F 00 10 00 08 FF 00 22 A0 19", "041A", "003B", "C1",
           "POST Err"),
    petRow(85, "0F 6F 00 10 00 08 FF 00 22 A0 1A", "041A", "003B", "C1",
           "POST Err"),
    petRow(86, "0F 6F 00 10 00 08 FF 00 22 A0 1B", "041A", "003B", "C1",
           "POST Err"),
    petRow(87, "0F 6F 00 10 00 08 FF 00 22 A0 1C", "041A", "003B", "C1",
           "POST Err - Equipment configuration changed"),
    petRow(88, "0F 6F 00 10 00 08 FF 00 22 A0 1D", "041A", "003B", "C1",
           "POST Err"),
    petRow(89, "0F 6F 00 10 00 08 FF 00 22 A0 1E", "041A", "003B", "C1",
           "POST Err"),
    petRow(90, "0F 6F 00 10 00 08 FF 00 22 A0 1F", "041A", "003B", "C1",
           "POST Err"),
    petRow(91, "0F 6F 00 10 00 08 FF 00 22 A0 20", "041A", "003B", "C1",
           "POST Err"),
    petRow(92, "0F 6F 00 10 00 08 FF 00 22 A0 21", "041A", "003B", "C1",
           "POST Err"),
    petRow(93, "0F 6F 00 10 00 08 FF 00 22 A0 22", "041A", "003B", "C1",
           "POST Err"),
    petRow(94, "0F 6F 00 10 00 08 FF 00 22 A0 23", "041A", "003B", "C1",
           "POST Err"),
    petRow(95, "0F 6F 00 10 00 08 FF 00 22 A0 24", "041A", "003B", "C1",
           "POST Err"),
    petRow(96, "0F 6F 00 10 00 08 FF 00 22 A0 25", "041A", "003B", "C1",
           "POST Err"),
    petRow(97, "0F 6F 00 10 00 08 FF 00 22 A0 26", "041A", "003B", "C1",
           "POST Err"),
    petRow(98, "0F 6F 00 10 00 08 FF 00 22 A0 27", "041A", "003B", "C1",
           "POST Err - PCI Memory Conflict"),
    petRow(99, "0F 6F 00 10 00 08 FF 00 22 A0 28", "041A", "003B", "C1",
           "POST Err"),
    petRow(100, "0F 6F 00 10 00 08 FF 00 22 A0 29", "041A", "003B", "C1",
           "POST Err - PCI I/O Conflict"),
    petRow(101, "0F 6F 00 10 00 08 FF 00 22 A0 2A", "041A", "003B", "C1",
           "POST Err - PNP Memory Conflict"),
    petRow(102, "0F 6F 00 10 00 08 FF 00 22 A0 2B", "041A", "003B", "C1",
           "POST Err - PNP 32 Bit Memory Conflict"),
    petRow(103, "0F 6F 00 10 00 08 FF 00 22 A0 2C", "041A", "003B", "C1",
           "POST Err - PNP I/O Conflict"),
    petRow(104, "0F 6F 00 10 00 08 FF 00 22 A0 2D", "041A", "003B", "C1",
           "POST Err - PNP IRQ Conflict"),
    petRow(105, "0F 6F 00 10 00 08 FF 00 22 A0 2E", "041A", "003B", "C1",
           "POST Err - PNP DMA Conflict"),
    petRow(106, "0F 6F 00 10 00 08 FF 00 22 A0 2F", "041A", "003B", "C1",
           "POST Err - Bad PNP Serial ID Checksum"),
    petRow(107, "0F 6F 00 10 00 08 FF 00 22 A0 30", "041A", "003B", "C1",
           "POST Err - Bad PNP Resource Data Checksum"),
    petRow(108, "0F 6F 00 10 00 08 FF 00 22 A0 31", "041A", "003B", "C1",
           "POST Err - Static Resource Conflict"),
    petRow(109, "0F 6F 00 10 00 08 FF 00 22 A0 32", "041A", "003B", "C1",
           "POST Err - NVRAM Checksum Error"),
    petRow(110, "0F 6F 00 10 00 08 FF 00 22 A0 33", "041A", "003B", "C1",
           "POST Err - System Board Device Resource Conflict"),
    petRow(111, "0F 6F 00 10 00 08 FF 00 22 A0 34", "041A", "002A", "C1",
           "POST Err - Primary Output Device Not Found"),
    petRow(112, "0F 6F 00 10 00 08 FF 00 22 A0 35", "041A", "002A", "C1",
           "POST Err - Primary Input Device Not Found"),
    petRow(113, "0F 6F 00 10 00 08 FF 00 22 A0 36", "041A", "002A", "C1",
           "POST Err - Primary Boot Device Not Found"),
    petRow(114, "0F 6F 00 10 00 08 FF 00 22 A0 37", "041A", "002A", "C1",
           "POST Err - NVRAM Clear by Jumper"),
    petRow(115, "0F 6F 00 10 00 08 FF 00 22 A0 38", "041A", "002A", "C1",
           "POST Err - NVRAM Data Invalid"),
    petRow(116, "0F 6F 00 10 00 08 FF 00 22 A0 39", "041A", "002A", "C1",
           "POST Err - FDC Resource Conflict"),
    petRow(117, "0F 6F 00 10 00 08 FF 00 22 A0 3A", "041A", "002A", "C1",
           "POST Err - Primary ATA Controller Resource Conflict"),
    petRow(118, "0F 6F 00 10 00 08 FF 00 22 A0 3B", "041A", "002A", "C1",
           "POST Err - Secondary ATA Controller Resource Conflict"),
    petRow(119, "0F 6F 00 10 00 08 FF 00 22 A0 3C", "041A", "002A", "C1",
           "POST Err - Parallel Port Resource Conflict"),
    petRow(120, "0F 6F 00 10 00 08 FF 00 22 A0 3D", "041A", "002A", "C1",
           "POST Err - Serial Port 1 Resource Conflict"),
    petRow(121, "0c 6f 00 20 08 08 21 01 20 a0 00", "041A", "002A", "C1",
           "POST Err - Audio Resource Conflict"),
    petRow(122, "0F 6F 00 10 00 08 FF 00 22 A0 3F", "041A", "003B", "C1",
           "POST Err - Audio Resource Conflict"),
    endRow(),
};
const size_t PetEventTableSize = std::size(PetEventTable);

int fillPetEvent(int32_t id, PetEvent &event)
{
    bool found = false;
    for (const PetEvent *row = PetEventTable; row->id != kEndOfPetTable; ++row)
    {
        if (row->id != id)
            continue;
        copyField(event.sensorType, row->sensorType);
        copyField(event.eventType, row->eventType);
        copyField(event.eventOffset, row->eventOffset);
        copyField(event.trapSourceType, row->trapSourceType);
        copyField(event.eventSourceType, row->eventSourceType);
        copyField(event.severity, row->severity);
        copyField(event.sensorDevice, row->sensorDevice);
        copyField(event.sensorNumber, row->sensorNumber);
        copyField(event.entity, row->entity);
        for (size_t i = 0; i < std::size(event.eventData); ++i)
            copyField(event.eventData[i], row->eventData[i]);
        copyField(event.manufacturerId, row->manufacturerId);
        copyField(event.systemId, row->systemId);
        copyField(event.text, row->text);
        copyField(event.oemField, row->oemField);
        std::memset(event.guid, 0, sizeof event.guid);
        std::memset(event.sequence, 0, sizeof event.sequence);
        copyField(event.entityInstance, "00");
        copyField(event.languageCode, "19");
        found = true;
    }
    if (!found)
    {
        std::printf("There has no matched pet id!!!\n");
        return kNoPetRow;
    }
    return 0;
}
}  // namespace seltrap
