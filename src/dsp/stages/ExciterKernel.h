#pragma once

// The exciters: every band of a quarter-octave band-pass bank is driven into a soft clipper and
// only the distortion it adds is summed into the signal. The high exciter covers the bands from
// its corner upward, the low exciter those from its corner downward. A change of corner band
// crossfades the old band sum into the new one over the bank crossfade (20 ms).

#include <complex>
#include <cstdint>

#include "dsp/stages/AutoGainPoints.h"
#include "dsp/stages/ExciterStage.h"
#include "dsp/filters/ResponseGrid.h"
#include "dsp/SampleTypes.h"
#include "dsp/stages/StageFade.h"

namespace orv
{
// The [7/6] Padé approximant of tanh.
template <typename T> inline T exciterSoftClip(T v)
{
    const T v2 = v * v;
    const T v4 = v2 * v2;
    const T v6 = v4 * v2;
    return v * (v6 + 378.0 * v4 + 17325.0 * v2 + T(135135.0)) / (28.0 * v6 + 3150.0 * v4 + 62370.0 * v2 + T(135135.0));
}

// The band and weight a corner frequency asks for: the last band at or below f, weighted on the
// log-frequency axis towards its neighbour. Left unchanged when f lies below the bank (or is
// not a number).
void requestExciterBand(const std::vector<double>& frequencies, double f, bool lowSide, int32_t& index, double& weight);

// The high exciter's sound added to the block at the engine rate (the caller runs its switch
// fade around it).
template <typename T> void processHighExciter(ExciterStage<T>& stage, SampleBlock<T>& block);

// The low exciter at the base rate, inside its own switch fade.
template <typename T> void processLowExciter(ExciterStage<T>& stage, StageFade& fade, SampleBlock<T>& block);

// Loudness make-up of each exciter: 1 over the weighted level of its linearised response
// 1 + Σ m·BPk on the automatic-gain points (`grid` holds those points at the bank's rate).
template <typename T>
double highExciterMakeupGain(const ExciterStage<T>& stage, const AutoGainPoints& points, const ResponseGrid& grid);
template <typename T>
double lowExciterMakeupGain(const ExciterStage<T>& stage, const AutoGainPoints& points, const ResponseGrid& grid);

// Response of one band-pass section at u = e^(-jω).
template <typename T> std::complex<double> exciterBandResponse(const SecondOrderSection<T>& s, std::complex<double> u);
} // namespace orv
