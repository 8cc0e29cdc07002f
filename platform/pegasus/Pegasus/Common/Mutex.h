// Mutex.h - a process-local mutex and its scoped lock.
//
// The mutex is recursive: the thread that holds it may lock it again and
// must unlock it as often. The forms taking a pthread_t are kept for code
// written against older interfaces; the thread id is not used.
#ifndef Pegasus_Mutex_h
#define Pegasus_Mutex_h

#include <Pegasus/Common/Config.h>

#include <pthread.h>

PEGASUS_NAMESPACE_BEGIN

class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void lock(pthread_t caller);
    // True when the lock was taken.
    Boolean try_lock();
    Boolean try_lock(pthread_t caller);
    // True when the lock was taken within the time.
    Boolean timed_lock(Uint32 milliseconds);
    void unlock();

private:
    pthread_mutex_t _mutex;
};

// Holds a mutex from construction (with autoLock) until destruction.
class AutoMutex
{
public:
    explicit AutoMutex(Mutex& mutex, Boolean autoLock = true);
    ~AutoMutex();
    AutoMutex(const AutoMutex&) = delete;
    AutoMutex& operator=(const AutoMutex&) = delete;

    void lock();
    void unlock();
    Boolean isLocked() const { return _locked; }

private:
    Mutex& _mutex;
    Boolean _locked;
};

PEGASUS_NAMESPACE_END

#endif
