#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

#include "analysis/juce/LearnHost.h"
#include "base/ParameterNames.h"
#include "params/GlobalParamList.h"
#include "params/ParamController.h"
#include "processor/DataInterface.h"
#include "processor/ReaperExtensions.h"
#include "processor/StoppableNotice.h"
#include "processor/WindowWake.h"

namespace orv
{
// The maker's processor base: everything that does not depend on the product's engine. The
// product derives from it, implements updateDspParameter and processBlockDoubleWithBypass, and
// answers the data channel's requests.
class OrvanelAudioProcessor : public juce::AudioProcessor,
                              public DataInterface,
                              public LearnHost,
                              public juce::VSTCallbackHandler,
                              public juce::VST3ClientExtensions
{
public:
    // The host's view of one parameter. It keeps no value: every call is answered by the
    // Parameter at its index in the processor's manager.
    class OrvanelAudioProcessorParameter : public juce::AudioProcessorParameterWithID
    {
    public:
        OrvanelAudioProcessorParameter(OrvanelAudioProcessor& processor, int index);

        float getValue() const override;
        void setValue(float newValue) override;
        float getDefaultValue() const override;
        juce::String getName(int maximumStringLength) const override;
        juce::String getLabel() const override;
        int getNumSteps() const override;
        bool isDiscrete() const override;
        bool isBoolean() const override;
        juce::String getText(float normalisedValue, int maximumStringLength) const override;
        float getValueForText(const juce::String& text) const override;
        bool isOrientationInverted() const override;
        bool isAutomatable() const override;
        bool isMetaParameter() const override;
        Category getCategory() const override { return genericParameter; }
        juce::String getCurrentValueAsText() const override;
        juce::StringArray getAllValueStrings() const override;

        int getParameterIndex() const { return parameterIndex; }

    private:
        Parameter& resolve() const;

        OrvanelAudioProcessor& owner;
        const int parameterIndex;
    };

    // Forwards position queries to the host's play head and drives REAPER's transport when the
    // processor is bound to it. One wrapper lives as long as the processor; a new host play
    // head only retargets it (some wrappers hand one over with every audio block).
    class OrvanelAudioPlayHead : public juce::AudioPlayHead
    {
    public:
        explicit OrvanelAudioPlayHead(OrvanelAudioProcessor& processor);

        void setHostPlayHead(juce::AudioPlayHead* playHead) { hostPlayHead.store(playHead); }
        juce::AudioPlayHead* getHostPlayHead() const { return hostPlayHead.load(); }

        juce::Optional<PositionInfo> getPosition() const override;
        bool canControlTransport() override;
        void transportPlay(bool shouldStartPlaying) override;
        void transportRecord(bool shouldStartRecording) override;
        void transportRewind() override;
        void setEditCursorPosition(double seconds);

    private:
        OrvanelAudioProcessor& owner;
        std::atomic<juce::AudioPlayHead*> hostPlayHead{ nullptr };
    };

    // Marks the processor's window as open for as long as it lives: a window holds one as a
    // member. The audio thread reads the mark instead of asking the framework for the active
    // editor, which takes a lock that is held while a window is being built.
    class EditorOpenMark
    {
    public:
        explicit EditorOpenMark(OrvanelAudioProcessor& p) : processor(p) { processor.editorOpened(); }
        ~EditorOpenMark() { processor.editorClosed(); }
        EditorOpenMark(const EditorOpenMark&) = delete;
        EditorOpenMark& operator=(const EditorOpenMark&) = delete;

    private:
        OrvanelAudioProcessor& processor;
    };

    static constexpr const char* kProductName = "ORV Tessaly M";
    static constexpr const char* kStateTag = kPresetTag;
    static constexpr const char* kVersionText = "2.0.6";
    static constexpr const char* kSettingsFileName = "ORV Tessaly M.conf";
    static constexpr int kChunkSize = 32;
    static constexpr int kMaxInstanceNumber = 999;
    static constexpr int kChunkCounterLimit = 1000000000;

    // The controller takes the manager. The product passes an empty host order: host index and
    // manager index of every parameter are the same.
    OrvanelAudioProcessor(std::unique_ptr<ParamManager> manager, const BusesProperties& buses,
                          const std::vector<int>& hostOrder = {});
    ~OrvanelAudioProcessor() override;
    // First thing in the most derived destructor: once this returns no host update runs (the
    // parameter notices a restore off the message thread leaves, a latency hand-over), one under
    // way on the message thread having finished, and none starts. An update reads the derived
    // parts too, which are gone once the base destructor runs.
    void stopHostUpdates();
    // Returns once the host updates running on the message thread (if any) are over: a host
    // wrapper that has just stopped listening to the processor then knows none still calls it.
    void waitForHostUpdatesUnderWay();

    void leaveInstanceRegistry();

    // juce::AudioProcessor
    const juce::String getName() const override { return kProductName; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassAdapter; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;

    // juce::VSTCallbackHandler: REAPER's vendor requests about parameters.
    juce::pointer_sized_int handleVstManufacturerSpecific(juce::int32 index, juce::pointer_sized_int value, void* ptr,
                                                          float opt) override;
    juce::pointer_sized_int handleVstPluginCanDo(juce::int32 index, juce::pointer_sized_int value, void* ptr,
                                                 float opt) override;
    static constexpr juce::pointer_sized_int kVendorAnswered = 0xBEEF;
    static constexpr int kVendorTextBufferSize = 256;

    // juce::VST3ClientExtensions: REAPER offers its API through the host application.
    void setIHostApplication(Steinberg::FUnknown* hostApplication) override;

    // Own virtuals.
    virtual void processBlockDoubleWithBypass(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed);
    virtual void processBlockFloatAsDouble(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);
    virtual void updateDspParameter(int parameterIndex) = 0;
    // The processor's own worker thread sleeps until something is left for it. Any thread, the
    // audio thread too: neither may wait for a lock or allocate. The first asks whether the
    // engine has work for it (callback lock held); the second wakes it for a latency to report.
    virtual void wakeWorkerIfWanted() noexcept {}
    virtual void wakeWorker() noexcept {}
    // A host restored values as writes (an LV2 state that holds them under the parameters' own
    // URIs): they are part of the restore, as a state's own values are. Called on the restoring
    // thread once every value is written; never on the audio thread.
    virtual void hostValuesRestored() {}
    // A host's restore begins and is over (the LV2 client tells both, around whatever the restore
    // holds: a program, a state, values under the parameters' URIs). Restoring thread, never the
    // audio thread.
    virtual void hostRestoreBegins() {}
    virtual void hostRestoreEnds() {}

    // Parameter hand-over. The flush needs the callback lock held by the caller. While blocks
    // come, each applies the flagged changes at its start (applyChangesAtBlockStart), so the
    // window's flush leaves them to it and takes no lock; only while none comes does it apply
    // them itself, under the lock it only tries, and a held lock leaves them for a later try.
    void flushParameterChangesToDsp();
    void tryFlushParameterChangesToDsp();
    // After each chunk of a block: one flagged change more, unless mayApply is false (the
    // engine cannot take one without waiting); the chunk is counted either way.
    void serviceAfterChunk(int numSamples, bool mayApply = true);
    // Audio thread, block start, callback lock held: marks the audio side as running and, unless
    // mayApply is false, applies the flagged changes (a bounded number while the host plays).
    void applyChangesAtBlockStart(bool mayApply = true);
    // Whether blocks are coming: prepared, and one started within the last kBlocksGoneMs (and
    // two block lengths). Any thread; takes no lock.
    bool areBlocksComing() const noexcept;
    static constexpr juce::uint32 kBlocksGoneMs = 50;
    // The window's writes: one parameter, or several from one action of the window as one undo
    // step; the engine hears them at once when no block runs, then the host is told.
    void setParameterFromEditor(int index, float normalisedValue);
    void setParametersFromEditor(const std::vector<std::pair<int, float>>& changes);
    void sendChangedParametersToHost() override;
    void beginParameterGesture(int index);
    void endParameterGesture(int index);
    void notifyHostOfStateChange();

    // Reports a new latency to the host at once, or marks it pending where the host would
    // otherwise be disturbed while it plays; the next preparation reports it then. On the
    // audio thread it only records the value: the message thread reports it shortly after. An
    // offline render reports it at once, from the block that settles it.
    void requestLatencyChange(int samples);
    // Passes a latency the audio thread left to the message thread, which reports it to the
    // host. Called by a worker thread of the processor that wakes anyway (never the audio
    // thread: it posts a message), so nothing polls while there is nothing to report.
    void handOverLeftLatency();

    // Window state, safe to read on any thread.
    void editorOpened() { openEditors.fetch_add(1); }
    void editorClosed() { openEditors.fetch_sub(1); }
    bool isEditorOpen() const { return openEditors.load(std::memory_order_relaxed) > 0; }
    // What an open window's frame clock sleeps on while nothing changes; any thread may wake it.
    WindowWake& getWindowWake() { return windowWake; }

    // Sends the learning command to every live instance, this one included.
    static void setLearningInAllInstances(const juce::var& on);

    // LearnHost: the learn controller reaches this processor and the other instances only
    // through these.
    void askFor(int id) override { DataInterface::askFor(id); }
    bool request(int id) override { return DataInterface::request(id); }
    bool isReady(int id) const override { return DataInterface::isReady(id); }
    const juce::var& getResult(int id) const override { return DataInterface::getResult(id); }
    bool copyReplyDoubles(int id, double* out, int capacity, int* count = nullptr) const override
    {
        return DataInterface::copyReplyDoubles(id, out, capacity, count);
    }
    void sendCommand(int id, const juce::var& value) override { DataInterface::sendCommand(id, value); }
    const juce::CriticalSection& getReplyLock() const noexcept override { return DataInterface::getReplyLock(); }
    void switchLearningInAllInstances(bool on) override { setLearningInAllInstances(on); }
    void forEachInstance(const std::function<bool(LearnHost&)>& visit) override;

    // Instance naming.
    void setInstanceName(const juce::String& name, bool makeUnique);
    // Readers of other instances hold the registry lock.
    juce::String getInstanceName() const override { return instanceName; }
    bool isInstanceNameDefault() const { return instanceNameIsDefault; }
    void updateInstanceNameFromHost();

    static double parseVersionNumber(const juce::String& text);

    // Whether this instance's analysers hold a learned curve that another instance may take as
    // its reference. Read through the instance registry, without a lock of this processor.
    bool hasLearnData() const override { return false; }

    ParamController& getParamController() override { return paramController; }
    ParamManager& getParamManager() { return paramController.getManager(); }
    const ParamManager& getParamManager() const { return paramController.getManager(); }
    GlobalParamList& getGlobalParams() { return globalParams; }
    const std::vector<OrvanelAudioProcessorParameter*>& getHostAdapters() const { return hostAdapters; }
    OrvanelAudioPlayHead& getPlayHeadWrapper() { return *playHeadWrapper; }
    ReaperExtensions* getReaperExtension() const { return reaperExtension.get(); }
    double getPreparedSampleRate() const { return preparedSampleRate.load(std::memory_order_relaxed); }
    bool getIsPrepared() const { return isPrepared.load(); }
    bool getAlwaysHighestQuality() const { return alwaysHighestQuality.load(std::memory_order_relaxed); }
    // The settings page's choice; preparations read it again from the settings.
    void setAlwaysHighestQuality(bool on) { alwaysHighestQuality.store(on, std::memory_order_relaxed); }
    int getChunkSampleCounter() const { return chunkSampleCounter; }
    int getRequestedLatency() const { return requestedLatency; }
    // The latency last reported to the host, readable on any thread (the audio thread waits for
    // the host to have a switch's new latency); the framework's own copy is a plain int that the
    // message thread writes.
    int getHostLatency() const noexcept { return hostLatency.load(std::memory_order_acquire); }
    // The latency the host compensates now: the one a real-time LV2 block moved to, until the
    // message thread has reported it (or a newer one), else the one reported last.
    int latencyHostHears() const noexcept
    {
        const uint64_t moved = movedLatency.load();
        return moved != 0 ? (int) uint32_t(moved) : getHostLatency();
    }
    // The VST3 client has handed the host this latency (on whichever thread sent the notice).
    void latencyReachedHost(int samples) noexcept { hostLatency.store(samples, std::memory_order_release); }
    // Audio thread, first thing in a block.
    void noteBlockStart() noexcept
    {
        blockLatency.store(-1);
        blockInRealTime.store(! isNonRealtime());
    }
    // Audio thread, a switch asking whether the host has a latency in a block played in real time:
    // the value it reads is the one the block goes by (a chain held back to it, or let go), and
    // the one the LV2 latency port reports after the block, even when the host is handed a new
    // one while the block plays.
    int hostLatencyForBlock() noexcept
    {
        const int known = latencyHostHears();
        blockLatency.store(known);
        return known;
    }
    // Audio thread, a block played in real time in which a switch moves its delay to this
    // latency: true when the host has it with this very block. The LV2 client writes its latency
    // port after the block, on this thread, so the port reports it from this block on, however
    // late the message thread comes to report it to the framework (which other formats' hosts
    // wait for). Waiting for that thread, a switch once let its delay go after five seconds with
    // the host still compensating the old one: a step.
    bool latencyMovesWithBlock(int samples) noexcept
    {
        if (wrapperType != wrapperType_LV2 || samples < 0)
            return false;
        if (++latencyMoves == 0)
            latencyMoves = 1;
        movedLatency.store((uint64_t(latencyMoves) << 32) | uint32_t(samples));
        blockLatency.store(samples);
        return true;
    }
    // What the LV2 latency port reports after a block, on any thread: the latency the block went
    // by, or with no switch asking in it, the one the host hears.
    int getBlockLatency() const noexcept
    {
        const int heard = blockLatency.load();
        return heard >= 0 ? heard : latencyHostHears();
    }
    // Any thread: whether the last block was played in real time (the framework's own flag is a
    // plain bool the LV2 client writes in every block).
    bool lastBlockInRealTime() const noexcept { return blockInRealTime.load(); }
    bool isLatencyChangePending() const { return latencyChangePending; }
    // True while this latency is left for the message thread to report (any thread may ask).
    bool isLatencyReportOnItsWay(int samples) const noexcept { return latencyToReport.load() == samples; }
    // The editor frame reads and clears this on its next tick.
    bool takeEditorOpenWhenPrepared() { return editorOpenWhenPrepared.exchange(false); }
    // The latency last requested while a window was open, taken once by that window's tick
    // (which tells the user); false when none is waiting. Reported and pending changes alike.
    bool takeLatencyChangeForWindow(int& samples)
    {
        const int value = latencyForWindow.exchange(-1);
        if (value < 0)
            return false;
        samples = value;
        return true;
    }

    // Process-wide flags set by every construction from the settings file.
    static std::atomic<bool> aaxSteppedForceOldBehavior;
    static std::atomic<bool> aaxUseLegacyPluginID;

protected:
    // True while the host's audio engine runs: REAPER's own answer when bound, else prepared.
    bool isHostPlaying() const;
    // Has every adapter whose parameter carries the host bit tell its listeners (the host
    // wrappers) the current value, on the message thread.
    void refreshHostParameters();
    void applyParameter(int index);
    // Applies the first flagged change (the meta parameters first); false when none is flagged.
    // The callback lock held.
    bool applyOneFlaggedChange();
    // Enters the registry of live instances with a unique default name. The most derived
    // constructor calls it last, so no other instance reaches a half-built processor.
    void joinInstanceRegistry();
    // Reports the latency a preparation settled on, at once. A value the audio thread left for
    // the message thread before this preparation belongs to the old set-up and is dropped, so
    // it cannot replace this one when it is handed over.
    void reportPreparedLatency(int samples);

    int requestedLatency = 0;
    bool latencyChangePending = false;

private:
    // Reports on the message thread what the audio thread left (see handOverLeftLatency).
    void reportLeftLatency();
    // Sets the reported latency: on the message thread, the preparing thread, or offline on the
    // rendering thread (the host wrappers expect it on a thread of the host's or ours, never on a
    // real-time audio thread).
    void applyLatencyNow(int samples);
    // What a restored state is to this instance, decided in one place: the state it opens with,
    // a host's preset loaded over the user's work, or what it already has. The caller holds the
    // controller's lock.
    enum class RestoreKind
    {
        opensWith,
        loadedOverWork,
        unchanged
    };
    // A state as the host handed it: the block and what it reads as (null when it is none).
    struct GivenState
    {
        const juce::XmlElement* xml = nullptr;
        const void* data = nullptr;
        int size = 0;
    };
    RestoreKind classifyRestore(const GivenState& given);
    bool holdsAlready(const GivenState& given);
    void openWith(const GivenState& given);
    void loadOverWork(const GivenState& given);
    // The values of a state into the slot it names (asSaved: as the state says they stood there).
    void applyRestoredState(const juce::XmlElement* state, bool asSaved);
    // Keeps the block given and the state it left, to know the same one handed back again.
    void rememberRestore(const GivenState& given);
    // keepSlots: the slots keep what they hold, else they come back as built.
    void restoreDefaultState(bool keepSlots);
    // The slot a saved state came from when it is still there under its name, else 0.
    int findSavedSlot(const juce::XmlElement& state);
    // The user preset a state came from, when the settings file no longer holds that very preset
    // (its identity, not its number and name): what the state plays is then no preset's.
    GoneFromFile findGoneSavedPreset(const juce::XmlElement& state) const;
    void applyStateText(const juce::XmlElement& element);
    // After a restore: the values are the slot's own or a restored state, as the state says
    // (asSaved), or a restored state whatever it says (a host's preset loaded later).
    void comeBackAsSaved(const juce::XmlElement& state, int slot, bool asSaved);
    // The state as getStateInformation writes it (but for when it was read), taken under the
    // controller's lock.
    void writeStateXml(juce::XmlElement& state);
    // Whether the undo history holds a step of the user's: anything but the host's own program
    // picks before the first restore. The caller holds the controller's lock.
    bool hasUsersSteps() const;
    void readOnLoadFlag(const char* attribute, std::atomic<bool>& flag);
    bool isNameTaken(const juce::String& name) const;

    WindowWake windowWake;
    ParamController paramController;
    // Under the controller's lock: whether a state was restored into this instance yet, and
    // how many undo steps the host's program picks left before it.
    bool restoredOnce = false;
    int hostPickSteps = 0;
    // Time played since the instance was made, at whatever rates: once it has been heard, a
    // state restored into it is loaded over what the user hears. The audio thread counts whole
    // frames at the rate it plays; each preparation turns them into time once, so nothing is
    // rounded per block, however small the blocks or long the session.
    static constexpr double kHeardSeconds = 1.0;
    std::atomic<juce::int64> framesPlayedAtRate{ 0 };
    std::atomic<double> secondsPlayedBefore{ 0.0 };
    static_assert(std::atomic<juce::int64>::is_always_lock_free, "the audio thread counts frames without a lock");
    // What the A/B states hold beyond what plays (and a state saves): the other state, once A and
    // B are apart, and which one plays. A/B work changes it.
    struct ABWork
    {
        bool linked = true;
        bool bActive = false;
        std::vector<double> otherValues;
        ExtrasMap otherExtras;
        bool operator==(const ABWork& o) const
        {
            return linked == o.linked && bActive == o.bActive && otherValues == o.otherValues
                   && otherExtras == o.otherExtras;
        }
    };
    ABWork currentABWork() const;
    // The last state restored, the state it left and the A/B states as it left them, under the
    // controller's lock.
    struct LastRestore
    {
        juce::MemoryBlock block;
        juce::XmlElement left{ kStateTag };
        ABWork ab;
    };
    std::unique_ptr<LastRestore> lastRestore;
    // The given bytes are these: both empty, or the same bytes.
    static bool sameBlock(const juce::MemoryBlock& block, const GivenState& given);
    void countFramesPlayed(int frames);
    bool hasBeenHeard() const;
    GlobalParamList globalParams;
    // Written by a preparation, read by flushes that another thread may run meanwhile.
    std::atomic<double> preparedSampleRate{ 44100.0 };
    OrvanelAudioProcessorParameter* bypassAdapter = nullptr;
    std::vector<OrvanelAudioProcessorParameter*> hostAdapters;
    std::atomic<bool> isPrepared{ false };
    // When the last block started (millisecond counter, never 0), or 0 when none started since
    // the last preparation.
    std::atomic<juce::uint32> lastBlockStartMs{ 0 };
    std::atomic<bool> editorOpenWhenPrepared{ false };
    juce::String versionText{ kVersionText };
    int chunkSampleCounter = 0;
    std::vector<int> metaParameterIndices;
    // Written by the settings page and by preparation, read by the audio thread's render check.
    std::atomic<bool> alwaysHighestQuality{ false };
    juce::String instanceName;
    bool instanceNameIsDefault = true;
    std::unique_ptr<ReaperExtensions> reaperExtension;
    std::unique_ptr<OrvanelAudioPlayHead> playHeadWrapper;
    std::atomic<int> openEditors{ 0 };
    // Latency the audio thread decided on, or -1; handed over to the message thread, which
    // reports it.
    std::atomic<int> latencyToReport{ -1 };
    // The latency the host has last been handed.
    std::atomic<int> hostLatency{ 0 };
    // The latency a real-time LV2 block moved to (see latencyMovesWithBlock) until the message
    // thread has reported it or a newer one, or 0: the number of the move in the upper half, the
    // latency in the lower, so a report never mistakes a later move to the same latency for the
    // one it saw. Only the audio thread moves (and counts its moves).
    std::atomic<uint64_t> movedLatency{ 0 };
    uint32_t latencyMoves = 0;
    // The latency the last block went by (see hostLatencyForBlock), or -1; whether it was played
    // in real time.
    std::atomic<int> blockLatency{ -1 };
    std::atomic<bool> blockInRealTime{ false };
    // The host updates left for the message thread: the parameter notices a restore or program
    // change off that thread leaves, and the latency the audio thread left. stopHostUpdates ends
    // both before anything of the instance goes.
    StoppableNotice parameterNotices{ [this] { sendChangedParametersToHost(); } };
    StoppableNotice latencyHandOver{ [this] { reportLeftLatency(); } };
    // Held while a latency is taken for reporting and reported, by every thread that reports.
    // Never by a real-time block: it only leaves the number.
    juce::CriticalSection latencyReportLock;
    // Latency change waiting for the window's notice, or -1.
    std::atomic<int> latencyForWindow{ -1 };
    // Learnt once at construction: the host detection reads files and builds strings.
    bool hostReportsLatencyAtOnce = false;
    // Float blocks are converted into this; sized in prepareToPlay so the audio thread never
    // allocates. A block longer than announced is converted in pieces.
    juce::AudioBuffer<double> conversionBuffer;
};
} // namespace orv

// Defined by the processor, called by the VST3 client: see OrvanelAudioProcessor::latencyReachedHost.
extern "C" void juceVST3ClientLatencyReachedHost(juce::AudioProcessor* processor, int latencySamples);
// Defined by the processor, called by the VST3 client once its controller stopped listening to
// the processor: see OrvanelAudioProcessor::waitForHostUpdatesUnderWay.
extern "C" void juceVST3ClientStoppedListening(juce::AudioProcessor* processor);
// Defined by the processor, called by the LV2 client: see OrvanelAudioProcessor::hostValuesRestored.
extern "C" void juceLV2ClientValuesRestored(juce::AudioProcessor* processor);
