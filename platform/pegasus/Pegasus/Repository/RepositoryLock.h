// RepositoryLock.h - the reader/writer lock of one repository, held
// against the other threads of this process and against other processes
// (internal to pegrepository).
//
// Across processes the lock is flock() on the repository's lock file:
// shared for readers, exclusive for the writer. flock() belongs to the
// open file, which all threads of this object share, so the threads are
// ordered first by a reader/writer mutex, and the file lock is taken by
// the first reader and dropped by the last. The lock remembers which
// threads hold it, so an operation can tell whether its caller already
// holds it (Scope).
//
// The lock file also counts the repository's changes: every writer
// advances the generation stored in it (eight bytes, little-endian) under
// the write lock before it changes anything, so that a process holding the
// lock can tell whether what it read before is still what the files hold.
// An empty lock file is generation 0.
#ifndef Pegasus_Repository_RepositoryLock_h
#define Pegasus_Repository_RepositoryLock_h

#include <Pegasus/Common/Config.h>

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

PEGASUS_NAMESPACE_BEGIN

class RepositoryLock
{
public:
    enum Mode
    {
        NONE,
        SHARED,
        EXCLUSIVE
    };

    // Opens (creating it when allowed) the lock file. Throws
    // CIMException(CIM_ERR_FAILED) naming the file when it cannot.
    explicit RepositoryLock(const std::string& lockFile);
    ~RepositoryLock();
    RepositoryLock(const RepositoryLock&) = delete;
    RepositoryLock& operator=(const RepositoryLock&) = delete;

    // Block until granted. Taking the lock while this thread holds it, or
    // releasing a lock it does not hold, throws
    // CIMException(CIM_ERR_FAILED): that is a fault of the caller, and
    // waiting would never end.
    void lock(Mode mode);
    void unlock(Mode mode);

    // What the calling thread holds.
    Mode heldByThisThread() const;

    // The generation in the lock file; the caller holds the lock.
    Uint64 generation() const;
    // Stores the next generation; the caller holds the write lock. Throws
    // CIMException(CIM_ERR_FAILED) when the file cannot be written, as for
    // a process that may only read the repository.
    void advanceGeneration();

    // Holds at least mode for a scope, unless the calling thread holds
    // enough already. Asking for EXCLUSIVE while holding SHARED throws
    // CIMException(CIM_ERR_FAILED): the shared lock cannot be raised
    // without letting another writer in between.
    class Scope
    {
    public:
        Scope(RepositoryLock& lock, Mode mode);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        RepositoryLock& _lock;
        Mode _taken;
    };

private:
    void _flock(int operation);

    std::string _path;
    int _fd;
    // Why the lock file could only be opened for reading (0: it could be
    // opened for writing).
    int _readOnlyReason;
    // Orders the threads of this process.
    std::shared_mutex _threads;
    // Guards _readers and _holders.
    mutable std::mutex _state;
    unsigned _readers;
    std::map<std::thread::id, Mode> _holders;
};

PEGASUS_NAMESPACE_END

#endif
