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
using RefreshGuard = std::lock_guard<RecursivePiMutex>;

// The members of a group are read together; clearing their engine bits keeps the flush from
// dispatching the same group again for one change.
Parameter& take(ParamManager& m, int index)
{
    Parameter& p = m.getParameter(index);
    p.testAndClearChangeFlags(ChangeFlags::engine);
    return p;
}

bool isOn(uint32_t mode) { return mode != 0; }
} // namespace

double OrvanelTessalyMAudioProcessor::frequencyFraction(int index, uint32_t factor) const
{
    const auto& m = getParamManager();
    const double hz = m.getParameter(index).getProcessingValue();
    return hz / getPreparedSampleRate() / (double) juce::jmax(1u, factor);
}

double OrvanelTessalyMAudioProcessor::scaledBandGain(int index) const
{
    const auto& m = getParamManager();
    return std::pow(10.0, eqRangeFactor * m.getParameter(index).getValue() / 20.0);
}

template <typename T> void OrvanelTessalyMAudioProcessor::raiseResponseFlags(TessalyMDspHolder<T>& holder)
{
    holder.displayResponseDue = 1;
    holder.curveResponseDue = 1;
}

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
        case lfExciterFreq: dispatchNonlinearity(true); return;
        case nonlinearityHighOn:
        case nonlinearityHighAmount:
        case hfExciterOn:
        case hfExciterAmount:
        case hfExciterFreq: dispatchNonlinearity(false); return;
        case newNonlinearity:
            dispatchNonlinearity(true);
            dispatchNonlinearity(false);
            return;
        case eqRange:
        {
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
        case eqRangeMode:
            getParamManager().getParameter(centerFilterAmount).setChangeFlags(ChangeFlags::engineAndWindow);
            return;
        case channelParam: dispatchChannelMode(); return;
        case qualityParam:
        {
            int q = take(getParamManager(), qualityParam).getIntValue();
            if (offlinePreparedQuality >= 0 && isNonRealtime() && q == offlinePreparedQuality)
                q = kQualityInsane;
            setQualityMode(q);
            return;
        }
        case displayScaleParam:
        case analyzerScaleParam:
        case showFreqMagnitudeParam: return;
        case analyzerSourceParam:
            analyzerSource = (uint32_t) take(getParamManager(), analyzerSourceParam).getIntValue();
            return;
        case analyzerStereoMode: applyAnalyzerStereoMode(); return;
        case mixedPhaseParam: dispatchMixedPhase(); return;
        case fixedLatencyParam: dispatchFixedLatency(); return;
        default: break;
    }

    if (dsp.stereoChainActive())
        dispatchToHolder(dsp.stereo, index);
    else
        dispatchToHolder(dsp.mono, index);
}

template <typename T> void OrvanelTessalyMAudioProcessor::dispatchToHolder(TessalyMDspHolder<T>& holder, int index)
{
    using namespace EqParam;
    ParamManager& m = getParamManager();

    if (index < bandBase(numBands + 1))
    {
        dispatchBand(holder, index / numBandParams, index);
        return;
    }

    switch (index)
    {
        case highPassOn:
        case highPassQ:
        case hpFreqParam:
        case lfElliptical:
        case lfEllipticalFreq: dispatchHighPass(holder); return;
        case lpBypassParam:
        case lowPassQ:
        case lowPassFreq:
        {
            LowPassParams params;
            params.slope = (uint32_t) take(m, lowPassQ).getIntValue();
            params.on = take(m, lpBypassParam).getBoolValue() ? 1 : 0;
            m.getParameter(lowPassFreq).testAndClearChangeFlags(ChangeFlags::engine);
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
            params.type = (uint32_t) take(m, centerFilterType).getIntValue();
            params.on = take(m, centerFilterOn).getBoolValue() ? 1 : 0;
            const double range = m.getParameter(eqRangeMode).getIntValue() == 1 ? eqRangeFactor : 1.0;
            params.amount = std::pow(10.0, range * take(m, centerFilterAmount).getValue() / 20.0);
            holder.setCenterFilter(params);
            raiseResponseFlags(holder);
            return;
        }
        case outGainParam: holder.output.setOutputGain(take(m, outGainParam).getProcessingValue()); return;
        case outWidthParam:
            holder.output.setOutputWidth(take(m, outWidthParam).getProcessingValue());
            holder.displayResponseDue = 1;
            return;
        case outBalanceParam:
            holder.output.setOutputBalance(take(m, outBalanceParam).getProcessingValue());
            holder.displayResponseDue = 1;
            return;
        case autoGainParam:
        case newAutoGainParam: dispatchAutoGain(holder); return;
        case bypassParam: holder.setBypass(take(m, bypassParam).getBoolValue()); return;
        default: return;
    }
}

