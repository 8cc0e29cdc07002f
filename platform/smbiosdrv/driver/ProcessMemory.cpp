#include "ProcessMemory.h"

#include <sys/uio.h>

#include <cerrno>

namespace smbiosdrv
{
namespace
{
// A short or failed transfer means part of the range is not mapped (or not
// writable) in the caller: the request fails as a whole.
int transferred(ssize_t n, size_t size)
{
    return n >= 0 && static_cast<size_t>(n) == size ? 0 : -EFAULT;
}
}  // namespace

int ProcessMemory::read(pid_t caller, uint32_t address, uint8_t *to, size_t size)
{
    if (size == 0)
        return 0;
    struct iovec local = {to, size};
    struct iovec remote = {reinterpret_cast<void *>(static_cast<uintptr_t>(address)), size};
    return transferred(::process_vm_readv(caller, &local, 1, &remote, 1, 0), size);
}

int ProcessMemory::write(pid_t caller, uint32_t address, const uint8_t *from, size_t size)
{
    if (size == 0)
        return 0;
    struct iovec local = {const_cast<uint8_t *>(from), size};
    struct iovec remote = {reinterpret_cast<void *>(static_cast<uintptr_t>(address)), size};
    return transferred(::process_vm_writev(caller, &local, 1, &remote, 1, 0), size);
}
}  // namespace smbiosdrv
