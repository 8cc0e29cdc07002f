/*
 * smbios_ioctl.h - the request protocol of the /dev/smbios driver.
 *
 * Shared by the driver (platform/smbiosdrv) and its one client, the SMBIOS
 * access library (smbios/). Request codes use the Linux ioctl encoding with
 * type byte 0xAA; each request passes the address of a small little-endian
 * record. Records that name a buffer carry its 32-bit address: on x86-64
 * the caller must place such buffers in the low 4 GiB.
 */
#ifndef SMBIOS_IOCTL_H
#define SMBIOS_IOCTL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SMBIOS_IOC_MAGIC 0xAA

#define SMBIOS_IOC_GET_INFO   0x8006AA80u /* driver -> caller, 6 bytes */
#define SMBIOS_IOC_GET_STRUCT 0xC00CAA81u /* both ways, 12 bytes */
#define SMBIOS_IOC_CONTROL    0xC00CAA84u /* both ways, 12 bytes */
#define SMBIOS_IOC_READ_LOG   0xC00CAA90u /* both ways, 12 bytes */
#define SMBIOS_IOC_PORT_IN    0xC004AA92u /* both ways, 4 bytes */
#define SMBIOS_IOC_PORT_OUT   0xC004AA93u /* both ways, 4 bytes */

/* GET_STRUCT: the handle that asks for the first structure, and the one
 * returned after the last. */
#define SMBIOS_HANDLE_FIRST 0x0000u
#define SMBIOS_HANDLE_END   0xFFFFu

/* CONTROL: sub-function 0 with control byte 1 clears the event log. */
#define SMBIOS_CONTROL_SUBFN_LOG   0
#define SMBIOS_CONTROL_CLEAR_LOG   1

#pragma pack(push, 1)

typedef struct smbios_ioc_info
{
    uint16_t max_struct_size;  /* largest structure, string set included */
    uint16_t struct_count;     /* number of structures in the table */
    uint8_t version_major;     /* SMBIOS version of the table */
    uint8_t version_minor;
} smbios_ioc_info;

typedef struct smbios_ioc_struct
{
    uint16_t handle;     /* in: handle to fetch (0 = first); out: next */
    uint16_t reserved;
    uint32_t buffer;     /* address of the caller's structure buffer */
    uint8_t type_flag;   /* 0 or 1 */
    uint8_t reserved2[3];
} smbios_ioc_struct;

typedef struct smbios_ioc_control
{
    uint16_t sub_function;
    uint16_t reserved;
    uint32_t data;       /* 0 from the caller, returned by the driver */
    uint8_t control;
    uint8_t reserved2[3];
} smbios_ioc_control;

typedef struct smbios_ioc_read_log
{
    uint32_t address;    /* physical address of the event-log area */
    uint16_t offset;
    uint16_t length;     /* bytes to read */
    uint32_t buffer;     /* address of the caller's receiving buffer */
} smbios_ioc_read_log;

typedef struct smbios_ioc_port
{
    uint16_t port;
    uint8_t value;
    uint8_t reserved;
} smbios_ioc_port;

#pragma pack(pop)

#ifdef __cplusplus
#define SMBIOS_IOCTL_ASSERT static_assert
#else
#define SMBIOS_IOCTL_ASSERT _Static_assert
#endif
SMBIOS_IOCTL_ASSERT(sizeof(smbios_ioc_info) == 6, "GET_INFO record");
SMBIOS_IOCTL_ASSERT(sizeof(smbios_ioc_struct) == 12, "GET_STRUCT record");
SMBIOS_IOCTL_ASSERT(sizeof(smbios_ioc_control) == 12, "CONTROL record");
SMBIOS_IOCTL_ASSERT(sizeof(smbios_ioc_read_log) == 12, "READ_LOG record");
SMBIOS_IOCTL_ASSERT(sizeof(smbios_ioc_port) == 4, "PORT record");
#undef SMBIOS_IOCTL_ASSERT

#ifdef __cplusplus
}
#endif

#endif
