// FuseOperations.h - the driver's file system: one regular file, the root
// of the mount, whose ioctl requests the SmbiosDevice given as the FUSE
// private data answers.
#ifndef SMBIOSDRV_FUSE_OPERATIONS_H
#define SMBIOSDRV_FUSE_OPERATIONS_H

#ifndef FUSE_USE_VERSION
#define FUSE_USE_VERSION 35
#endif

#include <fuse.h>

#include <ctime>

namespace smbiosdrv
{
// The file's times: when the driver started serving.
extern struct timespec g_started;

struct fuse_operations operations();
}  // namespace smbiosdrv

#endif
