#pragma once

// The engine's sample types. Every stage and kernel exists twice: for S_Sample, one stereo frame
// processed as a two-lane vector, and for double, one channel. Templates written against the
// operators below compile for both.

#include <cmath>
#include <cstdint>
#include <emmintrin.h>

namespace orv
{
struct S_Sample
{
    __m128d v;

    S_Sample() : v(_mm_setzero_pd()) {}
    S_Sample(__m128d x) : v(x) {}
    // One value on both lanes: coefficients and gains apply equally to left and right.
    S_Sample(double both) : v(_mm_set1_pd(both)) {}
    S_Sample(double left, double right) : v(_mm_set_pd(right, left)) {}

    double left() const { return _mm_cvtsd_f64(v); }
    double right() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
    void setLeft(double x) { v = _mm_move_sd(v, _mm_set_sd(x)); }
    void setRight(double x) { v = _mm_unpacklo_pd(v, _mm_set_sd(x)); }

    S_Sample& operator+=(S_Sample o)
    {
        v = _mm_add_pd(v, o.v);
        return *this;
    }
    S_Sample& operator-=(S_Sample o)
    {
        v = _mm_sub_pd(v, o.v);
        return *this;
    }
    S_Sample& operator*=(S_Sample o)
    {
        v = _mm_mul_pd(v, o.v);
        return *this;
    }
    S_Sample& operator/=(S_Sample o)
    {
        v = _mm_div_pd(v, o.v);
        return *this;
    }
};

inline S_Sample operator+(S_Sample a, S_Sample b) { return _mm_add_pd(a.v, b.v); }
inline S_Sample operator-(S_Sample a, S_Sample b) { return _mm_sub_pd(a.v, b.v); }
inline S_Sample operator*(S_Sample a, S_Sample b) { return _mm_mul_pd(a.v, b.v); }
inline S_Sample operator/(S_Sample a, S_Sample b) { return _mm_div_pd(a.v, b.v); }
inline S_Sample operator-(S_Sample a) { return _mm_sub_pd(_mm_setzero_pd(), a.v); }
inline S_Sample operator*(S_Sample a, double b) { return _mm_mul_pd(a.v, _mm_set1_pd(b)); }
inline S_Sample operator*(double a, S_Sample b) { return _mm_mul_pd(_mm_set1_pd(a), b.v); }
inline bool operator==(S_Sample a, S_Sample b) { return _mm_movemask_pd(_mm_cmpeq_pd(a.v, b.v)) == 3; }
inline bool operator!=(S_Sample a, S_Sample b) { return ! (a == b); }

// Lane access that also works for the one-channel type, so kernels can be written once.
inline double laneLeft(double x) { return x; }
inline double laneRight(double x) { return x; }
inline double laneLeft(S_Sample x) { return x.left(); }
inline double laneRight(S_Sample x) { return x.right(); }

// True when every lane is finite. Used to keep NaN and infinities out of filter states.
inline bool isFiniteSample(double x) { return std::isfinite(x); }
inline bool isFiniteSample(S_Sample x) { return std::isfinite(x.left()) && std::isfinite(x.right()); }

// The unit every block operation works on: room for 33 frames, of which at most 32 are used,
// followed by the number of used frames.
template <typename T> struct SampleBlock
{
    static constexpr int kCapacity = 33;
    static constexpr int kMaxFrames = 32;

    T frames[kCapacity];
    int32_t count = 0;

    T& operator[](int i) { return frames[i]; }
    const T& operator[](int i) const { return frames[i]; }
};

// Inputs at or beyond this magnitude are treated like non-finite ones.
constexpr double kMaxInputMagnitude = 100000.0;

// One comparison per lane: |x| < limit fails for NaN and infinities as well as for runaway
// values.
inline bool isSafeInput(double x) { return std::fabs(x) < kMaxInputMagnitude; }
inline bool isSafeInput(S_Sample x)
{
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), x.v);
    return _mm_movemask_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(kMaxInputMagnitude))) == 3;
}

// A non-finite or runaway input would stay in every recursive filter state for good, so a chunk
// holding one is silenced as a whole before anything with state hears it.
template <typename T> void silenceUnsafeChunk(SampleBlock<T>& block)
{
    bool safe = true;
    for (int i = 0; i < block.count; ++i)
        safe &= isSafeInput(block.frames[i]);
    if (safe)
        return;
    for (int j = 0; j < block.count; ++j)
        block.frames[j] = T(0.0);
}
} // namespace orv
