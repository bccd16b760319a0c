#include "processor/OrvanelTessalyMAudioProcessor.h"

#include <mutex>

#include "params/EqualiserParameters.h"
#include "processor/AaxDescription.h"
#include "processor/ResidentCode.h"

namespace orv
{
namespace
{
using RefreshGuard = std::lock_guard<RecursivePiMutex>;

struct SnapDefault
{
    int index;
    const char* spec;
};

const char* const kLowBandFrequencies =
    "10,12,14,16,18,20,22,24,26,28,30,35,40,45,50,55,60,65,70,75,80,85,90,95,100,120,140,160,180,200,220,240,"
    "260,280,300,320,340,360,380,400,440,480,520,560,600,700,800,900,1000,1100,1200,1300,1400,1500,1600,1700,"
    "1800,1900,2000,2200,2400,2600,2800,3000,3200,3400,3600,3800,4000,4200,4400,4600,4800,5000";
const char* const kHighBandFrequencies =
    "200,240,280,320,360,400,440,480,520,560,600,640,680,720,760,800,850,900,950,1000,1200,1400,1600,1800,"
    "2000,2400,2800,3200,3600,4000,4500,5000,5500,6000,6500,7000,7500,8000,8500,9000,9500,10000,11000,12000,"
    "13000,14000,15000,16000,17000,18000,19000,20000,22000,24000,26000,28000,30000,35000,40000";
const char* const kHighPassFrequencies = "10,20,30,40,50,60,70,80,90,100,120,160,200,260,350";
const char* const kLowPassFrequencies =
    "2500,3000,3500,4000,5000,6000,7000,8000,9000,10000,11000,12000,13000,14000,15000,16000,17000,18000,19000,"
    "20000,21000,22000,23000,24000,25000,26000,27000,28000,29000,30000,40000,50000,60000";
const char* const kLowExciterFrequencies = "30,40,50,60,70,80,90,100,110,120,150,180,220,280,320,360,440,500";
const char* const kHighExciterFrequencies =
    "1000,1500,2000,2500,3000,3500,4000,4500,5000,5500,6000,6500,7000,8000,9000,10000,11000,12000";

} // namespace

// ---------------------------------------------------------------------------------------------
// Refresh thread

OrvanelTessalyMAudioProcessor::RefreshThread::RefreshThread(std::atomic<BuiltChain*>& c) : juce::Thread("eq"), chain(c)
{
}

OrvanelTessalyMAudioProcessor::RefreshThread::~RefreshThread() { stop(); }

void OrvanelTessalyMAudioProcessor::RefreshThread::stop()
{
    // A design in progress gives up at its next step, so the wait is short; a thread killed
    // inside a design would leave the engine objects' locks held.
    // The processor's destructor stops the thread before it frees the chains; the thread's own
    // destructor finds none then.
    TessalyMDsp* dsp = chain.load();
    if (dsp != nullptr)
        dsp->stopRefreshing();
    signalThreadShouldExit();
    notify();
    wakeSignal.post();
    waitForThreadToExit(-1);
    if (dsp != nullptr)
        dsp->resumeRefreshing();
}

void OrvanelTessalyMAudioProcessor::RefreshThread::wake() noexcept
{
    if (! wakePending.exchange(true))
        wakeSignal.post();
}

bool OrvanelTessalyMAudioProcessor::RefreshThread::sleepUntilWoken()
{
    wakeSignal.waitFor(kIdleIntervalMs);
    // Cleared before the work, so a request made while it runs brings the thread round again.
    wakePending.store(false);
    return ! threadShouldExit();
}

void OrvanelTessalyMAudioProcessor::RefreshThread::run()
{
    while (sleepUntilWoken())
    {
        // While the host renders offline each block refreshes the engine objects itself, at a
        // place the audio alone decides; a refresh here would hand its engine over at this
        // thread's pace instead, and the same render would come out differently each time.
        if (owner == nullptr || ! owner->isNonRealtime())
        {
            RefreshGuard guard(refreshLock);
            chain.load(std::memory_order_acquire)->refreshActiveObject();
            ++refreshCount;
        }
        if (owner != nullptr)
        {
            owner->handOverLeftLatency();
            owner->serviceChainsOffAudio();
        }
        // Changes that keep coming (a dragged control, automation) are gathered: one refresh
        // per interval at most, as before the thread learned to sleep.
        if (wait(kIntervalMs))
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// Life cycle

juce::AudioProcessor::BusesProperties OrvanelTessalyMAudioProcessor::makeBuses()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

OrvanelTessalyMAudioProcessor::OrvanelTessalyMAudioProcessor()
    : OrvanelAudioProcessor(createParamManager(), makeBuses(), {}), refreshThread(chain)
{
    chain.store(new BuiltChain());
    left.resize(kResponsePoints);
    right.resize(kResponsePoints);
    side.resize(kResponsePoints);
    preLeft.resize(kResponsePoints);
    preRight.resize(kResponsePoints);
    dsp().stereo.displayFrequencies.reserve(kResponsePoints);
    dsp().mono.displayFrequencies.reserve(kResponsePoints);

    installSnapSpecs();
    getParamController().writeMissingSnapSpecs();

    dsp().prepare(44100.0);
    // Hosts read the latency before they activate the plug-in; at 44.1 kHz this is already it.
    reportPreparedLatency(getProcessingLatency());
    refreshThread.owner = this;
    refreshThread.startThread();
    joinInstanceRegistry();
}

OrvanelTessalyMAudioProcessor::~OrvanelTessalyMAudioProcessor()
{
    stopHostUpdates();
    // A running operation writes parameters of this processor: it finishes before anything goes.
    if (learnController.isThreadRunning())
    {
        learnController.signalThreadShouldExit();
        learnController.notify();
        while (learnController.isThreadRunning())
            juce::Thread::sleep(2);
    }
    abandonBuilds.store(true);
    refreshThread.stop();
    leaveInstanceRegistry();
    delete readyChain.exchange(nullptr);
    deleteChain(retiredChains.exchange(nullptr));
    delete fadingChain;
    delete chain.exchange(nullptr);
}

void OrvanelTessalyMAudioProcessor::installSnapSpecs()
{
    using namespace EqParam;
    std::vector<SnapDefault> table;
    for (int band = 1; band <= numBands; ++band)
    {
        table.push_back({ bandIndex(band, bandFreq), band <= 3 ? kLowBandFrequencies : kHighBandFrequencies });
        table.push_back({ bandIndex(band, bandGain), ":::0.5" });
        table.push_back({ bandIndex(band, bandStereoWidth), ":::0.5" });
        table.push_back({ bandIndex(band, bandStereoBalance), ":::0.25" });
    }
    table.push_back({ centerFilterAmount, ":::0.5" });
    table.push_back({ lfEllipticalFreq, kHighPassFrequencies });
    table.push_back({ hpFreqParam, kHighPassFrequencies });
    table.push_back({ lowPassFreq, kLowPassFrequencies });
    table.push_back({ eqRange, ":::2" });
    table.push_back({ lfExciterAmount, ":::2.5" });
    table.push_back({ hfExciterAmount, ":::2.5" });
    table.push_back({ lfExciterFreq, kLowExciterFrequencies });
    table.push_back({ hfExciterFreq, kHighExciterFrequencies });
    table.push_back({ outGainParam, ":::0.5" });
    table.push_back({ outWidthParam, ":::0.5" });
    table.push_back({ outBalanceParam, ":::0.25" });

    for (const auto& row : table)
        getParamController().applySnapSpec(row.index, row.spec, true);
}

void OrvanelTessalyMAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    OrvanelAudioProcessor::prepareToPlay(sampleRate, maximumExpectedSamplesPerBlock);
    // Before the locks: the first call may wait for the disk.
    mapOwnCode();

    // Callback lock first, refresh lock inside: the order of the audio callback and of every
    // flush, so a preparation and a flush on another thread can never wait on each other.
    const juce::ScopedLock callbackGuard(getCallbackLock());
    RefreshGuard refreshGuard(refreshThread.getLock());
    // Everything is prepared here at the new rate: a chain built or fading for the old set-up
    // goes, and settings that change meanwhile switch in place.
    dropChainSwitch();
    preparing = true;
    // A switch requested but not taken over consumed the settings' change bits: they are
    // applied in place below (the quality is read directly).
    getParamManager().getParameter(EqParam::mixedPhaseParam).setChangeFlags(ChangeFlags::engine);
    getParamManager().getParameter(EqParam::fixedLatencyParam).setChangeFlags(ChangeFlags::engine);

    Parameter& qualityParameter = getParamManager().getParameter(EqParam::qualityParam);
    qualityParameter.testAndClearChangeFlags(ChangeFlags::engine);
    int quality = qualityParameter.getIntValue();
    offlinePreparedQuality = -1;
    if (isNonRealtime() && getAlwaysHighestQuality())
    {
        offlinePreparedQuality = quality;
        quality = kQualityInsane;
    }
    setQualityMode(quality);

    dsp().prepare(sampleRate);

    if (auto* input = getBus(true, 0))
    {
        const auto layout = input->getCurrentLayout();
        if (layout == juce::AudioChannelSet::stereo())
        {
            dsp().monoInput = false;
            monoInputReply = 0;
        }
        else if (layout == juce::AudioChannelSet::mono())
        {
            dsp().monoInput = true;
            monoInputReply = 1;
            raiseEngineFlagsOfAll();
        }
    }

    if (! hasRemoteLink())
    {
        // Stays on for this thread: the flush designs every filter of the engine.
        juce::FloatVectorOperations::disableDenormalisedNumberSupport(true);
        applyAllFlaggedParameters();
    }

    reportPreparedLatency(getProcessingLatency());

    dsp().reset();

    // The copies the response requests evaluate on get the chains' sizes now, so a later copy
    // rarely allocates while it holds the callback lock. Requesters take the reply lock before the
    // callback lock, so it is only tried here.
    if (getReplyLock().tryEnter())
    {
        dsp().stereo.copyEngineSettings(stereoResponseEngine);
        dsp().mono.copyEngineSettings(monoResponseEngine);
        getReplyLock().exit();
    }
    publishAnalysers(true);
    activeConfig.store(dsp().configuration());
    wantedConfig.store(dsp().configuration());
    preparing = false;
    preparations.fetch_add(1);
    blockSincePreparation.store(false);
}

void OrvanelTessalyMAudioProcessor::applyAllFlaggedParameters()
{
    ParamManager& m = getParamManager();
    const int n = m.getNumParameters();
    for (int i = 0; i < n; ++i)
        if ((m.getParameter(i).getFlags() & ParamFlags::meta) != 0
            && m.getParameter(i).hasChangeFlags(ChangeFlags::engine))
            applyParameter(i);
    // A dispatch may raise bits of parameters before it (the range raises the band gains), so
    // run until nothing is left; three passes always suffice, the bound only guards a cycle.
    for (int pass = 0; pass < 4; ++pass)
    {
        bool any = false;
        for (int i = 0; i < n; ++i)
        {
            if (! m.getParameter(i).hasChangeFlags(ChangeFlags::engine))
                continue;
            applyParameter(i);
            any = true;
        }
        if (! any)
            break;
    }
}

double OrvanelTessalyMAudioProcessor::getTailLengthSeconds() const
{
    const double rate = getPreparedSampleRate();
    return rate > 0.0 ? (double) dsp().reportedLatency() / rate : 0.0;
}

namespace
{
// The framework's generic editor, marking the processor's window open while it lives.
class MarkedGenericEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit MarkedGenericEditor(OrvanelAudioProcessor& p) : juce::GenericAudioProcessorEditor(p), mark(p) {}

private:
    OrvanelAudioProcessor::EditorOpenMark mark;
};

std::atomic<OrvanelTessalyMAudioProcessor::EditorFactory> editorFactory{ nullptr };
} // namespace

void OrvanelTessalyMAudioProcessor::setEditorFactory(EditorFactory factory) { editorFactory = factory; }

juce::AudioProcessorEditor* OrvanelTessalyMAudioProcessor::createEditor()
{
    if (auto factory = editorFactory.load())
        return factory(*this);
    return new MarkedGenericEditor(*this);
}

bool OrvanelTessalyMAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (in.isDisabled() || out.isDisabled())
        return false;
    return (in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::mono())
           || (in == juce::AudioChannelSet::stereo() && out == juce::AudioChannelSet::stereo());
}

