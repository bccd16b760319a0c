#pragma once

// One complete equaliser for one sample type: the common part, then every stage with its
// coefficients, running state and switch fade. Created once, re-rated by setSampleRate, never
// reallocated while audio runs.

#include <atomic>
#include <cstdint>

#include "dsp/filters/AllpassCascade.h"
#include "dsp/stages/AutoGainPoints.h"
#include "dsp/stages/CenterFilterStage.h"
#include "dsp/engine/EngineCorrection.h"
#include "dsp/stages/EllipticalStage.h"
#include "dsp/stages/ExciterStage.h"
#include "dsp/stages/GainRamp.h"
#include "dsp/stages/HighPassStage.h"
#include "dsp/stages/LowPassStage.h"
#include "dsp/filters/ResponseGrid.h"
#include "dsp/SampleTypes.h"
#include "dsp/stages/StageFade.h"
#include "dsp/engine/TessalyMEngineBase.h"

namespace orv
{
template <typename T> struct TessalyMEngine : TessalyMEngineBase
{
    HighPassStage<T> highPass;
    HighPassStage<T> highPassEco; // the same slope at the base rate, run after down-sampling in Eco
    StageFade highPassFade;
    StageFade phaseNetworkFade;
    AllpassCascade<T> phaseNetwork;
    StageFade ellipticalFade;
    EllipticalStage elliptical; // kept in the mono engine too; only the stereo kernel runs it
    LowPassStage<T> lowPass;
    uint8_t lowPassOn = 0;
    StageFade lowPassFade;
    uint8_t viaCorrection = 0;
    CenterFilterStage<T> center;
    StageFade centerFade;
    StageFade hfExciterFade;
    ExciterStage<T> hfExciter;
    double hfMakeupGain = 1.0;
    uint8_t lfExciterOn = 0;
    ExciterStage<T> lfExciter; // settings only: the holder runs the low exciter's sound
    double lfMakeupGain = 1.0;
    uint8_t autoGainOn = 0;
    uint8_t sideAutoGainOn = 0;
    double autoGain = 1.0;
    double centerGain = 1.0;
    double rateAndEco[2] = { 44100.0, 1.0 };
    AutoGainPoints autoGainPoints;
    ResponseGrid responsePoints;
    GainRamp gainRamp;
    uint8_t sumDiffMode = 0;
    uint8_t autoGainIncludesFilters = 0;
    // 0 while the engine runs Eco: the kernel then skips the high exciter and applies neither
    // exciter's make-up gain (the low exciter is not run in Eco either). Set by the holder's
    // preparation; only the bare engine ever runs Eco.
    uint8_t excitersRun = 1;
    bool legacy = false;

    TessalyMEngine();
    ~TessalyMEngine() { destroyStages(); }

    // rate: the rate blocks run at. ecoFactor: the oversampling factor in Eco, else 1.
    void setSampleRate(double rate, double ecoFactor);
    // Clears every running state and ends every transition; no coefficient or setting changes.
    void resetState();
    // One block of 1 to 32 frames in place.
    void processBlock(SampleBlock<T>& block);
    // Releases the stage vectors.
    void destroyStages();

    double sampleRate() const { return rateAndEco[0]; }
    double ecoFactor() const { return rateAndEco[1]; }

    // Defined with the stages they design.
    void setHighPass(uint32_t slope, int mode, bool ellipticalOn, double frequency, double ellipticalFrequency);
    void updateAutoGain();
    void getResponse(const ResponseGrid& grid, Response& out, Response* preFilterOut, bool noGain, bool analog) const;
    void getChannelResponses(const ResponseGrid& grid, Response& left, Response& right, Response& side,
                             Response* preLeft, Response* preRight, bool noGain, bool linked, bool analog,
                             bool withAlignment) const;
    void processEllipticalStage(SampleBlock<T>& block);
    void processLinkedBoosts(SampleBlock<T>& block);

    // Defined with the nonlinearities.
    void setLowNonlinearity(bool on, int mode, double amount, double frequency);
    void setHighNonlinearity(bool on, int mode, double amount, double frequency);
    void updateHighNonlinearity();
    void updateLowNonlinearity();

    // Engines of the engine objects: the correction part and the copies between engines.
    EngineCorrection<T> correction;
    // Builds the correction part (direct convolution) and sets the three engine-object flags.
    void initLiveEngine();
    // Settings, coefficients and corrections of another engine; own running states stay.
    TessalyMEngine& assign(const TessalyMEngine& from);
    // The same without the correction part, which stays as it is: the refresh's scratch engine
    // keeps the correction sizes its object gave it, and its design rewrites the contents.
    void assignStages(const TessalyMEngine& from);
    // Running states of another engine; nothing else.
    void carryStateFrom(const TessalyMEngine& from);
    // Switches the correction to FFT convolution with blocks of FftSize(n). Sizing a convolver
    // allocates and plans its transforms, the longest piece of a chain's preparation: with
    // stopRequest raised it gives up between the convolvers and returns false, the correction
    // left unswitched (a later call sizes it again).
    bool setCorrectionFftSize(uint32_t n, const std::atomic<bool>* stopRequest = nullptr);
    // The kernel followed by the Mixed Phase correction (centred FIRs) or the Live correction.
    void processCorrected(SampleBlock<T>& block);
    void processCorrectedLive(SampleBlock<T>& block);

private:
    template <typename Stage> void runFaded(StageFade& fade, SampleBlock<T>& block, Stage&& stage);
    void applyFinalGain(SampleBlock<T>& block);
    // The kernel's final gain for the current settings, before any ramp.
    double finalGain() const;
};

// The members are defined in several sources (this class's, EngineFilters, EngineResponse,
// EngineNonlinearity, EngineCopies, EngineCorrectionProcessing), and each source instantiates the
// members it defines for both sample types, one by one. The class is never instantiated whole:
// that instantiates every member defined above it, which in a unit of several sources includes
// members another source of the unit has already instantiated, and a member instantiated twice
// is an error.
} // namespace orv
