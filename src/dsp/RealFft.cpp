/*
 * Wraps FFTW's one-dimensional real-to-complex and complex-to-real plans for float and double
 * behind RealFft. setSize allocates two library arrays and makes both plans under the shared
 * planner lock, and release undoes this under the same lock. Each transform runs its plan on the
 * caller's arrays when their alignment matches the planning arrays. Otherwise it goes through the
 * owned arrays with copies, converting to the ordered layout where asked.
 */
#include "dsp/RealFft.h"

#include "dsp/FftPlannerLock.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

namespace orv
{
// As a function-local static, the lock exists before its first use from any translation unit, and
// every RealFft of either precision shares it.
std::mutex& fftPlannerLock()
{
    static std::mutex lock;
    return lock;
}

namespace
{
std::mutex& plannerLock() { return fftPlannerLock(); }

// Maps each precision onto FFTW's double (fftw_) or float (fftwf_) functions. Plans travel as
// void*, the type RealFft keeps, and each call casts them back.
template <typename Float> struct Fftw;

template <> struct Fftw<double>
{
    static void* alloc(std::size_t n) { return fftw_malloc(n * sizeof(double)); }
    static void free(void* p) { fftw_free(p); }
    static void* planForward(int n, double* in, double* out)
    {
        return fftw_plan_dft_r2c_1d(n, in, reinterpret_cast<fftw_complex*>(out), FFTW_ESTIMATE);
    }
    static void* planInverse(int n, double* in, double* out)
    {
        return fftw_plan_dft_c2r_1d(n, reinterpret_cast<fftw_complex*>(in), out, FFTW_ESTIMATE);
    }
    static void execute(void* plan) { fftw_execute(static_cast<fftw_plan>(plan)); }
    static void executeForward(void* plan, double* in, double* out)
    {
        fftw_execute_dft_r2c(static_cast<fftw_plan>(plan), in, reinterpret_cast<fftw_complex*>(out));
    }
    static void executeInverse(void* plan, double* in, double* out)
    {
        fftw_execute_dft_c2r(static_cast<fftw_plan>(plan), reinterpret_cast<fftw_complex*>(in), out);
    }
    static int alignmentOf(const double* p) { return fftw_alignment_of(const_cast<double*>(p)); }
    static void destroy(void* plan) { fftw_destroy_plan(static_cast<fftw_plan>(plan)); }
};

template <> struct Fftw<float>
{
    static void* alloc(std::size_t n) { return fftwf_malloc(n * sizeof(float)); }
    static void free(void* p) { fftwf_free(p); }
    static void* planForward(int n, float* in, float* out)
    {
        return fftwf_plan_dft_r2c_1d(n, in, reinterpret_cast<fftwf_complex*>(out), FFTW_ESTIMATE);
    }
    static void* planInverse(int n, float* in, float* out)
    {
        return fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex*>(in), out, FFTW_ESTIMATE);
    }
    static void execute(void* plan) { fftwf_execute(static_cast<fftwf_plan>(plan)); }
    static void executeForward(void* plan, float* in, float* out)
    {
        fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan), in, reinterpret_cast<fftwf_complex*>(out));
    }
    static void executeInverse(void* plan, float* in, float* out)
    {
        fftwf_execute_dft_c2r(static_cast<fftwf_plan>(plan), reinterpret_cast<fftwf_complex*>(in), out);
    }
    static int alignmentOf(const float* p) { return fftwf_alignment_of(const_cast<float*>(p)); }
    static void destroy(void* plan) { fftwf_destroy_plan(static_cast<fftwf_plan>(plan)); }
};
} // namespace

template <typename Float> bool RealFft<Float>::setSize(uint32_t size)
{
    // The same size with working plans needs nothing, so repeated preparation costs no planning.
    if (size == size_ && valid())
        return true;
    // Because release runs first, every refusal or failure below leaves the object empty, with
    // size 0 and valid() false.
    release();
    // Refuses 0, 1 and every odd size.
    if (size < 2 || (size & 1u) != 0)
        return false;

    using F = Fftw<Float>;
    std::lock_guard<std::mutex> guard(plannerLock());
    real_ = static_cast<Float*>(F::alloc(size));
    // The complex array holds N/2 + 1 interleaved values, N + 2 numbers; for N = 8 that is 10.
    complex_ = static_cast<Float*>(F::alloc(size + 2));
    if (real_ == nullptr || complex_ == nullptr)
    {
        F::free(real_);
        F::free(complex_);
        real_ = complex_ = nullptr;
        return false;
    }
    // FFTW's arrays come untouched; written once here, the first transform on the audio
    // thread (an analyser switched on mid-run) meets no page fault.
    std::fill(real_, real_ + size, Float(0));
    std::fill(complex_, complex_ + size + 2, Float(0));
    // Estimation plans without trial runs, so planning does not touch the zeroed arrays.
    forwardPlan_ = F::planForward(int(size), real_, complex_);
    inversePlan_ = F::planInverse(int(size), complex_, real_);
    // A failed plan undoes both plans and both arrays, so no half-built state survives.
    if (forwardPlan_ == nullptr || inversePlan_ == nullptr)
    {
        if (forwardPlan_ != nullptr)
            F::destroy(forwardPlan_);
        if (inversePlan_ != nullptr)
            F::destroy(inversePlan_);
        forwardPlan_ = inversePlan_ = nullptr;
        F::free(real_);
        F::free(complex_);
        real_ = complex_ = nullptr;
        return false;
    }
    size_ = size;
    return true;
}