juce::int32 OrvanelTessalyMAudioProcessor::getAAXPluginIDForMainBusConfig(const juce::AudioChannelSet& mainInputLayout,
                                                                          const juce::AudioChannelSet& mainOutputLayout,
                                                                          bool idForAudioSuite) const
{
    return tableBasedAAXPluginID(mainInputLayout, mainOutputLayout, idForAudioSuite);
}

void OrvanelTessalyMAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    beginRestore();
    OrvanelAudioProcessor::setStateInformation(data, sizeInBytes);
    const bool legacy = parseVersionNumber(kVersionText) < parseVersionNumber("2.0.0");
    applyLegacyFlag(legacy);
    settleRestore();
}

void OrvanelTessalyMAudioProcessor::hostValuesRestored()
{
    // Applied as host writes, they would reach the engine through the blocks' flush and the
    // refresh thread, wherever the machine's pace puts them: a renderer that restores such a
    // preset and renders at once would hear the defaults turn into it at a different place in
    // every render.
    settleRestore();
}

void OrvanelTessalyMAudioProcessor::hostRestoreBegins() { beginRestore(); }

void OrvanelTessalyMAudioProcessor::hostRestoreEnds()
{
    // A program alone is settled here (a state or values were settled as they came).
    if (restoreWanted.load() != 0)
        settleRestore();
}

