// FileUtil.h - whole-file reads with a size limit and atomic replacement
// (temporary file in the same directory, fsync, rename), so a reader never
// sees a half-written image or event log.
#ifndef SMBIOSDRV_FILE_UTIL_H
#define SMBIOSDRV_FILE_UTIL_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace smbiosimage
{
// Reads the whole file; throws std::runtime_error naming the file and the
// reason when it cannot be read or is larger than `limit` bytes.
std::vector<uint8_t> readFileBytes(const std::string &path, size_t limit = 64u << 20);

// Replaces `path` with `bytes`; an existing file keeps its permission bits.
// Throws std::runtime_error on failure (the old file is then left alone).
void writeFileAtomically(const std::string &path, const std::vector<uint8_t> &bytes);

// In-place access at an offset, for a file standing in for physical memory
// (sparse, as large as the addresses it holds). readFileAt gives the bytes
// at `offset`, 0xFF where the file ends; writeFileAt writes them in place,
// creating the file and keeping the rest of it. Both throw
// std::runtime_error on failure.
std::vector<uint8_t> readFileAt(const std::string &path, uint64_t offset, size_t size);
// pread until `size` bytes are read or the file ends (EINTR retried): the
// number read, or -1 with errno set.
ssize_t preadFully(int fd, uint8_t *to, size_t size, uint64_t offset);
void writeFileAt(const std::string &path, uint64_t offset, const std::vector<uint8_t> &bytes);
}  // namespace smbiosimage

#endif
