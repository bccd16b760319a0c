#pragma once

#include <atomic>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "analysis/juce/OrvanelTemplateLearnController.h"
#include "dsp/analyser/AnalyserFeed.h"
#include "dsp/chain/AlignmentDelay.h"
#include "dsp/chain/ChainCrossfade.h"
#include "dsp/chain/TessalyMDsp.h"
#include "base/RecursivePiMutex.h"
#include "processor/OrvanelAudioProcessor.h"
#include "processor/TimedSemaphore.h"

namespace orv
{
juce::var makeDoubleVarArray400(const double* values);
juce::var makeDoubleVarArray800(const double* values);
juce::var makeDoubleVarArray50(const double* values);

// The equaliser's processor: the maker's base with the signal engine, its refresh thread, the
// parameter dispatch into the engine and the answers of the data channel.
//
// Locks: the callback lock is always taken before the refresh lock, and the refresh lock before
// an engine object's own mutexes. Nothing takes them the other way round.
class OrvanelTessalyMAudioProcessor : public OrvanelAudioProcessor
{
public:
    // One whole signal state with the parameter values it was loaded with: a chain built for
    // new settings off the audio thread compares them when it takes over, so a change made
    // meanwhile reaches it too.
    struct BuiltChain : TessalyMDsp
    {
        std::vector<double> values;
        // The range factor its band gains were loaded with.
        double rangeFactor = 1.0;
        // The settling it was requested under: one built for an earlier one is not taken over.
        uint32_t generation = 0;
        // The restore it carries whole (see restoreWanted), or 0.
        uint32_t restore = 0;
        // Links the chains waiting to be freed.
        BuiltChain* nextRetired = nullptr;
        // While it takes over: holds back the output of whichever chain delays less, sized when
        // the chain is built for any difference between its latency and the playing chain's.
        AlignmentDelay<S_Sample> stereoAlignment;
        AlignmentDelay<double> monoAlignment;
    };

    // Rebuilds the Live and Mixed Phase engines outside the audio thread and builds the chains
    // that new settings need (see buildRequestedChain). It sleeps until someone asks for it
    // (wake), so an idle instance costs one look every kIdleIntervalMs; while changes keep
    // coming it runs at most once every kIntervalMs, gathering them.
    class RefreshThread : public juce::Thread
    {
    public:
        static constexpr int kIntervalMs = 20;
        // A request missed by mistake is still served after this long.
        static constexpr int kIdleIntervalMs = 2000;

        explicit RefreshThread(std::atomic<BuiltChain*>& chain);
        ~RefreshThread() override;

        void run() override;
        // Asks the thread to end and wakes it, so a sleeping thread returns at once.
        void stop();
        // Any thread, the audio thread too: takes no lock and allocates nothing. Requests made
        // before the thread got round to them are served by one run.
        void wake() noexcept;

        RecursivePiMutex& getLock() { return refreshLock; }
        // How many refreshes the thread ran; tests watch it instead of sleeping blindly.
        int getRefreshCount() const { return refreshCount.load(); }

        // Told after each refresh, so a latency the audio thread left reaches the host and a
        // chain that new settings need is built.
        OrvanelTessalyMAudioProcessor* owner = nullptr;

    private:
        bool sleepUntilWoken();

        RecursivePiMutex refreshLock;
        std::atomic<BuiltChain*>& chain;
        std::atomic<int> refreshCount{ 0 };
        TimedSemaphore wakeSignal;
        std::atomic<bool> wakePending{ false };
    };

    static constexpr int kResponsePoints = 147;
    static constexpr int kInlineRefreshFrames = 1024;

    OrvanelTessalyMAudioProcessor();
    ~OrvanelTessalyMAudioProcessor() override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    double getTailLengthSeconds() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    // The window the plug-in opens. The processor library knows nothing of windows: the plug-in
    // registers the product window here; without one (the processor's own tests) a generic
    // window listing the parameters is opened.
    using EditorFactory = juce::AudioProcessorEditor* (*) (OrvanelTessalyMAudioProcessor&);
    static void setEditorFactory(EditorFactory factory);
    void setStateInformation(const void* data, int sizeInBytes) override;
    void setCurrentProgram(int index) override;
    void hostValuesRestored() override;
    void hostRestoreBegins() override;
    void hostRestoreEnds() override;
    juce::int32 getAAXPluginIDForMainBusConfig(const juce::AudioChannelSet& mainInputLayout,
                                               const juce::AudioChannelSet& mainOutputLayout,
                                               bool idForAudioSuite) const override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlockDoubleWithBypass(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi,
                                      bool bypassed) override;
    void updateDspParameter(int index) override;
    void wakeWorkerIfWanted() noexcept override;
    void wakeWorker() noexcept override { refreshThread.wake(); }

