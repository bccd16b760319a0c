#include "processor/OrvanelAudioProcessor.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "params/ConfigFile.h"
#include "params/NumberText.h"
#include "params/SafeXml.h"
#include "params/SettingsXmlAccess.h"

#include "processor/ProcessorInstanceRegistry.h"

// Called (when the host defines it) on the message thread before it reports a latency the audio
// thread left: a test host holds it there, as a busy message thread or one still starting would.
extern "C" void orvLatencyReportHeld() __attribute__((weak, visibility("default")));

namespace orv
{
namespace
{
using Guard = std::lock_guard<RecursivePiMutex>;

constexpr juce::uint32 kStateMagic = 0x21324356; // "VC2!" read little-endian
// The slot that was current when the state was saved, numbered and named as in the settings
// file. Readers that do not know these attributes skip them like any unknown one.
constexpr const char* kSlotNumberAttribute = "_No_";
constexpr const char* kSlotNameAttribute = "_Name_";
// For a user preset: the identity of the preset in the settings file (hexadecimal), so a state
// saved before or while another instance replaced, renamed or deleted it is never taken for the
// preset the file holds under its number and name later. Older states name none.
constexpr const char* kSlotIdentityAttribute = "_PresetId_";
// Whether the values were the slot's own ("slot": made in it, kept by it when it is left) or a
// restored state not yet its slot's ("restored", with the ids of the parameters changed since in
// "_Changed_", which the slot keeps). Without it (older builds) the values are a restored state.
constexpr const char* kSlotValuesAttribute = "_Values_";
constexpr const char* kChangedAttribute = "_Changed_";
// In a block handed to the host: the digest of the block restored last (of none before the first
// restore). A block read after a restore thus never has the bytes of the block that restore was
// handed, though what plays is the same: handed back, the one is the host's round trip, the other
// the last restore's preset handed again. It says nothing of what plays and is left out of every
// comparison; readers that do not know it skip it.
constexpr const char* kReadAfterAttribute = "_ReadAfter_";
constexpr const char* kSlotsOwnValues = "slot";
constexpr const char* kRestoredValues = "restored";
constexpr int kTrackNameBufferSize = 2048;

int maxChannels(const juce::AudioProcessor& p)
{
    return juce::jmax(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
}
} // namespace

std::atomic<bool> OrvanelAudioProcessor::aaxSteppedForceOldBehavior{ false };
std::atomic<bool> OrvanelAudioProcessor::aaxUseLegacyPluginID{ false };

OrvanelAudioProcessor::OrvanelAudioProcessor(std::unique_ptr<ParamManager> manager, const BusesProperties& buses,
                                             const std::vector<int>& hostOrder)
    : juce::AudioProcessor(buses),
      DataInterface(&getCallbackLock(), 8192),
      paramController(std::move(manager), kSettingsFileName),
      playHeadWrapper(std::make_unique<OrvanelAudioPlayHead>(*this))
{
    // Host index and manager index are the same for every parameter; nothing passes an order.
    jassertquiet(hostOrder.empty());

    ParamManager& m = getParamManager();
    const int n = m.getNumParameters();
    hostAdapters.reserve((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        auto* adapter = new OrvanelAudioProcessorParameter(*this, i);
        addParameter(adapter);
        hostAdapters.push_back(adapter);
        if ((m.getParameter(i).getFlags() & ParamFlags::hostBypass) != 0)
            bypassAdapter = adapter;
    }
    for (int i = 0; i < n; ++i)
        if ((m.getParameter(i).getFlags() & ParamFlags::meta) != 0)
            metaParameterIndices.push_back(i);

    conversionBuffer.setSize(juce::jmax(2, maxChannels(*this)), 1024);

    juce::String quality;
    if (! paramController.getSetting("rendering", "always_highest_quality", {}, quality) || quality.isEmpty())
        paramController.setSetting("rendering", "always_highest_quality", "no");
    else
        alwaysHighestQuality = quality == "yes";

    readOnLoadFlag("AAX_stepped_force_old_behavior", aaxSteppedForceOldBehavior);
    readOnLoadFlag("AAX_useLegacyPluginID", aaxUseLegacyPluginID);

    // The host is detected here, once, on the thread that creates the plug-in: the detection
    // reads the process's file name and builds strings, nothing for the audio thread.
    if (wrapperType == wrapperType_AAX)
        hostReportsLatencyAtOnce = true;
    else if (wrapperType == wrapperType_AudioUnit)
    {
        const juce::PluginHostType host;
        hostReportsLatencyAtOnce = host.isReaper() || host.isLogic();
    }
}

OrvanelAudioProcessor::~OrvanelAudioProcessor()
{
    stopHostUpdates();
    leaveInstanceRegistry();
    reaperExtension.reset();
    juce::AudioProcessor::setPlayHead(nullptr);
}

void OrvanelAudioProcessor::readOnLoadFlag(const char* attribute, std::atomic<bool>& flag)
{
    juce::String text;
    if (paramController.getSetting("on_load", attribute, {}, text))
        flag = text.trim().getIntValue() != 0;
    else
        paramController.setSetting("on_load", attribute, "0");
}

void OrvanelAudioProcessor::stopHostUpdates()
{
    latencyHandOver.stop();
    parameterNotices.stop();
}

void OrvanelAudioProcessor::waitForHostUpdatesUnderWay()
{
    latencyHandOver.waitForRunUnderWay();
    parameterNotices.waitForRunUnderWay();
}

void OrvanelAudioProcessor::leaveInstanceRegistry() { ProcessorInstanceRegistry::get().remove(this); }

void OrvanelAudioProcessor::joinInstanceRegistry()
{
    auto& registry = ProcessorInstanceRegistry::get();
    // Naming and joining under one hold of the lock: two instances built at the same moment on
    // two threads can never both take the same free number.
    Guard guard(registry.getLock());
    if (registry.contains(this))
        return;
    setInstanceName({}, true);
    registry.add(this);
}

// ---------------------------------------------------------------------------------------------
// Instance names

bool OrvanelAudioProcessor::isNameTaken(const juce::String& name) const
{
    for (auto* other : ProcessorInstanceRegistry::get().getInstances())
        if (other != this && other->instanceName == name)
            return true;
    return false;
}

void OrvanelAudioProcessor::setInstanceName(const juce::String& name, bool makeUnique)
{
    auto& registry = ProcessorInstanceRegistry::get();
    Guard guard(registry.getLock());

    if (makeUnique)
    {
        const juce::String base = name.isEmpty() ? juce::String(kProductName) : name;
        for (int number = 1; number <= kMaxInstanceNumber; ++number)
        {
            const juce::String candidate = base + " (" + juce::String(number) + ")";
            if (! isNameTaken(candidate))
            {
                instanceName = candidate;
                instanceNameIsDefault = name.isEmpty();
                return;
            }
        }
        return;
    }

    if (! isNameTaken(name))
    {
        instanceName = name;
        instanceNameIsDefault = false;
        return;
    }
    // "Bass 2" taken: number it the way new instances are numbered.
    if (name.isNotEmpty() && juce::CharacterFunctions::isDigit(name.getLastCharacter()) && name.containsChar(' '))
        setInstanceName(name.upToLastOccurrenceOf(" ", false, false), true);
}

void OrvanelAudioProcessor::updateInstanceNameFromHost()
{
    if (reaperExtension == nullptr || ! instanceNameIsDefault)
        return;

    const ReaperApi& api = ReaperExtensions::api();
    juce::String found;
    if (api.GetTakeName != nullptr)
        if (void* take = reaperExtension->getParent(reaperParentTake))
            if (const char* text = api.GetTakeName(take))
                SafeXml::textFromUtf8(text, ::strnlen(text, kTrackNameBufferSize), found);

    if (found.isEmpty() && api.GetSetMediaTrackInfo_String != nullptr)
    {
        char buffer[kTrackNameBufferSize] = {};
        void* track = reaperExtension->getParent(reaperParentTrack);
        if (api.GetSetMediaTrackInfo_String(track, "P_NAME", buffer, false))
        {
            buffer[kTrackNameBufferSize - 1] = 0;
            // Host text is outside bytes like any other: invalid UTF-8 leaves the name alone.
            SafeXml::textFromUtf8(buffer, ::strnlen(buffer, kTrackNameBufferSize), found);
        }
    }

    if (found.isNotEmpty())
        setInstanceName(juce::String(kProductName) + " \"" + found + "\"", true);
}

// ---------------------------------------------------------------------------------------------
// Preparing and block entry

void OrvanelAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    updateInstanceNameFromHost();
    isPrepared = false;
    {
        // The frames played since the last preparation become time at the rate they played at.
        // Taken out with a subtraction, not a reset, so a block still running keeps its count.
        const juce::int64 frames = framesPlayedAtRate.load(std::memory_order_relaxed);
        const double rate = preparedSampleRate.load(std::memory_order_relaxed);
        if (frames > 0 && rate > 0.0)
            secondsPlayedBefore.store(secondsPlayedBefore.load(std::memory_order_relaxed) + (double) frames / rate,
                                      std::memory_order_relaxed);
        framesPlayedAtRate.fetch_sub(frames, std::memory_order_relaxed);
    }
    preparedSampleRate = sampleRate;
    paramController.setSampleRate(sampleRate);
    editorOpenWhenPrepared = isEditorOpen();

    juce::String quality;
    alwaysHighestQuality =
        paramController.getSetting("rendering", "always_highest_quality", {}, quality) && quality == "yes";

    {
        // A host may prepare again on its own thread while a block still runs on the audio
        // thread (a re-activation, a new block size): a grown buffer is a new allocation, and a
        // block still writing into the old one would write into freed memory of the host.
        const juce::ScopedLock callbackGuard(getCallbackLock());
        conversionBuffer.setSize(juce::jmax(2, maxChannels(*this)), juce::jmax(1, maximumExpectedSamplesPerBlock),
                                 false, false, true);
    }
    chunkSampleCounter = 0;
    lastBlockStartMs.store(0, std::memory_order_relaxed);
    isPrepared = true;
    // A restart notice in an open window is over once the host prepares again.
    windowWake.wake();
}

void OrvanelAudioProcessor::releaseResources()
{
    isPrepared = false;
    requestedLatency = getLatencySamples();
    latencyChangePending = false;
}

void OrvanelAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    countFramesPlayed(buffer.getNumSamples());
    processBlockFloatAsDouble(buffer, midi, false);
}

void OrvanelAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    countFramesPlayed(buffer.getNumSamples());
    processBlockFloatAsDouble(buffer, midi, true);
}

