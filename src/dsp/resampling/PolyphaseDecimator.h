#pragma once

// Down-sampler of factor L: only every L-th output of the low-pass is computed.

#include <cstdint>
#include <vector>

#include "dsp/fir/CorrectionFir.h"
#include "dsp/fir/FirRows.h"

namespace orv
{
template <typename T> class PolyphaseDecimator
{
public:
    bool init(const double* kernel, uint32_t n, uint32_t factor);

    // n × factor frames in, n frames out. input and output may be the same array.
    void process(const T* input, T* output, int n);
    // The same for input held in pieces of `pieceLength` frames (the last may be shorter): frame
    // f of the n × factor lies at pieces[f / pieceLength][f % pieceLength]. n is at most 256.
    void process(const T* const* pieces, int pieceLength, T* output, int n);
    void reset();

    uint32_t factor() const { return factor_; }
    const CorrectionFir<T>& filter() const { return filter_; }

private:
    // Makes room for n more groups in the phase buffers.
    void makeRoom(uint32_t n);

    // Groups each phase buffer holds beyond the history the taps reach back to, so the history
    // is moved to the front only once every so many groups.
    static constexpr uint32_t kSpan = 256;

    CorrectionFir<T> filter_;
    uint32_t factor_ = 1;
    // The input split by phase: phase p holds frame p of every group of L, oldest first, in
    // `capacity_` entries, so one tap reads consecutive outputs' inputs from consecutive
    // entries. The newest `depth_` groups before `write_` are the history.
    std::vector<T> phases_;
    uint32_t capacity_ = 0;
    uint32_t depth_ = 0;
    uint32_t write_ = 0;
    // The taps in kernel order, each with where it reads relative to the current group. Taps
    // that are exact zeros of the kernel (at multiples of L from its centre) are left out,
    // because they add nothing.
    std::vector<double> tapCoefficient_;
    std::vector<int32_t> tapOffset_;
    FirTaps taps_;
};
} // namespace orv
