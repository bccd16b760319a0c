#pragma once

// Holds one chain's output back while two chains with different delays are handed over, so both
// are heard at the same delay, the one the host compensates. Sized off the audio thread; the
// audio thread only writes and reads the ring.

#include <cstddef>
#include <vector>

namespace orv
{
template <typename T> class AlignmentDelay
{
public:
    // Room for delays of up to `maxDelay` frames. Allocates: not on the audio thread.
    void allocate(size_t maxDelay)
    {
        ring.assign(maxDelay + 1, T());
        writeAt = 0;
    }
    size_t maxDelay() const { return ring.empty() ? 0 : ring.size() - 1; }

    // Keeps `count` frames and hands back, in their place, those of `delay` frames earlier
    // (silence before anything was kept). A delay of 0 leaves the frames as they are.
    void process(T* frames, int count, size_t delay)
    {
        const size_t n = ring.size();
        if (n == 0 || delay >= n)
            return;
        for (int i = 0; i < count; ++i)
        {
            ring[writeAt] = frames[i];
            frames[i] = ring[writeAt >= delay ? writeAt - delay : writeAt + n - delay];
            writeAt = writeAt + 1 == n ? 0 : writeAt + 1;
        }
    }

private:
    std::vector<T> ring;
    size_t writeAt = 0;
};
} // namespace orv
