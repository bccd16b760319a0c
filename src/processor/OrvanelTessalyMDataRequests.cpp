// The answers of OrvanelTessalyMAudioProcessor on the data channel. They are built on the
// requester's thread: the audio thread publishes the analysers' values without a lock, and the
// response requests copy the active chain's settings under the callback lock while no block
// runs (only tried from the window) and evaluate the response on that copy afterwards.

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

// Builds a var array by adding each of the first count doubles in order; the caller's buffer must
// hold at least count values, and storage is reserved up front so the array is not regrown while
// filling.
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
    // std::norm gives |h|², so 10·log10 of it is the magnitude in dB: h = 0.5 gives power 0.25 and
    // about -6.02 dB, and h = 2 gives power 4 and about +6.02 dB.
    const double power = std::norm(h);
    return 10.0 * std::log10(power < 1e-7 ? 1e-7 : power);
}
} // namespace

// Fixed-length wrappers: each reads exactly 400, 800 or 50 doubles, so the buffer passed in must
// be at least that long.
juce::var makeDoubleVarArray400(const double* values) { return makeDoubleVarArray(values, 400); }
juce::var makeDoubleVarArray800(const double* values) { return makeDoubleVarArray(values, 800); }
juce::var makeDoubleVarArray50(const double* values) { return makeDoubleVarArray(values, 50); }

// Turns one unit's band powers into dB, writing kDisplayBands values into out. A power of 1e-3
// reads -30 dB, and any power below 1e-10, including zero, reads -100 dB instead of going to minus
// infinity.
void OrvanelTessalyMAudioProcessor::levelsOf(const AnalyserDisplaySnapshot& snapshot, int unit, double* out) const
{
    const auto& powers = snapshot.powers[(size_t) unit];
    for (int i = 0; i < kDisplayBands; ++i)
    {
        const double p = powers[(size_t) i];
        out[i] = p < 1e-10 ? -100.0 : 10.0 * std::log10(p);
    }
}

namespace
{
// Each DataRequest id is one bit of the ids mask, so ids must stay below 32 for the shift to be
// defined.
constexpr uint32_t bit(int id) { return 1u << id; }
constexpr uint32_t kDisplayIds =
    bit(DataRequest::DisplaySpectrum) | bit(DataRequest::BalanceSpectra) | bit(DataRequest::WidthSpectra);
constexpr uint32_t kStatisticsIds = bit(DataRequest::LiveCurve) | bit(DataRequest::LearnedCurve);
constexpr uint32_t kResponseIds = bit(DataRequest::DisplayEqResponse) | bit(DataRequest::EqCurve);

void copyGrid(ResponseGrid& to, const ResponseGrid& from)
{
    to.points.assign(from.points.begin(), from.points.end());
    to.omegas.assign(from.omegas.begin(), from.omegas.end());
}
} // namespace

// Returns the ids the caller can answer now. The display and statistics snapshots are refreshed
// from analyserFeed first. The response ids are captured only if the callback lock is held. With
// mayWait false and the lock busy, their bits are dropped from the result. For example, ids =
// LiveCurve | EqCurve then returns LiveCurve alone, and EqCurve is asked for again later.
uint32_t OrvanelTessalyMAudioProcessor::captureForReplies(uint32_t ids, bool mayWait)
{
    // Published by the audio thread: taken without any lock.
    if ((ids & kDisplayIds) != 0)
        analyserFeed.display();
    if ((ids & kStatisticsIds) != 0)
        analyserFeed.statistics();
    if ((ids & kResponseIds) == 0)
        return ids;

    // The responses need the chain's settings, which only stand still while no block runs. The
    // window only tries the lock: while a block runs they stay asked for until its next frame.
    const juce::CriticalSection& lock = getCallbackLock();
    if (mayWait)
        lock.enter();
    else if (! lock.tryEnter())
        return ids & ~kResponseIds;
    // The capture runs between enter and exit, so the copied settings and grids all come from the
    // same moment between two blocks.
    captureResponses(ids);
    lock.exit();
    return ids;
}

