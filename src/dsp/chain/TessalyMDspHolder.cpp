/*
 * Drives one chain, stereo or one-channel depending on T, at a base rate. planFor chooses the
 * oversampling factor and latency for a quality. prepare then selects the matching resampling
 * stage, sets up the bare engine, the Mixed Phase object or the Live object, readies the analysers
 * and fades, and sizes the delays that keep the dry signal aligned. processCheckedBlock up-samples
 * each block into one slice per factor, runs the engine on every slice and down-samples the
 * result; in residual mode only the difference the engine made goes back through the filters. The
 * setters use activeObject to pick their target, the same choice of object that processing makes,
 * and a quality change must go through prepare and then reset.
 */
#include "dsp/chain/TessalyMDspHolder.h"

#include <cmath>
#include <mutex>

#include "dsp/engine/EngineStageSetters.h"
#include "dsp/stages/EcoStages.h"
#include "dsp/stages/ExciterKernel.h"
#include "dsp/FftSize.h"
#include "dsp/resampling/LowpassKernel.h"

namespace orv
{
namespace
{
uint32_t roundedFrames(double seconds, double rate)
{
    // The duration is rounded to the nearest frame, and a result that is not positive becomes 0.
    // For example, 0.036 s at 48000 Hz gives floor(1728.5) = 1728.
    const double frames = std::floor(seconds * rate + 0.5);
    return frames > 0.0 ? uint32_t(frames) : 0u;
}

// The correction the stereo Mixed Phase object designs at an engine rate: its half size M, and
// the block size of convolvers set up for 2M.
void mixedPhaseCorrectionSizes(double engineRate, uint32_t& convolverSize, uint32_t& halfSize)
{
    const double n = std::ceil(0.0058 * engineRate);
    const uint32_t count = n > 0.0 ? uint32_t(n) : 0u;
    // A count of zero gives a full size of 1, so halfSize is 0 and the convolver size is 1.
    // Otherwise the full size is FftSize of twice the count, and M is half of it.
    const uint32_t fullSize = count == 0 ? 1u : FftSize(2 * count);
    halfSize = fullSize / 2;
    convolverSize = 2 * halfSize == 0 ? 1u : FftSize(2 * halfSize);
}

template <typename T> void copyFrames(const SampleBlock<T>& from, SampleBlock<T>& to)
{
    for (int i = 0; i < from.count; ++i)
        to.frames[i] = from.frames[i];
    to.count = from.count;
}
} // namespace

// The analyser bank's input gain is chosen by whether this chain is stereo.
template <typename T> TessalyMDspHolder<T>::TessalyMDspHolder() : analysers(SpectrumAnalyserBank::inputGainFor(kStereo))
{
    // The resampling stages for every factor and quality are built once here; prepare only selects
    // among them.
    x4_689.init(689, 8, 4);
    x2_47.init(47);
    x8_1377.init(1377, 16, 8);
    x4_93.init(93, 8, 4);
    x2_33.init(33);

    for (int i = 0; i < 4; ++i)
    {
        analysers.unit(i).integrationMode = 4;
        analysers.unit(i).statisticsOn = false;
    }
    // Unit 0 has a histogram, and in the stereo chain unit 3 has one too.
    analysers.unit(0).histogramOn = true;
    if (kStereo)
        analysers.unit(3).histogramOn = true;
    analysers.sideOn = true;
    analysers.fedByMono = ! kStereo;
    // Fed on the audio thread: a completed frame's transforms and conversions spread over the
    // blocks that fill the next frame rather than landing on one block.
    analysers.setSpreadFrameWork(true);

    // The bypass fade starts at position 1600 of a length of 1600 with off cleared; prepare sets
    // its length from the rate.
    output.bypassFade.length = 1600;
    output.bypassFade.position = 1600;
    output.bypassFade.off = 0;

    curveFrequencies = analysers.unit(1).curveGrid().frequencies;

    lowExciter.bank.init(18, true, 440.0);
    lowExciterFade.length = 1600;
    lowExciterFade.position = 0;
    lowExciterFade.off = 1;
}

template <typename T>
uint32_t TessalyMDspHolder<T>::mixedPhaseCorrectionFrames(bool useFft, uint32_t convolverSize, uint32_t halfSize)
{
    // By FFT: three convolver blocks, the convolution's own block and the centred phase FIRs of
    // the channels and of the side, which the mid waits for. Direct: the centred FIRs of 2M.
    return useFft ? (3 * convolverSize) & ~1u : 2 * halfSize;
}

template <typename T> std::vector<double> TessalyMDspHolder<T>::makeLowpassKernel(uint32_t n, double divisor)
{
    return orv::makeLowpassKernel(n, divisor);
}

template <typename T>
typename TessalyMDspHolder<T>::Plan TessalyMDspHolder<T>::planFor(uint32_t quality, uint32_t mixedPhaseMode,
                                                                  double rate)
{
    Plan plan;
    // Live keeps the default plan and runs at the base rate.
    if (quality == kQualityLive)
        return plan;
    const bool insane = quality == kQualityInsane;
    // Below 50 kHz the factor is 4, or 8 for Insane, residual mode is on, and the latency is (344
    // + 344) / 4 = 172 base-rate samples. Below 100 kHz the factor is 2 or 4 with a latency of 23.
    // At higher rates it is 1 or 2, with a latency of 0 or 15.
    if (rate < 50000.0)
    {
        plan.factor = insane ? 8 : 4;
        plan.latency = (688 / 2 + 689 / 2) / 4;
        plan.residual = true;
    }
    else if (rate < 100000.0)
    {
        plan.factor = insane ? 4 : 2;
        plan.latency = 24 - 1;
    }
    else
    {
        plan.factor = insane ? 2 : 1;
        plan.latency = insane ? 16 - 1 : 0;
    }
    // Only Precise and Insane with a non-zero mode use Mixed Phase, and only the stereo chain adds
    // its correction.
    const bool mixedPhase = (quality == kQualityPrecise || insane) && mixedPhaseMode != 0;
    if (kStereo && mixedPhase)
    {
        uint32_t convolverSize = 0, halfSize = 0;
        mixedPhaseCorrectionSizes(rate * plan.factor, convolverSize, halfSize);
        uint32_t frames = mixedPhaseCorrectionFrames(true, convolverSize, halfSize);
        // The correction frames are rounded up to a multiple of the factor so they add whole
        // base-rate samples. With factor 4 and 4098 frames the pad is 2, which gives 4100 frames
        // and 1025 more samples of latency.
        if (plan.factor >= 2 && frames % plan.factor != 0)
        {
            plan.mixedPhasePad = plan.factor - frames % plan.factor;
            frames += plan.mixedPhasePad;
        }
        plan.mixedPhaseFrames = frames;
        plan.latency += frames / plan.factor;
    }
    return plan;
}

template <typename T> bool TessalyMDspHolder<T>::prepare(double rate, const std::atomic<bool>* stopRequest)
{
    auto stopped = [stopRequest] { return stopRequest != nullptr && stopRequest->load(); };
    // The plan is taken with mode 0, so its latency leaves out the Mixed Phase correction. That
    // part is added below from the sizes the prepared object actually uses.
    const Plan plan = planFor(quality, 0, rate);
    oversamplingFactor = plan.factor;
    residualMode = plan.residual;
    if (quality == kQualityLive)
    {
        if (! live.setSampleRate(rate, stopRequest))
            return false;
    }
    else
    {
        const bool insane = quality == kQualityInsane;
        // Only the pointer for the chosen factor is updated, and factor 1 uses none of them.
        if (plan.factor == 8)
            stage8 = &x8_1377;
        else if (plan.factor == 4)
            stage4 = insane ? &x4_93 : &x4_689;
        else if (plan.factor == 2)
            stage2 = insane ? &x2_33 : &x2_47;
        // The engine runs at the oversampled rate; only Eco passes the factor as the second
        // argument, and every other quality passes 1.
        engine.setSampleRate(rate * plan.factor, quality == kQualityEco ? double(plan.factor) : 1.0);
        engine.excitersRun = quality == kQualityEco ? 0 : 1;
        if (! mixedPhase.setSampleRate(rate * plan.factor, stopRequest))
            return false;
    }

    // With a stop request raised, prepare gives up between steps and leaves a half-prepared state.
    if (stopped())
        return false;
    if (! analysers.prepare(rate, stopRequest))
        return false;
    if (stopped())
        return false;
    curveFrequencies = analysers.unit(1).curveGrid().frequencies;
    const double engineRate = rate * plan.factor;
    // Both response grids are rebuilt at the engine rate, the oversampled one.
    computeResponsePoints(displayGrid, displayFrequencies.data(), int(displayFrequencies.size()), engineRate);
    computeResponsePoints(curveGrid, curveFrequencies.data(), int(curveFrequencies.size()), engineRate);

    output.bypassFade.length = roundedFrames(0.036, rate);
    output.bypassFade.settle();

    lowExciter.bank.design(rate);
    lowExciter.crossfadeLength = roundedFrames(0.02, rate);
    lowExciterFade.setLength(roundedFrames(0.05, rate));
    // baseRate is kept so that setDisplayFrequencies can later rebuild its points at baseRate *
    // oversamplingFactor.
    baseRate = rate;

    // The stereo Mixed Phase object's correction delays its output; the dry path of residual
    // mode waits as long, and the total is padded to whole base-rate samples. The one-channel
    // object runs no correction.
    uint32_t mixedFrames = 0;
    uint32_t pad = 0;
    latency = plan.latency;
    if (kStereo && usesMixedPhase())
    {
        const EngineCorrection<T>& c = mixedPhase.editEngine.correction;
        mixedFrames =
            mixedPhaseCorrectionFrames(mixedPhase.useFftConvolution != 0, c.useFft ? c.jointConvolver.blockSize() : 0,
                                       mixedPhase.correctionHalfSize());
        const uint32_t factor = oversamplingFactor;
        if (factor >= 2 && mixedFrames % factor != 0)
            pad = factor - mixedFrames % factor;
        mixedFrames += pad;
        latency += mixedFrames / factor;
    }
    mixedPhasePadOn = pad != 0;
    mixedPhasePad.setLength(pad);
    // mixedPhaseDryDelay runs over the whole up-sampled buffer, so its length counts oversampled
    // frames, pad included.
    mixedPhaseDryDelay.setLength(mixedFrames);

    // Both delays take the whole latency, the plan's part plus the correction, in base-rate
    // samples.
    residualDelay.setLength(latency);
    dryDelay.setLength(latency);
    return true;
}

template <typename T> bool TessalyMDspHolder<T>::reset(const std::atomic<bool>* stopRequest)
{
    for (PolyphaseSet<T>* set : { &x4_689, &x8_1377, &x4_93 })
        set->reset();
    x2_47.reset();
    x2_33.reset();
    residualDelay.clear();
    dryDelay.clear();
    engine.resetState();
    // If either object gives up, the analysers, the fades, the exciter and the Mixed Phase delays
    // below stay uncleared.
    if (! live.reset(stopRequest) || ! mixedPhase.reset(stopRequest))
        return false;
    analysers.reset();
    output.bypassFade.settle();
    lowExciter.resetState();
    lowExciterFade.settle();
    mixedPhasePad.clear();
    mixedPhaseDryDelay.clear();
    return true;
}

template <typename T> TessalyMLive<T>* TessalyMDspHolder<T>::activeObject()
{
    // A null result means the bare engine serves this quality; the setters and refreshes below
    // branch on it.
    if (quality == kQualityLive)
        return &live;
    if (usesMixedPhase())
        return &mixedPhase;
    return nullptr;
}

template <typename T> void TessalyMDspHolder<T>::refreshActiveObject(const std::atomic<bool>* stopRequest)
{
    if (TessalyMLive<T>* object = activeObject())
        object->tryRefresh(stopRequest);
}

template <typename T> bool TessalyMDspHolder<T>::needsRefresh()
{
    const TessalyMLive<T>* object = activeObject();
    // The bare engine never reports a pending refresh.
    return object != nullptr && object->isDirty();
}

template <typename T> const TessalyMEngine<T>& TessalyMDspHolder<T>::runningEngine() const
{
    if (quality == kQualityLive)
        return live.audioEngine;
    if (usesMixedPhase())
        return mixedPhase.audioEngine;
    return engine;
}

template <typename T> bool TessalyMDspHolder<T>::copyEngineSettings(TessalyMEngine<T>& into)
{
    // True when the settings come from an object's edit engine; false when only the bare engine's
    // stages are copied.
    if (TessalyMLive<T>* object = activeObject())
    {
        object->copyEditEngine(into);
        return true;
    }
    into.assignStages(engine);
    return false;
}

template <typename T> void TessalyMDspHolder<T>::setBandEnabled(int band, bool on)
{
    if (TessalyMLive<T>* object = activeObject())
    {
        object->setBandEnabled(band, on);
        return;
    }
    applyBandEnabled(engine, band, on);
}

template <typename T> void TessalyMDspHolder<T>::setBand(int band, const BandParams& params)
{
    if (TessalyMLive<T>* object = activeObject())
    {
        object->setBand(band, params);
        return;
    }
    applyBand(engine, band, params);
}

template <typename T> void TessalyMDspHolder<T>::setCenterFilter(const CenterFilterParams& params)
{
    if (TessalyMLive<T>* object = activeObject())
        object->setCenterFilter(int(params.type), int(params.on), params.amount);
    else
        applyCenterFilter(engine, int(params.type), int(params.on), params.amount);
}

template <typename T> void TessalyMDspHolder<T>::setLowPass(const LowPassParams& params)
{
    if (TessalyMLive<T>* object = activeObject())
        object->setLowPass(params.slope, params.on != 0, params.frequency);
    else
        applyLowPass(engine, params.slope, params.on != 0, params.frequency);
}

template <typename T> void TessalyMDspHolder<T>::setHighPass(const HighPassParams& params)
{
    if (TessalyMLive<T>* object = activeObject())
        // Compared with the pending values, not the last refreshed ones: a setting changed and
        // changed back before the next refresh must not leave the in-between design behind.
        object->setHighPass(params.slope, params.mode, params.ellipticalOn != 0, params.frequency,
                            params.ellipticalFrequency);
    else
        engine.setHighPass(params.slope, params.mode, params.ellipticalOn != 0, params.frequency,
                           params.ellipticalFrequency);
}

template <typename T> void TessalyMDspHolder<T>::setAutoGain(bool on, bool sideOn)
{
    if (TessalyMLive<T>* object = activeObject())
    {
        object->setAutoGain(on, sideOn);
        return;
    }
    // The bare engine takes both flags at once, and its automatic gain is recomputed unless it is
    // deferring updates.
    engine.autoGainOn = on ? 1 : 0;
    engine.sideAutoGainOn = sideOn ? 1 : 0;
    if (! engine.deferUpdates)
        engine.updateAutoGain();
}

// This only records the request; processCheckedBlock reads it on every block.
template <typename T> void TessalyMDspHolder<T>::setBypass(bool on) { output.bypassRequest = on ? 1 : 0; }

template <typename T> void TessalyMDspHolder<T>::setLowNonlinearity(bool on, int mode, double amount, double frequency)
{
    if (TessalyMLive<T>* object = activeObject())
        object->setLowNonlinearity(on, mode, amount, frequency);
    else
        engine.setLowNonlinearity(on, mode, amount, frequency);

    // The low exciter itself runs here, ahead of the up-sampling, in every quality but Eco.
    if (mode == 0)
    {
        lowExciterFade.off = 1;
        lowExciterFade.position = 0;
        legacyLowSatOn = on ? 1 : 0;
    }
    else
    {
        lowExciterFade.off = on ? 0 : 1;
        lowExciter.amount = std::isfinite(amount) ? amount : 0.0;
        lowExciter.frequency = frequency;
        requestExciterBand(lowExciter.bank.frequencies, frequency, true, lowExciter.requestedIndex,
                           lowExciter.requestedWeight);
        legacyLowSatOn = 0;
    }
}

template <typename T> void TessalyMDspHolder<T>::setHighNonlinearity(bool on, int mode, double amount, double frequency)
{
    // Live leaves the high nonlinearity out of its engines.
    if (quality != kQualityLive)
    {
        if (usesMixedPhase())
            mixedPhase.setHighNonlinearity(on, mode, amount, frequency);
        else
            engine.setHighNonlinearity(on, mode, amount, frequency);
    }
    // The flag is recorded in every quality; processCheckedBlock reads it to choose filtered
    // up-sampling.
    highNonlinearityOn = on ? 1 : 0;
}

template <typename T> void TessalyMDspHolder<T>::refreshEditCoefficients()
{
    TessalyMLive<T>* object = activeObject();
    // The bare engine has no edit engine to update, and an object's edit engine is updated under
    // its parameter mutex.
    if (object == nullptr)
        return;
    std::lock_guard<RecursivePiMutex> lock(object->paramMutex);
    object->editEngine.updateAutoGain();
    object->editEngine.updateHighNonlinearity();
    object->editEngine.updateLowNonlinearity();
}

template <typename T> void TessalyMDspHolder<T>::setDisplayFrequencies(const double* frequencies, int count)
{
    displayFrequencies.clear();
    // A null pointer or a count of 0 or less leaves the list empty.
    if (frequencies != nullptr && count > 0)
        displayFrequencies.insert(displayFrequencies.end(), frequencies, frequencies + count);
    computeResponsePoints(displayGrid, displayFrequencies.data(), int(displayFrequencies.size()),
                          baseRate * oversamplingFactor);
}

template <typename T> void TessalyMDspHolder<T>::processLowExciter(SampleBlock<T>& block)
{
    orv::processLowExciter(lowExciter, lowExciterFade, block);
}

template <typename T> void TessalyMDspHolder<T>::processPostStage(const SampleBlock<T>& dry, SampleBlock<T>& wet)
{
    // Eco's post filters run only at factors 2 and 4.
    if (quality == kQualityEco && (oversamplingFactor == 2 || oversamplingFactor == 4))
        processEcoPostFilters(engine, wet);
    // The width compensation follows the automatic gain of the engine that is heard.
    if constexpr (kStereo)
        output.process(wet, dry, runningEngine().autoGainOn != 0);
    else
        output.process(wet, dry);
}

template <typename T> void TessalyMDspHolder<T>::fullBypass(SampleBlock<T>& block)
{
    // With no latency, the unprocessed chunk already lines up with where a processed chunk would
    // be.
    if (latency == 0)
        return;
    if (residualMode)
        for (int i = 0; i < block.count; ++i)
            residualDelay.process(block.frames[i]);
    dryDelay.processInPlace(block.frames, block.count);
}

template <typename T> void TessalyMDspHolder<T>::upsample(const SampleBlock<T>& block, T* wide, bool filtered)
{
    const int n = block.count;
    // prepare set the stage pointer for this factor; the default branch serves factor 2.
    switch (oversamplingFactor)
    {
        case 8:
            filtered ? stage8->up.process(block.frames, wide, n)
                     : stage8->up.processByZeroInsertion(block.frames, wide, n);
            break;
        case 4:
            filtered ? stage4->up.process(block.frames, wide, n)
                     : stage4->up.processByZeroInsertion(block.frames, wide, n);
            break;
        default:
            filtered ? stage2->up.processUp(block.frames, wide, n)
                     : stage2->up.processUpByZeroInsertion(block.frames, wide, n);
            break;
    }
}

template <typename T> void TessalyMDspHolder<T>::downsample(const SampleBlock<T>* pieces, SampleBlock<T>& block)
{
    const int count = block.count;
    const T* from[kMaxFactor];
    for (uint32_t p = 0; p < oversamplingFactor && p < kMaxFactor; ++p)
        from[p] = pieces[p].frames;
    switch (oversamplingFactor)
    {
        case 8: stage8->down.process(from, count, block.frames, count); break;
        case 4: stage4->down.process(from, count, block.frames, count); break;
        default:
        {
            // Factor 2's stage takes both slices as one buffer: count frames of the first slice,
            // then count frames of the second.
            T joined[2 * SampleBlock<T>::kMaxFrames];
            for (int i = 0; i < count; ++i)
            {
                joined[i] = pieces[0].frames[i];
                joined[count + i] = pieces[1].frames[i];
            }
            stage2->processDown(joined, block.frames, count);
            break;
        }
    }
}

template <typename T> void TessalyMDspHolder<T>::runEnginePiece(SampleBlock<T>& piece)
{
    if (quality == kQualityEco)
    {
        if constexpr (kStereo)
        {
            if (! engine.centerFade.off && engine.center.count > 0)
                engine.center.process(piece);
            engine.processLinkedBoosts(piece);
            if (engine.lowPassOn && ! engine.viaCorrection)
                engine.lowPass.process(piece);
        }
        else
        {
            processEcoMonoBands(engine, piece);
        }
        return;
    }
    if (usesMixedPhase())
    {
        mixedPhase.process(piece);
        // The pad that makes the correction a multiple of the factor is applied here, slice by
        // slice.
        if (mixedPhasePadOn && mixedPhasePad.length() != 0)
            mixedPhasePad.processInPlace(piece.frames, piece.count);
        return;
    }
    engine.processBlock(piece);
}

template <typename T> void TessalyMDspHolder<T>::processBlock(SampleBlock<T>& block, bool hostBypassed, int analyserTap)
{
    silenceUnsafeChunk(block);
    processCheckedBlock(block, hostBypassed, analyserTap);
}

template <typename T>
void TessalyMDspHolder<T>::processCheckedBlock(SampleBlock<T>& block, bool hostBypassed, int analyserTap)
{
    // Any non-zero tap sets the statistics, which are on only for tap 3. Taps 1 and 3 feed the
    // analysers the input, and tap 2 feeds them the output.
    if (analyserTap != 0)
        analysers.setStatistics(analyserTap == 3);
    auto feedAnalysers = [this](const SampleBlock<T>& b) {
        if constexpr (kStereo)
            analysers.processStereoBlock(b);
        else
            analysers.processMonoBlock(b);
    };
    if (analyserTap == 1 || analyserTap == 3)
        feedAnalysers(block);

    const bool bypassActive = output.bypassRequest != 0 || hostBypassed;
    output.bypassFade.off = bypassActive ? 1 : 0;
    // The engine is skipped entirely only once bypass is active and its fade has reached position
    // 0. Even then the delays hold the chunk back by the chain's latency, so the reported latency
    // stays right.
    if (bypassActive && output.bypassFade.position == 0)
    {
        fullBypass(block);
    }
    else
    {
        SampleBlock<T> dry;
        copyFrames(block, dry);
        // The dry copy is delayed by the latency so it lines up with the processed block that
        // processPostStage receives.
        dryDelay.processInPlace(dry.frames, dry.count);

        const uint32_t factor = oversamplingFactor;
        const int count = block.count;
        if (factor > 1)
        {
            // The low exciter runs at the base rate before up-sampling, in every quality but Eco.
            if (quality != kQualityEco)
                processLowExciter(block);
            SampleBlock<T> residualInput;
            // The residual input is copied after the low exciter, so the exciter's effect stays in
            // the part that is added back undelayed by the filters.
            if (residualMode)
            {
                copyFrames(block, residualInput);
                residualDelay.processInPlace(residualInput.frames, residualInput.count);
            }
            T wide[kMaxFactor * SampleBlock<T>::kMaxFrames];
            // Filtered up-sampling is used only while a nonlinearity runs outside Eco; otherwise
            // zeros are inserted between samples.
            const bool filtered = quality != kQualityEco && (legacyLowSatOn || highNonlinearityOn);
            upsample(block, wide, filtered);
            // Each slice is copied once into a piece the engine processes in place; the
            // down-sampler reads the pieces where they lie.
            SampleBlock<T> pieces[kMaxFactor];
            for (uint32_t p = 0; p < factor; ++p)
            {
                SampleBlock<T>& piece = pieces[p];
                // Slice p lies at offset p * count in wide.
                const T* from = wide + std::size_t(p) * count;
                for (int i = 0; i < count; ++i)
                    piece.frames[i] = from[i];
                piece.count = count;
                runEnginePiece(piece);
            }
            if (residualMode)
            {
                // Only the difference the engine makes goes through the resampling filters, so a
                // neutral engine leaves the input bit-exact, merely delayed.
                if (usesMixedPhase())
                    mixedPhaseDryDelay.processInPlace(wide, int(factor) * count);
                for (uint32_t p = 0; p < factor; ++p)
                {
                    const T* dryWide = wide + std::size_t(p) * count;
                    for (int i = 0; i < count; ++i)
                        pieces[p].frames[i] -= dryWide[i];
                }
                // Only the difference is down-sampled, then the delayed base-rate input is added
                // back.
                downsample(pieces, block);
                for (int i = 0; i < count; ++i)
                    block.frames[i] += residualInput.frames[i];
            }
            else
            {
                downsample(pieces, block);
            }
        }
        else if (quality == kQualityEco)
        {
            // Factor 1 in Eco: the full kernel at the base rate, every stage once, with neither
            // exciter nor its make-up gain (the engine knows it runs Eco).
            engine.processBlock(block);
        }
        else
        {
            // Factor 1 outside Eco: Live runs its own object, and every other quality takes the
            // usual engine path.
            processLowExciter(block);
            if (quality == kQualityLive)
                live.processLive(block);
            else
                runEnginePiece(block);
        }
        processPostStage(dry, block);
    }

    // Tap 2 sees the output after processing, or after bypass.
    if (analyserTap == 2)
        feedAnalysers(block);
}

// The one-channel and the stereo chain are the only instantiations, and each header-declared
// member is built for both.
template class TessalyMDspHolder<double>;
template class TessalyMDspHolder<S_Sample>;
} // namespace orv