void OrvanelTessalyMAudioProcessor::beginRestore()
{
    if (hasRemoteLink() || ! getIsPrepared() || ! blockSincePreparation.load() || ! lastBlockInRealTime())
        return;
    uint32_t number = restores.fetch_add(1) + 1;
    if (number == 0)
        number = restores.fetch_add(1) + 1;
    // Under the callback lock: a block that read no hold is over before the first value changes.
    const juce::ScopedLock callbackGuard(getCallbackLock());
    restoreWanted.store(number);
}

void OrvanelTessalyMAudioProcessor::settleRestore()
{
    if (settleBeforeFirstBlock())
        return;
    if (const uint32_t restore = restoreWanted.load(); restore != 0)
    {
        // The quality, mixed phase and fixed latency go to that chain too, whatever they are.
        {
            const juce::ScopedLock callbackGuard(getCallbackLock());
            wantedConfig.store(wantedConfiguration(true));
        }
        buildRequestedChain(restore);
        return;
    }
    applyReconfiguringParameters();
    // While playing, the restored settings' chain is built here, on the restoring thread, and
    // the audio thread fades to it at its next block.
    buildRequestedChain();
}

void OrvanelTessalyMAudioProcessor::setCurrentProgram(int index)
{
    OrvanelAudioProcessor::setCurrentProgram(index);
    // A preset picked before the audio starts plays from its first sample.
    settleBeforeFirstBlock();
}

