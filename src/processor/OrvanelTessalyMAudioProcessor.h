#pragma once

#include <atomic>
#include <complex>
#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/juce/OrvanelTemplateLearnController.h"
#include "dsp/analyser/AnalyserFeed.h"
#include "dsp/chain/TessalyMDsp.h"
#include "base/RecursivePiMutex.h"
#include "processor/OrvanelAudioProcessor.h"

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
    // Rebuilds the Live and Mixed Phase engines outside the audio thread, every 20 ms.
    class RefreshThread : public juce::Thread
    {
    public:
        static constexpr int kIntervalMs = 20;

        explicit RefreshThread(TessalyMDsp& dsp);
        ~RefreshThread() override;

        void run() override;
        // Asks the thread to end and wakes it, so a sleeping thread returns at once.
        void stop();

        RecursivePiMutex& getLock() { return refreshLock; }
        // How many refreshes the thread ran; tests watch it instead of sleeping blindly.
        int getRefreshCount() const { return refreshCount.load(); }

        // Told after each refresh, so a latency the audio thread left reaches the host.
        OrvanelAudioProcessor* owner = nullptr;

    private:
        RecursivePiMutex refreshLock;
        TessalyMDsp* dsp;
        std::atomic<int> refreshCount{ 0 };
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
    juce::int32 getAAXPluginIDForMainBusConfig(const juce::AudioChannelSet& mainInputLayout,
                                               const juce::AudioChannelSet& mainOutputLayout,
                                               bool idForAudioSuite) const override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlockDoubleWithBypass(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi,
                                      bool bypassed) override;
    void updateDspParameter(int index) override;

    // Built on the requester's thread from the latest captureForReplies (DataInterface).
    juce::var handleRequest(int id) override;
    void handleCommand(int id, const juce::var& value) override;

    void setQualityMode(int quality);

    // The latency the host compensates for: what the active chain and the fixed-latency padding
    // delay the signal by, in samples at the host's rate.
    int getProcessingLatency() const { return (int) dsp.reportedLatency(); }

    TessalyMDsp& getDsp() { return dsp; }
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
    template <typename T> void dispatchToHolder(TessalyMDspHolder<T>& holder, int index);
    template <typename T> void dispatchBand(TessalyMDspHolder<T>& holder, int band, int index);
    template <typename T> void dispatchHighPass(TessalyMDspHolder<T>& holder);
    template <typename T> void dispatchAutoGain(TessalyMDspHolder<T>& holder);
    template <typename T> void raiseResponseFlags(TessalyMDspHolder<T>& holder);
    void dispatchNonlinearity(bool low);
    void dispatchChannelMode();
    void dispatchMixedPhase();
    void dispatchFixedLatency();
    void applyAnalyzerStereoMode();
    void raiseEngineFlagsOfAll();
    void raiseAllFlagsOfRateDependent();
    void applyLegacyFlag(bool legacy);
    void applyAllFlaggedParameters();
    void applyReconfiguringParameters();
    void reportProcessingLatency();
    void installSnapSpecs();
    static BusesProperties makeBuses();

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
    template <typename T> void captureEngine(TessalyMDspHolder<T>& holder, TessalyMEngine<T>& into,
                                             ResponseCapture& capture);
    // Callback lock held, no block running: hands the active bank's analysers to the requesters.
    void publishAnalysers(bool everything);
    void levelsOf(const AnalyserDisplaySnapshot& snapshot, int unit, double* out) const;
    juce::var displayResponseReply();
    juce::var eqCurveReply();
    void setResponseFrequencies(const juce::var& value);

    double frequencyFraction(int index, uint32_t factor) const;
    double scaledBandGain(int index) const;

    OrvanelTemplateLearnController learnController{ *this };
    uint8_t editorViewByte = 0;
    TessalyMDsp dsp;
    RefreshThread refreshThread;
    // Read by requesters without a lock.
    std::atomic<uint8_t> monoInputReply{ 0 };
    std::atomic<uint8_t> lastBypassed{ 0 };
    std::atomic<uint32_t> analyzerSource{ 0 };
    std::atomic<uint8_t> learning{ 0 };
    std::atomic<uint8_t> hasLearnDataFlag{ 0 };
    double eqRangeFactor = 1.0;
    // The quality parameter's value when an offline render was prepared at Insane instead, or
    // -1: re-applying that same value during the render must not undo the override.
    int offlinePreparedQuality = -1;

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
