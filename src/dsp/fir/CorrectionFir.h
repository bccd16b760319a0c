#pragma once

// One FIR filter: coefficients zero-padded to a multiple of 8, and a history ring of past inputs
// (one lane for double, two for S_Sample).

#include <cstdint>
#include <vector>

#include "dsp/AlignedMemory.h"
#include "dsp/fir/HistoryRing.h"

namespace orv
{
template <typename T> class CorrectionFir
{
public:
    CorrectionFir() = default;
    ~CorrectionFir() { alignedFree(coefficients_); }
    CorrectionFir(const CorrectionFir&) = delete;
    CorrectionFir& operator=(const CorrectionFir&) = delete;
    CorrectionFir(CorrectionFir&& o) noexcept { swap(o); }
    CorrectionFir& operator=(CorrectionFir&& o) noexcept
    {
        swap(o);
        return *this;
    }

    // Keeps `historyLength` past inputs. An odd tap count whose last coefficient is exactly 0
    // loses that tap. Returns false when memory runs out.
    // A history of the same length is kept and cleared, so redesigns allocate nothing.
    bool init(const double* coefficients, uint32_t taps, uint32_t historyLength)
    {
        if (history_.allocated() && history_.length() == historyLength)
            history_.clear();
        else if (! history_.allocate(historyLength))
            return false;
        if ((taps & 1u) != 0 && coefficients[taps - 1] == 0.0)
            --taps;
        if (! setCoefficients(coefficients, taps))
            return false;
        offset_ = historyLength / 2 >= taps / 2 ? historyLength / 2 - taps / 2 : 0;
        return true;
    }

    // Copies the configuration. The history is kept (contents and position) when its length
    // agrees, else it is replaced by an empty one of the source's length.
    bool assign(const CorrectionFir& from)
    {
        if (from.taps_ != taps_ || coefficients_ == nullptr)
        {
            if (! setCoefficients(from.coefficients_, from.taps_))
                return false;
        }
        else if (taps_ != 0)
        {
            std::copy(from.coefficients_, from.coefficients_ + taps_, coefficients_);
        }
        if (from.history_.length() != history_.length() || ! history_.allocated())
        {
            if (! history_.allocate(from.history_.length()))
                return false;
        }
        offset_ = from.offset_;
        return true;
    }

    // Room for `taps` coefficients, so that later copies of up to that many allocate nothing.
    bool reserve(uint32_t taps)
    {
        if (coefficients_ != nullptr && taps <= capacity_)
            return true;
        const std::size_t capacity = roundUpTo(taps == 0 ? 1 : taps, 8);
        double* fresh = alignedArray<double>(capacity, 16);
        if (fresh == nullptr)
            return false;
        if (taps_ != 0)
            std::copy(coefficients_, coefficients_ + taps_, fresh);
        alignedFree(coefficients_);
        coefficients_ = fresh;
        capacity_ = uint32_t(capacity);
        return true;
    }

    void push(T x) { history_.push(x); }
    // Output for the newest input pushed.
    T output() const { return firDot(coefficients_, history_.newest(), taps_); }
    T process(T x)
    {
        push(x);
        return output();
    }
    void reset() { history_.clear(); }

    const double* coefficients() const { return coefficients_; }
    double coefficient(uint32_t i) const { return coefficients_[i]; }
    double* coefficients() { return coefficients_; }
    uint32_t taps() const { return taps_; }
    uint32_t offset() const { return offset_; }
    uint32_t historyLength() const { return history_.length(); }
    uint32_t position() const { return history_.position(); }
    dsp::HistoryRing<T>& history() { return history_; }
    const dsp::HistoryRing<T>& history() const { return history_; }

private:
    bool setCoefficients(const double* source, uint32_t taps)
    {
        // Engine hand-overs copy FIRs on the audio thread: a reserved array is reused, with the
        // entries past the taps kept at zero for the grouped loops.
        if (coefficients_ != nullptr && taps <= capacity_)
        {
            std::fill(coefficients_, coefficients_ + capacity_, 0.0);
            if (taps != 0)
                std::copy(source, source + taps, coefficients_);
            taps_ = taps;
            return true;
        }
        const std::size_t capacity = roundUpTo(taps == 0 ? 1 : taps, 8);
        double* fresh = alignedArray<double>(capacity, 16);
        if (fresh == nullptr)
            return false;
        if (taps != 0)
            std::copy(source, source + taps, fresh);
        alignedFree(coefficients_);
        coefficients_ = fresh;
        capacity_ = uint32_t(capacity);
        taps_ = taps;
        return true;
    }

    void swap(CorrectionFir& o) noexcept
    {
        std::swap(coefficients_, o.coefficients_);
        std::swap(history_, o.history_);
        std::swap(taps_, o.taps_);
        std::swap(capacity_, o.capacity_);
        std::swap(offset_, o.offset_);
    }

    double* coefficients_ = nullptr;
    dsp::HistoryRing<T> history_;
    uint32_t taps_ = 0;
    uint32_t capacity_ = 0;
    uint32_t offset_ = 0;
};
} // namespace orv
