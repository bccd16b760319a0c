#include "dsp/analyser/SlicedFrameTransform.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "dsp/FftPlannerLock.h"

namespace orv
{
namespace
{
// About two microseconds of work per slice at 48 kHz, so that even at 64-frame blocks the
// slices of one frame fit in the blocks that fill the next.
constexpr int kColumnSlices = 8;
constexpr int kRowSlices = 8;
constexpr int kSpectrumSlices = 3;

uint32_t sliceEdge(uint32_t total, int slices, int s)
{
    return uint32_t(uint64_t(total) * uint64_t(s) / uint64_t(slices));
}
} // namespace

bool SlicedFrameTransform::setSize(uint32_t n)
{
    if (n == size_ && ready())
        return true;
    release();
    if (n < 4 || (n & 1u) != 0)
        return false;
    const uint32_t half = n / 2;
    // The divisor nearest the square root keeps both passes short.
    uint32_t p = 1;
    for (uint32_t d = 1; uint64_t(d) * d <= half; ++d)
        if (half % d == 0)
            p = d;
    const uint32_t q = half / p;
    matrix_.assign(half, {});
    twiddles_.resize(half);
    unfold_.resize(half);
    const double pi = 3.14159265358979323846;
    for (uint32_t r = 0; r < p; ++r)
        for (uint32_t c = 0; c < q; ++c)
        {
            const double angle = -2.0 * pi * double(uint64_t(r) * c % half) / double(half);
            twiddles_[size_t(r) * q + c] = std::complex<float>(float(std::cos(angle)), float(std::sin(angle)));
        }
    for (uint32_t k = 0; k < half; ++k)
    {
        const double angle = -2.0 * pi * double(k) / double(n);
        unfold_[k] = std::complex<float>(float(std::cos(angle)), float(std::sin(angle)));
    }

    std::lock_guard<std::mutex> guard(fftPlannerLock());
    column_ = static_cast<std::complex<float>*>(fftwf_malloc(sizeof(std::complex<float>) * 2 * p));
    row_ = static_cast<std::complex<float>*>(fftwf_malloc(sizeof(std::complex<float>) * 2 * q));
    if (column_ == nullptr || row_ == nullptr)
    {
        freePlansAndBuffers();
        return false;
    }
    std::fill(column_, column_ + 2 * p, std::complex<float>());
    std::fill(row_, row_ + 2 * q, std::complex<float>());
    auto* column = reinterpret_cast<fftwf_complex*>(column_);
    auto* row = reinterpret_cast<fftwf_complex*>(row_);
    columnPlan_ = fftwf_plan_dft_1d(int(p), column, column + p, FFTW_FORWARD, FFTW_ESTIMATE);
    rowPlan_ = fftwf_plan_dft_1d(int(q), row, row + q, FFTW_FORWARD, FFTW_ESTIMATE);
    if (columnPlan_ == nullptr || rowPlan_ == nullptr)
    {
        freePlansAndBuffers();
        return false;
    }
    size_ = n;
    half_ = half;
    p_ = p;
    q_ = q;
    columnSlices_ = int(std::min<uint32_t>(kColumnSlices, q));
    rowSlices_ = int(std::min<uint32_t>(kRowSlices, p));
    spectrumSlices_ = int(std::min<uint32_t>(kSpectrumSlices, half + 1));
    return true;
}

void SlicedFrameTransform::freePlansAndBuffers()
{
    if (columnPlan_ != nullptr)
        fftwf_destroy_plan(static_cast<fftwf_plan>(columnPlan_));
    if (rowPlan_ != nullptr)
        fftwf_destroy_plan(static_cast<fftwf_plan>(rowPlan_));
    fftwf_free(column_);
    fftwf_free(row_);
    columnPlan_ = rowPlan_ = nullptr;
    column_ = row_ = nullptr;
}

void SlicedFrameTransform::release()
{
    if (columnPlan_ != nullptr || rowPlan_ != nullptr || column_ != nullptr || row_ != nullptr)
    {
        std::lock_guard<std::mutex> guard(fftPlannerLock());
        freePlansAndBuffers();
    }
    size_ = half_ = p_ = q_ = 0;
    columnSlices_ = rowSlices_ = spectrumSlices_ = 0;
    in1_ = in2_ = nullptr;
}

void SlicedFrameTransform::start(const float* channel1, const float* channel2)
{
    in1_ = channel1;
    in2_ = channel2;
}

void SlicedFrameTransform::runSlice(int s, float* out1, float* out2)
{
    if (! ready() || in1_ == nullptr || s < 0)
        return;
    const float* in = in1_;
    float* out = out1;
    if (s >= slicesPerChannel())
    {
        s -= slicesPerChannel();
        in = in2_;
        out = out2;
        if (in == nullptr || out == nullptr)
            return;
    }
    if (s < columnSlices_)
    {
        runColumns(in, sliceEdge(q_, columnSlices_, s), sliceEdge(q_, columnSlices_, s + 1));
        return;
    }
    s -= columnSlices_;
    if (s < rowSlices_)
    {
        runRows(sliceEdge(p_, rowSlices_, s), sliceEdge(p_, rowSlices_, s + 1));
        return;
    }
    s -= rowSlices_;
    if (s < spectrumSlices_ && out != nullptr)
        writeSpectrum(sliceEdge(half_ + 1, spectrumSlices_, s), sliceEdge(half_ + 1, spectrumSlices_, s + 1), out);
}

void SlicedFrameTransform::runColumns(const float* in, uint32_t from, uint32_t to)
{
    // Point m = Q·p + c (samples 2m and 2m+1) goes to point p of column c; point r of the
    // column's transform, turned by exp(-2πi·r·c/(N/2)), to row r. Complex values are handled
    // as pairs of floats: built as complex objects they make a round trip through memory on
    // every point.
    auto plan = static_cast<fftwf_plan>(columnPlan_);
    float* column = reinterpret_cast<float*>(column_);
    const float* points = column + 2 * size_t(p_);
    float* matrix = reinterpret_cast<float*>(matrix_.data());
    const float* twiddles = reinterpret_cast<const float*>(twiddles_.data());
    for (uint32_t c = from; c < to; ++c)
    {
        for (uint32_t p = 0; p < p_; ++p)
        {
            const size_t m = size_t(p) * q_ + c;
            column[2 * p] = in[2 * m];
            column[2 * p + 1] = in[2 * m + 1];
        }
        fftwf_execute(plan);
        for (uint32_t r = 0; r < p_; ++r)
        {
            const size_t i = 2 * (size_t(r) * q_ + c);
            const float ar = points[2 * r], ai = points[2 * r + 1];
            const float wr = twiddles[i], wi = twiddles[i + 1];
            matrix[i] = ar * wr - ai * wi;
            matrix[i + 1] = ar * wi + ai * wr;
        }
    }
}

void SlicedFrameTransform::runRows(uint32_t from, uint32_t to)
{
    // Point s of row r's transform is bin r + P·s of the whole.
    auto plan = static_cast<fftwf_plan>(rowPlan_);
    for (uint32_t r = from; r < to; ++r)
    {
        std::complex<float>* line = matrix_.data() + size_t(r) * q_;
        std::copy(line, line + q_, row_);
        fftwf_execute(plan);
        std::copy(row_ + q_, row_ + 2 * q_, line);
    }
}

void SlicedFrameTransform::writeSpectrum(uint32_t from, uint32_t to, float* out) const
{
    // With Z the transform of the folded samples, the even samples' spectrum is
    // E(k) = (Z(k) + conj Z(N/2-k))/2, the odd ones' O(k) = (Z(k) - conj Z(N/2-k))/2i, and the
    // frame's X(k) = E(k) + exp(-2πi·k/N)·O(k).
    for (uint32_t k = from; k < to; ++k)
    {
        if (k == 0 || k == half_)
        {
            const std::complex<float> z = bin(0);
            out[k == 0 ? 0 : 1] = k == 0 ? z.real() + z.imag() : z.real() - z.imag();
            continue;
        }
        const std::complex<float> a = bin(k), b = bin(half_ - k);
        const float er = (a.real() + b.real()) * 0.5f, ei = (a.imag() - b.imag()) * 0.5f;
        const float orr = (a.imag() + b.imag()) * 0.5f, oi = (b.real() - a.real()) * 0.5f;
        const float wr = unfold_[k].real(), wi = unfold_[k].imag();
        out[2 * k] = er + (wr * orr - wi * oi);
        out[2 * k + 1] = ei + (wr * oi + wi * orr);
    }
}
} // namespace orv
