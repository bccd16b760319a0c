#pragma once

// One processing chain (stereo frames or one channel): oversampling sets, the bare engine and
// the two engine objects (Live; Mixed Phase in Precise and Insane), the dry and latency delays,
// the output stage and the analysers, and the block path that runs them. Preparation and reset
// run under the processor's refresh-thread lock, so no refresh touches the objects meanwhile.

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/ParameterNames.h"
#include "dsp/analyser/SpectrumAnalyserBank.h"
#include "dsp/filters/DelayLineFor.h"
#include "dsp/stages/ExciterStage.h"
#include "dsp/resampling/HalfbandPair.h"
#include "dsp/stages/OutputStage.h"
#include "dsp/resampling/PolyphaseSet.h"
#include "dsp/filters/ResponseGrid.h"
#include "dsp/SampleTypes.h"
#include "dsp/stages/StageFade.h"
#include "dsp/engine/TessalyMEngine.h"
#include "dsp/objects/EqParameterSet.h"
#include "dsp/objects/TessalyMLive.h"
#include "dsp/objects/TessalyMMixedPhase.h"

namespace orv
{
template <typename T> class TessalyMDspHolder
{
public:
    static constexpr bool kStereo = std::is_same_v<T, S_Sample>;
    static constexpr uint32_t kMaxFactor = 8;
    using Delay = DelayLineOf<T>;

    TessalyMDspHolder();
    TessalyMDspHolder(const TessalyMDspHolder&) = delete;
    TessalyMDspHolder& operator=(const TessalyMDspHolder&) = delete;

    static std::vector<double> makeLowpassKernel(uint32_t n, double divisor);

    // Oversampling factor, total latency in base-rate samples and residual mode for a quality,
    // Mixed Phase mode and rate, exactly as prepare sets them up.
    struct Plan
    {
        uint32_t factor = 1;
        uint32_t latency = 0;
        bool residual = false;
        uint32_t mixedPhaseFrames = 0; // oversampled frames of the Mixed Phase term, pad included
        uint32_t mixedPhasePad = 0;
    };
    static Plan planFor(uint32_t quality, uint32_t mixedPhaseMode, double rate);
    // Oversampled frames of the stereo Mixed Phase correction: by FFT with blocks of
    // `convolverSize` (0 while the engine's FFT convolution is off), or directly with FIRs
    // centred in twice the correction's half size.
    static uint32_t mixedPhaseCorrectionFrames(bool useFft, uint32_t convolverSize, uint32_t halfSize);

    // Both give up between their steps once stopRequest is raised and return false then.
    bool prepare(double rate, const std::atomic<bool>* stopRequest = nullptr);
    bool reset(const std::atomic<bool>* stopRequest = nullptr);
    // One chunk of 1 to 32 frames in place; a chunk with an unsafe input is silenced first.
    void processBlock(SampleBlock<T>& block, bool hostBypassed, int analyserTap);
    // The same for a chunk silenceUnsafeChunk has already checked (or derived from one by
    // halved sums and differences, which stay within its bounds).
    void processCheckedBlock(SampleBlock<T>& block, bool hostBypassed, int analyserTap);

    void processLowExciter(SampleBlock<T>& block);
    void processPostStage(const SampleBlock<T>& dry, SampleBlock<T>& wet);

    bool usesMixedPhase() const
    {
        return (quality == kQualityPrecise || quality == kQualityInsane) && mixedPhaseMode != 0;
    }

    // The engine object the path runs (`live` in Live, `mixedPhase` with a Mixed Phase mode in
    // Precise and Insane), or none while the bare engine runs.
    TessalyMLive<T>* activeObject();
    // The refresh thread's entry, also run on the audio thread before large blocks and while
    // rendering offline: rebuilds the active object's engine when its parameters changed. Never
    // waits for a refresh running elsewhere; gives up between design steps once stopRequest is set.
    void refreshActiveObject(const std::atomic<bool>* stopRequest = nullptr);
    // Whether the active object has changes its refresh has not taken yet. Lock-free.
    bool needsRefresh();
    // Copies the settings the path runs on into `into` for evaluating its response: the active
    // object's edit engine (a short copy under its parameter mutex, the one its refresh makes), or
    // the bare engine's stages while none runs. True when they came from an object.
    bool copyEngineSettings(TessalyMEngine<T>& into);
    // The engine whose final gain the path hears: the active object's running engine, or the
    // bare engine.
    const TessalyMEngine<T>& runningEngine() const;

    // Stage setters of the parameter dispatch: each goes to the active engine object, or to the
    // bare engine while none runs. Frequencies are fractions of the engine rate; a band's gain,
    // width and balance are linear, and its on byte is set by setBandEnabled alone.
    void setBandEnabled(int band, bool on);
    void setBand(int band, const BandParams& params);
    void setCenterFilter(const CenterFilterParams& params);
    void setLowPass(const LowPassParams& params);
    void setHighPass(const HighPassParams& params);
    void setAutoGain(bool on, bool sideOn);
    void setBypass(bool on);

    // Nonlinearity setters of the parameter dispatch: the running engine (an object's under its
    // parameter mutex) and the holder's low exciter stage. Frequencies in hertz.
    void setLowNonlinearity(bool on, int mode, double amount, double frequency);
    void setHighNonlinearity(bool on, int mode, double amount, double frequency);
    // Brings the active object's edit engine up to date before its response is evaluated.
    void refreshEditCoefficients();
    // Keeps the display frequencies (Hz) and builds their response points at the engine rate;
    // each preparation builds them again at its rate.
    void setDisplayFrequencies(const double* frequencies, int count);

    uint32_t quality = kQualityPrecise;
    uint32_t mixedPhaseMode = 0;

    PolyphaseSet<T> x4_689;
    HalfbandPair<T> x2_47;
    PolyphaseSet<T> x8_1377;
    PolyphaseSet<T> x4_93;
    HalfbandPair<T> x2_33;
    PolyphaseSet<T>* stage8 = &x8_1377;
    PolyphaseSet<T>* stage4 = &x4_689;
    HalfbandPair<T>* stage2 = &x2_47;

    uint32_t oversamplingFactor = 1;
    double baseRate = 44100.0;
    bool residualMode = false;
    uint32_t latency = 0;
    Delay residualDelay;
    Delay dryDelay;
    TessalyMEngine<T> engine;
    TessalyMLive<T> live{ 1, 0.0029 };
    TessalyMMixedPhase<T> mixedPhase;
    SpectrumAnalyserBank analysers;
    OutputStage output;

    std::vector<double> displayFrequencies;
    std::vector<double> curveFrequencies;
    ResponseGrid displayGrid;
    ResponseGrid curveGrid;
    uint8_t displayResponseDue = 0;
    uint8_t curveResponseDue = 0;

    ExciterStage<T> lowExciter;
    StageFade lowExciterFade;
    uint8_t legacyLowSatOn = 0;
    uint8_t highNonlinearityOn = 0;

    bool mixedPhasePadOn = false;
    Delay mixedPhasePad;
    Delay mixedPhaseDryDelay;

private:
    void runEnginePiece(SampleBlock<T>& piece);
    void fullBypass(SampleBlock<T>& block);
    void upsample(const SampleBlock<T>& block, T* wide, bool filtered);
    // Down-samples the engine's pieces of block.count frames each, one per oversampled slice.
    void downsample(const SampleBlock<T>* pieces, SampleBlock<T>& block);
};

extern template class TessalyMDspHolder<double>;
extern template class TessalyMDspHolder<S_Sample>;
} // namespace orv
