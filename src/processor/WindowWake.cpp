#include "processor/WindowWake.h"

namespace orv
{
void WindowWake::sleep(uint32_t seen, int timeoutMs) noexcept
{
    // Posts left from wakes that came while no clock slept would end this sleep at once.
    signal.clear();
    sleeping.store(true);
    // A wake between the frame's start and here found no sleeper to post to: it is in the count.
    if (news.load() == seen)
        signal.waitFor(timeoutMs);
    sleeping.store(false);
}
} // namespace orv
