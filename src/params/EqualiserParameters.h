#pragma once

#include "params/ParamList.h"

namespace orv
{
// Indices of the equaliser's parameters. Bands 1 to 6 take seven indices each from
// bandBase(band); the ids behind these indices are part of every preset and state text.
namespace EqParam
{
enum BandOffset
{
    bandOn = 0,
    bandShape,
    bandFreq,
    bandGain,
    bandQ,
    bandStereoWidth,
    bandStereoBalance,
    numBandParams
};

constexpr int numBands = 6;
constexpr int bandBase(int band) { return numBandParams * (band - 1); }
constexpr int bandIndex(int band, BandOffset offset) { return bandBase(band) + offset; }

enum Index
{
    highPassOn = 42,
    highPassQ,
    hpFreqParam,
    lfElliptical,
    lfEllipticalFreq,
    lpBypassParam,
    lowPassQ,
    lowPassFreq,
    centerFilterOn,
    centerFilterType,
    centerFilterAmount,
    nonlinearityLowOn,
    nonlinearityLowAmount,
    nonlinearityHighOn,
    nonlinearityHighAmount,
    outGainParam,
    outWidthParam,
    outBalanceParam,
    eqRange,
    eqRangeMode,
    autoGainParam,
    bypassParam,
    channelParam,
    qualityParam,
    displayScaleParam,
    analyzerScaleParam,
    showFreqMagnitudeParam,
    analyzerSourceParam,
    newAutoGainParam,
    newNonlinearity,
    lfExciterOn,
    lfExciterAmount,
    lfExciterFreq,
    hfExciterOn,
    hfExciterAmount,
    hfExciterFreq,
    analyzerStereoMode,
    mixedPhaseParam,
    fixedLatencyParam,
    numParams
};
static_assert(numParams == 81, "the equaliser has 81 parameters");
} // namespace EqParam

// Builds the equaliser's parameters at their construction defaults into a list of at least
// EqParam::numParams slots. Default snap points are installed by the list's owner.
class EqualiserParameters
{
public:
    static bool build(ParamList& list);
};
} // namespace orv
