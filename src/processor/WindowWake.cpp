#include "processor/WindowWake.h"

#include <cerrno>
#include <ctime>

namespace orv
{
void WindowWake::sleep(uint32_t seen, int timeoutMs) noexcept
{
    // Posts left from wakes that came while no clock slept would end this sleep at once.
    while (::sem_trywait(&signal) == 0)
    {
    }
    sleeping.store(true);
    // A wake between the frame's start and here found no sleeper to post to: it is in the count.
    if (news.load() != seen)
    {
        sleeping.store(false);
        return;
    }

    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += timeoutMs / 1000;
    until.tv_nsec += (long) (timeoutMs % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L)
    {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    while (::sem_clockwait(&signal, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR)
    {
    }
    sleeping.store(false);
}
} // namespace orv
