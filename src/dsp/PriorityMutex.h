#pragma once

// A recursive mutex with priority inheritance: a low-priority thread that holds it while the
// audio thread waits runs at the audio thread's priority until it lets go.

#include <pthread.h>

class PriorityMutex
{
public:
    PriorityMutex()
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
        if (pthread_mutex_init(&mutex_, &attributes) != 0)
        {
            // Without priority inheritance (some kernels refuse it) a plain recursive mutex.
            pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
            pthread_mutex_init(&mutex_, &attributes);
        }
        pthread_mutexattr_destroy(&attributes);
    }
    ~PriorityMutex() { pthread_mutex_destroy(&mutex_); }
    PriorityMutex(const PriorityMutex&) = delete;
    PriorityMutex& operator=(const PriorityMutex&) = delete;

    void lock() { pthread_mutex_lock(&mutex_); }
    bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }
    void unlock() { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_;
};
