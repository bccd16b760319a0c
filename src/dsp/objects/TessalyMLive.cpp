/*
 * Wraps one engine object for live use with five engines. Setters change editEngine under
 * paramMutex and raise dirty. A refresh, serialised by refreshMutex, copies editEngine into
 * scratchEngine, designs the correction FIRs there outside the parameter lock, and copies the
 * result into handoffEngine under handoffMutex, raising ready. On the audio thread, runWithHandOff
 * takes the handed-off engine only when no crossfade is running. The old engine moves to
 * previousEngine, and the two are blended linearly over 20 ms. setSampleRate and reset allocate
 * and size things, so they run off the audio thread.
 */
#include "dsp/objects/TessalyMLive.h"

#include <cmath>
#include <memory>
#include <mutex>

#include "dsp/FftSize.h"
#include "dsp/engine/EngineStageSetters.h"

namespace orv
{
namespace
{
// A band frequency, as a fraction of the rate, at or above which the band is marked high. At 48
// kHz that is 18720 Hz.
constexpr double kHighBandFraction = 0.39;

// Rounds up to whole frames. Zero, negative and NaN input all give 0: 0.02 s at 44100 Hz gives
// 882.
uint32_t ceilFrames(double frames) { return frames > 0.0 ? uint32_t(std::ceil(frames)) : 0u; }
} // namespace

// setSampleRate here also prepares the designer and reserves the design workspace, which the
// constructor's refresh then needs.
template <typename T>
TessalyMLive<T>::TessalyMLive(int highBandModeIn, double correctionSecondsIn)
    : highBandMode(highBandModeIn), correctionSeconds(correctionSecondsIn)
{
    editEngine.initLiveEngine();
    handoffEngine.initLiveEngine();
    audioEngine.initLiveEngine();
    previousEngine.initLiveEngine();
    scratchEngine.initLiveEngine();
    setSampleRate(44100.0);
    // The object starts with a complete engine waiting for the audio thread.
    dirty.store(1);
    refresh();
}

// Caller holds paramMutex. With updates deferred, the auto gain is left for the refresh, which
// updates it on scratchEngine anyway.
template <typename T> void TessalyMLive<T>::publish(TessalyMEngine<T>& edit)
{
    if (! edit.deferUpdates)
        edit.updateAutoGain();
    dirty.store(1);
}

// Shared path for the settings that go through a whole-struct comparison. An identical request
// does nothing, and a changed one is stored, applied to editEngine and published under one lock.
template <typename T>
template <typename Params, typename Apply>
void TessalyMLive<T>::applyIfChanged(Params& pending, const Params& wanted, Apply&& apply)
{
    std::lock_guard<RecursivePiMutex> lock(paramMutex);
    if (wanted == pending)
        return;
    pending = wanted;
    apply();
    publish(editEngine);
}

// The enable flag alone: it raises dirty without the auto-gain update that publish does.
template <typename T> void TessalyMLive<T>::setBandEnabled(int band, bool on)
{
    if (band < 0 || band >= EqParameterSet::kBands)
        return;
    std::lock_guard<RecursivePiMutex> lock(paramMutex);
    BandParams& pending = pendingParams.bands[band];
    const uint8_t value = on ? 1 : 0;
    if (pending.on == value)
        return;
    pending.on = value;
    applyBandEnabled(editEngine, band, on);
    dirty.store(1);
}

template <typename T> void TessalyMLive<T>::setBand(int band, const BandParams& params)
{
    if (band < 0 || band >= EqParameterSet::kBands)
        return;
    std::lock_guard<RecursivePiMutex> lock(paramMutex);
    BandParams& pending = pendingParams.bands[band];
    if (params.sameDesign(pending))
        return;
    // The enable flag is kept from the pending set, so only setBandEnabled changes it.
    const uint8_t on = pending.on;
    pending = params;
    pending.on = on;
    designBand(band);
    dirty.store(1);
}

// Caller holds paramMutex. The band is applied to editEngine and its high flag is set the same way
// in all five units.
template <typename T> void TessalyMLive<T>::designBand(int band)
{
    const BandParams& b = pendingParams.bands[band];
    applyBand(editEngine, band, b);
    // Bands near half the rate come from the Live correction, which restores their analog shape.
    const uint8_t high = (highBandMode != 0 && b.frequency >= kHighBandFraction) ? 1 : 0;
    for (auto* unit : { &editEngine.unitA, &editEngine.unitB, &editEngine.unitC, &editEngine.unitD })
        unit->highBand[band] = high;
    editEngine.unitE.highBand[band] = high;
}

// As with the band setters, this raises dirty without publishing, so the edit engine's auto gain
// is not updated here.
template <typename T> void TessalyMLive<T>::setCenterFilter(int type, int on, double amount)
{
    std::lock_guard<RecursivePiMutex> lock(paramMutex);
    const CenterFilterParams wanted{ uint32_t(on), uint32_t(type), amount };
    if (wanted == pendingParams.center)
        return;
    pendingParams.center = wanted;
    applyCenterFilter(editEngine, type, on, amount);
    dirty.store(1);
}

template <typename T> void TessalyMLive<T>::setLowPass(uint32_t slope, bool on, double frequency)
{
    std::lock_guard<RecursivePiMutex> lock(paramMutex);
    LowPassParams wanted{ on ? 1u : 0u, slope, frequency };
    if (wanted == pendingParams.lowPass)
        return;
    pendingParams.lowPass = wanted;
    applyLowPass(editEngine, slope, on, frequency);
    // The low-pass goes through the correction only in high-band mode.
    editEngine.viaCorrection = highBandMode != 0 ? 1 : 0;
    dirty.store(1);
}

template <typename T>
void TessalyMLive<T>::setHighPass(uint32_t slope, int mode, bool ellipticalOn, double frequency,
                                  double ellipticalFrequency)
{
    applyIfChanged(pendingParams.highPass,
                   HighPassParams{ mode, slope, frequency, uint8_t(ellipticalOn ? 1 : 0), ellipticalFrequency },
                   [&] { editEngine.setHighPass(slope, mode, ellipticalOn, frequency, ellipticalFrequency); });
}

template <typename T> void TessalyMLive<T>::setLowNonlinearity(bool on, int mode, double amount, double frequency)
{
    const NonlinearityParams wanted{ uint8_t(on ? 1 : 0), uint32_t(mode), amount, frequency };
    applyIfChanged(pendingParams.lowNonlinearity, wanted,
                   [&] { editEngine.setLowNonlinearity(on, mode, amount, frequency); });
}

template <typename T> void TessalyMLive<T>::setHighNonlinearity(bool on, int mode, double amount, double frequency)
{
    const NonlinearityParams wanted{ uint8_t(on ? 1 : 0), uint32_t(mode), amount, frequency };
    applyIfChanged(pendingParams.highNonlinearity, wanted,
                   [&] { editEngine.setHighNonlinearity(on, mode, amount, frequency); });
}

template <typename T> void TessalyMLive<T>::setSumDiffMode(bool on)
{
    // Kept before trying, so a refresh holding the lock right now, or the next one, finds it.
    requestedSumDiff.store(on ? kSumDiffOn : kSumDiffOff);
    // Never waits for the lock. If the lock is busy, raising dirty makes the refresh apply the
    // stored request. If it is taken, dirty rises only when the mode really changed.
    std::unique_lock<RecursivePiMutex> lock(paramMutex, std::try_to_lock);
    if (! lock.owns_lock() || applyRequestedSumDiff())
        dirty.store(1);
}

template <typename T> bool TessalyMLive<T>::applyRequestedSumDiff()
{
    // Consumes the request, so a request is applied once. 0 means none is waiting.
    const uint8_t requested = requestedSumDiff.exchange(0);
    if (requested == 0)
        return false;
    const uint8_t value = requested == kSumDiffOn ? 1 : 0;
    if (editEngine.sumDiffMode == value)
        return false;
    editEngine.sumDiffMode = value;
    // A band never set has no gain yet; the dispatch designs it with the flag in place.
    for (int band = 0; band < EqParameterSet::kBands; ++band)
        if (pendingParams.bands[band].gain > 0.0)
            designBand(band);
    // True only when the flag changed and the bands were redesigned.
    return true;
}

template <typename T> void TessalyMLive<T>::setAutoGain(bool on, bool sideOn)
{
    std::lock_guard<RecursivePiMutex> lock(paramMutex);
    editEngine.autoGainOn = on ? 1 : 0;
    editEngine.sideAutoGainOn = sideOn ? 1 : 0;
    publish(editEngine);
}

template <typename T> void TessalyMLive<T>::setAutoGainIncludesFilters(bool on)
{
    std::lock_guard<RecursivePiMutex> lock(paramMutex);
    editEngine.autoGainIncludesFilters = on ? 1 : 0;
    publish(editEngine);
}

// The lock keeps the copy from seeing a setter's change half made.
template <typename T> void TessalyMLive<T>::copyEditEngine(TessalyMEngine<T>& into)
{
    std::lock_guard<RecursivePiMutex> lock(paramMutex);
    into.assignStages(editEngine);
}

// Blocks for both the refresh lock and the parameter lock, and builds whatever is pending.
template <typename T> void TessalyMLive<T>::refresh()
{
    std::lock_guard<RecursivePiMutex> serial(refreshMutex);
    refreshLocked(nullptr, true);
}

// Returns false at once while another refresh runs. It returns true only when an engine was handed
// over.
template <typename T> bool TessalyMLive<T>::tryRefresh(const std::atomic<bool>* stopRequest)
{
    if (! refreshMutex.try_lock())
        return false;
    const bool handedOver = refreshLocked(stopRequest, false);
    refreshMutex.unlock();
    return handedOver;
}

template <typename T> bool TessalyMLive<T>::refreshLocked(const std::atomic<bool>* stopRequest, bool mayWait)
{
    // Nothing pending: no work and no hand-off.
    if (dirty.load() == 0)
        return false;
    // Giving up leaves the change pending, so whoever refreshes next builds it.
    auto giveUp = [this] {
        // Clears the stop pointer so later stopRequested calls do not read a request that belongs
        // to this call.
        stopRequest_ = nullptr;
        dirty.store(1);
        return false;
    };
    {
        // Taken before the change is: a refresh that cannot have the settings leaves the flag
        // raised all along, so nobody waiting for it to fall takes the change as handed over.
        std::unique_lock<RecursivePiMutex> lock(paramMutex, std::defer_lock);
        // In the no-wait mode a busy parameter lock gives up with dirty still raised.
        if (mayWait)
            lock.lock();
        else if (! lock.try_lock())
            return false;
        // Cleared only under the parameter lock. A setter that runs after the copy raises dirty
        // again, so its change goes to the next refresh.
        uint32_t expected = 1;
        if (! dirty.compare_exchange_strong(expected, 0))
            return false;
        stopRequest_ = stopRequest;
        applyRequestedSumDiff();
        // The snapshot of parameters and the engine copy are taken together under the lock.
        // Everything after this works on scratchEngine alone.
        currentParams = pendingParams;
        scratchEngine.assignStages(editEngine);
    }
    if (stopRequested())
        return giveUp();
    // The longest step. Setters are free to run meanwhile, as the parameter lock is already
    // released.
    designCorrection(scratchEngine);
    if (stopRequested())
        return giveUp();
    scratchEngine.updateAutoGain();
    scratchEngine.updateHighNonlinearity();
    scratchEngine.updateLowNonlinearity();
    stopRequest_ = nullptr;
    {
        std::lock_guard<RecursivePiMutex> lock(handoffMutex);
        handoffEngine.assign(scratchEngine);
        // ready is raised while the lock is still held. An audio thread that sees it early fails
        // its try_lock, raises ready again and retries on the next block.
        ready.store(1);
    }
    return true;
}

// Runs on the audio thread. A new engine is taken only between crossfades, so an offer made during
// a crossfade waits until it ends.
template <typename T> template <typename Run> void TessalyMLive<T>::runWithHandOff(SampleBlock<T>& block, Run&& run)
{
    if (crossfadePos_ >= crossfadeLength_)
    {
        uint32_t expected = 1;
        // Claims the offer. Only one block can take it.
        if (ready.compare_exchange_strong(expected, 0))
        {
            // Never wait on the audio thread: a refresh that is copying right now hands over
            // its engine at the next block instead.
            if (handoffMutex.try_lock())
            {
                // previousEngine gets the running engine's configuration and then its running
                // state, so it goes on producing the old output while audioEngine switches to the
                // handed-off configuration.
                previousEngine.assign(audioEngine);
                previousEngine.carryStateFrom(audioEngine);
                audioEngine.assign(handoffEngine);
                crossfadePos_ = 0;
                handoffMutex.unlock();
            }
            else
            {
                // The offer goes back, so the next block tries again.
                ready.store(1);
            }
        }
    }
    if (crossfadePos_ >= crossfadeLength_)
    {
        run(audioEngine, block);
        return;
    }
    // The input is copied before the new engine overwrites the block in place, so both engines
    // process the same input.
    SampleBlock<T> oldOut;
    oldOut.count = block.count;
    for (int i = 0; i < block.count; ++i)
        oldOut[i] = block[i];
    run(audioEngine, block);
    run(previousEngine, oldOut);
    const double length = double(crossfadeLength_);
    for (int i = 0; i < block.count; ++i)
    {
        if (crossfadePos_ < crossfadeLength_)
        {
            // t runs from 0 up: with 882 frames, the first sample is all old output and the last
            // blended one is 881/882 new. Samples after the crossfade ends within the block keep
            // the new output as they are.
            const double t = double(crossfadePos_) / length;
            block[i] = block[i] * t + oldOut[i] * (1.0 - t);
            ++crossfadePos_;
        }
    }
}

// The stereo engine runs its corrected path. The mono engine runs its plain block path.
template <typename T> void TessalyMLive<T>::process(SampleBlock<T>& block)
{
    runWithHandOff(block, [](TessalyMEngine<T>& e, SampleBlock<T>& b) {
        if constexpr (std::is_same_v<T, S_Sample>)
            e.processCorrected(b);
        else
            e.processBlock(b);
    });
}

template <typename T> void TessalyMLive<T>::processLive(SampleBlock<T>& block)
{
    runWithHandOff(block, [](TessalyMEngine<T>& e, SampleBlock<T>& b) { e.processCorrectedLive(b); });
}

template <typename T> bool TessalyMLive<T>::setSampleRate(double rate, const std::atomic<bool>* stopRequest)
{
    // Only three engines are set directly. previousEngine and scratchEngine take their settings by
    // assignment from these.
    for (TessalyMEngine<T>* e : { &audioEngine, &editEngine, &handoffEngine })
    {
        if (stopRequest != nullptr && stopRequest->load())
            return false;
        e->setSampleRate(rate, 1.0);
    }
    if (stopRequest != nullptr && stopRequest->load())
        return false;
    // Setting the position to the length marks no crossfade as running.
    crossfadeLength_ = crossfadePos_ = ceilFrames(0.02 * rate);

    const uint32_t n = ceilFrames(correctionSeconds * rate);
    // With no correction time, size 1 is asked for, which prepare raises to 2, giving M = 1.
    const uint32_t size = n == 0 ? 1 : FftSize(2 * n);
    {
        // Taken so that no refresh designs while the workspace is being resized.
        std::lock_guard<RecursivePiMutex> serial(refreshMutex);
        designer.prepare(size, rate);
        // Room for every design at this rate: M + 1 grid points, FIRs of up to N values.
        const uint32_t m = designer.halfSize();
        for (Response& r : workspace.responses)
            r.reserve(m + 1);
        // M + 1 unit values.
        workspace.unity.assign(m + 1, std::complex<double>(1.0, 0.0));
        // 2M is N, the longest design: the phase-difference FIR has N values and the minimum-phase
        // FIR has M.
        workspace.minimumPhase.coefficients.reserve(2 * m);
        workspace.phaseDifference.coefficients.reserve(2 * m);
    }

    std::lock_guard<RecursivePiMutex> lock(paramMutex);
    const CenterFilterParams& c = pendingParams.center;
    // The centre filter is redesigned for the new rate from the pending parameters.
    editEngine.centerFade.off = c.on ? 0 : 1;
    if (editEngine.instantSwitching)
        editEngine.centerFade.settle();
    if (c.on)
        editEngine.center.design(int(c.type), c.amount);
    publish(editEngine);
    return true;
}

template <typename T> bool TessalyMLive<T>::reset(const std::atomic<bool>* stopRequest)
{
    // A null stop request never stops.
    auto stopped = [stopRequest] { return stopRequest != nullptr && stopRequest->load(); };
    {
        std::lock_guard<RecursivePiMutex> serial(refreshMutex);
        // Builds and hands over any pending change first, waiting for the locks, so the engine put
        // in place below is up to date.
        refreshLocked(stopRequest, true);
    }
    if (stopped())
        return false;
    {
        std::lock_guard<RecursivePiMutex> lock(handoffMutex);
        // Sizes that follow a rate change (FIR histories, convolver blocks, mid delays) are set
        // here, off the audio thread; FIR coefficient room covers the longest design.
        const uint32_t longest = 2 * designer.halfSize();
        // The hand-off engine is installed directly, with no crossfade.
        audioEngine.assign(handoffEngine);
        // The running engine is the offered one now: taking the offer again would crossfade
        // two identical engines for the whole crossfade at twice the cost. A later refresh
        // offers its engine again under this lock.
        ready.store(0);
        if (stopped())
            return false;
        // previousEngine is given the same settings, so its sizes match for the reservation below
        // and for later crossfades.
        previousEngine.assign(audioEngine);
        // A stop between these steps returns false and leaves the remaining engines unreserved.
        for (TessalyMEngine<T>* e : { &audioEngine, &previousEngine, &handoffEngine, &scratchEngine })
        {
            if (stopped())
                return false;
            e->correction.reserveTaps(longest);
        }
        // Only the running and offered engines are zeroed. previousEngine takes fresh state from
        // audioEngine at the next hand-off.
        for (TessalyMEngine<T>* e : { &audioEngine, &handoffEngine })
        {
            e->resetState();
            e->correction.clearState();
        }
    }
    // Any crossfade in progress is dropped.
    crossfadePos_ = crossfadeLength_;
    return true;
}

// Designs the correction of an engine copy into its correction stage. It runs inside a refresh,
// and a stop request checked between designs ends it early, leaving the design partly updated.
// refreshLocked then sees the same request and discards the engine.
template <typename T> void TessalyMLive<T>::designCorrection(TessalyMEngine<T>& e)
{
    const ResponseGrid& grid = designer.grid();
    const uint32_t m = designer.halfSize();
    EngineCorrection<T>& c = e.correction;
    // Uses the responses and the FIR result reserved by setSampleRate, so designs at the same rate
    // need no new allocation.
    Response* r = workspace.responses;
    CorrectionDesigner::MinimumPhaseResult& fir = workspace.minimumPhase;
    if constexpr (std::is_same_v<T, S_Sample>)
    {
        Response &l0 = r[0], &r0 = r[1], &s0 = r[2], &l1 = r[3], &r1 = r[4], &s1 = r[5];
        // Each pair of calls differs only in one flag. The first set is the response to remove,
        // and the second is the one to reach.
        e.getChannelResponses(grid, l0, r0, s0, nullptr, nullptr, true, false, false, false);
        e.getChannelResponses(grid, l1, r1, s1, nullptr, nullptr, true, false, true, false);
        designer.designMinimumPhaseFir(l0, l1, fir);
        // Each design overwrites workspace.minimumPhase, so each FIR is initialised from it before
        // the next design runs.
        c.leftFir.init(fir.coefficients.data(), fir.taps, m);
        if (stopRequested())
            return;
        designer.designMinimumPhaseFir(r0, r1, fir);
        c.rightFir.init(fir.coefficients.data(), fir.taps, m);
        c.separateChannels = 1;
        // The FFT convolvers get the kernel only when the engine uses them.
        if (c.useFft)
        {
            c.leftConvolver.setKernel(c.leftFir.coefficients(), c.leftFir.taps());
            c.rightConvolver.setKernel(c.rightFir.coefficients(), c.rightFir.taps());
        }
        if (stopRequested())
            return;
        if (! e.sideUnitIdle)
        {
            designer.designMinimumPhaseFir(s0, s1, fir);
            c.sideFir.init(fir.coefficients.data(), fir.taps, m);
            c.sideStage = 1;
            if (c.useFft)
            {
                c.sideConvolver.setKernel(c.sideFir.coefficients(), c.sideFir.taps());
                // Mid is delayed by the side convolver's block size plus M/2.
                c.midDelay.setLength(c.sideConvolver.blockSize() + m / 2);
            }
        }
        else
        {
            // No taps: the hand-off engines then carry no stale side design.
            c.sideFir.init(nullptr, 0, m);
            c.sideStage = 0;
        }
    }
    else
    {
        // Mono designs a single joint FIR from the digital response to the analog one.
        Response &digital = r[0], &analog = r[1];
        e.getResponse(grid, digital, nullptr, true, false);
        e.getResponse(grid, analog, nullptr, true, true);
        designer.designMinimumPhaseFir(digital, analog, fir);
        c.jointFir.init(fir.coefficients.data(), fir.taps, m);
        c.separateChannels = 0;
        if (c.useFft)
            c.jointConvolver.setKernel(c.jointFir.coefficients(), c.jointFir.taps());
        c.sideStage = 0;
    }
}

// Explicit instantiations for mono and stereo.
template class TessalyMLive<double>;
template class TessalyMLive<S_Sample>;
} // namespace orv
