#pragma once

// Hands the signal from a running chain to one built for other settings (another quality, a
// Mixed Phase mode, the fixed latency). The two delay the signal differently, so a plain switch
// would jump. The new chain first runs alongside, unheard, until its delays and filters hold
// the signal (the priming), then the old one is faded out while the new one fades in.
// Allocates nothing; the caller runs both chains on the same input.

#include <cstdint>

namespace orv
{
class ChainCrossfade
{
public:
    void start(uint32_t primeFrames, uint32_t fadeFrames)
    {
        prime = primeFrames;
        fade = fadeFrames == 0 ? 1u : fadeFrames;
        position = 0;
        running = true;
        waiting = false;
    }
    // While waiting, the fade does not start even when the new chain is primed: the old chain
    // alone is heard until the caller lets it go on.
    void setWaiting(bool wait) { waiting = wait; }
    // Ends at once: the new chain alone from now on.
    void finish() { running = false; }
    bool active() const { return running; }

    // `from` is the old chain's output, `into` the new chain's, which receives the mix. Once
    // the fade is over, active() turns false and the old chain may go.
    template <typename T> void mix(const T* from, T* into, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            if (position < prime || (position == prime && waiting))
            {
                into[i] = from[i];
                if (position == prime)
                    continue;
            }
            else if (position - prime < fade)
            {
                const double g = (double(position - prime) + 1.0) / double(fade + 1);
                into[i] = from[i] * (1.0 - g) + into[i] * g;
            }
            ++position;
        }
        if (position >= prime + fade)
            running = false;
    }

    // Frames run since the start (it stands still while waiting).
    uint32_t framesRun() const { return position; }
    uint32_t primeFrames() const { return prime; }
    uint32_t fadeFrames() const { return fade; }

private:
    uint32_t prime = 0;
    uint32_t fade = 1;
    bool waiting = false;
    uint32_t position = 0;
    bool running = false;
};
} // namespace orv