// Copies the holder's engine settings into the response engine `into` and records what the later
// evaluation needs. Eco is set only when copyEngineSettings reports no edit engine and the holder
// runs at kQualityEco. The output stage's balance, width and gain are copied as plain values, so
// the reply can be computed after the lock is released.
template <typename T>
void OrvanelTessalyMAudioProcessor::captureEngine(TessalyMDspHolder<T>& holder, TessalyMEngine<T>& into,
                                                  ResponseCapture& capture)
{
    // An object's copy is the same short one its refresh makes: the audio thread's dispatch may
    // wait for it, never for an evaluation.
    capture.editEngine = holder.copyEngineSettings(into);
    capture.eco = ! capture.editEngine && holder.quality == kQualityEco;
    capture.analog = into.analogResponse != 0;
    const OutputStage& o = holder.output;
    capture.balanceLeftDb = o.balanceLeftDb;
    capture.balanceRightDb = o.balanceRightDb;
    capture.outputWidthDb = o.outputWidthDb;
    capture.outputGain = o.outputGain;
}

// For each requested response id, moves the holder's due flag into the capture and clears it. Only
// a due capture gets the grid and the settings. Both captures evaluate on the same response engine
// of the active chain, so the engine settings are copied at most once per call. A second due
// capture copies the first capture's fields instead of copying the engine again.
void OrvanelTessalyMAudioProcessor::captureResponses(uint32_t ids)
{
    const bool stereoActive = dsp().stereoChainActive();
    bool engineCopied = false;
    auto take = [&](int id, ResponseCapture& capture, auto& holder, auto& engine, uint8_t& due,
                    const ResponseGrid& grid) {
        if ((ids & bit(id)) == 0)
            return;
        // Clearing the holder's flag here consumes the request. It is set again only when a later
        // dispatch raises the response flags.
        capture.due = due != 0;
        due = 0;
        if (! capture.due)
            return;
        capture.stereo = stereoActive;
        copyGrid(capture.grid, grid);
        if (! engineCopied)
        {
            captureEngine(holder, engine, capture);
        }
        else
        {
            // engineCopied is true only after one capture was filled in this call, so the other
            // capture holds this call's values.
            const ResponseCapture& other = &capture == &displayCapture ? curveCapture : displayCapture;
            capture.editEngine = other.editEngine;
            capture.eco = other.eco;
            capture.analog = other.analog;
            capture.balanceLeftDb = other.balanceLeftDb;
            capture.balanceRightDb = other.balanceRightDb;
            capture.outputWidthDb = other.outputWidthDb;
            capture.outputGain = other.outputGain;
        }
        engineCopied = true;
    };
    // Only the active chain is read. capture.stereo records which one it was, so the reply
    // evaluates on the matching engine.
    if (stereoActive)
    {
        auto& h = dsp().stereo;
        take(DataRequest::DisplayEqResponse, displayCapture, h, stereoResponseEngine, h.displayResponseDue,
             h.displayGrid);
        take(DataRequest::EqCurve, curveCapture, h, stereoResponseEngine, h.curveResponseDue, h.curveGrid);
    }
    else
    {
        auto& h = dsp().mono;
        take(DataRequest::DisplayEqResponse, displayCapture, h, monoResponseEngine, h.displayResponseDue,
             h.displayGrid);
        take(DataRequest::EqCurve, curveCapture, h, monoResponseEngine, h.curveResponseDue, h.curveGrid);
    }
}

// Publishes the active chain's analyser bank: publishAll sends everything and publishChanges sends
// only what changed.
void OrvanelTessalyMAudioProcessor::publishAnalysers(bool everything)
{
    const bool stereoActive = dsp().stereoChainActive();
    const SpectrumAnalyserBank& bank = stereoActive ? dsp().stereo.analysers : dsp().mono.analysers;
    if (everything)
        analyserFeed.publishAll(bank, stereoActive);
    else
        analyserFeed.publishChanges(bank, stereoActive);
}