    // Built on the requester's thread from the latest captureForReplies (DataInterface).
    juce::var handleRequest(int id) override;
    std::function<void()> prepareCommand(int id, const juce::var& value) override;
    void handleCommand(int id, const juce::var& value) override;

    void setQualityMode(int quality);

    // The latency the host compensates for: what the active chain and the fixed-latency padding
    // delay the signal by, in samples at the host's rate.
    int getProcessingLatency() const { return (int) dsp().reportedLatency(); }

    // The chain the host hears (the new one while a switch fades). Tests and the audio side only.
    TessalyMDsp& getDsp() { return dsp(); }

    // Switching quality, Mixed Phase or the fixed latency while playing: the chain for the new
    // settings is built off the audio thread (the refresh thread, or the thread restoring a
    // state), the audio thread takes it over at the start of a block and fades to it. Until
    // then the old chain plays. Offline rendering and an unprepared processor switch in place.
    static constexpr double kChainFadeSeconds = 0.02;
    // How long a switch waits at most for the host to take a new latency up.
    static constexpr double kLatencyWaitSeconds = 0.5;
    // How long a switch waits at most for its new latency to leave our own threads for the host.
    static constexpr double kLatencyHandOverWaitSeconds = 5.0;
    // Any thread but the audio thread: builds the chain the latest request wants, unless one is
    // built or none is needed. Waits for a build running elsewhere. While a restore is held for
    // its chain, only its own build (`restore`, its number) goes ahead.
    void buildRequestedChain(uint32_t restore = 0);
    // Whether a requested chain is not playing alone yet (building, waiting, or fading in).
    bool isChainSwitchPending() const;
    // How many chains took over by a fade so far.
    int getChainSwitchCount() const { return chainSwitches.load(); }
    // Called on the building thread once a chain is built and its code mapped, just before the
    // audio thread may take it: what the audio thread finds in place there is what the build left
    // it (a test judging the audio thread's page faults notes the process's pages at that point).
    // Waits for a build under way; an empty function removes it.
    void setChainOfferObserver(std::function<void()> observer);
    // Called on the building thread as a switch's chain starts its preparation (the bulk of a
    // build) and once the build ended, built or given up, with the flag that tells it to give up:
    // a test holds a build there to see what it does once that flag is raised. Waits for a build
    // under way; an empty function removes it.
    enum class ChainBuildStage
    {
        starting,
        built,
        givenUp
    };
    using ChainBuildObserver = std::function<void(ChainBuildStage, const std::atomic<bool>& giveUp)>;
    void setChainBuildObserver(ChainBuildObserver observer);
    // Counts the blocks played, so the window can tell whether audio runs.
    uint32_t getProcessedBlockCount() const { return processedBlocks.load(std::memory_order_relaxed); }
    RefreshThread& getRefreshThread() { return refreshThread; }
    bool isMonoInputReply() const { return monoInputReply != 0; }
    bool isLearning() const { return learning != 0; }
    // Read by other instances' learn controllers without a lock; a stale value is fine.
    bool hasLearnData() const override { return hasLearnDataFlag.load(std::memory_order_relaxed) != 0; }
    int getAnalyzerSource() const { return (int) analyzerSource; }
    double getEqRangeFactor() const { return eqRangeFactor; }
    uint8_t* getEditorViewByte() { return &editorViewByte; }
    OrvanelTemplateLearnController& getLearnController() { return learnController; }
    // The analyser feed of the next block: 0 none, 1 input, 2 output, 3 input with statistics.
    int currentAnalyserMode() const;

private:
    // How the dispatch reads parameters: the audio side consumes their engine bits and uses the
    // range factor it keeps; a chain being built reads the values and leaves the bits alone.
    struct Dispatch
    {
        bool consume = true;
        double rangeFactor = 1.0;
    };
    TessalyMDsp& dsp() const { return *chain.load(std::memory_order_acquire); }
    template <typename T> void dispatchToHolder(TessalyMDspHolder<T>& holder, int index, const Dispatch& how);
    template <typename T> void dispatchBand(TessalyMDspHolder<T>& holder, int band, int index, const Dispatch& how);
    template <typename T> void dispatchHighPass(TessalyMDspHolder<T>& holder, const Dispatch& how);
    template <typename T> void dispatchAutoGain(TessalyMDspHolder<T>& holder, const Dispatch& how);
    template <typename T> void raiseResponseFlags(TessalyMDspHolder<T>& holder);
    void dispatchNonlinearity(TessalyMDsp& target, bool low, const Dispatch& how);
    // Quality, Mixed Phase or fixed latency changed: switched in place, or a chain requested.
    void dispatchConfiguration(int index);
    bool switchesInPlace() const;
    // Between a preparation and its first block: the chain for everything set is built here, off
    // the audio thread, and put in place of the playing one, so the first sample plays it.
    bool settleBeforeFirstBlock();
    // Before a restore writes anything: while blocks run in real time, holds the blocks' flush
    // until the restored settings' chain takes over (restoreWanted).
    void beginRestore();
    // After a restore: built before the first block, or while playing as a chain to fade to.
    void settleRestore();
    // A whole chain for a configuration, prepared, loaded with the parameters and designed; none
    // once the processor is going away (abandonBuilds).
    std::unique_ptr<BuiltChain> buildChain(uint32_t configuration, bool forSwitch = false);
    uint32_t wantedConfiguration(bool consume);
    // The parameters' values into a chain being built, off the audio thread.
    void loadParametersInto(BuiltChain& target);
    // Audio thread, block start: takes a built chain over, or retires the one faded out.
    void serviceChainSwitch(int numSamples);
    template <typename Block> void runFading(Block& block, Block& aside, bool bypassed, int mode);
    // Audio thread, block start: once the host has the longer latency a switch reported, the
    // old chain is heard at it too and the fade may start.
    void alignSwitchForBlock(int numSamples);
    // Whether the host compensates `samples` now (or has been waited for long enough).
    bool hostHasLatency(int samples, int numSamples);
    // Refresh thread: frees retired chains and builds a requested one.
    void serviceChainsOffAudio();
    // Frees a list of retired chains.
    static void deleteChain(BuiltChain* c);
    void retire(BuiltChain* c);
    // Preparation, callback lock held: a chain waiting or fading out goes at once.
    void dropChainSwitch();
    void dispatchChannelMode();
    void applyAnalyzerStereoMode();
    void raiseEngineFlagsOfAll();
    void raiseAllFlagsOfRateDependent();
    void applyLegacyFlag(bool legacy);
    void applyAllFlaggedParameters();
    void applyReconfiguringParameters();
    void installSnapSpecs();
    static BusesProperties makeBuses();