template <typename Float> void RealFft<Float>::release()
{
    using F = Fftw<Float>;
    // The planner lock is taken only when something is held, so destroying an unused or already
    // released object never waits on it.
    if (forwardPlan_ != nullptr || inversePlan_ != nullptr || real_ != nullptr)
    {
        std::lock_guard<std::mutex> guard(plannerLock());
        if (forwardPlan_ != nullptr)
            F::destroy(forwardPlan_);
        if (inversePlan_ != nullptr)
            F::destroy(inversePlan_);
        F::free(real_);
        F::free(complex_);
    }
    forwardPlan_ = inversePlan_ = nullptr;
    real_ = complex_ = nullptr;
    size_ = 0;
}

template <typename Float> void RealFft<Float>::forward(const Float* input, Float* output)
{
    if (! valid())
        return;
    const uint32_t n = size_;
    using F = Fftw<Float>;
    // The plan was made for FFTW's own aligned arrays: a caller's array of the same alignment
    // is transformed where it lies (the real-to-complex transform leaves its input intact),
    // any other is copied first.
    if (F::alignmentOf(input) == F::alignmentOf(real_))
    {
        F::executeForward(forwardPlan_, const_cast<Float*>(input), complex_);
    }
    else
    {
        std::copy(input, input + n, real_);
        F::execute(forwardPlan_);
    }
    // Packs the library layout into the ordered one. First comes DC's real part, then the real
    // part at half the rate, which for N = 8 sits at complex_[8]. Then come complex_[2 .. 7], the
    // parts of bins 1 to 3. The two zero imaginary parts are dropped.
    output[0] = complex_[0];
    output[1] = complex_[n];
    std::copy(complex_ + 2, complex_ + n, output + 2);
}

template <typename Float> void RealFft<Float>::inverse(const Float* input, Float* output)
{
    if (! valid())
        return;
    const uint32_t n = size_;
    // Unpacks the ordered layout into the library's and sets the imaginary parts of DC and of half
    // the rate to zero; the caller's input is only read.
    complex_[0] = input[0];
    complex_[1] = 0;
    complex_[n] = input[1];
    complex_[n + 1] = 0;
    std::copy(input + 2, input + n, complex_ + 2);
    using F = Fftw<Float>;
    // The layout conversion above already copied the input, so an output array of the plan's
    // alignment receives the result directly.
    if (F::alignmentOf(output) == F::alignmentOf(real_))
    {
        F::executeInverse(inversePlan_, complex_, output);
    }
    else
    {
        F::execute(inversePlan_);
        std::copy(real_, real_ + n, output);
    }
}

template <typename Float> void RealFft<Float>::forwardPacked(const Float* input, Float* output)
{
    if (! valid())
        return;
    const uint32_t n = size_;
    using F = Fftw<Float>;
    // Packed output needs no layout change, so when both arrays are aligned like the plan's, the
    // transform writes straight into the caller's output.
    const bool inputFits = F::alignmentOf(input) == F::alignmentOf(real_);
    if (inputFits && F::alignmentOf(output) == F::alignmentOf(complex_))
    {
        F::executeForward(forwardPlan_, const_cast<Float*>(input), output);
        return;
    }
    if (inputFits)
    {
        F::executeForward(forwardPlan_, const_cast<Float*>(input), complex_);
    }
    else
    {
        std::copy(input, input + n, real_);
        F::execute(forwardPlan_);
    }
    // All N + 2 numbers are copied, the two zero imaginary parts included.
    std::copy(complex_, complex_ + n + 2, output);
}

template <typename Float> void RealFft<Float>::inversePacked(Float* input, Float* output)
{
    if (! valid())
        return;
    const uint32_t n = size_;
    using F = Fftw<Float>;
    // The zero-copy path needs both arrays to match; the complex-to-real transform then overwrites
    // the caller's input.
    if (F::alignmentOf(input) == F::alignmentOf(complex_) && F::alignmentOf(output) == F::alignmentOf(real_))
    {
        F::executeInverse(inversePlan_, input, output);
        return;
    }
    // Otherwise the transform runs on the owned copy, and the caller's input is left as it was.
    std::copy(input, input + n + 2, complex_);
    F::execute(inversePlan_);
    std::copy(real_, real_ + n, output);
}

// The member definitions live only here, so these two instantiations, matched by the header's
// extern declarations, are the precisions available.
template class RealFft<float>;
template class RealFft<double>;
} // namespace orv