// Each reply is built from values already published or captured. An unknown id gets an empty var.
juce::var OrvanelTessalyMAudioProcessor::handleRequest(int id)
{
    switch (id)
    {
        case DataRequest::MonoInput: return monoInputReply.load() != 0;
        case DataRequest::Bypassed: return lastBypassed.load() != 0;
        case DataRequest::AnalyzerSource: return (int) analyzerSource.load();
        case DataRequest::Learning: return learning.load() != 0;
        case DataRequest::DisplayFrequencies:
        {
            // The grids are made with the analysers and never change: read where they lie.
            double values[kDisplayBands] = {};
            // The frequencies are read from the stereo bank's unit 0 whatever chain is active.
            // Entries beyond f.size() stay 0 because the buffer is zero-initialised.
            const auto& f = dsp().stereo.analysers.unit(0).displayGrid().frequencies;
            for (int i = 0; i < kDisplayBands && i < (int) f.size(); ++i)
                values[i] = f[(size_t) i];
            return makeDoubleVarArray400(values);
        }
        case DataRequest::DisplaySpectrum:
        {
            // Left uninitialised because levelsOf writes all kDisplayBands entries.
            double values[kDisplayBands];
            levelsOf(analyserFeed.lastDisplay(), 0, values);
            return makeDoubleVarArray400(values);
        }
        case DataRequest::BalanceSpectra:
        case DataRequest::WidthSpectra:
        {
            const AnalyserDisplaySnapshot& snapshot = analyserFeed.lastDisplay();
            // The reply is two halves of kDisplayBands values each. In stereo, Balance sends units
            // 1 and 2, and Width sends units 0 and 3. In mono, the first half is unit 0. The
            // second half repeats it for Balance and is -200 dB throughout for Width.
            double values[2 * kDisplayBands];
            if (snapshot.stereo)
            {
                levelsOf(snapshot, id == DataRequest::BalanceSpectra ? 1 : 0, values);
                levelsOf(snapshot, id == DataRequest::BalanceSpectra ? 2 : 3, values + kDisplayBands);
            }
            else
            {
                levelsOf(snapshot, 0, values);
                for (int i = 0; i < kDisplayBands; ++i)
                    values[kDisplayBands + i] = id == DataRequest::BalanceSpectra ? values[i] : -200.0;
            }
            return makeDoubleVarArray800(values);
        }
        case DataRequest::CurveFrequencies:
        {
            double values[kCurveBands] = {};
            const SpectrumAnalyser& unit = dsp().stereo.analysers.unit(1);
            const auto& curve = unit.curveGrid().frequencies;
            const auto& display = unit.displayGrid().frequencies;
            // The display frequencies are used when the curve grid is empty or has the display
            // grid's size; only otherwise is the curve grid's own list sent.
            const auto& source = (curve.empty() || curve.size() == display.size()) ? display : curve;
            for (int i = 0; i < kCurveBands && i < (int) source.size(); ++i)
                values[i] = source[(size_t) i];
            return makeDoubleVarArray50(values);
        }
        case DataRequest::LiveCurve:
        {
            double values[kCurveBands] = {};
            // Sends only each learned point's value, up to the shorter of the two lengths.
            // LearnedCurve sends the whole curve through LearnCurveVar instead.
            const LearnCurve& learned = analyserFeed.lastStatistics().learned;
            for (int k = 0; k < kCurveBands && k < LearnCurve::kPoints; ++k)
                values[k] = learned[k].value;
            return makeDoubleVarArray50(values);
        }
        case DataRequest::LearnedCurve: return LearnCurveVar::curveToVar(analyserFeed.lastStatistics().learned);
        case DataRequest::DisplayEqResponse: return displayResponseReply();
        case DataRequest::EqCurve: return eqCurveReply();
        default: return {};
    }
}

namespace
{
// An engine object's setters leave these gains to the refresh; the copy gets them here.
template <typename T> void bringGainsUpToDate(TessalyMEngine<T>& e)
{
    e.updateAutoGain();
    e.updateHighNonlinearity();
    e.updateLowNonlinearity();
}
} // namespace

