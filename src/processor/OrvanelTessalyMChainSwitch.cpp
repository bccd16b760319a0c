// Quality, Mixed Phase and fixed latency changes of OrvanelTessalyMAudioProcessor while playing.
//
// Each of them reshapes the whole signal state: new buffers, filter designs and FFT plans under
// the process-wide planner lock, 5 to 300 ms of work. None of it may happen on the audio thread
// or under the callback lock the audio thread waits for. So a change only records the wanted
// configuration; a chain for it is built and loaded with the parameters off the audio thread and
// offered through one pointer; the audio thread takes it at the start of a block, runs it beside
// the old one until its delays hold the signal, and crossfades. The old chain is freed by the
// refresh thread. An offline render builds the chain itself, at once, and hands over the same
// way, so an export sounds like playback and comes out the same every time.
//
// The two chains delay the signal differently, and the host compensates one latency at a time.
// So what is heard always has the latency the host has: a longer new latency is reported once
// the old chain's output of the difference is kept, and the fade waits until the host has it,
// from when the old chain is held back to it; a shorter one is reported once the fade is over, and until the host has it the new
// chain is held back to the old latency. Both are heard at one delay throughout the fade.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "params/EqualiserParameters.h"
#include "processor/OrvanelTessalyMAudioProcessor.h"
#include "processor/ResidentCode.h"