template <typename T> void OrvanelTessalyMAudioProcessor::dispatchBand(TessalyMDspHolder<T>& holder, int b, int index)
{
    using namespace EqParam;
    ParamManager& m = getParamManager();
    const int base = bandBase(b + 1);

    if (index == base + bandOn)
    {
        holder.setBandEnabled(b, m.getParameter(base + bandOn).getBoolValue());
        raiseResponseFlags(holder);
        return;
    }

    BandParams params;
    params.shape = (uint32_t) take(m, base + bandShape).getIntValue();
    params.qIndex = (uint32_t) take(m, base + bandQ).getIntValue();
    m.getParameter(base + bandFreq).testAndClearChangeFlags(ChangeFlags::engine);
    params.frequency = frequencyFraction(base + bandFreq, holder.oversamplingFactor);
    m.getParameter(base + bandGain).testAndClearChangeFlags(ChangeFlags::engine);
    params.gain = scaledBandGain(base + bandGain);
    params.width = take(m, base + bandStereoWidth).getProcessingValue();
    params.balance = take(m, base + bandStereoBalance).getProcessingValue();
    holder.setBand(b, params);
    raiseResponseFlags(holder);
}

template <typename T> void OrvanelTessalyMAudioProcessor::dispatchHighPass(TessalyMDspHolder<T>& holder)
{
    using namespace EqParam;
    ParamManager& m = getParamManager();
    HighPassParams params;
    params.slope = (uint32_t) take(m, highPassQ).getIntValue();
    params.mode = take(m, highPassOn).getIntValue();
    m.getParameter(hpFreqParam).testAndClearChangeFlags(ChangeFlags::engine);
    params.frequency = frequencyFraction(hpFreqParam, holder.oversamplingFactor);
    params.ellipticalOn = take(m, lfElliptical).getBoolValue() ? 1 : 0;
    m.getParameter(lfEllipticalFreq).testAndClearChangeFlags(ChangeFlags::engine);
    params.ellipticalFrequency = frequencyFraction(lfEllipticalFreq, holder.oversamplingFactor);
    holder.setHighPass(params);
    raiseResponseFlags(holder);
}

template <typename T> void OrvanelTessalyMAudioProcessor::dispatchAutoGain(TessalyMDspHolder<T>& holder)
{
    using namespace EqParam;
    ParamManager& m = getParamManager();
    const bool on = take(m, autoGainParam).getBoolValue();
    const bool legacy = ! take(m, newAutoGainParam).getBoolValue();
    holder.setAutoGain(on, legacy);
    raiseResponseFlags(holder);
}

void OrvanelTessalyMAudioProcessor::dispatchNonlinearity(bool low)
{
    using namespace EqParam;
    ParamManager& m = getParamManager();
    const int mode = take(m, newNonlinearity).getBoolValue() ? 1 : 0;
    bool on;
    double amount, frequency = 0.0;
    if (mode == 0)
    {
        on = take(m, low ? nonlinearityLowOn : nonlinearityHighOn).getBoolValue();
        amount = take(m, low ? nonlinearityLowAmount : nonlinearityHighAmount).getProcessingValue();
    }
    else
    {
        on = take(m, low ? lfExciterOn : hfExciterOn).getBoolValue();
        amount = take(m, low ? lfExciterAmount : hfExciterAmount).getProcessingValue() / 100.0;
        frequency = take(m, low ? lfExciterFreq : hfExciterFreq).getProcessingValue();
    }
    if (low)
        dsp.setLowNonlinearity(on, mode, amount, frequency);
    else
        dsp.setHighNonlinearity(on, mode, amount, frequency);
}

void OrvanelTessalyMAudioProcessor::dispatchChannelMode()
{
    const auto mode = (uint32_t) take(getParamManager(), EqParam::channelParam).getIntValue();
    const uint32_t previous = dsp.channelMode;
    // Sets the SumDiff flag of the stereo chain's engine and of both its engine objects.
    dsp.setChannelMode(mode);

    if (dsp.stereoChainActive())
        raiseResponseFlags(dsp.stereo);

    if (mode != previous)
    {
        requestLatencyChange(getProcessingLatency());
        raiseEngineFlagsOfAll();
    }
}

void OrvanelTessalyMAudioProcessor::dispatchMixedPhase()
{
    const auto mode = (uint32_t) take(getParamManager(), EqParam::mixedPhaseParam).getIntValue();
    const uint32_t active = dsp.activeMixedPhaseMode();
    if (mode == active)
        return;

    RefreshGuard guard(refreshThread.getLock());
    dsp.setMixedPhaseMode(mode, getPreparedSampleRate());
    raiseAllFlagsOfRateDependent();
    requestLatencyChange(getProcessingLatency());
    if (isOn(mode) != isOn(active))
        raiseEngineFlagsOfAll();
}

void OrvanelTessalyMAudioProcessor::dispatchFixedLatency()
{
    const bool on = getParamManager().getParameter(EqParam::fixedLatencyParam).getBoolValue();
    // Every writer of the flag holds the callback lock, as the caller does: an unchanged value
    // is seen without the refresh lock, which the audio thread would otherwise wait on while
    // the refresh thread designs.
    if (on == dsp.fixedLatency)
        return;
    RefreshGuard guard(refreshThread.getLock());
    dsp.setFixedLatency(on, getPreparedSampleRate());
    requestLatencyChange(getProcessingLatency());
}

void OrvanelTessalyMAudioProcessor::applyAnalyzerStereoMode()
{
    const int m = getParamManager().getParameter(EqParam::analyzerStereoMode).getIntValue();
    dsp.setAnalyserStereoMode(m, learning != 0);
}
} // namespace orv
