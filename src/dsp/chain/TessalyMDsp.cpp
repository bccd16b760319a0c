/*
 * Runs one processor's stereo and mono chains behind one interface. Setters go to the chain that
 * the channel mode makes active, or to both chains where a later mode change must find them
 * configured alike. processBlock routes each stereo chunk through one of the chains. prepare sizes
 * the chains, the delay that holds back the channel left out of the mono chain, and the
 * fixed-latency padding; reset then clears all of them, so the shaping setters call prepare before
 * reset. The audio thread reaches the engine objects' settings only through tryLockSettings and
 * unlockSettings.
 */
#include "dsp/chain/TessalyMDsp.h"

#include <cmath>
#include <iterator>
#include <mutex>

namespace orv
{
bool TessalyMDsp::prepare(double sampleRate, const std::atomic<bool>* stopRequest)
{
    if (! stereo.prepare(sampleRate, stopRequest) || ! mono.prepare(sampleRate, stopRequest))
        return false;
    // In the one-channel modes the kept-aside channel skips the mono chain, so it is delayed by
    // that chain's latency to stay in step with the processed channel. A chain with no latency
    // switches the delay off.
    if (mono.latency != 0)
    {
        otherChannelDelay.setLength(mono.latency);
        otherChannelDelayOn = true;
    }
    else
    {
        otherChannelDelayOn = false;
    }
    applyFixedLatency();
    return true;
}

void TessalyMDsp::applyFixedLatency()
{
    const uint32_t quality = activeQuality();
    // In Live quality, or with fixed latency off, each chain reports its own latency and all
    // padding is zero. The quality tested is that of the chain the current channel mode selects.
    if (quality == kQualityLive || ! fixedLatency)
    {
        fixedLatencySamples = 0;
        monoPadding.setLength(0);
        stereoPadding.setLength(0);
        monoChainPadding.setLength(0);
        return;
    }
    // The reference is the slowest configuration at this rate: Insane with Pan+Width.
    fixedLatencySamples = TessalyMDspHolder<S_Sample>::planFor(kQualityInsane, 3, stereo.baseRate).latency;
    // Padding brings a chain up to the reference and never goes below zero. With a reference of
    // 300 and a chain latency of 172 the padding is 128; a chain already at 300 or more gets 0.
    auto padTo = [this](uint32_t latency) {
        return fixedLatencySamples > latency ? fixedLatencySamples - latency : 0u;
    };
    // Both lengths are prepared, so a later change of channel mode needs no allocation.
    monoPadding.setLength(padTo(mono.latency));
    monoChainPadding.setLength(padTo(mono.latency));
    stereoPadding.setLength(padTo(stereo.latency));
}

uint32_t TessalyMDsp::activePadding() const
{
    // A mono input bus uses monoPadding, which the processor applies itself. Otherwise this
    // returns the stereo-chunk padding of whichever chain is active.
    if (monoInput)
        return monoPadding.length();
    return stereoChainActive() ? stereoPadding.length() : monoChainPadding.length();
}

uint32_t TessalyMDsp::reportedLatency() const
{
    return (stereoChainActive() ? stereo.latency : mono.latency) + activePadding();
}

void TessalyMDsp::refreshActiveObject()
{
    // Once stopRefreshing was called, no refresh starts here, and the same flag goes down to the
    // chain so that a refresh in progress can stop between its steps.
    if (refreshStop.load())
        return;
    if (stereoChainActive())
        stereo.refreshActiveObject(&refreshStop);
    else
        mono.refreshActiveObject(&refreshStop);
}

void TessalyMDsp::setLowNonlinearity(bool on, int mode, double amount, double frequency)
{
    if (stereoChainActive())
        stereo.setLowNonlinearity(on, mode, amount, frequency);
    else
        mono.setLowNonlinearity(on, mode, amount, frequency);
}

void TessalyMDsp::setHighNonlinearity(bool on, int mode, double amount, double frequency)
{
    if (stereoChainActive())
        stereo.setHighNonlinearity(on, mode, amount, frequency);
    else
        mono.setHighNonlinearity(on, mode, amount, frequency);
}

void TessalyMDsp::refreshEditCoefficients()
{
    if (stereoChainActive())
        stereo.refreshEditCoefficients();
    else
        mono.refreshEditCoefficients();
}

void TessalyMDsp::setChannelMode(uint32_t mode)
{
    // Every mode passes through here, not only SumDiff, so choosing any other mode clears the
    // SumDiff flag in all three stereo engines.
    channelMode.store(mode);
    const bool sumDiff = mode == kModeSumDiff;
    stereo.live.setSumDiffMode(sumDiff);
    stereo.mixedPhase.setSumDiffMode(sumDiff);
    stereo.engine.sumDiffMode = sumDiff ? 1 : 0;
}

bool TessalyMDsp::tryLockSettings()
{
    // The locks are always taken in this order, and unlockSettings releases them in the reverse
    // order.
    RecursivePiMutex* const locks[] = { &stereo.live.paramMutex, &stereo.mixedPhase.paramMutex, &mono.live.paramMutex,
                                        &mono.mixedPhase.paramMutex };
    for (size_t i = 0; i < std::size(locks); ++i)
    {
        if (locks[i]->try_lock())
            continue;
        // At the first busy lock, the locks already taken are released newest first and none stays
        // held, so unlockSettings must not follow a false result.
        while (i > 0)
            locks[--i]->unlock();
        return false;
    }
    return true;
}

void TessalyMDsp::unlockSettings()
{
    mono.mixedPhase.paramMutex.unlock();
    mono.live.paramMutex.unlock();
    stereo.mixedPhase.paramMutex.unlock();
    stereo.live.paramMutex.unlock();
}

void TessalyMDsp::setQuality(uint32_t quality, double sampleRate)
{
    stereo.quality = quality;
    mono.quality = quality;
    // The state is prepared before it is reset, because reset clears the delays that prepare has
    // just sized.
    prepare(sampleRate);
    reset();
}

void TessalyMDsp::setMixedPhaseMode(uint32_t mode, double sampleRate)
{
    stereo.mixedPhaseMode = mode;
    stereo.mixedPhase.setMixedMode(mode);
    mono.mixedPhaseMode = mode;
    mono.mixedPhase.setMixedMode(mode);
    prepare(sampleRate);
    reset();
}

void TessalyMDsp::setFixedLatency(bool on, double sampleRate)
{
    fixedLatency = on;
    prepare(sampleRate);
    reset();
}

void TessalyMDsp::configure(uint32_t packed)
{
    // Reads back packConfiguration's word: the quality from bits 16 to 23, the Mixed Phase mode
    // from bits 8 to 15 and fixed latency from bit 0. The top bit, which only keeps the word
    // non-zero, is ignored. Nothing is prepared here, so prepare and reset must follow before any
    // block runs.
    const uint32_t quality = (packed >> 16) & 0xffu;
    const uint32_t mode = (packed >> 8) & 0xffu;
    stereo.quality = quality;
    mono.quality = quality;
    stereo.mixedPhaseMode = mode;
    stereo.mixedPhase.setMixedMode(mode);
    mono.mixedPhaseMode = mode;
    mono.mixedPhase.setMixedMode(mode);
    fixedLatency = (packed & 1u) != 0;
}

namespace
{
template <typename T> void setIncludesFilters(TessalyMDspHolder<T>& holder, bool on)
{
    // Each engine object's edit engine changes under its parameter mutex and is marked dirty with
    // release ordering, so the next refresh sees the new values.
    auto onObject = [on](TessalyMLive<T>& object) {
        std::lock_guard<RecursivePiMutex> lock(object.paramMutex);
        object.editEngine.legacy = on;
        object.editEngine.autoGainIncludesFilters = on ? 1 : 0;
        object.dirty.store(1, std::memory_order_release);
    };
    onObject(holder.live);
    onObject(holder.mixedPhase);

    // The objects' refresh recomputes their gains; the bare engine is kept current here, as
    // its other setters keep it.
    TessalyMEngine<T>& e = holder.engine;
    const uint8_t flag = on ? 1 : 0;
    const bool changed = e.autoGainIncludesFilters != flag;
    e.legacy = on;
    e.autoGainIncludesFilters = flag;
    // The automatic gain is recomputed only when the flag actually changed and the engine is not
    // deferring updates.
    if (changed && ! e.deferUpdates)
        e.updateAutoGain();
}
} // namespace

void TessalyMDsp::setAutoGainIncludesFilters(bool on)
{
    setIncludesFilters(stereo, on);
    setIncludesFilters(mono, on);
}

void TessalyMDsp::setAnalyserStereoMode(int mode, bool learning)
{
    stereo.analysers.setStereoDisplayMode(mode, learning);
}

void TessalyMDsp::setResponseFrequencies(const double* frequencies, int count)
{
    stereo.setDisplayFrequencies(frequencies, count);
    mono.setDisplayFrequencies(frequencies, count);
}

void TessalyMDsp::requestDisplayResponse()
{
    stereo.displayResponseDue = 1;
    mono.displayResponseDue = 1;
}

void TessalyMDsp::requestCurveResponse()
{
    stereo.curveResponseDue = 1;
    mono.curveResponseDue = 1;
}

bool TessalyMDsp::reset(const std::atomic<bool>* stopRequest)
{
    // If either chain gives up, the routing and padding delays keep their old contents.
    if (! stereo.reset(stopRequest) || ! mono.reset(stopRequest))
        return false;
    otherChannelDelay.clear();
    monoPadding.clear();
    stereoPadding.clear();
    monoChainPadding.clear();
    return true;
}

void TessalyMDsp::processBlock(SampleBlock<S_Sample>& block, bool hostBypassed, int analyserTap)
{
    // Checked once here rather than in the chains: the kept-aside channel and the padding have
    // state too, and every chain input below is a channel or a halved sum or difference of two.
    silenceUnsafeChunk(block);

    const uint32_t mode = channelMode.load();
    const int count = block.count;
    // Stereo and SumDiff send the chunk straight to the stereo chain, and the modes below feed the
    // mono chain one derived channel. A mode value above kModeSumDiff runs neither chain; that
    // chunk only gets the padding.
    const bool stereoChain = mode == kModeStereo || mode == kModeSumDiff;
    if (stereoChain)
    {
        stereo.processCheckedBlock(block, hostBypassed, analyserTap);
    }
    else if (mode <= kModeSumDiff)
    {
        SampleBlock<double> chain;
        double aside[SampleBlock<double>::kCapacity];
        chain.count = count;
        for (int i = 0; i < count; ++i)
        {
            const double l = block.frames[i].left();
            const double r = block.frames[i].right();
            switch (mode)
            {
                case kModeMono:
                    chain.frames[i] = l;
                    // In Mono only the left channel feeds the chain and the result goes to both
                    // outputs, so nothing is kept aside.
                    aside[i] = 0.0;
                    break;
                case kModeSum:
                    // Sum and Diff split the input into a halved sum and a halved difference. With
                    // l = 1 and r = 0.5, Sum sends 0.75 through the chain and keeps 0.25 aside.
                    // When the chain leaves its input unchanged, the rebuild below gives back 0.75
                    // + 0.25 = 1 and 0.75 - 0.25 = 0.5.
                    chain.frames[i] = (l + r) * 0.5;
                    aside[i] = (l - r) * 0.5;
                    break;
                case kModeDiff:
                    chain.frames[i] = (l - r) * 0.5;
                    aside[i] = (l + r) * 0.5;
                    break;
                case kModeLeft:
                    chain.frames[i] = l;
                    aside[i] = r;
                    break;
                default:
                    chain.frames[i] = r;
                    aside[i] = l;
                    break;
            }
        }
        mono.processCheckedBlock(chain, hostBypassed, analyserTap);
        // Mono mode is skipped because its aside values are all zero; the other modes delay the
        // aside channel so both halves rejoin in step.
        if (mode != kModeMono && otherChannelDelayOn && otherChannelDelay.length() != 0)
            otherChannelDelay.processInPlace(aside, count);
        for (int i = 0; i < count; ++i)
        {
            const double y = chain.frames[i];
            const double a = aside[i];
            switch (mode)
            {
                case kModeMono: block.frames[i] = S_Sample(y, y); break;
                case kModeSum: block.frames[i] = S_Sample(y + a, y - a); break;
                case kModeDiff: block.frames[i] = S_Sample(a + y, a - y); break;
                case kModeLeft: block.frames[i] = S_Sample(y, a); break;
                default: block.frames[i] = S_Sample(a, y); break;
            }
        }
    }
    // Written only when it changes: the refresh thread reads it to find the active chain.
    if (monoInput.load())
        monoInput.store(false);
    // Padding comes last, on the rebuilt stereo chunk, whichever chain produced it.
    StereoDelayLine& padding = stereoChain ? stereoPadding : monoChainPadding;
    if (padding.length() != 0)
        padding.processInPlace(block.frames, count);
}
} // namespace orv
