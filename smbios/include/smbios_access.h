/*
 * smbios_access.h - the SMBIOS access library of libhwmonprov.
 *
 * A plain C interface: every function returns a 32-bit signed status and
 * hands results back through caller-owned, fixed-size buffers and packed
 * records. Nothing is cached; every query asks the /dev/smbios driver anew.
 */
#ifndef SMBIOS_ACCESS_H
#define SMBIOS_ACCESS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ */
/* Status codes                                                        */
/* ------------------------------------------------------------------ */

#define SMBIOS_SUCCESS              0
#define SMBIOS_E_FAILED             0x20100001 /* driver request failed, or an internal error */
#define SMBIOS_E_NOT_FOUND          0x20100002 /* no (further) structure or entry; ends every walk */
#define SMBIOS_E_UNKNOWN_TYPE       0x20100003 /* the type has no string-field entry */
#define SMBIOS_E_NOT_SUPPORTED      0x20100004 /* driver result -95 or 0x82 */
#define SMBIOS_E_LOG_DATA           0x20100005 /* no log address, or a wrong signature */
#define SMBIOS_E_OTHER_DEVICE       0x20100006 /* cooling device of another type (internal) */
#define SMBIOS_E_INVALID_PARAMETER  0x20100008 /* a start index without an output buffer */
#define SMBIOS_E_NO_MEMORY          (-12)      /* a work buffer could not be allocated */

/* ------------------------------------------------------------------ */
/* Device access and the structure table                               */
/* ------------------------------------------------------------------ */

/* Descriptor of /dev/smbios, -1 while not open. Opened when the library is
 * loaded, closed when it is unloaded. */
extern int g_hSmbios;

#define FETCH_EXPANDED 4
#define FETCH_RAW      5

/* Request record of SMBIOSGetStructure and SMBIOSGetRawStructure. */
typedef struct pSmbios
{
    unsigned char type;           /* structure type asked for */
    unsigned short wantedHandle;  /* the one structure wanted, 0xFFFF = next of the type */
    unsigned char data[1024];     /* receives the raw or expanded structure */
    unsigned short *pLength;      /* expanded: in room, out length; raw: out length */
    unsigned short *pHandle;      /* cursor: in where to continue (0 = start), out the next */
} pSmbios;

/* One structure of `type` from the cursor at *pHandle, raw or expanded. */
typedef struct SmbiosFetchRequest
{
    unsigned char type;
    unsigned short *pHandle;
    unsigned char mode;           /* FETCH_RAW, anything else = expanded */
} SmbiosFetchRequest;

/* Parameter record of SMBIOSGetEventLogData. */
typedef struct SmbiosEventLogQuery
{
    unsigned short length;        /* bytes to read */
    unsigned int address;         /* physical address of the log area */
    unsigned short offset;        /* sent as is; the library's callers set 0 */
    unsigned char *buffer;        /* receives the bytes */
    char signature[64];
    unsigned char checkSignature; /* 1: the data must begin with `signature` */
} SmbiosEventLogQuery;

int OpenSMBIOSHANDLE(void);
int CloseSMBIOSHANDLE(void);

/* `buffer` holds 400 bytes: a longer structure arrives with its string set
 * cut after the last whole string that fits, always closed by a double
 * zero. A cursor that does not advance ends the walk with SMBIOS_E_FAILED. */
int SMBIOSGetRawStruct(unsigned char flag, unsigned char type,
                       unsigned short *handle, unsigned char *buffer);
int SMBIOSGetStructure(pSmbios *request);
int SMBIOSGetRawStructure(pSmbios *request);
int fetchSmbiosInfo(SmbiosFetchRequest request, void *out, unsigned short size);
int SMBIOSGetMaxRawStructSize(unsigned short *size);
int getMaxSizeOfRawStruct(unsigned short *size);

/* Walks of a string set: they never pass the 1024 bytes of the largest
 * buffer the library delivers a structure into (every delivered structure
 * ends inside its buffer). The length is 0 when no double zero lies within
 * that bound; a string that would run past it is not found (null). */
unsigned short SMBIOSGetRawStructureLength(unsigned char *structure);
char *SMBIOSGetTextString(unsigned char *structure, char number);

int SMBIOSControl(unsigned short subFunction, unsigned int *data,
                  unsigned char control);
int SMBIOSGetEventLogData(SmbiosEventLogQuery *query);
int inportb(unsigned short port, unsigned char *value);
int outportb(unsigned short port, unsigned char value);
int getChassisSettingStatus(unsigned char *status);

/* ------------------------------------------------------------------ */
/* Description tables                                                  */
/* ------------------------------------------------------------------ */

