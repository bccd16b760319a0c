#pragma once

// A wait-free hand-over of a plain value from one writer to one reader: three slots, the writer
// fills its own and swaps it with the middle one, the reader swaps the middle one with its own
// when a newer value lies there. Neither side ever waits for the other or allocates, so the
// audio thread can publish through it while a window reads at its own pace. Several writers
// (or readers) are fine as long as something else keeps them from overlapping, e.g. a lock
// they all hold while writing.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace orv
{
template <typename T> class TripleBuffer
{
public:
    TripleBuffer() = default;
    TripleBuffer(const TripleBuffer&) = delete;
    TripleBuffer& operator=(const TripleBuffer&) = delete;

    // Writer: the slot to fill. It keeps what was last written into this slot, which is not
    // necessarily the latest published value.
    T& writeSlot() { return slots[writeIndex]; }

    // Writer: makes the filled slot the newest value and takes a free one for the next write.
    void publish()
    {
        const uint32_t previous = middle.exchange(writeIndex | kFresh, std::memory_order_acq_rel);
        writeIndex = previous & kIndexMask;
    }

    // Reader: takes the newest value when one was published since the last fetch; true then.
    // Without a new value the reader keeps the one it has.
    bool fetch()
    {
        if ((middle.load(std::memory_order_acquire) & kFresh) == 0)
            return false;
        const uint32_t previous = middle.exchange(readIndex, std::memory_order_acq_rel);
        readIndex = previous & kIndexMask;
        return true;
    }

    // Reader: the value taken by the latest fetch (the slots' initial value before any).
    const T& read() const { return slots[readIndex]; }

    // Setting up, while neither side runs: every slot gets the value.
    template <typename Fill> void fillAll(Fill&& fill)
    {
        for (T& slot : slots)
            fill(slot);
    }

private:
    static constexpr uint32_t kIndexMask = 3u;
    static constexpr uint32_t kFresh = 4u;

    std::array<T, 3> slots{};
    uint32_t writeIndex = 0;
    std::atomic<uint32_t> middle{ 1 };
    uint32_t readIndex = 2;
};
} // namespace orv