void OrvanelAudioProcessor::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    countFramesPlayed(buffer.getNumSamples());
    processBlockDoubleWithBypass(buffer, midi, false);
}

void OrvanelAudioProcessor::processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    countFramesPlayed(buffer.getNumSamples());
    processBlockDoubleWithBypass(buffer, midi, true);
}

void OrvanelAudioProcessor::processBlockDoubleWithBypass(juce::AudioBuffer<double>&, juce::MidiBuffer&, bool) {}

void OrvanelAudioProcessor::processBlockFloatAsDouble(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                                      bool bypassed)
{
    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();
    const int k = juce::jmax(numIn, numOut);
    const int c = buffer.getNumChannels();
    const int n = buffer.getNumSamples();

    // Only a host that ignores the layout it agreed to gets here; better a late allocation
    // than silence.
    if (conversionBuffer.getNumChannels() < k)
        conversionBuffer.setSize(k, juce::jmax(n, conversionBuffer.getNumSamples()));

    const int capacity = conversionBuffer.getNumSamples();
    for (int start = 0; start < n; start += capacity)
    {
        const int length = juce::jmin(capacity, n - start);
        juce::AudioBuffer<double> block(conversionBuffer.getArrayOfWritePointers(), k, length);

        for (int ch = 0; ch < k; ++ch)
        {
            double* dst = block.getWritePointer(ch);
            if (ch < numIn && ch < c)
            {
                const float* src = buffer.getReadPointer(ch, start);
                for (int i = 0; i < length; ++i)
                    dst[i] = (double) src[i];
            }
            else
            {
                std::fill(dst, dst + length, 0.0);
            }
        }

        processBlockDoubleWithBypass(block, midi, bypassed);

        for (int ch = 0; ch < numOut && ch < c; ++ch)
        {
            buffer.setNotClear();
            float* dst = buffer.getWritePointer(ch, start);
            const double* src = block.getReadPointer(ch);
            for (int i = 0; i < length; ++i)
                dst[i] = (float) src[i];
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Parameter hand-over

bool OrvanelAudioProcessor::isHostPlaying() const
{
    const ReaperApi& api = ReaperExtensions::api();
    if (reaperExtension != nullptr && api.Audio_IsRunning != nullptr)
        return api.Audio_IsRunning() != 0;
    return isPrepared.load();
}

void OrvanelAudioProcessor::applyParameter(int index)
{
    updateDspParameter(index);
    getParamManager().getParameter(index).testAndClearChangeFlags(ChangeFlags::engine);
}

void OrvanelAudioProcessor::flushParameterChangesToDsp()
{
    if (hasRemoteLink())
        return;

    // Engine updates design filters; subnormals there would cost time on every thread that
    // flushes. The mode is put back on return so the message thread keeps its own.
    const juce::ScopedNoDenormals noDenormals;

    ParamManager& m = getParamManager();
    for (int index : metaParameterIndices)
        if (m.getParameter(index).hasChangeFlags(ChangeFlags::engine))
            applyParameter(index);

    const int n = m.getNumParameters();
    const int blockSize = getBlockSize();
    // Offline nobody waits for the block: everything flagged lands at its start, wherever the
    // change was flushed from.
    const int budget = blockSize >= kChunkSize && isHostPlaying() && ! isNonRealtime() ? blockSize / kChunkSize : n;

    int count = 0;
    for (int pass = 0; pass < 3; ++pass)
    {
        int appliedInPass = 0;
        for (int i = 0; i < n; ++i)
        {
            if (! m.getParameter(i).hasChangeFlags(ChangeFlags::engine))
                continue;
            applyParameter(i);
            ++appliedInPass;
            if (++count >= budget)
                return;
        }
        if (appliedInPass == 0)
            return;
    }
}

void OrvanelAudioProcessor::serviceAfterChunk(int numSamples, bool mayApply)
{
    ParamManager& m = getParamManager();
    if (mayApply)
        for (int index : metaParameterIndices)
            if (m.getParameter(index).hasChangeFlags(ChangeFlags::engine))
                applyParameter(index);

    chunkSampleCounter += numSamples;
    if (chunkSampleCounter > kChunkCounterLimit)
        chunkSampleCounter = 0;

    const int n = m.getNumParameters();
    if (n > 0 && mayApply)
    {
        const int index = (chunkSampleCounter / kChunkSize) % n;
        if (m.getParameter(index).hasChangeFlags(ChangeFlags::engine))
            applyParameter(index);
    }
}

void OrvanelAudioProcessor::applyChangesAtBlockStart(bool mayApply)
{
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    lastBlockStartMs.store(now == 0 ? 1 : now, std::memory_order_relaxed);
    if (mayApply)
        flushParameterChangesToDsp();
}

bool OrvanelAudioProcessor::areBlocksComing() const noexcept
{
    const juce::uint32 last = lastBlockStartMs.load(std::memory_order_relaxed);
    if (! isPrepared.load() || last == 0)
        return false;
    const double rate = getPreparedSampleRate();
    const auto blockMs = rate > 0.0 ? (juce::uint32)(1000.0 * juce::jmax(0, getBlockSize()) / rate) : 0u;
    return juce::Time::getMillisecondCounter() - last < kBlocksGoneMs + 2 * blockMs;
}

void OrvanelAudioProcessor::tryFlushParameterChangesToDsp()
{
    // While blocks come the next one applies the changes at its start. Designing them here
    // would hold the callback lock for as long as the designs take (and whatever stops this
    // thread meanwhile), and a block arriving then would wait for all of it.
    if (areBlocksComing())
        return;
    // No block comes (unprepared, or a host that stopped calling): applied here, so the window
    // shows them. Never waiting for the audio thread: a held lock leaves the changes flagged
    // for the next try, which the window's frame clock makes. A host may call again at any
    // moment, so the lock is held for one change at a time: a block that arrives meanwhile
    // waits for that one design only (the lock hands itself to a waiter as it is let go, and
    // the next try then finds it taken and leaves the rest to that block), never for a whole
    // flush of many, nor for this thread being put aside for the machine's other work in the
    // middle of one.
    if (hasRemoteLink())
        return;
    // Applying one change may flag others (a range flags the gains it scales): bounded all the same.
    for (int most = 3 * getParamManager().getNumParameters() + 1; most > 0; --most)
    {
        if (! getCallbackLock().tryEnter())
            return;
        const bool applied = applyOneFlaggedChange();
        wakeWorkerIfWanted();
        getCallbackLock().exit();
        if (! applied)
            return;
    }
}

bool OrvanelAudioProcessor::applyOneFlaggedChange()
{
    // Engine updates design filters; subnormals there would cost time. The mode is put back on
    // return so the calling thread keeps its own.
    const juce::ScopedNoDenormals noDenormals;
    ParamManager& m = getParamManager();
    // The meta parameters first, as a flush applies them: they decide what the others mean.
    for (int index : metaParameterIndices)
        if (m.getParameter(index).hasChangeFlags(ChangeFlags::engine))
        {
            applyParameter(index);
            return true;
        }
    for (int i = 0; i < m.getNumParameters(); ++i)
        if (m.getParameter(i).hasChangeFlags(ChangeFlags::engine))
        {
            applyParameter(i);
            return true;
        }
    return false;
}

void OrvanelAudioProcessor::setParametersFromEditor(const std::vector<std::pair<int, float>>& changes)
{
    paramController.setParametersNormalised(changes, true);
    windowWake.wake();
    if (! hasRemoteLink())
        tryFlushParameterChangesToDsp();
    sendChangedParametersToHost();
}

void OrvanelAudioProcessor::setParameterFromEditor(int index, float normalisedValue)
{
    ParamManager& m = getParamManager();
    const bool valid = index >= 0 && index < m.getNumParameters();
    if (valid)
        paramController.setParameterNormalised(index, normalisedValue);
    if (! hasRemoteLink())
        tryFlushParameterChangesToDsp();

    if (! valid)
        return;
    sendParamChangeMessageToListeners(index, normalisedValue);
    m.getParameter(index).testAndClearChangeFlags(ChangeFlags::host);
}

void OrvanelAudioProcessor::sendChangedParametersToHost()
{
    ParamManager& m = getParamManager();
    bool metaChanged = false;
    for (int index : metaParameterIndices)
        metaChanged = metaChanged || m.getParameter(index).hasChangeFlags(ChangeFlags::engine);
    // The engine hears a meta parameter before the host may ask for what it moved; while blocks
    // come the next one applies it first thing, so the lock is only taken while none comes.
    if (metaChanged && ! areBlocksComing())
    {
        const juce::ScopedLock sl(getCallbackLock());
        for (int index : metaParameterIndices)
            if (m.getParameter(index).hasChangeFlags(ChangeFlags::engine))
                applyParameter(index);
    }
    for (int i = 0; i < m.getNumParameters(); ++i)
    {
        Parameter& p = m.getParameter(i);
        if (p.testAndClearChangeFlags(ChangeFlags::host))
            sendParamChangeMessageToListeners(i, p.getNormalisedValue());
    }
}

void OrvanelAudioProcessor::beginParameterGesture(int index)
{
    if (index >= 0 && index < (int) hostAdapters.size())
        hostAdapters[(size_t) index]->beginChangeGesture();
}

void OrvanelAudioProcessor::endParameterGesture(int index)
{
    if (index >= 0 && index < (int) hostAdapters.size())
        hostAdapters[(size_t) index]->endChangeGesture();
}

void OrvanelAudioProcessor::notifyHostOfStateChange()
{
    tryFlushParameterChangesToDsp();
    updateHostDisplay();
}

void OrvanelAudioProcessor::requestLatencyChange(int samples)
{
    if (samples == requestedLatency)
        return;
    requestedLatency = samples;
    if (isEditorOpen())
    {
        latencyForWindow.store(samples);
        windowWake.wake();
    }

    bool applyNow;
    if (hostReportsLatencyAtOnce)
        applyNow = true;
    else if (reaperExtension != nullptr && ReaperExtensions::api().Audio_IsRunning != nullptr)
        applyNow = ReaperExtensions::api().Audio_IsRunning() == 0;
    else
        // VST3 turns a latency report into the host's restart request and LV2 writes it to its
        // latency port, both safely while playing; holding it back until the next preparation
        // would leave the host compensating the wrong delay (an LV2 host prepares only once).
        applyNow = true;

    if (! applyNow)
    {
        latencyChangePending = true;
        return;
    }
    latencyChangePending = false;

    // The latency setter tells the wrappers' listeners, and a VST3 host expects its restart
    // request on its own thread. Offline the host waits for every block, on a thread of its own,
    // and compensates each block by the latency it reads after it: the block that settles a
    // latency reports it itself, so the new delay and its compensation start with the same
    // block (the VST3 client hands the request to the host as the block's call returns, the LV2
    // client writes the latency port after the block). In real time the audio thread only
    // leaves the number for the refresh thread to hand over: no message is built and no lock is
    // waited on.
    if (juce::MessageManager::existsAndIsCurrentThread() || isNonRealtime())
    {
        const juce::ScopedLock guard(latencyReportLock);
        latencyToReport.store(-1);
        applyLatencyNow(samples);
        // The newest latency: the port follows it from the next block (a block that moved its
        // delay meanwhile reports its own).
        movedLatency.store(0);
    }
    else
    {
        latencyToReport.store(samples);
        wakeWorker();
    }
}

void OrvanelAudioProcessor::applyLatencyNow(int samples)
{
    const bool changed = getLatencySamples() != samples;
    if (changed)
        setLatencySamples(samples);
    // The setter tells the other formats' hosts itself. The VST3 client sends its notice once no
    // call of the host's is in progress, from a thread of its own or the host's loop, possibly
    // before this returns, and says when the host has it (latencyReachedHost): a switch's new
    // delay waits for that, not for this request.
    if (! changed || wrapperType != wrapperType_VST3)
        hostLatency.store(samples, std::memory_order_release);
}

void OrvanelAudioProcessor::reportPreparedLatency(int samples)
{
    const juce::ScopedLock guard(latencyReportLock);
    latencyToReport.store(-1);
    applyLatencyNow(samples);
    // Hosts read the latency after preparing the plug-in.
    hostLatency.store(samples, std::memory_order_release);
    blockLatency.store(-1);
    movedLatency.store(0);
    requestedLatency = samples;
    latencyChangePending = false;
}

void OrvanelAudioProcessor::handOverLeftLatency()
{
    if (latencyToReport.load() >= 0)
        latencyHandOver.trigger();
}

void OrvanelAudioProcessor::reportLeftLatency()
{
    if (orvLatencyReportHeld != nullptr)
        orvLatencyReportHeld();
    // A block rendered offline meanwhile may report a newer latency on its own thread: taking
    // the value and reporting it is one step for either, so an older one never comes last.
    const juce::ScopedLock guard(latencyReportLock);
    // A move of the LV2 port (latencyMovesWithBlock) seen before the report gives way to it only
    // when nothing newer was left meanwhile and the audio thread moved nothing since: an older
    // value reported late never takes the port back from a newer move.
    uint64_t movedBefore = movedLatency.load();
    // The value stays left until it is reported, so an audio thread waiting for it never sees it
    // neither left nor reported; a newer one left meanwhile stays for the next hand-over.
    int samples = latencyToReport.load();
    if (samples < 0)
        return;
    applyLatencyNow(samples);
    if (latencyToReport.compare_exchange_strong(samples, -1) && movedBefore != 0)
        movedLatency.compare_exchange_strong(movedBefore, 0);
}

void OrvanelAudioProcessor::setLearningInAllInstances(const juce::var& on)
{
    auto& registry = ProcessorInstanceRegistry::get();
    Guard guard(registry.getLock());
    for (auto* processor : registry.getInstances())
        processor->sendCommand(DataCommand::SetLearning, on);
}

void OrvanelAudioProcessor::forEachInstance(const std::function<bool(LearnHost&)>& visit)
{
    auto& registry = ProcessorInstanceRegistry::get();
    Guard guard(registry.getLock());
    for (auto* processor : registry.getInstances())
        if (visit(*processor))
            return;
}

void OrvanelAudioProcessor::refreshHostParameters()
{
    // With no window open the VST3 wrapper runs its messages on a thread of its own, which must
    // never call the host; a restore or program change comes from the host's own thread. The
    // listeners are told at once, on that thread, where the wrapper sends no edits: within the
    // host's state restore or parameter call it sends nothing at all (the host reads the values
    // itself after a restore, and on the "values changed" notice that ends a program change),
    // elsewhere it leaves them to the audio stream. Told later from the
    // framework's thread they would reach the host as edits, recorded in automation write mode,
    // and an edit read before a second restore could arrive after it and undo one value.
    if (juce::MessageManager::existsAndIsCurrentThread() || wrapperType == wrapperType_VST3)
    {
        parameterNotices.cancel();
        sendChangedParametersToHost();
    }
    else
    {
        // The other wrappers expect parameter listeners to be told on the message thread.
        parameterNotices.trigger();
    }
}

// ---------------------------------------------------------------------------------------------
// Programs and the state chunk

int OrvanelAudioProcessor::getNumPrograms()
{
    Guard guard(paramController.lock);
    return (int) getParamManager().presetSlots.size();
}

int OrvanelAudioProcessor::getCurrentProgram()
{
    Guard guard(paramController.lock);
    return getParamManager().currentPreset;
}

void OrvanelAudioProcessor::setCurrentProgram(int index)
{
    bool selectable, listChanged;
    {
        Guard guard(paramController.lock);
        // The host picks by number from the list it last read, which the settings file may have
        // changed since (another instance deleted or replaced the preset there): the list follows
        // the file, and a number whose preset changed under the host's list is no pick of the
        // preset the file now holds there, which the user never saw under it. The host reads the
        // list again and the next pick is of what it shows.
        ParamManager& m = getParamManager();
        const bool valid = m.isValidSlot(index);
        const PresetRecord listed = valid ? m.savedPresetSlots[(size_t) index] : PresetRecord(0);
        listChanged = paramController.followPresetFile();
        const bool changedUnderIt = valid && listChanged && ! listed.holdsTheSameAs(m.savedPresetSlots[(size_t) index]);
        selectable = ! changedUnderIt && m.isSelectable(index);
        // The host's own picks before its first restore (Ardour picks a session's last preset
        // before restoring its state) are not the user's: the restore drops them.
        const bool hostsOwn = ! restoredOnce && ! hasUsersSteps();
        if (selectable)
            paramController.selectPreset(index);
        if (hostsOwn)
            hostPickSteps = paramController.getHistory().getUndoCount();
    }

    tryFlushParameterChangesToDsp();

    if (selectable)
        refreshHostParameters();
    if (selectable || listChanged)
        updateHostDisplay(ChangeDetails().withProgramChanged(true));
    windowWake.wake();
}

const juce::String OrvanelAudioProcessor::getProgramName(int index) { return paramController.getPresetName(index); }

void OrvanelAudioProcessor::changeProgramName(int index, const juce::String& newName)
{
    paramController.renamePreset(index, newName);
}

void OrvanelAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    updateInstanceNameFromHost();
    // The hosts' project files keep only this block, so it carries the whole current state as
    // preset text, with the plain numbers beside the display texts so nothing is rounded away.
    juce::XmlElement state(kStateTag);
    Guard guard(paramController.lock);
    writeStateXml(state);
    // Reading changes nothing in the instance (hosts read for autosaves and their own undo
    // snapshots, as often as they like): what tells a round trip from the last restore's block
    // handed again travels in the block itself.
    const juce::MemoryBlock none;
    const juce::MemoryBlock& restoredLast = lastRestore != nullptr ? lastRestore->block : none;
    const juce::uint64 digest = ConfigFile::contentKey(restoredLast.getData(), restoredLast.getSize());
    state.setAttribute(kReadAfterAttribute, juce::String::toHexString((juce::int64) digest));
    copyXmlToBinary(state, destData);
}

void OrvanelAudioProcessor::writeStateXml(juce::XmlElement& state)
{
    {
        Guard guard(paramController.lock);
        ParamManager& m = getParamManager();
        if (m.isValidSlot(m.currentPreset))
        {
            state.setAttribute(kSlotNumberAttribute, ParamManager::slotNumber(m.currentPreset));
            // What plays of a preset gone from the settings file is named as that preset, never as
            // the one the file holds under its number now: reopened, it is not taken for that one.
            state.setAttribute(kSlotNameAttribute,
                               m.gone.active ? m.gone.name : m.presetSlots[(size_t) m.currentPreset].name);
            const juce::uint64 identity = m.gone.active ? m.gone.identity : m.identityListed(m.currentPreset);
            if (m.currentPreset >= m.factoryPresetCount && identity != 0)
                state.setAttribute(kSlotIdentityAttribute, juce::String::toHexString((juce::int64) identity));
            const RestoredState restored = m.getRestoredState();
            state.setAttribute(kSlotValuesAttribute, restored.playing ? kRestoredValues : kSlotsOwnValues);
            if (restored.playing)
            {
                juce::StringArray changed;
                for (int i = 0; i < m.getNumParameters(); ++i)
                    if (restored.changed[(size_t) i] && (m.getParameter(i).getFlags() & ParamFlags::notSaved) == 0)
                        changed.add(m.getParameter(i).getId());
                state.setAttribute(kChangedAttribute, changed.joinIntoString(" "));
            }
        }
        PresetRecord record(m.getNumParameters());
        m.captureInto(record);
        m.writeRecordToXml(record, state, true);
    }
}

void OrvanelAudioProcessor::countFramesPlayed(int frames)
{
    // Whole frames: a block of one frame at 384 kHz is 2604.17 ns, and any rounding per block
    // adds up (25 frames a second there). A lock-free add, as a preparation takes frames out.
    if (frames > 0)
        framesPlayedAtRate.fetch_add(frames, std::memory_order_relaxed);
}

bool OrvanelAudioProcessor::hasBeenHeard() const
{
    // A host may run a new instance for a block or two before it restores the state it opens
    // with (Ardour runs an LV2 once to read its latency before restoring a session's state): that
    // is no audio anyone listened to. A second of it is: time, not frames, so an instance heard
    // at one rate and prepared at another has been heard all the same.
    const double rate = preparedSampleRate.load(std::memory_order_relaxed);
    const double sinceLastPreparation =
        rate > 0.0 ? (double) framesPlayedAtRate.load(std::memory_order_relaxed) / rate : 0.0;
    return secondsPlayedBefore.load(std::memory_order_relaxed) + sinceLastPreparation >= kHeardSeconds;
}

bool OrvanelAudioProcessor::hasUsersSteps() const
{
    const HistoryRing& history = paramController.getHistory();
    return history.getRedoCount() != 0 || history.getUndoCount() != hostPickSteps;
}

void OrvanelAudioProcessor::restoreDefaultState(bool keepSlots)
{
    ParamManager& m = getParamManager();
    if (keepSlots)
        m.captureCurrentState();
    else
        m.presetSlots = m.initialPresetSlots;
    m.currentPreset = 0;
    m.bActive = false;
    m.endRestoredState();
    m.gone = GoneFromFile();
    // User presets live in the settings file: they stay on offer after a project is opened. What
    // the user made of the presets in this instance stays theirs, but only while the file still
    // holds the preset it was made in: one another instance saved, renamed, overwrote or deleted
    // meanwhile is listed as the file holds it now.
    if (keepSlots)
        m.followFile(kSettingsFileName);
    else
        m.loadSavedPresetsFromFile(kSettingsFileName);

    const PresetRecord& defaults = m.presetSlots[0];
    m.setAllFromRecord(defaults);
    for (int i = 0; i < m.getNumParameters(); ++i)
        m.getParameter(i).setChangeFlags(ChangeFlags::allConsumers);
    m.stateA = defaults;
    m.stateB = defaults;
    m.changedA.assign(m.changedA.size(), false);
    m.changedB.assign(m.changedB.size(), false);
    m.abLinked = true;
    m.presetListChanged = true;
    m.currentPresetChanged = true;
}

GoneFromFile OrvanelAudioProcessor::findGoneSavedPreset(const juce::XmlElement& state) const
{
    const ParamManager& m = paramController.getManager();
    if (! state.hasAttribute(kSlotIdentityAttribute) || ! state.hasAttribute(kSlotNumberAttribute))
        return {};
    const int numbered =
        ParamManager::slotForNumber(NumberText::readLeadingInt(state.getStringAttribute(kSlotNumberAttribute)));
    const juce::uint64 identity = (juce::uint64) state.getStringAttribute(kSlotIdentityAttribute).getHexValue64();
    if (numbered < m.factoryPresetCount || ! m.isValidSlot(numbered) || identity == 0
        || m.holdsPresetOf(numbered, identity))
        return {};
    return GoneFromFile{ true, numbered, state.getStringAttribute(kSlotNameAttribute), m.identityListed(numbered) == 0,
                         identity };
}

int OrvanelAudioProcessor::findSavedSlot(const juce::XmlElement& state)
{
    // States saved by older versions name no slot: they open in "Default" as they always did.
    if (! state.hasAttribute(kSlotNumberAttribute))
        return 0;
    const ParamManager& m = getParamManager();
    const int numbered =
        ParamManager::slotForNumber(NumberText::readLeadingInt(state.getStringAttribute(kSlotNumberAttribute)));
    const juce::String name = state.getStringAttribute(kSlotNameAttribute);
    if (m.isSelectable(numbered) && m.presetSlots[(size_t) numbered].name == name)
        return numbered;

    // The slot moved (another factory list, a user preset saved again under another number):
    // a name that still belongs to exactly one slot finds it.
    int found = -1;
    for (int slot = 0; slot < (int) m.presetSlots.size(); ++slot)
    {
        if (name.isEmpty() || ! m.isSelectable(slot) || m.presetSlots[(size_t) slot].name != name)
            continue;
        if (found >= 0)
            return 0;
        found = slot;
    }
    // The preset is gone: the values still come back, in "Default" as with older states.
    return found >= 0 ? found : 0;
}

void OrvanelAudioProcessor::applyStateText(const juce::XmlElement& element)
{
    // Opening a project is not an edit the user can undo.
    const bool undoWasEnabled = paramController.undoEnabled.exchange(false);
    paramController.applyStateXml(element, true);
    paramController.undoEnabled = undoWasEnabled;

    ParamManager& m = getParamManager();
    // The display texts are rounded to the shown decimals; the plain numbers written beside
    // them bring back the exact values, as long as they still agree with the texts (a text
    // edited by hand wins).
    if (const juce::XmlElement* logical = findChildIgnoringCase(element, "logical"))
    {
        for (int i = 0; i < m.getNumParameters(); ++i)
        {
            Parameter& p = m.getParameter(i);
            const juce::String id = p.getId();
            if (! logical->hasAttribute(id) || ! element.hasAttribute(id))
                continue;
            double v = 0.0;
            if (ParamManager::readExactValue(p, logical, id, element.getStringAttribute(id), v))
                p.setValue(v, true);
        }
    }
    for (int i = 0; i < m.getNumParameters(); ++i)
        m.getParameter(i).setChangeFlags(ChangeFlags::allConsumers);
    m.captureInto(m.stateA);
    m.captureInto(m.stateB);
    // The exact values may differ from the rounded texts the flags were first taken from.
    paramController.presetModified = m.isCurrentPresetModified();
}

void OrvanelAudioProcessor::comeBackAsSaved(const juce::XmlElement& state, int slot, bool asSaved)
{
    ParamManager& m = getParamManager();
    // Values that were their slot's own when saved stay the slot's, as they were in the session:
    // picking another preset and then this one brings them back. That holds only in the slot
    // they were made in, found under its name, and only for the state an instance opens with: a
    // host's preset loaded over the user's work is never the slot's, so the slot picked again
    // plays as built (with what was changed in it since).
    if (asSaved && state.getStringAttribute(kSlotValuesAttribute) == kSlotsOwnValues
        && m.presetSlots[(size_t) slot].name == state.getStringAttribute(kSlotNameAttribute))
        return;

    // Anything else (a host's preset or a project saved while a restored state played, a state of
    // an older build, values whose slot is no longer there) plays as a restored state: not the
    // slot's values, so picking the slot again after another one plays the slot's own, with
    // only what was changed since the restore (then or now).
    m.beginRestoredState();
    if (! asSaved || state.getStringAttribute(kSlotValuesAttribute) != kRestoredValues)
        return;
    juce::StringArray changed;
    changed.addTokens(state.getStringAttribute(kChangedAttribute), " ", {});
    for (int i = 0; i < m.getNumParameters(); ++i)
        if (changed.contains(m.getParameter(i).getId()))
            m.markChangedSinceRestore(i);
}

bool OrvanelAudioProcessor::sameBlock(const juce::MemoryBlock& block, const GivenState& given)
{
    return given.data == nullptr || given.size <= 0 ? block.isEmpty() : block.matches(given.data, (size_t) given.size);
}

bool OrvanelAudioProcessor::holdsAlready(const GivenState& given)
{
    // A state holds what plays, not the A/B states, and A/B work is work: the host's preset
    // restored last, handed again after A/B work since that restore, is loaded over it with its
    // undo step, as it would be over any other edit. A host that read the state after that work
    // and hands it straight back is no such preset: what it hands was read after the last restore
    // and so is never that restore's block (see kReadAfterAttribute).
    const ABWork ab = currentABWork();
    const bool lastRestored = lastRestore != nullptr && sameBlock(lastRestore->block, given);
    if (lastRestored && ! (lastRestore->ab == ab))
        return false;

    // What the instance would save now (a host handing back what it read, a second restore of
    // the same project) changes nothing. So does the block the last restore read, handed back
    // while nothing moved since: an earlier build's state comes back in a form this build no
    // longer writes, so only the block itself tells it.
    juce::XmlElement now(kStateTag);
    writeStateXml(now);
    if (lastRestored && lastRestore->left.isEquivalentTo(&now, true))
        return true;
    if (given.xml == nullptr)
        return false;
    // When it was read says nothing of what it holds.
    if (given.xml->hasAttribute(kReadAfterAttribute))
        now.setAttribute(kReadAfterAttribute, given.xml->getStringAttribute(kReadAfterAttribute));
    return now.isEquivalentTo(given.xml, true);
}

OrvanelAudioProcessor::RestoreKind OrvanelAudioProcessor::classifyRestore(const GivenState& given)
{
    // The first state restored into an instance before it was heard and before any step of the
    // user's is the one it opens with (a project, or the instance's own state in a new instance).
    // Automation and the host's controls count as nothing done. Any other is a host's preset
    // loaded over what the user hears, unless the instance already holds it.
    if (! restoredOnce && ! hasBeenHeard() && ! hasUsersSteps())
        return RestoreKind::opensWith;
    if (holdsAlready(given))
        return RestoreKind::unchanged;
    return RestoreKind::loadedOverWork;
}

void OrvanelAudioProcessor::openWith(const GivenState& given)
{
    // It comes back as saved, its slot's own edits its slot's, from the presets as built, with
    // no undo step: what the host did before it (Ardour picks the session's last preset and
    // writes its controls) is no step of the user's.
    if (! holdsAlready(given))
    {
        restoreDefaultState(false);
        applyRestoredState(given.xml, true);
    }
    paramController.clearHistory();
    hostPickSteps = 0;
}

void OrvanelAudioProcessor::loadOverWork(const GivenState& given)
{
    // One undo step that gives back all it replaces in memory. Every slot keeps what the user
    // made of it here, and the state's values are never its slot's own.
    paramController.recordWholeState();
    restoreDefaultState(true);
    applyRestoredState(given.xml, false);
}

void OrvanelAudioProcessor::applyRestoredState(const juce::XmlElement* state, bool asSaved)
{
    // The empty element of older versions, a foreign block or a broken one leaves Default.
    if (state == nullptr || ! state->getTagName().equalsIgnoreCase(kStateTag) || state->getNumAttributes() == 0)
        return;
    // The saved values go live in the slot they came from, which gives them its defaults and
    // name. Every other slot keeps its record, so picking "Default" plays "Default", and "Reset
    // to Original State" brings back the slot's own preset.
    const GoneFromFile gone = findGoneSavedPreset(*state);
    if (gone.active)
    {
        // The preset it was saved in is no longer in the file as it was (another instance or
        // process overwrote, renamed or deleted it): what it plays comes back unsaved, named as
        // that preset and marked so, in "Default"'s defaults as with a preset not found; the slot
        // lists what the file holds and nothing done here writes over it.
        applyStateText(*state);
        ParamManager& m = getParamManager();
        m.currentPreset = gone.slot;
        m.currentPresetChanged = true;
        m.presetChosen = true;
        m.gone = gone;
        paramController.presetModified = true;
        return;
    }
    const int slot = findSavedSlot(*state);
    if (slot != 0)
        paramController.makeCurrent(slot);
    applyStateText(*state);
    comeBackAsSaved(*state, slot, asSaved);
}

void OrvanelAudioProcessor::rememberRestore(const GivenState& given)
{
    if (lastRestore == nullptr)
        lastRestore = std::make_unique<LastRestore>();
    lastRestore->block.reset();
    if (given.data != nullptr && given.size > 0)
        lastRestore->block.append(given.data, (size_t) given.size);
    lastRestore->left.deleteAllChildElements();
    lastRestore->left.removeAllAttributes();
    writeStateXml(lastRestore->left);
    lastRestore->ab = currentABWork();
}

OrvanelAudioProcessor::ABWork OrvanelAudioProcessor::currentABWork() const
{
    const ParamManager& m = paramController.getManager();
    ABWork work;
    work.linked = m.abLinked;
    work.bActive = m.bActive;
    if (! m.abLinked)
    {
        // The state that does not play is held whole in its record; the one that plays is what
        // the state saves.
        const PresetRecord& other = m.bActive ? m.stateA : m.stateB;
        work.otherValues = other.values;
        work.otherExtras = other.extras;
    }
    return work;
}

void OrvanelAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    updateInstanceNameFromHost();

    std::unique_ptr<juce::XmlElement> state;
    if (data != nullptr && sizeInBytes > 8 && juce::ByteOrder::littleEndianInt(data) == kStateMagic)
    {
        const auto length = (int) juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));
        if (length > 0 && length <= sizeInBytes - 8)
        {
            // A project file is outside input: its text is checked like a pasted state's.
            juce::String text;
            if (SafeXml::textFromUtf8(static_cast<const char*>(data) + 8, std::size_t(length), text))
                state = ParamController::parsePresetText(text);
        }
    }

    {
        Guard guard(paramController.lock);
        const GivenState given{ state.get(), data, sizeInBytes };
        switch (classifyRestore(given))
        {
            case RestoreKind::opensWith: openWith(given); break;
            case RestoreKind::loadedOverWork: loadOverWork(given); break;
            case RestoreKind::unchanged: break;
        }
        restoredOnce = true;
        rememberRestore(given);
    }

    refreshHostParameters();
    windowWake.wake();
}