// Evaluates the captured display response once per capture. A second call without a new capture
// returns an empty var. The reply always has kResponsePoints rows of five dB values: left, right,
// side, pre-left and pre-right. Each is offset by the captured balance or width, so a left
// magnitude of 2 (+6.02 dB) with balanceLeftDb -3 reads about 3.02. Rows past the grid's size stay
// 0.
juce::var OrvanelTessalyMAudioProcessor::displayResponseReply()
{
    ResponseCapture& c = displayCapture;
    if (! c.due)
        return {};
    c.due = false;

    double entries[kResponsePoints][5] = {};
    const ResponseGrid& grid = c.grid;
    const int n = juce::jmin(kResponsePoints, grid.size());
    if (c.stereo)
    {
        left.resize((size_t) n);
        right.resize((size_t) n);
        side.resize((size_t) n);
        preLeft.resize((size_t) n);
        preRight.resize((size_t) n);
        auto& e = stereoResponseEngine;
        // An edit engine's copy skipped the refresh, so the derived gains are recomputed before
        // evaluating.
        if (c.editEngine)
            bringGainsUpToDate(e);
        e.getChannelResponses(grid, left, right, side, &preLeft, &preRight, false, c.eco, c.analog, false);
        for (int k = 0; k < n; ++k)
        {
            entries[k][0] = magnitudeDb(left[(size_t) k]) + c.balanceLeftDb;
            entries[k][1] = magnitudeDb(right[(size_t) k]) + c.balanceRightDb;
            entries[k][2] = magnitudeDb(side[(size_t) k]) + c.outputWidthDb;
            entries[k][3] = magnitudeDb(preLeft[(size_t) k]) + c.balanceLeftDb;
            entries[k][4] = magnitudeDb(preRight[(size_t) k]) + c.balanceRightDb;
        }
    }
    else
    {
        // Mono fills columns 0 and 1 with the whole response and columns 3 and 4 with the pre
        // response. Column 2 stays 0.
        left.resize((size_t) n);
        preLeft.resize((size_t) n);
        auto& e = monoResponseEngine;
        if (c.editEngine)
            bringGainsUpToDate(e);
        e.getResponse(grid, left, &preLeft, false, c.analog);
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

// Evaluates the captured curve response once, with no pre response. The output gain multiplies the
// complex value before the dB conversion: |h| = 1 with outputGain 0.5 gives power 0.25, about
// -6.02 dB. Only the first kCurveBands points are sent, and any beyond the grid stay 0.
juce::var OrvanelTessalyMAudioProcessor::eqCurveReply()
{
    ResponseCapture& c = curveCapture;
    if (! c.due)
        return {};
    c.due = false;

    left.resize((size_t) c.grid.size());
    if (c.stereo)
    {
        if (c.editEngine)
            bringGainsUpToDate(stereoResponseEngine);
        stereoResponseEngine.getResponse(c.grid, left, nullptr, false, c.analog);
    }
    else
    {
        if (c.editEngine)
            bringGainsUpToDate(monoResponseEngine);
        monoResponseEngine.getResponse(c.grid, left, nullptr, false, c.analog);
    }

    double values[kCurveBands] = {};
    for (int k = 0; k < kCurveBands && k < (int) left.size(); ++k)
        values[k] = magnitudeDb(left[(size_t) k] * c.outputGain);
    return makeDoubleVarArray50(values);
}

// Returns an empty function for a non-array value. Otherwise the list is stored and the chain and
// its running rates are read under the callback lock. The grids are built outside the lock, and a
// closure is returned that installs them later. For example, a base rate of 48000 with
// oversampling 2 stores 96000.
std::function<void()> OrvanelTessalyMAudioProcessor::prepareResponseFrequencies(const juce::var& value)
{
    const auto* list = value.getArray();
    if (list == nullptr)
        return {};
    // The reply has room for one entry per display point; a longer list is cut there rather
    // than computing points nobody receives.
    const int count = juce::jmin(kResponsePoints, list->size());
    std::vector<double> frequencies((size_t) count);
    for (int i = 0; i < count; ++i)
        frequencies[(size_t) i] = (double) list->getReference(i);
    {
        // Kept for chains built later for other settings.
        std::lock_guard<std::mutex> lock(responseFrequenciesLock);
        responseFrequencies = frequencies;
    }

    // Which chain plays and at which rates its engines run only stand still under the callback
    // lock: read there in a moment, the points are made after it and swapped in under it again.
    // A chain taken over or prepared in between gets its points under the lock after all.
    struct Points
    {
        BuiltChain* chain = nullptr;
        double stereoRate = 0.0, monoRate = 0.0;
        std::vector<double> frequencies, stereoFrequencies, monoFrequencies;
        ResponseGrid stereoGrid, monoGrid;
    };
    auto points = std::make_shared<Points>();
    {
        const juce::ScopedLock sl(getCallbackLock());
        points->chain = chain.load(std::memory_order_relaxed);
        points->stereoRate = points->chain->stereo.baseRate * points->chain->stereo.oversamplingFactor;
        points->monoRate = points->chain->mono.baseRate * points->chain->mono.oversamplingFactor;
    }
    points->frequencies = std::move(frequencies);
    points->stereoFrequencies.reserve(kResponsePoints);
    points->stereoFrequencies = points->frequencies;
    points->monoFrequencies.reserve(kResponsePoints);
    points->monoFrequencies = points->frequencies;
    computeResponsePoints(points->stereoGrid, points->frequencies.data(), count, points->stereoRate);
    computeResponsePoints(points->monoGrid, points->frequencies.data(), count, points->monoRate);

    // If the chain or either rate changed since the capture, for instance after a switch to
    // oversampling 1, the prepared grids no longer fit. The playing chain then rebuilds from the
    // frequencies itself. Otherwise swapping installs the new vectors and grids, and the old ones
    // leave with points.
    return [this, points] {
        BuiltChain& playing = *chain.load(std::memory_order_relaxed);
        if (&playing != points->chain
            || playing.stereo.baseRate * playing.stereo.oversamplingFactor != points->stereoRate
            || playing.mono.baseRate * playing.mono.oversamplingFactor != points->monoRate)
        {
            playing.setResponseFrequencies(points->frequencies.data(), (int) points->frequencies.size());
            return;
        }
        playing.stereo.displayFrequencies.swap(points->stereoFrequencies);
        std::swap(playing.stereo.displayGrid, points->stereoGrid);
        playing.mono.displayFrequencies.swap(points->monoFrequencies);
        std::swap(playing.mono.displayGrid, points->monoGrid);
    };
}

// Only these two commands are intercepted; everything else, and a reset while no blocks come, goes
// to DataInterface::prepareCommand.
std::function<void()> OrvanelTessalyMAudioProcessor::prepareCommand(int id, const juce::var& value)
{
    switch (id)
    {
        case DataCommand::SetResponseFrequencies: return prepareResponseFrequencies(value);
        case DataCommand::ResetLearnStatistics:
            // The statistics are gathered by the blocks: while they come, the next one starts
            // them again before it adds to them, and the lock is not taken at all.
            if (areBlocksComing())
            {
                statisticsResetWanted.store(true);
                return {};
            }
            break;
        default: break;
    }
    return DataInterface::prepareCommand(id, value);
}

// A reset clears the pending flag and restarts the active bank's statistics. SetLearning stores
// the flag and reapplies the analyser stereo mode, which takes learning into account. The two
// Request commands only mark the response as due, and the next capture picks it up.
void OrvanelTessalyMAudioProcessor::handleCommand(int id, const juce::var& value)
{
    switch (id)
    {
        case DataCommand::ResetLearnStatistics:
        {
            statisticsResetWanted.store(false);
            SpectrumAnalyserBank& bank = dsp().stereoChainActive() ? dsp().stereo.analysers : dsp().mono.analysers;
            bank.resetStatistics();
            // No block runs: the restarted statistics reach the requesters at once.
            publishAnalysers(false);
            return;
        }
        case DataCommand::SetLearning:
        {
            learning = (bool) value ? 1 : 0;
            applyAnalyzerStereoMode();
            return;
        }
        case DataCommand::RequestDisplayEqResponse: dsp().requestDisplayResponse(); return;
        case DataCommand::RequestEqCurve: dsp().requestCurveResponse(); return;
        default: return;
    }
}
} // namespace orv
