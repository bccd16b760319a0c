#include "dsp/fir/FirRows.h"

#include <atomic>
#include <cstddef>
#include <immintrin.h>

namespace orv
{
namespace
{
namespace sse2
{
struct Vec
{
    using R = __m128d;
    static constexpr int kWidth = 2;
    static constexpr int kChains = 8;
    static R zero() { return _mm_setzero_pd(); }
    static R broadcast(double x) { return _mm_set1_pd(x); }
    static R load(const double* p) { return _mm_loadu_pd(p); }
    static R add(R a, R b) { return _mm_add_pd(a, b); }
    static R mul(R a, R b) { return _mm_mul_pd(a, b); }
    static void store(double* p, R a) { _mm_storeu_pd(p, a); }
};
#include "dsp/fir/FirRowsKernel.inc"
} // namespace sse2

#if defined(__GNUC__) && ! defined(__clang__)
#define ORV_WIDE_PATHS 1
// AVX2 without FMA: a fused multiply-add would round differently from the SSE2 path.
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2
{
struct Vec
{
    using R = __m256d;
    static constexpr int kWidth = 4;
    static constexpr int kChains = 8;
    static R zero() { return _mm256_setzero_pd(); }
    static R broadcast(double x) { return _mm256_set1_pd(x); }
    static R load(const double* p) { return _mm256_loadu_pd(p); }
    static R add(R a, R b) { return _mm256_add_pd(a, b); }
    static R mul(R a, R b) { return _mm256_mul_pd(a, b); }
    static void store(double* p, R a) { _mm256_storeu_pd(p, a); }
};
#include "dsp/fir/FirRowsKernel.inc"
} // namespace avx2
#pragma GCC pop_options

// AVX-512 brings fused multiply-adds along: contraction stays off so it rounds like SSE2.
#pragma GCC push_options
#pragma GCC target("avx512f")
#pragma GCC optimize("fp-contract=off")
namespace avx512
{
struct Vec
{
    using R = __m512d;
    static constexpr int kWidth = 8;
    static constexpr int kChains = 16;
    static R zero() { return _mm512_setzero_pd(); }
    static R broadcast(double x) { return _mm512_set1_pd(x); }
    static R load(const double* p) { return _mm512_loadu_pd(p); }
    static R add(R a, R b) { return _mm512_add_pd(a, b); }
    static R mul(R a, R b) { return _mm512_mul_pd(a, b); }
    static void store(double* p, R a) { _mm512_storeu_pd(p, a); }
};
#include "dsp/fir/FirRowsKernel.inc"
} // namespace avx512
#pragma GCC pop_options
#endif

SimdPath detectSimdPath()
{
#ifdef ORV_WIDE_PATHS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return SimdPath::avx512;
    if (__builtin_cpu_supports("avx2"))
        return SimdPath::avx2;
#endif
    return SimdPath::baseline;
}

const SimdPath kSupported = detectSimdPath();
std::atomic<uint32_t> activePath{ uint32_t(kSupported) };

#ifdef ORV_WIDE_PATHS
using RowsFunction = void (*)(const FirTaps&, const double*, int, double*);

inline void dispatch(RowsFunction baseline, RowsFunction wide, RowsFunction widest, const FirTaps& t,
                     const double* base, int n, double* out)
{
    switch (SimdPath(activePath.load(std::memory_order_relaxed)))
    {
        case SimdPath::avx512: widest(t, base, n, out); break;
        case SimdPath::avx2: wide(t, base, n, out); break;
        default: baseline(t, base, n, out); break;
    }
}
#endif
} // namespace

SimdPath supportedSimdPath() { return kSupported; }

SimdPath activeSimdPath() { return SimdPath(activePath.load(std::memory_order_relaxed)); }

void limitSimdPath(SimdPath widest)
{
    const uint32_t path = uint32_t(widest) < uint32_t(kSupported) ? uint32_t(widest) : uint32_t(kSupported);
    activePath.store(path, std::memory_order_relaxed);
}

void firRows(const FirTaps& taps, const double* base, int n, double* out)
{
    if (n <= 0)
        return;
#ifdef ORV_WIDE_PATHS
    dispatch(sse2::firRowsMono, avx2::firRowsMono, avx512::firRowsMono, taps, base, n, out);
#else
    sse2::firRowsMono(taps, base, n, out);
#endif
}

void firRows(const FirTaps& taps, const S_Sample* base, int n, S_Sample* out)
{
    if (n <= 0)
        return;
    // A stereo frame is two adjacent doubles (left, right), so the kernel runs on doubles.
    const double* b = reinterpret_cast<const double*>(base);
    double* o = reinterpret_cast<double*>(out);
#ifdef ORV_WIDE_PATHS
    dispatch(sse2::firRowsStereo, avx2::firRowsStereo, avx512::firRowsStereo, taps, b, n, o);
#else
    sse2::firRowsStereo(taps, b, n, o);
#endif
}
} // namespace orv
