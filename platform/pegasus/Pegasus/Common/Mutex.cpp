// Mutex.cpp - the recursive process-local mutex.
#include <Pegasus/Common/Exception.h>
#include <Pegasus/Common/Mutex.h>

#include <cerrno>
#include <cstring>
#include <ctime>

// Wraps a POSIX mutex of the recursive type. Any nonzero pthread result becomes an Exception
// carrying the strerror text, except the busy and timeout results, which try_lock and timed_lock
// report as false. AutoMutex records whether it holds the lock, so its destructor releases it only
// when it was taken.
PEGASUS_NAMESPACE_BEGIN

namespace
{
// pthread functions return their error number rather than setting errno, so rc itself is passed to
// strerror.
void check(int rc, const char* what)
{
    if (rc != 0)
        throw Exception(String(what) + " failed: " + std::strerror(rc));
}
}

Mutex::Mutex()
{
    pthread_mutexattr_t attr;
    check(pthread_mutexattr_init(&attr), "pthread_mutexattr_init");
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(&_mutex, &attr);
    // The attribute object is destroyed before rc is checked, so it is released even when mutex
    // init fails.
    pthread_mutexattr_destroy(&attr);
    check(rc, "pthread_mutex_init");
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&_mutex);
}

void Mutex::lock()
{
    check(pthread_mutex_lock(&_mutex), "pthread_mutex_lock");
}

void Mutex::lock(pthread_t)
{
    lock();
}

Boolean Mutex::try_lock()
{
    int rc = pthread_mutex_trylock(&_mutex);
    if (rc == EBUSY)
        return false;
    check(rc, "pthread_mutex_trylock");
    return true;
}

Boolean Mutex::try_lock(pthread_t)
{
    return try_lock();
}

// pthread_mutex_timedlock takes an absolute CLOCK_REALTIME deadline. For example, 1500 ms from
// tv_nsec 700000000 gives one extra second and 1200000000 ns, which the carry below turns into two
// seconds and 200000000 ns.
Boolean Mutex::timed_lock(Uint32 milliseconds)
{
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += long(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000L;
    }
    int rc = pthread_mutex_timedlock(&_mutex, &deadline);
    if (rc == ETIMEDOUT)
        return false;
    check(rc, "pthread_mutex_timedlock");
    return true;
}

void Mutex::unlock()
{
    check(pthread_mutex_unlock(&_mutex), "pthread_mutex_unlock");
}

AutoMutex::AutoMutex(Mutex& mutex, Boolean autoLock) : _mutex(mutex), _locked(false)
{
    if (autoLock)
        lock();
}

// Exceptions are swallowed here because a throwing destructor during stack unwinding would end the
// program.
AutoMutex::~AutoMutex()
{
    if (_locked)
    {
        try
        {
            _mutex.unlock();
        }
        catch (const Exception&)
        {
            // Only a thread that does not own the mutex can fail here.
        }
    }
}

void AutoMutex::lock()
{
    // The recursive mutex would accept a second lock, but _locked records only one, so the extra
    // lock would never be released.
    if (_locked)
        throw Exception("AutoMutex: already locked");
    _mutex.lock();
    _locked = true;
}

void AutoMutex::unlock()
{
    if (!_locked)
        throw Exception("AutoMutex: not locked");
    _mutex.unlock();
    _locked = false;
}

PEGASUS_NAMESPACE_END
