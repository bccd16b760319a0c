#pragma once

// An engine object: four engines that keep filter and correction design off the audio thread.
// Setters design into the edit engine under the parameter mutex and raise `dirty`; `refresh`
// (refresh thread, or the audio thread for large blocks) copies the edit engine, designs its
// phase correction and offers it through `ready`; the audio thread takes it when no crossfade
// runs and crossfades from the previous engine over 20 ms.

#include <atomic>
#include <cstdint>

#include "dsp/objects/CorrectionDesigner.h"
#include "dsp/objects/EqParameterSet.h"
#include "base/RecursivePiMutex.h"
#include "dsp/engine/TessalyMEngine.h"

namespace orv
{
template <typename T> class TessalyMLive
{
public:
    TessalyMLive(int highBandMode, double correctionSeconds);
    virtual ~TessalyMLive() = default;
    TessalyMLive(const TessalyMLive&) = delete;
    TessalyMLive& operator=(const TessalyMLive&) = delete;

    // Parameter setters, on the thread of the processor's parameter dispatch. A band outside
    // 0..5 is ignored. Values equal to the pending ones change nothing.
    void setBandEnabled(int band, bool on);
    // The band's design values (all of `params` but its on byte, which setBandEnabled alone sets).
    void setBand(int band, const BandParams& params);
    void setCenterFilter(int type, int on, double amount);
    void setLowPass(uint32_t slope, bool on, double frequency);
    void setHighPass(uint32_t slope, int mode, bool ellipticalOn, double frequency, double ellipticalFrequency);
    void setLowNonlinearity(bool on, int mode, double amount, double frequency);
    void setHighNonlinearity(bool on, int mode, double amount, double frequency);
    // SumDiff hands each side unit the band's width divided by its gain: a change redesigns the
    // side unit of every band already set, so band values that stay the same are heard the new
    // way too, in whichever order the mode and the bands arrive. Called on the audio thread by a
    // channel-mode change, so it never waits for the settings: while another thread holds them,
    // the mode is kept aside and the next refresh (which this asks for) designs it in first.
    void setSumDiffMode(bool on);
    void setAutoGain(bool on, bool sideOn);
    void setAutoGainIncludesFilters(bool on);

    // Rebuilds the engine when anything changed and offers it to the audio thread. Allocates
    // nothing once setSampleRate and reset have sized the scratch engine and the workspace.
    // Waits for a refresh running on another thread: for preparation, reset and construction.
    void refresh();
    // The same without waiting, for the refresh thread and the audio thread (large blocks,
    // offline rendering): while another refresh runs it returns at once; that one hands over its
    // engine, and a change it missed stays dirty for the next call. While another thread holds
    // the settings it returns at once too, the change left dirty. With stopRequest raised it
    // gives up between design steps, leaving the change dirty. True when it handed over.
    bool tryRefresh(const std::atomic<bool>* stopRequest = nullptr);
    // Audio thread: the hand-off, then the Mixed Phase processing (kernel and centred
    // correction in stereo, the kernel alone in mono).
    void process(SampleBlock<T>& block);
    // Audio thread: the hand-off, then the Live processing (kernel and minimum-phase correction).
    void processLive(SampleBlock<T>& block);

    // Preparation (no audio running): new engine rate, correction size and design workspace.
    // With stopRequest raised it gives up between its steps and returns false (see reset).
    bool setSampleRate(double rate, const std::atomic<bool>* stopRequest = nullptr);
    // Preparation: applies pending changes, clears running states, ends any crossfade, and gives
    // the running engines the sizes of the current design so later hand-overs allocate nothing.
    // With stopRequest raised it gives up between its steps and returns false: the object is
    // then only fit to be freed.
    bool reset(const std::atomic<bool>* stopRequest = nullptr);

    // Designs the correction of an engine built by refresh. Live: minimum-phase FIRs.
    virtual void designCorrection(TessalyMEngine<T>& engine);

    // Copies the edit engine's stages into `into` under the parameter mutex: the short copy the
    // response displays evaluate on. Off the audio thread: the copy may allocate when `into` is
    // smaller than the current design.
    void copyEditEngine(TessalyMEngine<T>& into);

    // Read access for the display and for tests; hold paramMutex around editEngine reads.
    uint32_t correctionHalfSize() const { return designer.halfSize(); }
    uint32_t crossfadeLength() const { return crossfadeLength_; }
    uint32_t crossfadePosition() const { return crossfadePos_; }
    bool isDirty() const { return dirty.load() != 0; }
    bool isReady() const { return ready.load() != 0; }

    const int highBandMode;
    const double correctionSeconds;

    EqParameterSet currentParams;
    EqParameterSet pendingParams;
    std::atomic<uint32_t> dirty{ 0 };
    TessalyMEngine<T> editEngine;
    TessalyMEngine<T> handoffEngine;
    TessalyMEngine<T> audioEngine;
    std::atomic<uint32_t> ready{ 0 };
    RecursivePiMutex paramMutex;
    RecursivePiMutex handoffMutex;
    TessalyMEngine<T> previousEngine;
    // The engine refresh designs in, kept between calls with the sizes of the current rate.
    TessalyMEngine<T> scratchEngine;

protected:
    // Responses and FIR results of one correction design, sized with the rate and reused.
    struct DesignWorkspace
    {
        Response responses[6];
        Response unity;
        CorrectionDesigner::MinimumPhaseResult minimumPhase;
        CorrectionDesigner::PhaseDifferenceResult phaseDifference;
    };

    // Long designs check this between their steps; valid while refreshMutex is held.
    bool stopRequested() const { return stopRequest_ != nullptr && stopRequest_->load(); }

    CorrectionDesigner designer;
    DesignWorkspace workspace;
    // Refreshes share the scratch engine and the workspace, so overlapping ones (refresh thread
    // and audio thread) run one after the other; each copies the newest parameters, so the
    // hand-off made last always carries the newest design. Taken before any other object lock.
    RecursivePiMutex refreshMutex;

private:
    // Under refreshMutex: the refresh itself, false when nothing changed or it gave up (also
    // when mayWait is false and the settings are held elsewhere).
    bool refreshLocked(const std::atomic<bool>* stopRequest, bool mayWait);
    // Under paramMutex: designs in the SumDiff mode last asked for, if any. True when the edit
    // engine changed.
    bool applyRequestedSumDiff();
    // Under paramMutex: designs band `band` of the edit engine from its pending record.
    void designBand(int band);
    template <typename Run> void runWithHandOff(SampleBlock<T>& block, Run&& run);
    void publish(TessalyMEngine<T>& edit);
    // Under the parameter lock: when wanted differs from pending, remembers it, lets apply change
    // the edit engine and publishes that engine.
    template <typename Params, typename Apply>
    void applyIfChanged(Params& pending, const Params& wanted, Apply&& apply);

    const std::atomic<bool>* stopRequest_ = nullptr;
    // A SumDiff mode waiting for the settings lock: 0 none, else kSumDiffOff or kSumDiffOn.
    static constexpr uint8_t kSumDiffOff = 1, kSumDiffOn = 2;
    std::atomic<uint8_t> requestedSumDiff{ 0 };
    uint32_t crossfadePos_ = 0;
    uint32_t crossfadeLength_ = 0;
};

extern template class TessalyMLive<double>;
extern template class TessalyMLive<S_Sample>;
} // namespace orv