namespace orv
{
namespace
{
using RefreshGuard = std::lock_guard<RecursivePiMutex>;

uint32_t framesFor(double seconds, double rate)
{
    const double frames = std::floor(seconds * rate + 0.5);
    return frames > 0.0 ? uint32_t(frames) : 0u;
}
} // namespace

bool OrvanelTessalyMAudioProcessor::switchesInPlace() const
{
    // With no audio running (or the preparation itself) nobody hears the work.
    return preparing || ! getIsPrepared();
}

uint32_t OrvanelTessalyMAudioProcessor::wantedConfiguration(bool consume)
{
    ParamManager& m = getParamManager();
    auto read = [&m, consume](int index) -> Parameter& {
        Parameter& p = m.getParameter(index);
        if (consume)
            p.testAndClearChangeFlags(ChangeFlags::engine);
        return p;
    };
    int quality = read(EqParam::qualityParam).getIntValue();
    const int offlineQuality = offlinePreparedQuality.load();
    if (offlineQuality >= 0 && isNonRealtime() && quality == offlineQuality)
        quality = kQualityInsane;
    const int mixedPhase = read(EqParam::mixedPhaseParam).getIntValue();
    const bool fixedLatency = read(EqParam::fixedLatencyParam).getBoolValue();
    return TessalyMDsp::packConfiguration((uint32_t) quality, (uint32_t) mixedPhase, fixedLatency);
}

void OrvanelTessalyMAudioProcessor::dispatchConfiguration(int index)
{
    if (! switchesInPlace())
    {
        // The refresh thread (or a restoring thread, see setStateInformation) builds it; a
        // newer request replaces this one before or after it is built.
        wantedConfig.store(wantedConfiguration(true));
        // Offline nobody waits for the block: it is built here, so the render takes it over in
        // this block whatever the pace of the refresh thread.
        if (isNonRealtime())
            buildRequestedChain();
        return;
    }

    ParamManager& m = getParamManager();
    switch (index)
    {
        case EqParam::qualityParam:
        {
            int q = m.getParameter(index).getIntValue();
            m.getParameter(index).testAndClearChangeFlags(ChangeFlags::engine);
            const int offlineQuality = offlinePreparedQuality.load();
            if (offlineQuality >= 0 && isNonRealtime() && q == offlineQuality)
                q = kQualityInsane;
            setQualityMode(q);
            break;
        }
        case EqParam::mixedPhaseParam:
        {
            const auto mode = (uint32_t) m.getParameter(index).getIntValue();
            m.getParameter(index).testAndClearChangeFlags(ChangeFlags::engine);
            const uint32_t active = dsp().activeMixedPhaseMode();
            if (mode == active)
                break;
            RefreshGuard guard(refreshThread.getLock());
            dsp().setMixedPhaseMode(mode, getPreparedSampleRate());
            raiseAllFlagsOfRateDependent();
            requestLatencyChange(getProcessingLatency());
            if ((mode != 0) != (active != 0))
                raiseEngineFlagsOfAll();
            break;
        }
        default:
        {
            const bool on = m.getParameter(index).getBoolValue();
            m.getParameter(index).testAndClearChangeFlags(ChangeFlags::engine);
            // Every writer of the flag holds the callback lock, as the caller does: an unchanged
            // value is seen without the refresh lock.
            if (on == dsp().fixedLatency)
                break;
            RefreshGuard guard(refreshThread.getLock());
            dsp().setFixedLatency(on, getPreparedSampleRate());
            requestLatencyChange(getProcessingLatency());
            break;
        }
    }
    // Switched here: a chain requested earlier is no longer wanted.
    activeConfig.store(dsp().configuration());
    wantedConfig.store(dsp().configuration());
}

void OrvanelTessalyMAudioProcessor::loadParametersInto(BuiltChain& target)
{
    using namespace EqParam;
    ParamManager& m = getParamManager();
    const int n = m.getNumParameters();
    // Read first: a value that changes while the chain is loaded differs from its record, and the
    // hand-over sends it again.
    target.values.resize((size_t) n);
    for (int i = 0; i < n; ++i)
        target.values[(size_t) i] = m.getParameter(i).getValue();

    Dispatch how;
    how.consume = false;
    how.rangeFactor = m.getParameter(eqRange).getProcessingValue() / 100.0;
    target.rangeFactor = how.rangeFactor;

    target.setChannelMode((uint32_t) m.getParameter(channelParam).getIntValue());
    target.setAutoGainIncludesFilters(legacyAutoGain.load());
    target.setAnalyserStereoMode(m.getParameter(analyzerStereoMode).getIntValue(), learning != 0);
    dispatchNonlinearity(target, true, how);
    dispatchNonlinearity(target, false, how);
    for (int i = 0; i < n && i < numParams; ++i)
    {
        if (target.stereoChainActive())
            dispatchToHolder(target.stereo, i, how);
        else
            dispatchToHolder(target.mono, i, how);
    }
}

void OrvanelTessalyMAudioProcessor::buildRequestedChain(uint32_t restore)
{
    std::lock_guard<std::mutex> guard(buildMutex);
    // A restore whose chain is not handed over (its build gave up, or the settings moved on
    // through every attempt) lets its held values go the usual way: the blocks' flush and the
    // refresh thread's builds, which wait while a restore holds them. Held on, they would keep
    // every later change from the engine until the next restore or preparation.
    bool handedOver = false;
    struct ReleaseHold
    {
        std::atomic<uint32_t>& wanted;
        const uint32_t restore;
        const bool& handedOver;
        ~ReleaseHold()
        {
            uint32_t held = restore;
            if (held != 0 && ! handedOver)
                wanted.compare_exchange_strong(held, 0);
        }
    } releaseHold{ restoreWanted, restore, handedOver };
    // A request that changes while its chain is built is built again; the bound only keeps a
    // host that automates the quality without pause from holding this thread for ever.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const uint32_t wanted = wantedConfig.load();
        if (wanted == 0 || ! getIsPrepared())
            return;
        // A restore's chain is built by the restoring thread once every value is written; other
        // builds wait for it to take over (or another restore's turn).
        if (restoreWanted.load() != restore)
            return;
        if (wanted == activeConfig.load() && restore == 0)
        {
            // Switched back before the other chain took over: it is not needed (and was never
            // heard, so nothing reads it).
            delete readyChain.exchange(nullptr);
            return;
        }
        if (BuiltChain* waiting = readyChain.load();
            waiting != nullptr && waiting->configuration() == wanted && waiting->restore == restore)
        {
            handedOver = true;
            return;
        }
        delete readyChain.exchange(nullptr);

        const uint32_t generation = settlings.load();
        auto built = buildChain(wanted, true);
        if (chainBuildObserver)
            chainBuildObserver(built != nullptr ? ChainBuildStage::built : ChainBuildStage::givenUp, abandonBuilds);
        if (built == nullptr)
            return;
        built->generation = generation;
        built->restore = restore;
        if (wantedConfig.load() != wanted || settlings.load() != generation || restoreWanted.load() != restore)
            continue;
        // The audio thread's first block on this chain runs code the process may never have
        // run (this quality's filters, the fade): mapped here, it finds every page in place.
        mapOwnCode();
        if (chainOfferObserver)
            chainOfferObserver();
        readyChain.store(built.release(), std::memory_order_release);
        handedOver = true;
        return;
    }
}

