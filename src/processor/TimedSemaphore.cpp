/*
 * Wraps a POSIX semaphore with a drain and a wait that is bounded on the monotonic clock.
 */
#include "processor/TimedSemaphore.h"

#include <cerrno>
#include <ctime>

namespace orv
{
void TimedSemaphore::clear() noexcept
{
    while (::sem_trywait(&semaphore) == 0)
    {
    }
}

void TimedSemaphore::waitFor(int timeoutMs) noexcept
{
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += timeoutMs / 1000;
    until.tv_nsec += (long) (timeoutMs % 1000) * 1000000L;
    // A 1500 ms timeout taken at x.7 s adds 1 s and 500000000 ns; the 1200000000 ns total carries
    // over, so the deadline becomes x+2 s and 200000000 ns.
    if (until.tv_nsec >= 1000000000L)
    {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    while (::sem_clockwait(&semaphore, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR)
    {
    }
}
} // namespace orv