/* Index of a description table in `Table`. */
typedef enum _tablename
{
    Chassis_SecurityStatus = 0,
    Processor_SocketStatus,
    Processor_Status,
    Processor_Family,
    MemController_SupportSpeed,
    MemController_SupportMemType,
    MemController_ErrCorrectingCap,
    MemModule_Size,
    Cache_Status,
    Cache_Location,
    Cache_Level,
    Slot_Characteristics1,
    Slot_Characteristics2,
    OnBoardDev_DeviceType,
    OnBoardDev_DeviceStatus,
    PhysicalMemArray_Use,
    PhysicalMemArray_MemErrorCorrection,
    PhysicalMem_MemType,
    HWSecSetting,
    PointingDev_Type,
    PointingDev_Interface,
    CoolingDevice_DeviceType,
    Temperature_Status,
    Voltage_Status,
    CoolingDevice_Status,
    IPMI_InterfaceType,
    PowerSupply_State,
    PowerSupply_Status,
    SEL_AccessMethod,
    SEL_EventTypeDateFormat,
    SEL_Status,
    SEL_Description_PostErr1,
    SEL_Description_PostErr2,
    Fan_Description,
    SEL_EventType,
    SEL_Description_Sys,
    SEL_Description_PCI /* 36 */
} _tablename;

/* Lookup mode: each set bit looked up alone, or the bytes as one key. */
typedef enum _tabletype
{
    DESC_BIT_SET = 0,
    DESC_SINGLE_VALUE = 1,
    DESC_SINGLE_VALUE_KEYED = 2 /* looked up like DESC_SINGLE_VALUE */
} _tabletype;

typedef struct SmbiosDescRow
{
    uint32_t key;
    const char *text;
} SmbiosDescRow;

typedef struct SmbiosDescTable
{
    const char *name;
    int rowCount;
    const SmbiosDescRow *rows;
} SmbiosDescTable;

extern const SmbiosDescTable Table[];
extern const int TableLen; /* 37 */

int GetSmbiosDescription(_tabletype mode, _tablename table,
                         unsigned char *value, int valueBytes,
                         char *out, int outSize,
                         const char *defaultText, const char *separator);

/* ------------------------------------------------------------------ */
/* Probe and device records (type 28, 26, 27, 3)                       */
/* ------------------------------------------------------------------ */

#pragma pack(push, 1)

typedef struct SensorTemperature
{
    uint8_t kind;            /* 1 temperature, 4 voltage */
    uint16_t handle;
    double maxValue;
    double minValue;
    double tolerance;
    double accuracy;
    double nominalValue;
    double resolution;
    int32_t maxRaw;
    int32_t minRaw;
    int32_t nominalRaw;
    char description[64];
    char statusText[64];
} SensorTemperature;

typedef SensorTemperature SensorVoltage;

typedef struct CoolingDevice
{
    uint8_t typeAndStatus;   /* bits 7-5 status, 4-0 device type */
    uint8_t unitGroup;
    uint16_t unitCode;       /* 18 when asked for fans, else 0 */
    uint16_t handle;
    uint16_t nominalSpeed;   /* rpm, fans only */
    char fanDescription[64];
    char statusText[64];
    char deviceTypeText[64];
} CoolingDevice;

typedef struct ChassisInfo
{
    uint8_t securityStatus;
    char securityStatusText[64];
    uint16_t handle;
} ChassisInfo;

/* ------------------------------------------------------------------ */
/* Event-log records                                                   */
/* ------------------------------------------------------------------ */

/* One raw event-log entry. */
typedef struct LogBuf
{
    uint16_t index;          /* 1-based position, 1 = oldest */
    uint8_t type;
    uint8_t length;
    uint8_t dateTime[6];     /* BCD year, month, day, hour, minute, second */
    uint8_t data[12];
} LogBuf;

/* Broken-down local time in the layout of 32-bit Linux's struct tm. Code
 * that needs a native struct tm converts field by field. */
typedef struct SelTime
{
    int32_t tm_sec;
    int32_t tm_min;
    int32_t tm_hour;
    int32_t tm_mday;
    int32_t tm_mon;          /* 0-11 */
    int32_t tm_year;         /* years since 1900 */
    int32_t tm_wday;
    int32_t tm_yday;
    int32_t tm_isdst;
    int32_t tm_gmtoff;
    int32_t tm_zone;
} SelTime;

typedef struct SelRecord
{
    uint32_t multipleEventCounter;   /*   0 */
    uint8_t variableData[16];        /*   4 */
    uint16_t eventType;              /*  20 */
    uint16_t entryLength;            /*  22 */
    uint16_t severity;               /*  24: 2 informational, 16 critical */
    SelTime eventTime;               /*  26 */
    uint8_t multipleEventCount;      /*  70 */
    uint8_t dataLength;              /*  71 */
    uint8_t hasMultipleEventCounter; /*  72 */
    uint8_t reserved[24];            /*  73 */
    char eventTypeText[64];          /*  97 */
    char detailText[256];            /* 161 */
} SelRecord;

/* ------------------------------------------------------------------ */
/* Memory and event-log information records (type 6, 17, 15)           */
/* ------------------------------------------------------------------ */

typedef struct MemoryModule
{
    uint16_t handle;
    char memoryType[64];
    char speed[64];
    char socketDesignation[64];
    char installedSize[64];
    char enabledSize[64];
} MemoryModule;

typedef struct PM
{
    uint16_t handle;
    uint16_t memoryTypeCode;
    uint32_t arrayHandle;
    char size[64];
    char speed[64];
    char deviceLocator[64];
    char installedSize[64];
    char enabledSize[64];
} PM;