std::unique_ptr<OrvanelTessalyMAudioProcessor::BuiltChain>
OrvanelTessalyMAudioProcessor::buildChain(uint32_t configuration, bool forSwitch)
{
    auto built = std::make_unique<BuiltChain>();
    built->stereo.displayFrequencies.reserve(kResponsePoints);
    built->mono.displayFrequencies.reserve(kResponsePoints);
    {
        std::lock_guard<std::mutex> lock(responseFrequenciesLock);
        if (! responseFrequencies.empty())
            built->setResponseFrequencies(responseFrequencies.data(), (int) responseFrequencies.size());
    }
    built->configure(configuration);
    built->monoInput.store(monoInputReply.load() != 0);
    built->channelMode.store((uint32_t) getParamManager().getParameter(EqParam::channelParam).getIntValue());
    // Filter designs in the build: subnormals would only slow them down.
    const juce::ScopedNoDenormals noDenormals;
    if (forSwitch && chainBuildObserver)
        chainBuildObserver(ChainBuildStage::starting, abandonBuilds);
    // Given up half way, the chain is freed here, on the building thread, as a whole one would be.
    if (! built->prepare(getPreparedSampleRate(), &abandonBuilds))
        return nullptr;
    // Room to hold back either chain by the difference of their latencies.
    const auto longest = (size_t) std::max(chain.load()->reportedLatency(), built->reportedLatency());
    built->stereoAlignment.allocate(longest);
    built->monoAlignment.allocate(longest);
    if (abandonBuilds.load())
        return nullptr;
    loadParametersInto(*built);
    // Designs the engine objects' engines and hands them over, so the chain plays its final
    // sound from its first block.
    if (! built->reset(&abandonBuilds))
        return nullptr;
    return built;
}

bool OrvanelTessalyMAudioProcessor::settleBeforeFirstBlock()
{
    // Once blocks run, a change is built off the audio thread and faded in where it is ready;
    // before the first one nothing is heard yet, and a renderer that restores its settings and
    // then renders as fast as it can would hear the default fade into them, or a chain switch,
    // wherever the refresh thread's pace put it. Unprepared, the preparation builds it all.
    if (hasRemoteLink() || ! getIsPrepared() || blockSincePreparation.load())
        return false;
    const uint32_t preparation = preparations.load();
    // The build reads the settings as they are now; the callback lock is only taken to swap.
    auto built = buildChain(wantedConfiguration(false));
    if (built == nullptr)
        return false;

    const juce::ScopedLock callbackGuard(getCallbackLock());
    RefreshGuard refreshGuard(refreshThread.getLock());
    if (! getIsPrepared() || blockSincePreparation.load() || preparations.load() != preparation
        || fadingChain != nullptr)
    {
        // Blocks came meanwhile: what was set reaches them the usual way. Freed off this lock.
        retire(built.release());
        refreshThread.wake();
        return false;
    }
    // A chain built earlier for a request is stale now; one still being built is dropped when
    // it is done (it carries an older settling).
    settlings.fetch_add(1);
    if (BuiltChain* waiting = readyChain.exchange(nullptr))
        retire(waiting);

    BuiltChain* old = chain.load(std::memory_order_relaxed);
    built->monoInput.store(old->monoInput.load());
    BuiltChain* settled = built.release();
    chain.store(settled, std::memory_order_release);
    retire(old);
    eqRangeFactor = settled->rangeFactor;

    // What the chain was loaded with needs no flush; a value changed since it read them is
    // applied by the first block as usual.
    ParamManager& m = getParamManager();
    const bool configurationAsBuilt = wantedConfiguration(false) == settled->configuration();
    const int n = juce::jmin(m.getNumParameters(), (int) settled->values.size());
    for (int i = 0; i < n; ++i)
    {
        Parameter& p = m.getParameter(i);
        if ((p.getFlags() & ParamFlags::meta) != 0)
            continue;
        const bool configures =
            i == EqParam::qualityParam || i == EqParam::mixedPhaseParam || i == EqParam::fixedLatencyParam;
        if (configures && ! configurationAsBuilt)
            continue;
        if (p.getValue() == settled->values[(size_t) i])
            p.testAndClearChangeFlags(ChangeFlags::engine);
    }
    activeConfig.store(settled->configuration());
    wantedConfig.store(settled->configuration());
    // The window shows values that depend on the oversampling; the host's values are the same.
    for (int i = 0; i < m.getNumParameters(); ++i)
        if ((m.getParameter(i).getFlags() & ParamFlags::sampleRateDependent) != 0)
            m.getParameter(i).setChangeFlags(ChangeFlags::window);
    reportPreparedLatency(getProcessingLatency());
    if (getReplyLock().tryEnter())
    {
        settled->stereo.copyEngineSettings(stereoResponseEngine);
        settled->mono.copyEngineSettings(monoResponseEngine);
        getReplyLock().exit();
    }
    publishAnalysers(true);
    refreshThread.wake();
    return true;
}

