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
    RecursivePiMutex();
    ~RecursivePiMutex();

    RecursivePiMutex(const RecursivePiMutex&) = delete;
    RecursivePiMutex& operator=(const RecursivePiMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

private:
    pthread_mutex_t mutex;
};
} // namespace orv
