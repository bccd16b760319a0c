// The audio side's answers of OrvanelTessalyMAudioProcessor on the data channel. Both entry
// points run with the callback lock held, so no block is processed meanwhile.

#include <cmath>
#include <mutex>

#include "analysis/juce/LearnCurveVar.h"
#include "params/EqualiserParameters.h"
#include "processor/OrvanelTessalyMAudioProcessor.h"

namespace orv
{
namespace
{
constexpr int kDisplayBands = SpectrumAnalyser::kDisplayPoints;
constexpr int kCurveBands = SpectrumAnalyser::kCurvePoints;

juce::var makeDoubleVarArray(const double* values, int count)
{
    juce::Array<juce::var> a;
    a.ensureStorageAllocated(count);
    for (int i = 0; i < count; ++i)
        a.add(values[i]);
    return juce::var(std::move(a));
}

// Magnitude in dB, with the power held at 1e-7 so silence and exact zeros read -70 dB.
double magnitudeDb(std::complex<double> h)
{
    const double power = std::norm(h);
    return 10.0 * std::log10(power < 1e-7 ? 1e-7 : power);
}
} // namespace

juce::var makeDoubleVarArray400(const double* values) { return makeDoubleVarArray(values, 400); }
juce::var makeDoubleVarArray800(const double* values) { return makeDoubleVarArray(values, 800); }
juce::var makeDoubleVarArray50(const double* values) { return makeDoubleVarArray(values, 50); }

void OrvanelTessalyMAudioProcessor::levelsOf(const SpectrumAnalyser& unit, double* out) const
{
    const auto& powers = unit.displayBandPowers();
    const int count = juce::jmin(kDisplayBands, (int) powers.size());
    for (int i = 0; i < kDisplayBands; ++i)
    {
        const double p = i < count ? powers[(size_t) i] : 0.0;
        out[i] = p < 1e-10 ? -100.0 : 10.0 * std::log10(p);
    }
}

juce::var OrvanelTessalyMAudioProcessor::handleRequest(int id)
{
    const bool stereoActive = dsp.stereoChainActive();
    SpectrumAnalyserBank& bank = stereoActive ? dsp.stereo.analysers : dsp.mono.analysers;

    switch (id)
    {
        case DataRequest::MonoInput: return monoInputReply != 0;
        case DataRequest::Bypassed: return lastBypassed.load() != 0;
        case DataRequest::AnalyzerSource: return (int) analyzerSource;
        case DataRequest::Learning: return learning != 0;
        case DataRequest::DisplayFrequencies:
        {
            double values[kDisplayBands] = {};
            const auto& f = bank.unit(0).displayGrid().frequencies;
            for (int i = 0; i < kDisplayBands && i < (int) f.size(); ++i)
                values[i] = f[(size_t) i];
            return makeDoubleVarArray400(values);
        }
        case DataRequest::DisplaySpectrum:
        {
            double values[kDisplayBands];
            levelsOf(bank.unit(0), values);
            return makeDoubleVarArray400(values);
        }
        case DataRequest::BalanceSpectra:
        case DataRequest::WidthSpectra:
        {
            double values[2 * kDisplayBands];
            if (stereoActive)
            {
                levelsOf(bank.unit(id == DataRequest::BalanceSpectra ? 1 : 0), values);
                levelsOf(bank.unit(id == DataRequest::BalanceSpectra ? 2 : 3), values + kDisplayBands);
            }
            else
            {
                levelsOf(bank.unit(0), values);
                for (int i = 0; i < kDisplayBands; ++i)
                    values[kDisplayBands + i] = id == DataRequest::BalanceSpectra ? values[i] : -200.0;
            }
            return makeDoubleVarArray800(values);
        }
        case DataRequest::CurveFrequencies:
        {
            double values[kCurveBands] = {};
            const SpectrumAnalyser& unit = bank.unit(1);
            const auto& curve = unit.curveGrid().frequencies;
            const auto& display = unit.displayGrid().frequencies;
            const auto& source = (curve.empty() || curve.size() == display.size()) ? display : curve;
            for (int i = 0; i < kCurveBands && i < (int) source.size(); ++i)
                values[i] = source[(size_t) i];
            return makeDoubleVarArray50(values);
        }
        case DataRequest::LiveCurve:
        {
            double values[kCurveBands] = {};
            bank.unit(0).getPeakOrGatedSpectrumDb(values);
            return makeDoubleVarArray50(values);
        }
        case DataRequest::LearnedCurve:
        {
            LearnCurve curve;
            bank.getLearnedCurve(curve);
            return LearnCurveVar::curveToVar(curve);
        }
        case DataRequest::DisplayEqResponse: return displayResponseReply();
        case DataRequest::EqCurve: return eqCurveReply();
        default: return {};
    }
}

juce::var OrvanelTessalyMAudioProcessor::displayResponseReply()
{
    const bool stereoActive = dsp.stereoChainActive();
    uint8_t& due = stereoActive ? dsp.stereo.displayResponseDue : dsp.mono.displayResponseDue;
    if (due == 0)
        return {};
    due = 0;
    dsp.refreshEditCoefficients();

    double entries[kResponsePoints][5] = {};
    if (stereoActive)
    {
        auto& holder = dsp.stereo;
        const ResponseGrid& grid = holder.displayGrid;
        const int n = juce::jmin(kResponsePoints, grid.size());
        left.resize((size_t) n);
        right.resize((size_t) n);
        side.resize((size_t) n);
        preLeft.resize((size_t) n);
        preRight.resize((size_t) n);
        if (TessalyMLive<S_Sample>* object = holder.activeObject())
        {
            std::lock_guard<RecursivePiMutex> lock(object->paramMutex);
            const auto& e = object->editEngine;
            e.getChannelResponses(grid, left, right, side, &preLeft, &preRight, false, false, e.analogResponse != 0,
                                  false);
        }
        else
        {
            const auto& e = holder.engine;
            e.getChannelResponses(grid, left, right, side, &preLeft, &preRight, false, holder.quality == kQualityEco,
                                  e.analogResponse != 0, false);
        }
        const OutputStage& o = holder.output;
        for (int k = 0; k < n; ++k)
        {
            entries[k][0] = magnitudeDb(left[(size_t) k]) + o.balanceLeftDb;
            entries[k][1] = magnitudeDb(right[(size_t) k]) + o.balanceRightDb;
            entries[k][2] = magnitudeDb(side[(size_t) k]) + o.outputWidthDb;
            entries[k][3] = magnitudeDb(preLeft[(size_t) k]) + o.balanceLeftDb;
            entries[k][4] = magnitudeDb(preRight[(size_t) k]) + o.balanceRightDb;
        }
    }
    else
    {
        auto& holder = dsp.mono;
        const ResponseGrid& grid = holder.displayGrid;
        const int n = juce::jmin(kResponsePoints, grid.size());
        left.resize((size_t) n);
        preLeft.resize((size_t) n);
        if (TessalyMLive<double>* object = holder.activeObject())
        {
            std::lock_guard<RecursivePiMutex> lock(object->paramMutex);
            const auto& e = object->editEngine;
            e.getResponse(grid, left, &preLeft, false, e.analogResponse != 0);
        }
        else
        {
            const auto& e = holder.engine;
            e.getResponse(grid, left, &preLeft, false, e.analogResponse != 0);
        }
        for (int k = 0; k < n; ++k)
        {
            const double whole = magnitudeDb(left[(size_t) k]);
            const double before = magnitudeDb(preLeft[(size_t) k]);
            entries[k][0] = whole;
            entries[k][1] = whole;
            entries[k][3] = before;
            entries[k][4] = before;
        }
    }

    juce::Array<juce::var> reply;
    reply.ensureStorageAllocated(kResponsePoints);
    for (const auto& entry : entries)
        reply.add(makeDoubleVarArray(entry, 5));
    return juce::var(std::move(reply));
}

juce::var OrvanelTessalyMAudioProcessor::eqCurveReply()
{
    const bool stereoActive = dsp.stereoChainActive();
    uint8_t& due = stereoActive ? dsp.stereo.curveResponseDue : dsp.mono.curveResponseDue;
    if (due == 0)
        return {};
    due = 0;
    dsp.refreshEditCoefficients();

    auto evaluate = [this](auto& holder) {
        const ResponseGrid& grid = holder.curveGrid;
        left.resize((size_t) grid.size());
        if (auto* object = holder.activeObject())
        {
            std::lock_guard<RecursivePiMutex> lock(object->paramMutex);
            const auto& e = object->editEngine;
            e.getResponse(grid, left, nullptr, false, e.analogResponse != 0);
        }
        else
        {
            holder.engine.getResponse(grid, left, nullptr, false, holder.engine.analogResponse != 0);
        }
        return holder.output.outputGain;
    };
    const double gain = stereoActive ? evaluate(dsp.stereo) : evaluate(dsp.mono);

    double values[kCurveBands] = {};
    for (int k = 0; k < kCurveBands && k < (int) left.size(); ++k)
        values[k] = magnitudeDb(left[(size_t) k] * gain);
    return makeDoubleVarArray50(values);
}

void OrvanelTessalyMAudioProcessor::setResponseFrequencies(const juce::var& value)
{
    const auto* list = value.getArray();
    if (list == nullptr)
        return;
    // The reply has room for one entry per display point; a longer list is cut there rather
    // than computing points nobody receives.
    const int count = juce::jmin(kResponsePoints, list->size());
    auto apply = [&](auto& holder) {
        holder.displayFrequencies.clear();
        for (int i = 0; i < count; ++i)
            holder.displayFrequencies.push_back((double) list->getReference(i));
        computeResponsePoints(holder.displayGrid, holder.displayFrequencies.data(), count,
                              holder.baseRate * holder.oversamplingFactor);
    };
    apply(dsp.stereo);
    apply(dsp.mono);
}

void OrvanelTessalyMAudioProcessor::handleCommand(int id, const juce::var& value)
{
    switch (id)
    {
        case DataCommand::ResetLearnStatistics:
        {
            SpectrumAnalyserBank& bank = dsp.stereoChainActive() ? dsp.stereo.analysers : dsp.mono.analysers;
            for (int i = 0; i < 4; ++i)
                bank.unit(i).resetStatistics();
            return;
        }
        case DataCommand::SetLearning:
        {
            learning = (bool) value ? 1 : 0;
            const int m = getParamManager().getParameter(EqParam::analyzerStereoMode).getIntValue();
            dsp.stereo.analysers.unit(0).rawDisplay = learning == 0 && m >= 2;
            return;
        }
        case DataCommand::RequestDisplayEqResponse:
            dsp.stereo.displayResponseDue = 1;
            dsp.mono.displayResponseDue = 1;
            return;
        case DataCommand::RequestEqCurve:
            dsp.stereo.curveResponseDue = 1;
            dsp.mono.curveResponseDue = 1;
            return;
        case DataCommand::SetResponseFrequencies: setResponseFrequencies(value); return;
        default: return;
    }
}
} // namespace orv