void OrvanelTessalyMAudioProcessor::applyReconfiguringParameters()
{
    // A restored quality, mixed phase or fixed latency needs the whole engine prepared anew
    // (buffers, filter designs). Applied here, on the restoring thread, the audio thread never
    // does that work: unprepared, the engine is re-prepared in place; while playing a chain is
    // requested and built by the caller once the callback lock is free again. The channel mode
    // goes first: it decides which chain the others compare with. The order of locks is the
    // flush's own.
    const juce::ScopedLock callbackGuard(getCallbackLock());
    if (hasRemoteLink())
        return;
    const juce::ScopedNoDenormals noDenormals;
    for (const int index :
         { EqParam::channelParam, EqParam::qualityParam, EqParam::mixedPhaseParam, EqParam::fixedLatencyParam })
        if (getParamManager().getParameter(index).hasChangeFlags(ChangeFlags::engine))
            applyParameter(index);
}

void OrvanelTessalyMAudioProcessor::applyLegacyFlag(bool legacy)
{
    // The bare engines run inside the audio callback: written while no block runs.
    const juce::ScopedLock callbackGuard(getCallbackLock());
    legacyAutoGain.store(legacy);
    dsp().setAutoGainIncludesFilters(legacy);
}

// ---------------------------------------------------------------------------------------------
// Audio