void OrvanelTessalyMAudioProcessor::setChainOfferObserver(std::function<void()> observer)
{
    std::lock_guard<std::mutex> guard(buildMutex);
    chainOfferObserver = std::move(observer);
}

void OrvanelTessalyMAudioProcessor::setChainBuildObserver(ChainBuildObserver observer)
{
    std::lock_guard<std::mutex> guard(buildMutex);
    chainBuildObserver = std::move(observer);
}

bool OrvanelTessalyMAudioProcessor::isChainSwitchPending() const
{
    const uint32_t wanted = wantedConfig.load();
    return fadeRunning.load() || readyChain.load() != nullptr || restoreWanted.load() != 0
           || (wanted != 0 && wanted != activeConfig.load());
}

void OrvanelTessalyMAudioProcessor::retire(BuiltChain* c)
{
    BuiltChain* head = retiredChains.load(std::memory_order_relaxed);
    do
        c->nextRetired = head;
    while (! retiredChains.compare_exchange_weak(head, c, std::memory_order_release, std::memory_order_relaxed));
}

void OrvanelTessalyMAudioProcessor::deleteChain(BuiltChain* c)
{
    while (c != nullptr)
    {
        BuiltChain* next = c->nextRetired;
        delete c;
        c = next;
    }
}

void OrvanelTessalyMAudioProcessor::serviceChainsOffAudio()
{
    if (retiredChains.load() != nullptr)
    {
        BuiltChain* list = retiredChains.exchange(nullptr, std::memory_order_acquire);
        // A requester reads the chain it found under the reply lock: once the lock was free, no
        // one reads these any more.
        {
            const juce::ScopedLock replyGuard(getReplyLock());
        }
        deleteChain(list);
    }
    if (refreshThread.threadShouldExit())
        return;
    const uint32_t wanted = wantedConfig.load();
    if (wanted != 0 && wanted != activeConfig.load())
        buildRequestedChain();
    else if (readyChain.load() != nullptr)
        buildRequestedChain(); // drops a chain nobody wants any more
}