double OrvanelAudioProcessor::parseVersionNumber(const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens(text, ".", "\"");
    double result = 0.0;
    double scale = 1.0;
    for (const auto& part : parts)
    {
        result += part.unquoted().getDoubleValue() * scale;
        scale *= 0.001;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Host extensions

void OrvanelAudioProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    playHeadWrapper->setHostPlayHead(newPlayHead);
    juce::AudioProcessor::setPlayHead(playHeadWrapper.get());
}

juce::pointer_sized_int OrvanelAudioProcessor::handleVstPluginCanDo(juce::int32, juce::pointer_sized_int, void*, float)
{
    return 0;
}

juce::pointer_sized_int
OrvanelAudioProcessor::handleVstManufacturerSpecific(juce::int32 index, juce::pointer_sized_int value, void* ptr, float)
{
    // REAPER asks whether a parameter is stepped (8) and for the normalised value of a text (27).
    constexpr juce::int32 kIsStepped = 8;
    constexpr juce::int32 kTextToNormalised = 27;

    ParamManager& m = getParamManager();
    const bool inRange = value >= 0 && value < (juce::pointer_sized_int) m.getNumParameters();
    const Parameter& p = m.getParameter(inRange ? (int) value : -1);

    if (index == kIsStepped)
        return p.getNumSteps() >= 1 ? kVendorAnswered : 0;

    if (index == kTextToNormalised)
    {
        auto* buffer = static_cast<char*>(ptr);
        // The host's text is read byte by byte as Latin-1, up to the buffer size it promises.
        juce::String text;
        if (buffer != nullptr)
        {
            const size_t length = strnlen(buffer, (size_t) kVendorTextBufferSize);
            for (size_t i = 0; i < length; ++i)
                text += (juce::juce_wchar)(unsigned char) buffer[i];
        }
        float normalised = 0.0f;
        if (! p.textToNormalised(text, normalised))
        {
            if (buffer != nullptr)
                buffer[0] = 0;
        }
        else if (buffer != nullptr)
        {
            // "%f" without the locale: six decimals and a point whatever the host's language.
            const juce::String number((double) normalised, 6);
            number.copyToUTF8(buffer, (size_t) kVendorTextBufferSize);
        }
        return kVendorAnswered;
    }
    return 0;
}

void OrvanelAudioProcessor::setIHostApplication(Steinberg::FUnknown* hostApplication)
{
    if (auto* binding = ReaperExtensions::bindFromHostContext(hostApplication))
        reaperExtension.reset(binding);
}
} // namespace orv

