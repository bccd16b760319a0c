#include "params/RecursivePiMutex.h"

namespace orv
{
RecursivePiMutex::RecursivePiMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    // Priority inheritance is not available everywhere (some sanitizer and container set-ups);
    // a plain recursive mutex is the safe fallback.
    if (pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) != 0
        || pthread_mutex_init(&mutex, &attributes) != 0)
    {
        pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
        pthread_mutex_init(&mutex, &attributes);
    }
    pthread_mutexattr_destroy(&attributes);
}

RecursivePiMutex::~RecursivePiMutex() { pthread_mutex_destroy(&mutex); }

void RecursivePiMutex::lock() { pthread_mutex_lock(&mutex); }

bool RecursivePiMutex::try_lock() { return pthread_mutex_trylock(&mutex) == 0; }

void RecursivePiMutex::unlock() { pthread_mutex_unlock(&mutex); }
} // namespace orv
