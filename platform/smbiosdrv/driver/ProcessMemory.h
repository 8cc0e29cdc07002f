// ProcessMemory.h - CallerMemory over process_vm_readv/writev: the
// requesting thread's address space, reached by its thread id (as FUSE
// reports it). Needs the right to trace the caller (root, or the same user
// under a permissive ptrace scope).
#ifndef SMBIOSDRV_PROCESS_MEMORY_H
#define SMBIOSDRV_PROCESS_MEMORY_H

#include "SmbiosDevice.h"

namespace smbiosdrv
{
class ProcessMemory : public CallerMemory
{
public:
    int read(pid_t caller, uint32_t address, uint8_t *to, size_t size) override;
    int write(pid_t caller, uint32_t address, const uint8_t *from, size_t size) override;
};
}  // namespace smbiosdrv

#endif
