#include "dsp/fir/FftConvolver.h"

#include <algorithm>

namespace orv
{
namespace
{
inline double lane(double x, int) { return x; }
inline double lane(S_Sample x, int i) { return i == 0 ? x.left() : x.right(); }

template <typename T> T compose(const double* lanes);
template <> double compose<double>(const double* lanes) { return lanes[0]; }
template <> S_Sample compose<S_Sample>(const double* lanes) { return S_Sample(lanes[0], lanes[1]); }
} // namespace

template <typename T> void FftConvolverOf<T>::rebuild(uint32_t n)
{
    n_ = n;
    fill_ = 0;
    older_ = 0;
    newer_ = 1;
    const std::size_t size = 2 * std::size_t(n);
    for (int l = 0; l < kLanes; ++l)
    {
        input_[l].assign(size, 0.0);
        halves_[l][0].assign(size, 0.0);
        halves_[l][1].assign(size, 0.0);
    }
    kernelSpectrum_.assign(size, 0.0);
    spectrum_.assign(size, 0.0);
    product_.assign(size, 0.0);
    if (! fft_)
        fft_ = std::make_unique<RealFft<double>>();
    if (n == 0)
        fft_->release();
    else
        fft_->setSize(uint32_t(size));
}

template <typename T> void FftConvolverOf<T>::setSize(uint32_t n, bool centred)
{
    rebuild(n);
    bypassed_ = true;
    centred_ = centred;
    kernelCount_ = 0;
}

template <typename T> void FftConvolverOf<T>::setKernel(const double* coefficients, uint32_t count)
{
    if (count == 0 || n_ == 0 || coefficients == nullptr || ! fft_ || ! fft_->valid())
    {
        bypassed_ = true;
        return;
    }
    const uint32_t m = std::min(n_, count);
    const uint32_t d = centred_ ? (n_ - m) / 2 : 0;
    std::fill(spectrum_.begin(), spectrum_.end(), 0.0);
    std::copy(coefficients, coefficients + m, spectrum_.begin() + d);
    fft_->forward(spectrum_.data(), kernelSpectrum_.data());
    kernelCount_ = m;
    bypassed_ = false;
}

template <typename T> void FftConvolverOf<T>::assign(const FftConvolverOf& from)
{
    if (from.n_ != n_ || (n_ != 0 && (! fft_ || ! fft_->valid())))
        rebuild(from.n_);
    std::copy(from.kernelSpectrum_.begin(), from.kernelSpectrum_.end(), kernelSpectrum_.begin());
    bypassed_ = from.bypassed_;
    centred_ = from.centred_;
    kernelCount_ = from.kernelCount_;
}

template <typename T> void FftConvolverOf<T>::carryStateFrom(const FftConvolverOf& from)
{
    if (from.n_ != n_)
        return;
    for (int l = 0; l < kLanes; ++l)
    {
        std::copy(from.input_[l].begin(), from.input_[l].end(), input_[l].begin());
        for (int h = 0; h < 2; ++h)
            std::copy(from.halves_[l][h].begin(), from.halves_[l][h].end(), halves_[l][h].begin());
    }
    fill_ = from.fill_;
    older_ = from.older_;
    newer_ = from.newer_;
}

template <typename T> void FftConvolverOf<T>::clearState()
{
    for (int l = 0; l < kLanes; ++l)
    {
        std::fill(input_[l].begin(), input_[l].end(), 0.0);
        std::fill(halves_[l][0].begin(), halves_[l][0].end(), 0.0);
        std::fill(halves_[l][1].begin(), halves_[l][1].end(), 0.0);
    }
    fill_ = 0;
    older_ = 0;
    newer_ = 1;
}

template <typename T> uint32_t FftConvolverOf<T>::latency() const
{
    if (bypassed_)
        return n_ + (centred_ ? n_ / 2 : 0);
    return n_ + (centred_ ? (n_ - kernelCount_) / 2 : 0);
}

template <typename T> void FftConvolverOf<T>::completeBlock()
{
    const uint32_t n = n_;
    const std::size_t size = 2 * std::size_t(n);
    for (int l = 0; l < kLanes; ++l)
    {
        std::vector<double>& out = halves_[l][older_];
        if (bypassed_)
        {
            const uint32_t d = centred_ ? n / 2 : 0;
            std::fill(out.begin(), out.end(), 0.0);
            std::copy(input_[l].begin(), input_[l].begin() + n, out.begin() + d);
            continue;
        }
        fft_->forward(input_[l].data(), spectrum_.data());
        const double scale = 1.0 / double(size);
        product_[0] = spectrum_[0] * kernelSpectrum_[0] * scale;
        product_[1] = spectrum_[1] * kernelSpectrum_[1] * scale;
        for (std::size_t k = 2; k < size; k += 2)
        {
            const double ar = spectrum_[k], ai = spectrum_[k + 1];
            const double br = kernelSpectrum_[k], bi = kernelSpectrum_[k + 1];
            product_[k] = (ar * br - ai * bi) * scale;
            product_[k + 1] = (ar * bi + ai * br) * scale;
        }
        fft_->inverse(product_.data(), out.data());
    }
    std::swap(older_, newer_);
    fill_ = 0;
}

template <typename T> T FftConvolverOf<T>::processSample(T x)
{
    if (n_ == 0)
        return x;
    double y[kLanes > 0 ? kLanes : 1];
    for (int l = 0; l < kLanes; ++l)
    {
        input_[l][fill_] = lane(x, l);
        y[l] = halves_[l][older_][n_ + fill_] + halves_[l][newer_][fill_];
    }
    if (++fill_ == n_)
        completeBlock();
    return compose<T>(y);
}

template class FftConvolverOf<double>;
template class FftConvolverOf<S_Sample>;
} // namespace orv