// The VST3 client calls this once a latency notice has reached the host (see applyLatencyNow).
extern "C" void juceVST3ClientLatencyReachedHost(juce::AudioProcessor* processor, int latencySamples)
{
    if (auto* ours = dynamic_cast<orv::OrvanelAudioProcessor*>(processor))
        ours->latencyReachedHost(latencySamples);
}

// The VST3 client calls this as its controller lets go of the processor, before the host may free
// the controller: a notice running on the message thread may still be calling it.
extern "C" void juceVST3ClientStoppedListening(juce::AudioProcessor* processor)
{
    if (auto* ours = dynamic_cast<orv::OrvanelAudioProcessor*>(processor))
        ours->waitForHostUpdatesUnderWay();
}

// The LV2 client calls this after a restore that wrote values stored under the parameters' URIs.
extern "C" void juceLV2ClientValuesRestored(juce::AudioProcessor* processor)
{
    if (auto* ours = dynamic_cast<orv::OrvanelAudioProcessor*>(processor))
        ours->hostValuesRestored();
}

// The LV2 client calls these around every restore.
extern "C" void juceLV2ClientRestoreBegins(juce::AudioProcessor* processor)
{
    if (auto* ours = dynamic_cast<orv::OrvanelAudioProcessor*>(processor))
        ours->hostRestoreBegins();
}

extern "C" void juceLV2ClientRestoreEnds(juce::AudioProcessor* processor)
{
    if (auto* ours = dynamic_cast<orv::OrvanelAudioProcessor*>(processor))
        ours->hostRestoreEnds();
}

// The LV2 client writes this to its latency port, after each block too: the latency the block's
// output has, as it is shared between threads.
extern "C" int juceLV2ClientLatency(juce::AudioProcessor* processor)
{
    if (auto* ours = dynamic_cast<orv::OrvanelAudioProcessor*>(processor))
        return ours->getBlockLatency();
    return processor->getLatencySamples();
}
