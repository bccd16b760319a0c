#pragma once

#include <semaphore.h>

namespace orv
{
// A semaphore a thread sleeps on for at most a while. Posting never waits for a lock and
// allocates nothing (a thread's own event takes a lock), so any thread may post, the audio
// thread too.
class TimedSemaphore
{
public:
    TimedSemaphore() { ::sem_init(&semaphore, 0, 0); }
    ~TimedSemaphore() { ::sem_destroy(&semaphore); }
    TimedSemaphore(const TimedSemaphore&) = delete;
    TimedSemaphore& operator=(const TimedSemaphore&) = delete;

    void post() noexcept { ::sem_post(&semaphore); }
    // Drops posts made while nobody waited.
    void clear() noexcept;
    // Sleeps until a post or for timeoutMs on the monotonic clock; signals do not end it early.
    void waitFor(int timeoutMs) noexcept;

private:
    sem_t semaphore;
};
} // namespace orv
