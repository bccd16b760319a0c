#pragma once

// A delay of exactly its length as a ring exchange: each sample takes out the entry at the
// position and leaves itself there. Length 0 is an empty delay that passes samples through.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "dsp/AlignedMemory.h"
#include "dsp/SampleTypes.h"

namespace orv
{
template <typename T> class RingDelay
{
public:
    RingDelay() = default;
    ~RingDelay() { alignedFree(buffer_); }
    RingDelay(const RingDelay&) = delete;
    RingDelay& operator=(const RingDelay&) = delete;
    RingDelay(RingDelay&& o) noexcept { swap(o); }
    RingDelay& operator=(RingDelay&& o) noexcept
    {
        swap(o);
        return *this;
    }

    // Changes the length, keeping the most recent min(old, new) samples with zeros before them.
    // Returns false when the new ring cannot be allocated; the old one then stays in use.
    bool setLength(uint32_t length)
    {
        if (length == length_)
            return true;
        T* fresh = nullptr;
        if (length != 0)
        {
            fresh = alignedArray<T>(roundUpTo(length, 8), 16);
            if (fresh == nullptr)
                return false;
            const uint32_t kept = std::min(length, length_);
            uint32_t read = position_;
            for (uint32_t i = 0; i < kept; ++i)
            {
                read = read == 0 ? length_ - 1 : read - 1;
                fresh[length - 1 - i] = buffer_[read];
            }
        }
        alignedFree(buffer_);
        buffer_ = fresh;
        length_ = length;
        position_ = 0;
        return true;
    }

    T process(T x)
    {
        if (length_ == 0)
            return x;
        const T out = buffer_[position_];
        buffer_[position_] = x;
        if (++position_ == length_)
            position_ = 0;
        return out;
    }

    // The exchange run by run up to the ring's end, so the loop carries no wrap test per sample.
    void processInPlace(T* samples, int count)
    {
        if (length_ == 0)
            return;
        while (count > 0)
        {
            const uint32_t run = std::min(uint32_t(count), length_ - position_);
            T* ring = buffer_ + position_;
            for (uint32_t i = 0; i < run; ++i)
            {
                const T out = ring[i];
                ring[i] = samples[i];
                samples[i] = out;
            }
            samples += run;
            count -= int(run);
            position_ += run;
            if (position_ == length_)
                position_ = 0;
        }
    }

    void clear()
    {
        if (buffer_ != nullptr)
            std::fill(buffer_, buffer_ + length_, T(0.0));
        position_ = 0;
    }

    // Running state only, when both rings have the same length.
    void copyStateFrom(const RingDelay& o)
    {
        if (o.length_ != length_ || length_ == 0)
            return;
        std::copy(o.buffer_, o.buffer_ + length_, buffer_);
        position_ = o.position_;
    }

    uint32_t length() const { return length_; }
    uint32_t position() const { return position_; }
    const T* data() const { return buffer_; }
    // Writable entries, for a feedback path that adds into samples already written.
    T* data() { return buffer_; }

private:
    void swap(RingDelay& o) noexcept
    {
        std::swap(buffer_, o.buffer_);
        std::swap(length_, o.length_);
        std::swap(position_, o.position_);
    }

    T* buffer_ = nullptr;
    uint32_t length_ = 0;
    uint32_t position_ = 0;
};
} // namespace orv
