#pragma once

// A doubled linear history of past inputs, newest first: at(0) is the newest input and at(k)
// the input k samples older, for k < length. The newest `length` inputs always lie contiguous
// from the position on; they are copied to the upper half once every `length` inputs, so no
// read needs a modulo.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "dsp/AlignedMemory.h"
#include "dsp/SampleTypes.h"

namespace orv
{
// In an inner namespace: orv::HistoryRing is the undo history of the parameters.
namespace dsp
{
template <typename T> class HistoryRing
{
public:
    // Room below the start for one block of writes.
    static constexpr uint32_t kHeadroom = 32;

    HistoryRing() = default;
    ~HistoryRing() { alignedFree(block_); }
    HistoryRing(const HistoryRing&) = delete;
    HistoryRing& operator=(const HistoryRing&) = delete;
    HistoryRing(HistoryRing&& o) noexcept { swap(o); }
    HistoryRing& operator=(HistoryRing&& o) noexcept
    {
        swap(o);
        return *this;
    }

    // Allocates a zeroed ring for `length` inputs. Returns false, keeping the old ring, when
    // memory runs out.
    bool allocate(uint32_t length)
    {
        const std::size_t entries = roundUpTo(2 * std::size_t(length) + kHeadroom, laneRounding());
        T* fresh = alignedArray<T>(entries, 16);
        if (fresh == nullptr)
            return false;
        alignedFree(block_);
        block_ = fresh;
        length_ = length;
        position_ = length;
        return true;
    }

    void release()
    {
        alignedFree(block_);
        block_ = nullptr;
        length_ = 0;
        position_ = 0;
    }

    void clear()
    {
        if (block_ != nullptr)
            std::fill(history(), history() + 2 * std::size_t(length_), T(0.0));
        position_ = length_;
    }

    void push(T x)
    {
        if (length_ == 0)
            return;
        if (position_ == 0)
        {
            std::copy(history(), history() + length_, history() + length_);
            position_ = length_;
        }
        --position_;
        history()[position_] = x;
    }

    // Pushes n inputs, oldest first, for block processing: afterwards input i's history (its
    // newest `length` entries) starts at newest() + (n - 1 - i). n must not exceed the length.
    void pushBlock(const T* x, uint32_t n)
    {
        if (length_ == 0 || n > length_)
            return;
        if (position_ < n)
        {
            // The newest inputs move to the upper half at once, so the whole block fits below
            // them and every input of it keeps its history contiguous.
            std::copy_backward(history() + position_, history() + position_ + length_, history() + 2 * length_);
            position_ = length_;
        }
        for (uint32_t i = 0; i < n; ++i)
            history()[--position_] = x[i];
    }

    const T* newest() const { return block_ + kHeadroom + position_; }
    T at(uint32_t age) const { return newest()[age]; }

    uint32_t length() const { return length_; }
    uint32_t position() const { return position_; }
    bool allocated() const { return block_ != nullptr; }

    // Running state only: contents and position. Both rings must have the same length.
    void copyStateFrom(const HistoryRing& o)
    {
        if (o.length_ != length_ || block_ == nullptr || o.block_ == nullptr)
            return;
        std::copy(o.history(), o.history() + 2 * std::size_t(length_), history());
        position_ = o.position_;
    }

private:
    static constexpr std::size_t laneRounding() { return sizeof(T) == sizeof(double) ? 8 : 4; }
    T* history() { return block_ + kHeadroom; }
    const T* history() const { return block_ + kHeadroom; }

    void swap(HistoryRing& o) noexcept
    {
        std::swap(block_, o.block_);
        std::swap(length_, o.length_);
        std::swap(position_, o.position_);
    }

    T* block_ = nullptr;
    uint32_t length_ = 0;
    uint32_t position_ = 0;
};
} // namespace dsp

// Dot product of `taps` coefficients with the history from its newest entry backwards, in four
// accumulators like the vector loops it stands for.
template <typename T> inline T firDot(const double* coefficients, const T* newestFirst, uint32_t taps)
{
    T acc0(0.0), acc1(0.0), acc2(0.0), acc3(0.0);
    uint32_t j = 0;
    for (; j + 4 <= taps; j += 4)
    {
        acc0 += newestFirst[j] * coefficients[j];
        acc1 += newestFirst[j + 1] * coefficients[j + 1];
        acc2 += newestFirst[j + 2] * coefficients[j + 2];
        acc3 += newestFirst[j + 3] * coefficients[j + 3];
    }
    for (; j < taps; ++j)
        acc0 += newestFirst[j] * coefficients[j];
    return (acc0 + acc1) + (acc2 + acc3);
}
} // namespace orv