int OrvanelTessalyMAudioProcessor::currentAnalyserMode() const
{
    if (learning != 0)
        return 3;
    return isEditorOpen() ? (int) analyzerSource : 0;
}

void OrvanelTessalyMAudioProcessor::processBlockDoubleWithBypass(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&,
                                                                 bool bypassed)
{
    const juce::ScopedNoDenormals noDenormals;

    if (! bypassed && learning != 0)
        hasLearnDataFlag.store(1, std::memory_order_relaxed);
    lastBypassed.store(bypassed ? 1 : 0);
    noteBlockStart();
    if (! blockSincePreparation.load(std::memory_order_relaxed))
        blockSincePreparation.store(true);
    processedBlocks.fetch_add(1, std::memory_order_relaxed);
    getWindowWake().audioArrived();

    serviceChainSwitch(buffer.getNumSamples());
    alignSwitchForBlock(buffer.getNumSamples());
    {
        // The audio thread never waits for the engine objects' settings: while a refresh
        // copies them, the changes stay flagged for the next chunk or block.
        TessalyMDsp& settings = dsp();
        const bool mayApply = restoreWanted.load() == 0 && settings.tryLockSettings();
        applyChangesAtBlockStart(mayApply);
        if (mayApply)
            settings.unlockSettings();
    }
    if (statisticsResetWanted.load(std::memory_order_relaxed) && statisticsResetWanted.exchange(false))
        (dsp().stereoChainActive() ? dsp().stereo.analysers : dsp().mono.analysers).resetStatistics();
    if (isNonRealtime() && fadingChain == nullptr)
    {
        // Offline a switch the flush asked for is built already: it takes over in this block.
        serviceChainSwitch(buffer.getNumSamples());
        alignSwitchForBlock(buffer.getNumSamples());
    }

    if (buffer.getNumSamples() >= kInlineRefreshFrames || isNonRealtime())
        dsp().refreshActiveObject();

    const int mode = currentAnalyserMode();
    auto in = getBusBuffer(buffer, true, 0);
    auto out = getBusBuffer(buffer, false, 0);

    const auto* inputBus = getBus(true, 0);
    if (inputBus == nullptr)
        return;
    const auto layout = inputBus->getCurrentLayout();
    if (layout == juce::AudioChannelSet::mono())
        processMonoPath(in, out, bypassed, mode);
    else if (layout == juce::AudioChannelSet::stereo())
        processStereoPath(in, out, bypassed, mode);

    // Plain numbers into preallocated slots, without a lock: what the window and the learn
    // controller read of the analysers. Nothing is copied while the analysers stand still.
    publishAnalysers(false);
    wakeWorkerIfWanted();
}

void OrvanelTessalyMAudioProcessor::wakeWorkerIfWanted() noexcept
{
    // Callback lock held, so the chain cannot be swapped meanwhile.
    const uint32_t wanted = wantedConfig.load();
    // Offline the blocks refresh the engine objects themselves, where the audio decides.
    const bool refreshWanted = ! isNonRealtime() && dsp().needsRefresh();
    if (refreshWanted || retiredChains.load() != nullptr || (wanted != 0 && wanted != activeConfig.load()))
        refreshThread.wake();
}

void OrvanelTessalyMAudioProcessor::serviceChunk(int numSamples)
{
    TessalyMDsp& settings = dsp();
    const bool mayApply = restoreWanted.load() == 0 && settings.tryLockSettings();
    serviceAfterChunk(numSamples, mayApply);
    if (mayApply)
        settings.unlockSettings();
}