    // Audio thread, after a chunk: the next flagged change, unless the engine object's settings
    // are being copied right now (then it waits in its flag for the next chunk).
    void serviceChunk(int numSamples);
    void processMonoPath(juce::AudioBuffer<double>& in, juce::AudioBuffer<double>& out, bool bypassed, int mode);
    void processStereoPath(juce::AudioBuffer<double>& in, juce::AudioBuffer<double>& out, bool bypassed, int mode);

    // What a response reply needs, copied from the active chain while no block runs; the reply
    // is then evaluated on the requester's thread on a copy of the chain's engine.
    struct ResponseCapture
    {
        bool due = false;
        bool stereo = true;
        bool editEngine = false; // an engine object's edit engine: its gains are brought up to date
        bool eco = false;
        bool analog = false;
        double balanceLeftDb = 0.0, balanceRightDb = 0.0, outputWidthDb = 0.0, outputGain = 1.0;
        ResponseGrid grid;
    };

    uint32_t captureForReplies(uint32_t ids, bool mayWait) override;
    // Callback lock held: the response flags, grids and engine settings of the active chain.
    void captureResponses(uint32_t ids);
    template <typename T>
    void captureEngine(TessalyMDspHolder<T>& holder, TessalyMEngine<T>& into, ResponseCapture& capture);
    // Callback lock held, no block running: hands the active bank's analysers to the requesters.
    void publishAnalysers(bool everything);
    void levelsOf(const AnalyserDisplaySnapshot& snapshot, int unit, double* out) const;
    juce::var displayResponseReply();
    juce::var eqCurveReply();
    // The response frequencies of a command: kept for chains built later, their points made for
    // the playing chain off the callback lock; the returned hand-over swaps them in.
    std::function<void()> prepareResponseFrequencies(const juce::var& value);

    double frequencyFraction(int index, uint32_t factor) const;

