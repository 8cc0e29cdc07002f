// FuseOperations.cpp - the driver's one-file file system.
#include "FuseOperations.h"

#include "DriverLog.h"
#include "SmbiosDevice.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace smbiosdrv
{
struct timespec g_started;

namespace
{
SmbiosDevice &device()
{
    return *static_cast<SmbiosDevice *>(fuse_get_context()->private_data);
}

void *fsInit(struct fuse_conn_info *, struct fuse_config *config)
{
    config->use_ino = 0;
    return fuse_get_context()->private_data;
}

int fsGetattr(const char *path, struct stat *st, struct fuse_file_info *)
{
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFREG | 0600;
    st->st_nlink = 1;
    st->st_uid = ::getuid();
    st->st_gid = ::getgid();
    st->st_atim = st->st_mtim = st->st_ctim = g_started;
    return 0;
}

int fsOpen(const char *path, struct fuse_file_info *fi)
{
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    fi->direct_io = 1;
    fi->nonseekable = 1;
    return 0;
}

int fsRead(const char *, char *, size_t, off_t, struct fuse_file_info *)
{
    return 0;
}

int fsIoctl(const char *, unsigned int cmd, void *, struct fuse_file_info *, unsigned int flags,
            void *data)
{
    if (flags & FUSE_IOCTL_COMPAT)
        return -ENOSYS;
    try
    {
        return device().handle(fuse_get_context()->pid, cmd, static_cast<uint8_t *>(data),
                               _IOC_SIZE(cmd));
    }
    catch (const std::exception &e)
    {
        report(LOG_ERR, std::string("request failed: ") + e.what());
        return -EIO;
    }
}
}  // namespace

struct fuse_operations operations()
{
    struct fuse_operations ops = {};
    ops.getattr = fsGetattr;
    ops.open = fsOpen;
    ops.read = fsRead;
    ops.init = fsInit;
    ops.ioctl = fsIoctl;
    return ops;
}
}  // namespace smbiosdrv
