// The parameter dispatch of OrvanelTessalyMAudioProcessor: every parameter's road into the engine.
// Callers hold the callback lock, so nothing here runs while a block is processed.

#include <cmath>
#include <mutex>

#include "params/EqualiserParameters.h"
#include "processor/OrvanelTessalyMAudioProcessor.h"

namespace orv
{
namespace
{

// The members of a group are read together; clearing their engine bits keeps the flush from
// dispatching the same group again for one change.
Parameter& take(ParamManager& m, int index, bool consume = true)
{
    // Returns the parameter and, when consume is set, clears its engine change flag.
    Parameter& p = m.getParameter(index);
    if (consume)
        p.testAndClearChangeFlags(ChangeFlags::engine);
    return p;
}

// Clears the engine flag of a parameter whose value is read separately, such as the frequency read
// by frequencyFraction.
void touch(ParamManager& m, int index, bool consume)
{
    if (consume)
        m.getParameter(index).testAndClearChangeFlags(ChangeFlags::engine);
}

} // namespace

// Turns a frequency parameter into a fraction of the running rate: hz / sampleRate / factor, where
// a factor of 0 counts as 1. For example, 1000 Hz at 48000 with factor 2 gives about 0.0104.
double OrvanelTessalyMAudioProcessor::frequencyFraction(int index, uint32_t factor) const
{
    const auto& m = getParamManager();
    const double hz = m.getParameter(index).getProcessingValue();
    return hz / getPreparedSampleRate() / (double) juce::jmax(1u, factor);
}

// Marks both the display response and the curve response for recapture on this holder.
template <typename T> void OrvanelTessalyMAudioProcessor::raiseResponseFlags(TessalyMDspHolder<T>& holder)
{
    holder.displayResponseDue = 1;
    holder.curveResponseDue = 1;
}

// Out-of-range indices are ignored. The nonlinearity, range, channel, configuration and analyser
// parameters are handled here; all others go to the active chain's holder.
void OrvanelTessalyMAudioProcessor::updateDspParameter(int index)
{
    if ((unsigned) index >= (unsigned) EqParam::numParams || index >= getParamManager().getNumParameters())
        return;

    using namespace EqParam;
    switch (index)
    {
        case nonlinearityLowOn:
        case nonlinearityLowAmount:
        case lfExciterOn:
        case lfExciterAmount:
        case lfExciterFreq: dispatchNonlinearity(dsp(), true, {}); return;
        case nonlinearityHighOn:
        case nonlinearityHighAmount:
        case hfExciterOn:
        case hfExciterAmount:
        case hfExciterFreq: dispatchNonlinearity(dsp(), false, {}); return;
        case newNonlinearity:
            dispatchNonlinearity(dsp(), true, {});
            dispatchNonlinearity(dsp(), false, {});
            return;
        case eqRange:
        {
            // The range is a percentage: 50 gives r = 0.5. Only a change marks every band gain and
            // the centre amount for the engine and the window, so each is dispatched again with
            // the new factor.
            const double r = take(getParamManager(), eqRange).getProcessingValue() / 100.0;
            if (r != eqRangeFactor)
            {
                eqRangeFactor = r;
                for (int band = 1; band <= numBands; ++band)
                    getParamManager()
                        .getParameter(bandIndex(band, bandGain))
                        .setChangeFlags(ChangeFlags::engineAndWindow);
                getParamManager().getParameter(centerFilterAmount).setChangeFlags(ChangeFlags::engineAndWindow);
            }
            return;
        }
        // A mode change only redispatches the centre amount, because that is the one value the
        // mode decides whether to scale.
        case eqRangeMode:
            getParamManager().getParameter(centerFilterAmount).setChangeFlags(ChangeFlags::engineAndWindow);
            return;
        case channelParam: dispatchChannelMode(); return;
        case qualityParam:
        case mixedPhaseParam:
        case fixedLatencyParam: dispatchConfiguration(index); return;
        case displayScaleParam:
        case analyzerScaleParam:
        // These parameters reach nothing in the engine.
        case showFreqMagnitudeParam: return;
        case analyzerSourceParam:
            analyzerSource = (uint32_t) take(getParamManager(), analyzerSourceParam).getIntValue();
            return;
        case analyzerStereoMode: applyAnalyzerStereoMode(); return;
        default: break;
    }

    // The current range factor travels with the dispatch so band gains and the centre amount scale
    // by it.
    Dispatch how;
    how.rangeFactor = eqRangeFactor;
    if (dsp().stereoChainActive())
        dispatchToHolder(dsp().stereo, index, how);
    else
        dispatchToHolder(dsp().mono, index, how);
}

template <typename T>
void OrvanelTessalyMAudioProcessor::dispatchToHolder(TessalyMDspHolder<T>& holder, int index, const Dispatch& how)
{
    using namespace EqParam;
    ParamManager& m = getParamManager();
    const bool c = how.consume;

    // Band parameters fill every index below bandBase(numBands + 1). The band is index /
    // numBandParams, and dispatchBand reads that band's whole group.
    if (index < bandBase(numBands + 1))
    {
        dispatchBand(holder, index / numBandParams, index, how);
        return;
    }

    switch (index)
    {
        case highPassOn:
        case highPassQ:
        case hpFreqParam:
        case lfElliptical:
        case lfEllipticalFreq: dispatchHighPass(holder, how); return;
        case lpBypassParam:
        case lowPassQ:
        case lowPassFreq:
        {
            LowPassParams params;
            params.slope = (uint32_t) take(m, lowPassQ, c).getIntValue();
            params.on = take(m, lpBypassParam, c).getBoolValue() ? 1 : 0;
            touch(m, lowPassFreq, c);
            params.frequency = frequencyFraction(lowPassFreq, holder.oversamplingFactor);
            holder.setLowPass(params);
            raiseResponseFlags(holder);
            return;
        }
        case centerFilterOn:
        case centerFilterType:
        case centerFilterAmount:
        {
            CenterFilterParams params;
            params.type = (uint32_t) take(m, centerFilterType, c).getIntValue();
            params.on = take(m, centerFilterOn, c).getBoolValue() ? 1 : 0;
            // The range factor scales the centre amount only when eqRangeMode is 1. For example, 6
            // dB with a factor of 0.5 gives 10^(3/20), about 1.413.
            const double range = m.getParameter(eqRangeMode).getIntValue() == 1 ? how.rangeFactor : 1.0;
            params.amount = std::pow(10.0, range * take(m, centerFilterAmount, c).getValue() / 20.0);
            holder.setCenterFilter(params);
            raiseResponseFlags(holder);
            return;
        }
        // The output gain raises no response flag. Width and balance raise only the display flag,
        // since the curve reply applies the gain at evaluation.
        case outGainParam: holder.output.setOutputGain(take(m, outGainParam, c).getProcessingValue()); return;
        case outWidthParam:
            holder.output.setOutputWidth(take(m, outWidthParam, c).getProcessingValue());
            holder.displayResponseDue = 1;
            return;
        case outBalanceParam:
            holder.output.setOutputBalance(take(m, outBalanceParam, c).getProcessingValue());
            holder.displayResponseDue = 1;
            return;
        case autoGainParam:
        case newAutoGainParam: dispatchAutoGain(holder, how); return;
        case bypassParam: holder.setBypass(take(m, bypassParam, c).getBoolValue()); return;
        default: return;
    }
}

template <typename T>
void OrvanelTessalyMAudioProcessor::dispatchBand(TessalyMDspHolder<T>& holder, int b, int index, const Dispatch& how)
{
    using namespace EqParam;
    ParamManager& m = getParamManager();
    const int base = bandBase(b + 1);
    const bool c = how.consume;

    // Toggling a band sets only its enabled state and leaves the group's other engine flags as
    // they are.
    if (index == base + bandOn)
    {
        holder.setBandEnabled(b, m.getParameter(base + bandOn).getBoolValue());
        raiseResponseFlags(holder);
        return;
    }

    BandParams params;
    params.shape = (uint32_t) take(m, base + bandShape, c).getIntValue();
    params.qIndex = (uint32_t) take(m, base + bandQ, c).getIntValue();
    touch(m, base + bandFreq, c);
    params.frequency = frequencyFraction(base + bandFreq, holder.oversamplingFactor);
    touch(m, base + bandGain, c);
    // The band gain is converted from dB after scaling by the range factor: 12 dB with factor 1
    // gives 10^0.6, about 3.98.
    params.gain = std::pow(10.0, how.rangeFactor * m.getParameter(base + bandGain).getValue() / 20.0);
    params.width = take(m, base + bandStereoWidth, c).getProcessingValue();
    params.balance = take(m, base + bandStereoBalance, c).getProcessingValue();
    holder.setBand(b, params);
    raiseResponseFlags(holder);
}

template <typename T>
void OrvanelTessalyMAudioProcessor::dispatchHighPass(TessalyMDspHolder<T>& holder, const Dispatch& how)
{
    using namespace EqParam;
    ParamManager& m = getParamManager();
    const bool c = how.consume;
    HighPassParams params;
    params.slope = (uint32_t) take(m, highPassQ, c).getIntValue();
    params.mode = take(m, highPassOn, c).getIntValue();
    touch(m, hpFreqParam, c);
    params.frequency = frequencyFraction(hpFreqParam, holder.oversamplingFactor);
    params.ellipticalOn = take(m, lfElliptical, c).getBoolValue() ? 1 : 0;
    touch(m, lfEllipticalFreq, c);
    params.ellipticalFrequency = frequencyFraction(lfEllipticalFreq, holder.oversamplingFactor);
    holder.setHighPass(params);
    raiseResponseFlags(holder);
}

template <typename T>
void OrvanelTessalyMAudioProcessor::dispatchAutoGain(TessalyMDspHolder<T>& holder, const Dispatch& how)
{
    using namespace EqParam;
    ParamManager& m = getParamManager();
    const bool on = take(m, autoGainParam, how.consume).getBoolValue();
    // The legacy auto gain is used exactly when the newer switch is off.
    const bool legacy = ! take(m, newAutoGainParam, how.consume).getBoolValue();
    holder.setAutoGain(on, legacy);
    raiseResponseFlags(holder);
}

// Mode 0 reads the on switch and amount and passes frequency 0. Mode 1 reads the exciter's switch,
// its amount divided by 100 and its frequency. The result goes to the low or high side of the
// target.
void OrvanelTessalyMAudioProcessor::dispatchNonlinearity(TessalyMDsp& target, bool low, const Dispatch& how)
{
    using namespace EqParam;
    ParamManager& m = getParamManager();
    const bool c = how.consume;
    const int mode = take(m, newNonlinearity, c).getBoolValue() ? 1 : 0;
    bool on;
    double amount, frequency = 0.0;
    if (mode == 0)
    {
        on = take(m, low ? nonlinearityLowOn : nonlinearityHighOn, c).getBoolValue();
        amount = take(m, low ? nonlinearityLowAmount : nonlinearityHighAmount, c).getProcessingValue();
    }
    else
    {
        on = take(m, low ? lfExciterOn : hfExciterOn, c).getBoolValue();
        amount = take(m, low ? lfExciterAmount : hfExciterAmount, c).getProcessingValue() / 100.0;
        frequency = take(m, low ? lfExciterFreq : hfExciterFreq, c).getProcessingValue();
    }
    if (low)
        target.setLowNonlinearity(on, mode, amount, frequency);
    else
        target.setHighNonlinearity(on, mode, amount, frequency);
}

void OrvanelTessalyMAudioProcessor::dispatchChannelMode()
{
    const auto mode = (uint32_t) take(getParamManager(), EqParam::channelParam).getIntValue();
    const uint32_t previous = dsp().channelMode;
    // Sets the SumDiff flag of the stereo chain's engine and of both its engine objects.
    dsp().setChannelMode(mode);

    if (dsp().stereoChainActive())
        raiseResponseFlags(dsp().stereo);

    // Only an actual mode change requests a new latency and raises the engine flags of every
    // parameter, so all of them are dispatched again.
    if (mode != previous)
    {
        requestLatencyChange(getProcessingLatency());
        raiseEngineFlagsOfAll();
    }
}

// The analyser stereo mode is applied together with the learning state, so a learning change
// reapplies it.
void OrvanelTessalyMAudioProcessor::applyAnalyzerStereoMode()
{
    const int m = getParamManager().getParameter(EqParam::analyzerStereoMode).getIntValue();
    dsp().setAnalyserStereoMode(m, learning != 0);
}
} // namespace orv
