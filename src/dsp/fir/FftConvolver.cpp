#include "dsp/fir/FftConvolver.h"

#include <algorithm>

#include <immintrin.h>

#include "dsp/fir/FirRows.h"

namespace orv
{
namespace
{
inline double lane(double x, int) { return x; }
inline double lane(S_Sample x, int i) { return i == 0 ? x.left() : x.right(); }

template <typename T> T compose(const double* lanes);
template <> double compose<double>(const double* lanes) { return lanes[0]; }
template <> S_Sample compose<S_Sample>(const double* lanes) { return S_Sample(lanes[0], lanes[1]); }

// Bin k of acc = x[0]·h[0] + x[1]·h[1] + ... over `count` pairs, summed in that order: re =
// xr·hr − xi·hi, im = xi·hr + xr·hi, the products and sums of the plain complex product, in
// every lane alike. One pass over the bins keeps the sum in registers instead of reading and
// writing it per pair.
inline __m128d binSum(const double* const* x, const double* const* h, int count, std::size_t k)
{
    const __m128d signs = _mm_set_pd(1.0, -1.0);
    __m128d sum = _mm_setzero_pd();
    for (int c = 0; c < count; ++c)
    {
        const __m128d a = _mm_loadu_pd(x[c] + k);
        const __m128d b = _mm_loadu_pd(h[c] + k);
        const __m128d straight = _mm_mul_pd(a, _mm_unpacklo_pd(b, b));
        const __m128d crossed = _mm_mul_pd(_mm_mul_pd(_mm_shuffle_pd(a, a, 1), _mm_unpackhi_pd(b, b)), signs);
        const __m128d product = _mm_add_pd(straight, crossed);
        sum = c == 0 ? product : _mm_add_pd(sum, product);
    }
    return sum;
}

// Runs where the block FIR kernel runs AVX2 or wider, and is left out with it by a baseline build.
#if defined(__GNUC__) && ! defined(__clang__) && (! defined(ORV_FIR_MAX_PATH) || ORV_FIR_MAX_PATH >= 1)
#define ORV_WIDE_SPECTRA 1
// Two bins at a time with the same operations per lane; AVX2 without FMA, so it rounds as the
// two-lane loop does.
#pragma GCC push_options
#pragma GCC target("avx2")
std::size_t wideBinSums(const double* const* x, const double* const* h, int count, double* acc, std::size_t size)
{
    const __m256d signs = _mm256_set_pd(1.0, -1.0, 1.0, -1.0);
    std::size_t k = 2;
    for (; k + 4 <= size; k += 4)
    {
        __m256d sum = _mm256_setzero_pd();
        for (int c = 0; c < count; ++c)
        {
            const __m256d a = _mm256_loadu_pd(x[c] + k);
            const __m256d b = _mm256_loadu_pd(h[c] + k);
            const __m256d straight = _mm256_mul_pd(a, _mm256_unpacklo_pd(b, b));
            const __m256d crossed =
                _mm256_mul_pd(_mm256_mul_pd(_mm256_shuffle_pd(a, a, 5), _mm256_unpackhi_pd(b, b)), signs);
            const __m256d product = _mm256_add_pd(straight, crossed);
            sum = c == 0 ? product : _mm256_add_pd(sum, product);
        }
        _mm256_storeu_pd(acc + k, sum);
    }
    return k;
}
#pragma GCC pop_options
#endif

// acc = Σ x[c]·h[c] in the packed layout of `size` + 2 numbers (DC and the value at half the
// rate real, at 0 and `size`); count is at least 1.
void multiplySpectra(const double* const* x, const double* const* h, int count, double* acc, std::size_t size)
{
    double dc = x[0][0] * h[0][0], nyquist = x[0][size] * h[0][size];
    for (int c = 1; c < count; ++c)
    {
        dc = dc + x[c][0] * h[c][0];
        nyquist = nyquist + x[c][size] * h[c][size];
    }
    acc[0] = dc;
    acc[1] = 0.0;
    acc[size] = nyquist;
    acc[size + 1] = 0.0;
    std::size_t k = 2;
#ifdef ORV_WIDE_SPECTRA
    if (activeSimdPath() != SimdPath::baseline)
        k = wideBinSums(x, h, count, acc, size);
#endif
    for (; k < size; k += 2)
        _mm_storeu_pd(acc + k, binSum(x, h, count, k));
}
} // namespace

template <typename T> void FftConvolverOf<T>::rebuild(uint32_t n)
{
    n_ = n;
    // A convolver of one sample has no room for a segment: it runs its single tap directly.
    p_ = n / 2;
    const std::size_t p = p_;
    for (int l = 0; l < kLanes; ++l)
    {
        segments_[l].assign(kRing * 2 * p, 0.0);
        spectra_[l].assign(kRing * (2 * p + 2), 0.0);
        chunks_[l].assign(3 * 2 * p, 0.0);
    }
    partitions_.assign(kRing * (2 * p + 2), 0.0);
    std::fill(std::begin(partitionUsed_), std::end(partitionUsed_), false);
    work_.assign(2 * p + 2, 0.0);
    clearState();
    updateThresholds();
    if (! fft_)
        fft_ = std::make_unique<RealFft<double>>();
    if (p == 0)
        fft_->release();
    else
        fft_->setSize(uint32_t(2 * p));
}

template <typename T> void FftConvolverOf<T>::setSize(uint32_t n, bool centred)
{
    rebuild(n);
    bypassed_ = true;
    centred_ = centred;
    kernelCount_ = 0;
    single_ = 0.0;
}

template <typename T> void FftConvolverOf<T>::setKernel(const double* coefficients, uint32_t count)
{
    if (count == 0 || n_ == 0 || coefficients == nullptr || (p_ != 0 && (! fft_ || ! fft_->valid())))
    {
        bypassed_ = true;
        return;
    }
    const uint32_t m = std::min(n_, count);
    const uint32_t d = centred_ ? (n_ - m) / 2 : 0;
    kernelCount_ = m;
    bypassed_ = false;
    if (p_ == 0)
    {
        single_ = coefficients[0];
        return;
    }
    // The kernel delayed by n − P + d: taps [first, first + m) of the partitioned kernel.
    const std::size_t p = p_, size = 2 * p;
    const std::size_t first = n_ - p_ + d;
    const double scale = 1.0 / double(size);
    for (uint32_t part = 0; part < kRing; ++part)
    {
        double* spectrum = partitions_.data() + part * (size + 2);
        const std::size_t lo = std::max(first, part * p), hi = std::min(first + m, (part + 1) * p);
        partitionUsed_[part] = lo < hi;
        if (lo >= hi)
        {
            std::fill(spectrum, spectrum + size + 2, 0.0);
            continue;
        }
        std::fill(work_.begin(), work_.end(), 0.0);
        for (std::size_t q = lo; q < hi; ++q)
            work_[q - part * p] = coefficients[q - first];
        fft_->forwardPacked(work_.data(), spectrum);
        for (std::size_t k = 0; k < size + 2; ++k)
            spectrum[k] *= scale;
    }
}

template <typename T> void FftConvolverOf<T>::setWorkSlot(uint32_t slot, uint32_t slots)
{
    slots_ = slots == 0 ? 1 : slots;
    slot_ = slot < slots_ ? slot : slots_ - 1;
    updateThresholds();
}

template <typename T> void FftConvolverOf<T>::updateThresholds()
{
    constexpr uint32_t steps = 2 * kLanes;
    const uint64_t total = uint64_t(steps) * slots_;
    for (uint32_t k = 0; k < steps; ++k)
    {
        const uint64_t at = uint64_t(k) * slots_ + slot_;
        thresholds_[k] = uint32_t((at + 1) * p_ / (total + 1));
    }
}

template <typename T> void FftConvolverOf<T>::assign(const FftConvolverOf& from)
{
    if (from.n_ != n_ || (p_ != 0 && (! fft_ || ! fft_->valid())))
        rebuild(from.n_);
    std::copy(from.partitions_.begin(), from.partitions_.end(), partitions_.begin());
    std::copy(std::begin(from.partitionUsed_), std::end(from.partitionUsed_), std::begin(partitionUsed_));
    bypassed_ = from.bypassed_;
    centred_ = from.centred_;
    kernelCount_ = from.kernelCount_;
    single_ = from.single_;
    slot_ = from.slot_;
    slots_ = from.slots_;
    updateThresholds();
}

template <typename T> void FftConvolverOf<T>::carryStateFrom(const FftConvolverOf& from)
{
    if (from.n_ != n_)
        return;
    for (int l = 0; l < kLanes; ++l)
    {
        std::copy(from.segments_[l].begin(), from.segments_[l].end(), segments_[l].begin());
        std::copy(from.spectra_[l].begin(), from.spectra_[l].end(), spectra_[l].begin());
        std::copy(from.chunks_[l].begin(), from.chunks_[l].end(), chunks_[l].begin());
        std::copy(std::begin(from.held_[l]), std::end(from.held_[l]), std::begin(held_[l]));
        oneSample_[l] = from.oneSample_[l];
    }
    current_ = from.current_;
    fill_ = from.fill_;
    step_ = from.step_;
    // Steps the other convolver ran at other fill levels (another work slot) are caught up here
    // rather than skipped. A convolver without segments (n of 0 or 1) has no steps.
    while (p_ != 0 && step_ < 2 * kLanes && fill_ >= thresholds_[step_])
        runStep(step_++);
}

template <typename T> void FftConvolverOf<T>::clearState()
{
    for (int l = 0; l < kLanes; ++l)
    {
        std::fill(segments_[l].begin(), segments_[l].end(), 0.0);
        std::fill(spectra_[l].begin(), spectra_[l].end(), 0.0);
        std::fill(chunks_[l].begin(), chunks_[l].end(), 0.0);
        std::fill(std::begin(held_[l]), std::end(held_[l]), 0u);
        oneSample_[l] = 0.0;
    }
    current_ = 0;
    fill_ = 0;
    step_ = 0;
}

template <typename T> uint32_t FftConvolverOf<T>::latency() const
{
    if (bypassed_)
        return n_ + (centred_ ? n_ / 2 : 0);
    return n_ + (centred_ ? (n_ - kernelCount_) / 2 : 0);
}

template <typename T> void FftConvolverOf<T>::computeSpectrum(int l, uint32_t index)
{
    // The segment's slot is twice its length and its second half stays zero: it is the
    // zero-padded transform input as it lies.
    fft_->forwardPacked(segment(l, index), spectrum(l, index));
    // 0 marks an empty slot, so segment i is held as i + 1.
    held_[l][index % kRing] = index + 1;
}

template <typename T> void FftConvolverOf<T>::runStep(uint32_t step)
{
    const uint32_t s = current_;
    const std::size_t p = p_, size = 2 * p;
    if (step < uint32_t(kLanes))
    {
        // The spectrum of the segment completed last; a bypassed convolver needs none.
        if (! bypassed_)
            computeSpectrum(int(step), s - 1);
        return;
    }
    // The chunk that is output (its first half) from the end of this segment on.
    const int l = int(step) - kLanes;
    double* out = chunk(l, s);
    if (bypassed_)
    {
        const std::size_t delay = n_ - p_ + (centred_ ? n_ / 2 : 0);
        const double* source = segment(l, s - uint32_t(delay / p));
        std::fill(out, out + size, 0.0);
        std::copy(source, source + p, out + delay % p);
        return;
    }
    const double* spectra[kRing];
    const double* kernels[kRing];
    int count = 0;
    for (uint32_t part = 1; part < kRing; ++part)
    {
        if (! partitionUsed_[part])
            continue;
        const uint32_t index = s - part;
        // Spectra missing after a bypassed stretch or a new kernel are made from the kept
        // segments, so the output is the full convolution at once.
        if (held_[l][index % kRing] != index + 1)
            computeSpectrum(l, index);
        spectra[count] = spectrum(l, index);
        kernels[count++] = partitions_.data() + part * (size + 2);
    }
    if (count != 0)
    {
        multiplySpectra(spectra, kernels, count, work_.data(), size);
        fft_->inversePacked(work_.data(), out);
    }
    else
    {
        std::fill(out, out + size, 0.0);
    }
}

template <typename T> void FftConvolverOf<T>::endSegment()
{
    while (step_ < 2 * kLanes)
        runStep(step_++);
    ++current_;
    fill_ = 0;
    step_ = 0;
}

template <typename T> T FftConvolverOf<T>::processSample(T x)
{
    if (n_ == 0)
        return x;
    double y[kLanes];
    if (p_ == 0)
    {
        for (int l = 0; l < kLanes; ++l)
        {
            y[l] = bypassed_ ? oneSample_[l] : oneSample_[l] * single_;
            oneSample_[l] = lane(x, l);
        }
        return compose<T>(y);
    }
    const uint32_t s = current_;
    for (int l = 0; l < kLanes; ++l)
    {
        y[l] = chunk(l, s - 1)[fill_] + chunk(l, s - 2)[p_ + fill_];
        segment(l, s)[fill_] = lane(x, l);
    }
    ++fill_;
    while (step_ < 2 * kLanes && fill_ >= thresholds_[step_])
        runStep(step_++);
    if (fill_ == p_)
        endSegment();
    return compose<T>(y);
}

template <typename T> void FftConvolverOf<T>::processBlock(const T* input, T* output, int count)
{
    if (n_ == 0 || p_ == 0)
    {
        for (int i = 0; i < count; ++i)
            output[i] = processSample(input[i]);
        return;
    }
    while (count > 0)
    {
        // Up to the next step or the end of the segment.
        const uint32_t stop = step_ < 2 * kLanes ? std::max(thresholds_[step_], fill_ + 1) : p_;
        const int run = int(std::min<uint32_t>(uint32_t(count), stop - fill_));
        const uint32_t s = current_;
        const double* head[kLanes];
        const double* tail[kLanes];
        double* kept[kLanes];
        for (int l = 0; l < kLanes; ++l)
        {
            head[l] = chunk(l, s - 1) + fill_;
            tail[l] = chunk(l, s - 2) + p_ + fill_;
            kept[l] = segment(l, s) + fill_;
        }
        for (int i = 0; i < run; ++i)
        {
            double y[kLanes];
            const T x = input[i];
            for (int l = 0; l < kLanes; ++l)
            {
                y[l] = head[l][i] + tail[l][i];
                kept[l][i] = lane(x, l);
            }
            output[i] = compose<T>(y);
        }
        input += run;
        output += run;
        count -= run;
        fill_ += uint32_t(run);
        while (step_ < 2 * kLanes && fill_ >= thresholds_[step_])
            runStep(step_++);
        if (fill_ == p_)
            endSegment();
    }
}

template class FftConvolverOf<double>;
template class FftConvolverOf<S_Sample>;
} // namespace orv
