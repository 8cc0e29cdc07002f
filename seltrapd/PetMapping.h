// PetMapping.h - from an event-log entry to Platform Event Trap rows.
//
// An entry never becomes PET fields by computation: its event type and a
// key from its data select PET ids in SelPetMap, and each id names one row
// of PetEventTable holding every PET field as hexadecimal text and the
// description text the trap carries.
#ifndef SELTRAPD_PET_MAPPING_H
#define SELTRAPD_PET_MAPPING_H

#include <cstddef>
#include <cstdint>

#include "smbios_access.h"

namespace seltrap
{
// A Platform Event Trap row. The rows of PetEventTable and the working
// record the trap sender fills share this layout; every text field is
// NUL-terminated ASCII, the two-digit fields hexadecimal.
struct PetEvent
{
    int32_t id;                 // PET id; kEndOfPetTable marks the end row
    char sensorType[3];
    char eventType[3];
    char eventOffset[3];
    unsigned char guid[32];     // zero
    unsigned char sequence[4];  // zero
    int32_t timestamp;          // seconds since 1998-01-01 00:00:00 local time
    int16_t utcOffset;          // minutes east of UTC
    char trapSourceType[3];
    char eventSourceType[3];
    char severity[3];           // 02 information, 08 non-critical, 10 critical
    char sensorDevice[3];
    char sensorNumber[3];
    char entity[3];
    char entityInstance[3];     // "00" in the working record
    char eventData[8][3];       // data 1 and 2 are sent; 3 to 8 are not used
    char languageCode[3];       // "19" in the working record
    char manufacturerId[5];
    char systemId[8];
    char text[256];             // description, the trap's event text
    char oemField[385];         // "C1" or empty
};

constexpr int32_t kEndOfPetTable = -1000;
constexpr int kMaxPetIds = 64;
// Result of fillPetEvent (and sendPetTrap) for an id without a table row.
constexpr int kNoPetRow = 0x220012FB;

// The 106 rows, the last one the end row.
extern const PetEvent PetEventTable[];
extern const size_t PetEventTableSize;

// One row of SelPetMap: an event type and key select a PET id.
struct SelPetMapRow
{
    int32_t eventType;
    uint32_t key;  // keys compare as 32-bit patterns
    int32_t petId;
};
extern const SelPetMapRow SelPetMap[];
extern const size_t SelPetMapSize;

// Maps one entry to its PET ids (in order) and their count; returns 0.
int getPetIds(SelRecord record, int32_t (&ids)[kMaxPetIds], int &count);

// The POST-result bit numbers set in the entry's 8 event-data bytes (two
// little-endian words; the second counts only when bit 24 of the first is
// set), ascending; returns 0.
int postErrorKeys(const uint8_t *eventData, int32_t (&keys)[kMaxPetIds], int &count);

// The PET id of (event type, key); 0 when SelPetMap has no such row.
int32_t lookupPetId(int32_t eventType, int32_t key);

// Copies the row with `id` into `event` (keeping its id, timestamp and UTC
// offset; entity instance "00", language code "19"); 0, or kNoPetRow.
int fillPetEvent(int32_t id, PetEvent &event);
}  // namespace seltrap

#endif
