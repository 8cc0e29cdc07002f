// RepositoryLock.cpp - flock() on the lock file, ordered between threads.
#include <Pegasus/Repository/RepositoryLock.h>

#include <Pegasus/Common/Exception.h>
#include <Pegasus/Repository/RepositoryFiles.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

PEGASUS_NAMESPACE_BEGIN

namespace
{
constexpr size_t kGenerationSize = 8;

const char* modeName(RepositoryLock::Mode mode)
{
    switch (mode)
    {
    case RepositoryLock::NONE:
        return "no";
    case RepositoryLock::SHARED:
        return "the read";
    case RepositoryLock::EXCLUSIVE:
        return "the write";
    }
    return "an unknown";
}
}

RepositoryLock::RepositoryLock(const std::string& lockFile)
    : _path(lockFile), _fd(-1), _readOnlyReason(0), _readers(0)
{
    _fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // A user without write access to the repository can still read it.
    if (_fd < 0 && (errno == EACCES || errno == EROFS))
    {
        _readOnlyReason = errno;
        _fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (_fd < 0)
        RepositoryFiles::failErrno(lockFile, "cannot open the lock file", errno);
}

RepositoryLock::~RepositoryLock()
{
    // Closing the file releases a file lock still held.
    ::close(_fd);
}

void RepositoryLock::_flock(int operation)
{
    while (::flock(_fd, operation) != 0)
    {
        if (errno != EINTR)
            RepositoryFiles::failErrno(_path, "cannot lock", errno);
    }
}

RepositoryLock::Mode RepositoryLock::heldByThisThread() const
{
    std::lock_guard<std::mutex> guard(_state);
    auto it = _holders.find(std::this_thread::get_id());
    return it == _holders.end() ? NONE : it->second;
}

Uint64 RepositoryLock::generation() const
{
    unsigned char bytes[kGenerationSize];
    ssize_t n;
    while ((n = ::pread(_fd, bytes, sizeof(bytes), 0)) < 0)
    {
        if (errno != EINTR)
            RepositoryFiles::failErrno(_path, "cannot read the lock file", errno);
    }
    // A lock file no writer has counted in yet.
    if (size_t(n) < sizeof(bytes))
        return 0;
    Uint64 value = 0;
    for (size_t i = sizeof(bytes); i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

void RepositoryLock::advanceGeneration()
{
    if (_readOnlyReason != 0)
        RepositoryFiles::failErrno(_path, "cannot record a change", _readOnlyReason);
    Uint64 value = generation() + 1;
    unsigned char bytes[kGenerationSize];
    for (unsigned char& byte : bytes)
    {
        byte = static_cast<unsigned char>(value);
        value >>= 8;
    }
    // In place and without a flush: other processes see it at once, and
    // only a crash of the machine could lose it, which ends them as well.
    ssize_t n;
    while ((n = ::pwrite(_fd, bytes, sizeof(bytes), 0)) < 0)
    {
        if (errno != EINTR)
            RepositoryFiles::failErrno(_path, "cannot record a change", errno);
    }
    if (size_t(n) != sizeof(bytes))
        RepositoryFiles::fail(_path, "cannot record a change: the lock file is full");
}

void RepositoryLock::lock(Mode mode)
{
    Mode held = heldByThisThread();
    if (held != NONE)
    {
        throw CIMException(CIM_ERR_FAILED,
                           String("the repository lock is not recursive: this thread holds ") +
                               modeName(held) + " lock already");
    }
    if (mode == SHARED)
    {
        _threads.lock_shared();
        std::lock_guard<std::mutex> guard(_state);
        if (_readers == 0)
        {
            try
            {
                _flock(LOCK_SH);
            }
            catch (...)
            {
                _threads.unlock_shared();
                throw;
            }
        }
        _readers++;
        _holders[std::this_thread::get_id()] = SHARED;
    }
    else if (mode == EXCLUSIVE)
    {
        _threads.lock();
        try
        {
            _flock(LOCK_EX);
        }
        catch (...)
        {
            _threads.unlock();
            throw;
        }
        std::lock_guard<std::mutex> guard(_state);
        _holders[std::this_thread::get_id()] = EXCLUSIVE;
    }
}

void RepositoryLock::unlock(Mode mode)
{
    if (mode == NONE)
        return;
    {
        std::lock_guard<std::mutex> guard(_state);
        auto it = _holders.find(std::this_thread::get_id());
        if (it == _holders.end() || it->second != mode)
        {
            throw CIMException(CIM_ERR_FAILED,
                               String("cannot release ") + modeName(mode) +
                                   " lock of the repository: this thread does not hold it");
        }
        _holders.erase(it);
        // Unlocking cannot fail on a valid descriptor; were it to, closing
        // the descriptor would still release it.
        if (mode == EXCLUSIVE || --_readers == 0)
            ::flock(_fd, LOCK_UN);
    }
    if (mode == SHARED)
        _threads.unlock_shared();
    else
        _threads.unlock();
}

RepositoryLock::Scope::Scope(RepositoryLock& lock, Mode mode) : _lock(lock), _taken(NONE)
{
    Mode held = lock.heldByThisThread();
    if (held == SHARED && mode == EXCLUSIVE)
    {
        throw CIMException(CIM_ERR_FAILED,
                           "this operation changes the repository and needs its write lock, "
                           "but the calling thread holds the read lock");
    }
    if (held == NONE)
    {
        lock.lock(mode);
        _taken = mode;
    }
}

RepositoryLock::Scope::~Scope()
{
    if (_taken != NONE)
    {
        try
        {
            _lock.unlock(_taken);
        }
        catch (...)
        {
            // Cannot happen: this scope took the lock on this thread.
        }
    }
}

PEGASUS_NAMESPACE_END