void OrvanelTessalyMAudioProcessor::serviceChainSwitch(int numSamples)
{
    if (fadingChain != nullptr)
    {
        if (chainFade.active())
            return;
        if (switchHoldsNewBack)
        {
            // The new chain alone, still at the old latency until the host has its own.
            requestLatencyChange(switchToLatency);
            if (! hostHasLatency(switchToLatency, numSamples))
                return;
            switchHoldsNewBack = false;
        }
        retire(fadingChain);
        fadingChain = nullptr;
        fadeRunning.store(false);
    }
    if (readyChain.load(std::memory_order_relaxed) == nullptr)
        return;
    BuiltChain* next = readyChain.exchange(nullptr, std::memory_order_acq_rel);
    if (next == nullptr)
        return;
    const uint32_t restore = restoreWanted.load();
    if (next->configuration() != wantedConfig.load() || next->generation != settlings.load()
        || next->restore != restore)
    {
        // A restore's chain that is stale lets its values go the usual way (the refresh thread
        // builds for the settings as they are), rather than holding them for a chain that never comes.
        uint32_t held = next->restore;
        if (held != 0)
            restoreWanted.compare_exchange_strong(held, 0);
        retire(next);
        return;
    }

    BuiltChain* old = chain.load(std::memory_order_relaxed);
    ParamManager& m = getParamManager();
    const int n = juce::jmin(m.getNumParameters(), (int) next->values.size());
    // What changed while the chain was built reaches it through the usual flush.
    bool rangeChanged = false;
    for (int i = 0; i < n; ++i)
    {
        if (i == EqParam::qualityParam || i == EqParam::mixedPhaseParam || i == EqParam::fixedLatencyParam)
            continue;
        Parameter& p = m.getParameter(i);
        if (p.getValue() != next->values[(size_t) i])
        {
            p.setChangeFlags(ChangeFlags::engine);
            rangeChanged = rangeChanged || i == EqParam::eqRange || i == EqParam::eqRangeMode;
        }
        else if (restore != 0 && (p.getFlags() & ParamFlags::meta) == 0)
        {
            // A restore's values were held for this chain, which was loaded with them.
            p.testAndClearChangeFlags(ChangeFlags::engine);
        }
    }
    if (restore != 0)
        eqRangeFactor = next->rangeFactor;
    const bool monoInput = old->monoInput.load();
    if (rangeChanged || next->monoInput.load() != monoInput)
        raiseEngineFlagsOfAll();
    next->monoInput.store(monoInput);

    chain.store(next, std::memory_order_release);
    activeConfig.store(next->configuration());
    // The flush goes on from this block, into this chain.
    if (uint32_t taken = restore; taken != 0)
        restoreWanted.compare_exchange_strong(taken, 0);
    fadingChain = old;
    const double rate = getPreparedSampleRate();
    switchFromLatency = (int) old->reportedLatency();
    switchToLatency = (int) next->reportedLatency();
    switchHoldsOldBack = false;
    switchHoldsNewBack = switchToLatency < switchFromLatency;
    switchWaitedFrames = 0;
    // The new chain runs unheard until its longest delay holds the signal, and the one held back
    // has the difference of the two in store; then the fade, for a longer latency not before the
    // host has it.
    const uint32_t longest = (uint32_t) std::max(switchFromLatency, switchToLatency);
    chainFade.start(longest + framesFor(kChainFadeSeconds, rate), framesFor(kChainFadeSeconds, rate));
    if (switchToLatency > switchFromLatency)
        chainFade.setWaiting(true);
    fadeRunning.store(true);
    chainSwitches.fetch_add(1);
    // The window shows values that depend on the oversampling (the engine has them already, the
    // chain was loaded at its own rate). The host gets the new latency when it hears it.
    ParamManager& params = getParamManager();
    for (int i = 0; i < params.getNumParameters(); ++i)
        if ((params.getParameter(i).getFlags() & ParamFlags::sampleRateDependent) != 0)
            params.getParameter(i).setChangeFlags(ChangeFlags::allButEngine);
}

void OrvanelTessalyMAudioProcessor::alignSwitchForBlock(int numSamples)
{
    if (fadingChain == nullptr || switchHoldsOldBack || switchToLatency <= switchFromLatency)
        return;
    // Reported once the old chain's output of the difference is kept, so it can be held back as
    // soon as the host has the new latency.
    if (chainFade.framesRun() < (uint32_t) (switchToLatency - switchFromLatency))
        return;
    requestLatencyChange(switchToLatency);
    if (! hostHasLatency(switchToLatency, numSamples))
        return;
    // From this block on the host compensates the longer latency: the old chain is heard at it
    // too, and the fade may start.
    switchHoldsOldBack = true;
    chainFade.setWaiting(false);
}