    OrvanelTemplateLearnController learnController{ *this };
    uint8_t editorViewByte = 0;
    // The chain the host hears. Swapped by the audio thread (callback lock held) when a built
    // chain takes over; read by the refresh thread and by requesters.
    std::atomic<BuiltChain*> chain{ nullptr };
    RefreshThread refreshThread;
    // Chain switching. `wanted` is the configuration asked for last (written with the callback
    // lock held), `active` the one the host hears; a built chain waits in `ready` until the
    // audio thread takes it. The faded-out chain goes to `retired`, freed off the audio thread
    // (after the reply lock was free once, as requesters may still read it).
    std::atomic<uint32_t> wantedConfig{ 0 };
    std::atomic<uint32_t> activeConfig{ 0 };
    std::atomic<BuiltChain*> readyChain{ nullptr };
    std::atomic<BuiltChain*> retiredChains{ nullptr };
    // Audio side (callback lock): the chain being faded out and the fade.
    BuiltChain* fadingChain = nullptr;
    ChainCrossfade chainFade;
    std::atomic<bool> fadeRunning{ false };
    // The switch under way: the latencies of the chain faded out and of the one faded in, which
    // of them is held back to the other's, and how long the host has been waited for.
    int switchFromLatency = 0;
    int switchToLatency = 0;
    bool switchHoldsOldBack = false;
    bool switchHoldsNewBack = false;
    uint32_t switchWaitedFrames = 0;
    std::atomic<int> chainSwitches{ 0 };
    // Held for a whole build; never taken by the audio thread.
    std::mutex buildMutex;
    // Raised by the destructor: a build under way gives up between its steps, so a host that
    // removes the plug-in right after a switch does not wait for a chain nobody will play.
    std::atomic<bool> abandonBuilds{ false };
    std::function<void()> chainOfferObserver; // under buildMutex
    ChainBuildObserver chainBuildObserver;    // under buildMutex
    // Set while a preparation runs (callback lock held): settings switch in place then.
    bool preparing = false;
    // Whether a block ran since the last preparation (written by the audio thread, callback
    // lock held), how many preparations there were, and how many times settings were settled
    // before a first block (a chain built before that is stale).
    std::atomic<bool> blockSincePreparation{ false };
    std::atomic<uint32_t> preparations{ 0 };
    std::atomic<uint32_t> settlings{ 0 };
    // A restore while blocks run in real time is one change: the number of the restore whose
    // chain is wanted, or 0. Meanwhile the blocks leave every flagged value where it is (written
    // one by one into the playing chain, a value that switches a filter or an exciter on or off
    // there would cut the sound); the restoring thread builds the chain with all of them, the
    // audio thread fades to it and lets the flush go on with what changed since.
    std::atomic<uint32_t> restoreWanted{ 0 };
    std::atomic<uint32_t> restores{ 0 };
    // The legacy automatic gain flag of the last restored state, for chains built later.
    std::atomic<bool> legacyAutoGain{ false };
    // The response frequencies the window asked for, for chains built later.
    std::mutex responseFrequenciesLock;
    std::vector<double> responseFrequencies;
    SampleBlock<S_Sample> stereoAside;
    SampleBlock<double> monoAside;
    // Read by requesters without a lock.
    std::atomic<uint8_t> monoInputReply{ 0 };
    std::atomic<uint8_t> lastBypassed{ 0 };
    std::atomic<uint32_t> processedBlocks{ 0 };
    std::atomic<uint32_t> analyzerSource{ 0 };
    std::atomic<uint8_t> learning{ 0 };
    // A reset of the learn statistics left to the next block while blocks come.
    std::atomic<bool> statisticsResetWanted{ false };
    std::atomic<uint8_t> hasLearnDataFlag{ 0 };
    double eqRangeFactor = 1.0;
    // The quality parameter's value when an offline render was prepared at Insane instead, or
    // -1: re-applying that same value during the render must not undo the override. Written by a
    // preparation, read by a restore on the host's restoring thread, which takes no lock to read
    // the settings.
    std::atomic<int> offlinePreparedQuality{ -1 };

    SampleBlock<S_Sample> stereoChunk;
    SampleBlock<double> monoChunk;
    // The analysers' display levels and statistics, published by the audio thread.
    AnalyserFeed analyserFeed;
    // Requester side only (reply lock): the captured responses and engine copies they are
    // evaluated on, and the evaluation scratch, sized once so a reply only allocates its arrays.
    ResponseCapture displayCapture, curveCapture;
    TessalyMEngine<S_Sample> stereoResponseEngine;
    TessalyMEngine<double> monoResponseEngine;
    Response left, right, side, preLeft, preRight;
};
} // namespace orv
