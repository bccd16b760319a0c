#pragma once

// A block FIR kernel: many outputs of one tap list per pass, each summed in exactly the order
// of the one-output loops (firDot and the decimator's zero-skipping loop), so a block gives the
// same bits as those loops did one output at a time. The vector width is chosen at run time:
// SSE2 on every x86-64, AVX2 or AVX-512 where the processor has them. The wider paths are
// built with per-function target options only, so the plug-in still loads on a plain x86-64.

#include <cstdint>

#include "dsp/SampleTypes.h"

namespace orv
{
enum class SimdPath : uint32_t
{
    baseline = 0, // SSE2
    avx2 = 1,
    avx512 = 2
};

// The widest path this processor runs.
SimdPath supportedSimdPath();
// The path the kernels use: the supported one, unless a narrower one was asked for.
SimdPath activeSimdPath();
// Caps the path (tests compare the paths, the benchmark times them); a cap above what the
// processor supports is lowered to it. Not for the audio thread's own use.
void limitSimdPath(SimdPath widest);

// One tap list: out[k] = Σ_j coefficients[j] · base[k + offset(j)] for 0 <= k < n, where
// offset(j) is offsets[j], or j · step when offsets is null. Offsets count whole samples (a
// stereo frame is one sample). Tap j adds into partial sum j mod `accumulators` (1, 2 or 4),
// except the taps after the last whole group of `accumulators`, which add into the first;
// the partial sums are then combined as ((s0 + s1) + (s2 + s3)).
struct FirTaps
{
    const double* coefficients = nullptr;
    const int32_t* offsets = nullptr;
    int32_t step = 1;
    uint32_t count = 0;
    uint32_t accumulators = 4;
};

void firRows(const FirTaps& taps, const double* base, int n, double* out);
void firRows(const FirTaps& taps, const S_Sample* base, int n, S_Sample* out);
} // namespace orv