bool OrvanelTessalyMAudioProcessor::hostHasLatency(int samples, int numSamples)
{
    // Offline the render goes on at once, the same way every time.
    if (isNonRealtime() || hostLatencyForBlock() == samples)
        return true;
    // LV2 reports it after this block on this thread, whenever the message thread runs.
    if (latencyMovesWithBlock(samples))
        return true;
    // A host that never takes the report up does not keep the switch waiting for ever. A report
    // still on its way through our own threads (the refresh thread hands it to the message thread,
    // which reports it) reaches the host as soon as they run, which a loaded machine or a busy
    // message thread can hold up for longer: the old chain plays on meanwhile, and going on
    // before the host has the latency would be heard as a jump. Only a thread that stays stalled
    // lets the switch go on unreported.
    switchWaitedFrames += (uint32_t) juce::jmax(0, numSamples);
    const double wait = isLatencyReportOnItsWay(samples) ? kLatencyHandOverWaitSeconds : kLatencyWaitSeconds;
    return switchWaitedFrames > framesFor(wait, getPreparedSampleRate());
}

void OrvanelTessalyMAudioProcessor::dropChainSwitch()
{
    std::lock_guard<std::mutex> guard(buildMutex);
    delete readyChain.exchange(nullptr);
    if (fadingChain != nullptr)
    {
        retire(fadingChain);
        fadingChain = nullptr;
    }
    chainFade.finish();
    fadeRunning.store(false);
    switchHoldsOldBack = false;
    switchHoldsNewBack = false;
    wantedConfig.store(0);
    // The preparation applies everything flagged in place.
    restoreWanted.store(0);
}

template <typename Block>
void OrvanelTessalyMAudioProcessor::runFading(Block& block, Block& aside, bool bypassed, int mode)
{
    aside.count = block.count;
    for (int i = 0; i < block.count; ++i)
        aside.frames[i] = block.frames[i];
    TessalyMDsp& old = *fadingChain;
    BuiltChain& now = *chain.load(std::memory_order_relaxed);
    auto& alignment = [&now]() -> auto&
    {
        if constexpr (std::is_same_v<Block, SampleBlock<double>>)
            return now.monoAlignment;
        else
            return now.stereoAlignment;
    }
    ();
    // Once the fade is over only the new chain is heard (held back until the host has its
    // latency).
    const bool oldHeard = chainFade.active();
    if constexpr (std::is_same_v<Block, SampleBlock<double>>)
    {
        // The analysers follow the chain that is heard from now on.
        if (oldHeard)
            old.mono.processBlock(aside, bypassed, 0);
        if (oldHeard && old.monoPadding.length() != 0)
            old.monoPadding.processInPlace(aside.frames, aside.count);
        now.mono.processBlock(block, bypassed, mode);
        if (now.monoPadding.length() != 0)
            now.monoPadding.processInPlace(block.frames, block.count);
    }
    else
    {
        if (oldHeard)
            old.processBlock(aside, bypassed, 0);
        now.processBlock(block, bypassed, mode);
    }
    // The chain with the shorter latency is held back by the difference: the old one once the
    // host has the new latency, the new one from the start (it is unheard until the fade) until
    // the host has its latency.
    const auto difference = (size_t) std::abs(switchToLatency - switchFromLatency);
    if (switchToLatency > switchFromLatency)
        alignment.process(aside.frames, aside.count, switchHoldsOldBack ? difference : 0);
    else if (switchHoldsNewBack)
        alignment.process(block.frames, block.count, difference);
    if (oldHeard)
        chainFade.mix(aside.frames, block.frames, block.count);
}

template void OrvanelTessalyMAudioProcessor::runFading(SampleBlock<double>&, SampleBlock<double>&, bool, int);
template void OrvanelTessalyMAudioProcessor::runFading(SampleBlock<S_Sample>&, SampleBlock<S_Sample>&, bool, int);
} // namespace orv