void OrvanelTessalyMAudioProcessor::processMonoPath(juce::AudioBuffer<double>& in, juce::AudioBuffer<double>& out,
                                                    bool bypassed, int mode)
{
    monoInputReply = 1;
    if (! dsp().monoInput)
    {
        // The mono chain becomes the active one: it needs every parameter once, and the host
        // a new latency. Re-applying all of them on every block would redesign every filter
        // continuously for nothing.
        dsp().monoInput = true;
        raiseEngineFlagsOfAll();
        requestLatencyChange(getProcessingLatency());
    }
    if (in.getNumChannels() < 1 || out.getNumChannels() < 1)
        return;

    const int n = in.getNumSamples();
    const double* src = in.getReadPointer(0);
    double* dst = out.getWritePointer(0);
    for (int offset = 0; offset < n; offset += kChunkSize)
    {
        const int count = juce::jmin(kChunkSize, n - offset);
        monoChunk.count = count;
        std::copy(src + offset, src + offset + count, monoChunk.frames);
        // The engine silences a chunk holding a broken sample before any filter hears it.
        // Until the block ends, also once the fade is over: the block is heard at one latency.
        if (fadingChain != nullptr)
        {
            runFading(monoChunk, monoAside, bypassed, mode);
        }
        else
        {
            dsp().mono.processBlock(monoChunk, bypassed, mode);
            if (dsp().monoPadding.length() != 0)
                dsp().monoPadding.processInPlace(monoChunk.frames, count);
        }
        std::copy(monoChunk.frames, monoChunk.frames + count, dst + offset);
        serviceChunk(count);
    }
}

void OrvanelTessalyMAudioProcessor::processStereoPath(juce::AudioBuffer<double>& in, juce::AudioBuffer<double>& out,
                                                      bool bypassed, int mode)
{
    monoInputReply = 0;
    if (dsp().monoInput)
    {
        dsp().monoInput = false;
        raiseEngineFlagsOfAll();
        requestLatencyChange(getProcessingLatency());
    }
    if (in.getNumChannels() < 1)
        return;

    const int n = in.getNumSamples();
    const double* l = in.getReadPointer(0);
    const double* r = in.getNumChannels() >= 2 ? in.getReadPointer(1) : l;
    for (int offset = 0; offset < n; offset += kChunkSize)
    {
        const int count = juce::jmin(kChunkSize, n - offset);
        stereoChunk.count = count;
        for (int i = 0; i < count; ++i)
            stereoChunk.frames[i] = S_Sample(l[offset + i], r[offset + i]);
        // The engine silences a chunk holding a broken sample before any filter hears it.
        if (fadingChain != nullptr)
            runFading(stereoChunk, stereoAside, bypassed, mode);
        else
            dsp().processBlock(stereoChunk, bypassed, mode);

        if (out.getNumChannels() >= 1)
        {
            double* outL = out.getWritePointer(0, offset);
            double* outR = out.getNumChannels() >= 2 ? out.getWritePointer(1, offset) : nullptr;
            for (int i = 0; i < count; ++i)
            {
                outL[i] = stereoChunk.frames[i].left();
                if (outR != nullptr)
                    outR[i] = stereoChunk.frames[i].right();
            }
        }
        serviceChunk(count);
    }
}

// ---------------------------------------------------------------------------------------------
// Quality and latency

void OrvanelTessalyMAudioProcessor::setQualityMode(int quality)
{
    const auto q = (uint32_t) quality;
    if (dsp().activeQuality() == q)
        return;

    RefreshGuard guard(refreshThread.getLock());
    dsp().setQuality(q, getPreparedSampleRate());
    raiseAllFlagsOfRateDependent();
    requestLatencyChange(getProcessingLatency());
    raiseEngineFlagsOfAll();
}

void OrvanelTessalyMAudioProcessor::raiseEngineFlagsOfAll()
{
    ParamManager& m = getParamManager();
    for (int i = 0; i < m.getNumParameters(); ++i)
        m.getParameter(i).setChangeFlags(ChangeFlags::engine);
}

void OrvanelTessalyMAudioProcessor::raiseAllFlagsOfRateDependent()
{
    ParamManager& m = getParamManager();
    for (int i = 0; i < m.getNumParameters(); ++i)
        if ((m.getParameter(i).getFlags() & ParamFlags::sampleRateDependent) != 0)
            m.getParameter(i).setChangeFlags(ChangeFlags::allConsumers);
}
} // namespace orv
