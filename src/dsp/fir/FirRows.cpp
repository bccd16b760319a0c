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

// The widest path this build may take (0 baseline, 1 AVX2, 2 AVX-512): the build option
// ORV_FIR_MAX_ISA lowers it, and the paths above it are left out of the code altogether.
#ifndef ORV_FIR_MAX_PATH
#define ORV_FIR_MAX_PATH 2
#endif

// The wide paths are built by GCC only: its per-function target pragmas compile them without
// raising the rest of the file's instruction set.
#if defined(__GNUC__) && ! defined(__clang__) && ORV_FIR_MAX_PATH >= 1
#define ORV_WIDE_PATHS 1
#if ORV_FIR_MAX_PATH >= 2
#define ORV_WIDEST_PATH 1
#endif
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

#ifdef ORV_WIDEST_PATH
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
#endif

SimdPath detectSimdPath()
{
#ifdef ORV_WIDE_PATHS
    __builtin_cpu_init();
#ifdef ORV_WIDEST_PATH
    if (__builtin_cpu_supports("avx512f"))
        return SimdPath::avx512;
#endif
    if (__builtin_cpu_supports("avx2"))
        return SimdPath::avx2;
#endif
    return SimdPath::baseline;
}

const SimdPath kSupported = detectSimdPath();
std::atomic<uint32_t> activePath{ uint32_t(kSupported) };

// Each path's kernels: mono and stereo.
struct PathKernels
{
    void (*mono)(const FirTaps&, const double*, int, double*);
    void (*stereo)(const FirTaps&, const double*, int, double*);
};

inline PathKernels activeKernels()
{
    switch (SimdPath(activePath.load(std::memory_order_relaxed)))
    {
#ifdef ORV_WIDEST_PATH
        case SimdPath::avx512: return { avx512::firRowsMono, avx512::firRowsStereo };
#endif
#ifdef ORV_WIDE_PATHS
        case SimdPath::avx2: return { avx2::firRowsMono, avx2::firRowsStereo };
#endif
        default: return { sse2::firRowsMono, sse2::firRowsStereo };
    }
}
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
    activeKernels().mono(taps, base, n, out);
}

void firRows(const FirTaps& taps, const S_Sample* base, int n, S_Sample* out)
{
    if (n <= 0)
        return;
    // A stereo frame is two adjacent doubles (left, right), so the kernel runs on doubles.
    activeKernels().stereo(taps, reinterpret_cast<const double*>(base), n, reinterpret_cast<double*>(out));
}
} // namespace orv