typedef struct SelInfo
{
    uint8_t descriptorCount;
    uint8_t descriptorLength;
    uint16_t handle;
    uint16_t logAreaLength;
    uint16_t logHeaderStart;
    uint16_t logDataStart;
    char accessMethodText[64];
    char logStatusText[64];
    char supportedTypes[512];
} SelInfo;

#pragma pack(pop)

#ifdef __cplusplus
#define SMBIOS_ACCESS_ASSERT static_assert
#else
#define SMBIOS_ACCESS_ASSERT _Static_assert
#endif
SMBIOS_ACCESS_ASSERT(sizeof(SensorTemperature) == 191, "SensorTemperature layout");
SMBIOS_ACCESS_ASSERT(sizeof(CoolingDevice) == 200, "CoolingDevice layout");
SMBIOS_ACCESS_ASSERT(sizeof(ChassisInfo) == 67, "ChassisInfo layout");
SMBIOS_ACCESS_ASSERT(sizeof(LogBuf) == 22, "LogBuf layout");
SMBIOS_ACCESS_ASSERT(sizeof(SelTime) == 44, "SelTime layout");
SMBIOS_ACCESS_ASSERT(sizeof(SelRecord) == 417, "SelRecord layout");
SMBIOS_ACCESS_ASSERT(sizeof(MemoryModule) == 322, "MemoryModule layout");
SMBIOS_ACCESS_ASSERT(sizeof(PM) == 328, "PM layout");
SMBIOS_ACCESS_ASSERT(sizeof(SelInfo) == 650, "SelInfo layout");
#undef SMBIOS_ACCESS_ASSERT

/* ------------------------------------------------------------------ */
/* Enumerators (mode 0 counts, mode 1 fills) and fetch functions        */
/* ------------------------------------------------------------------ */

int VRXSMBIOSGetTemperatureInfo(SensorTemperature *out, unsigned char *count,
                                unsigned char mode);
int VRXSMBIOSGetVoltageInfo(SensorVoltage *out, unsigned char *count,
                            unsigned char mode);
int VRXSMBIOSGetCoolingDeviceInfo(CoolingDevice *out, unsigned char *count,
                                  unsigned char deviceType, unsigned char mode);
int VRXSMBIOSGetChassisInfo(ChassisInfo *out, unsigned char *count,
                            unsigned char mode);

int getSmbiosTemperatureInfo(unsigned char *buffer, unsigned short *cursor);
int getSmbiosVoltageInfo(unsigned char *buffer, unsigned short *cursor);
int getSmbiosCoolingDeviceInfo(unsigned char *buffer, unsigned char deviceType,
                               unsigned short *cursor);
int getSmbiosChassisInfo(unsigned char *buffer, unsigned short *cursor);

int VRXSMBIOSGetMemoryModuleInfo(MemoryModule *out, unsigned char *count,
                                 unsigned char mode);
int VRXSMBIOSGetPMInfo(PM *out, unsigned char *count, unsigned char mode);
int VRXSMBIOSGetSELInfo(SelInfo *out, unsigned char *count, unsigned char mode);

int getSmbiosMemoryModuleInfo(unsigned char *buffer, unsigned short *cursor);
int getSmbiosPMInfo(unsigned char *buffer, unsigned short *cursor);
int getSmbiosSELInfoInfo(unsigned char *buffer, unsigned short *cursor);

int setMemoryTypeForMemoryModule(MemoryModule *module);
int setSizeForPM(PM *device);

/* ------------------------------------------------------------------ */
/* Event log                                                           */
/* ------------------------------------------------------------------ */

/* start 0: *count = number of entries; start >= 1: up to *count records
 * from the entry with that index into out, *count = records written. */
int VRXSMBIOSGetSmbiosSELRecords(unsigned short start, unsigned short *count,
                                 SelRecord *out);
int getRawDataForSmbiosSELRecord(LogBuf *entries, unsigned short *count);
int getSmbiosEventLogData(SmbiosFetchRequest request, char *buffer,
                          unsigned int address);
int clearSmbiosSELRecord(void);

/* One OEM event description: event type, variable-data format, text. */
typedef struct OemSelDescription
{
    uint8_t eventType;
    uint8_t dataFormat;
    const char *format;
} OemSelDescription;

extern const OemSelDescription oemSELDesc[];
extern const int OemSelLen;

int GetSmbiosSelDscr(unsigned char eventType, unsigned char dataFormat,
                     unsigned char *data, int dataLength,
                     char *out, int outSize, ...);

/* ------------------------------------------------------------------ */
/* CIM date-time text: 14 digits, ".000000", "%+04d" UTC offset         */
/* ------------------------------------------------------------------ */

int GetDateTimeString(char *out, unsigned int size, long seconds);
int GetLocalTimeString(char *out, unsigned int size, long seconds);
long getlocaltime(long seconds);
int GetTimeFromString(long *seconds, const char *text);

#ifdef __cplusplus
}
#endif

#endif
