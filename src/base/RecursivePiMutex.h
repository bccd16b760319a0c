#pragma once

#include <pthread.h>

namespace orv
{
// A recursive mutex whose owner inherits the priority of the threads waiting for it, so a
// high-priority thread (the host's message or audio thread) is never held up behind a
// low-priority one that owns the lock. Usable with std::lock_guard and std::unique_lock.
class RecursivePiMutex
{
public:
    RecursivePiMutex()
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        // Priority inheritance is not available everywhere (some kernels, sanitizer and container
        // set-ups); a plain recursive mutex is the safe fallback.
        if (pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) != 0
            || pthread_mutex_init(&mutex, &attributes) != 0)
        {
            pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
            pthread_mutex_init(&mutex, &attributes);
        }
        pthread_mutexattr_destroy(&attributes);
    }
    ~RecursivePiMutex() { pthread_mutex_destroy(&mutex); }

    RecursivePiMutex(const RecursivePiMutex&) = delete;
    RecursivePiMutex& operator=(const RecursivePiMutex&) = delete;

    void lock() { pthread_mutex_lock(&mutex); }
    bool try_lock() { return pthread_mutex_trylock(&mutex) == 0; }
    void unlock() { pthread_mutex_unlock(&mutex); }

private:
    pthread_mutex_t mutex;
};
} // namespace orv
