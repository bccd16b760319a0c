#pragma once

// One processing chain (stereo frames or one channel): oversampling sets, the bare engine, the
// dry and latency delays, the output stage and the analysers, and the block path that runs them.

#include <cstdint>
#include <vector>

#include "analysis/SpectrumAnalyserBank.h"
#include "dsp/DelayLineFor.h"
#include "dsp/ExciterStage.h"
#include "dsp/HalfbandPair.h"
#include "dsp/OutputStage.h"
#include "dsp/PolyphaseSet.h"
#include "dsp/ResponseGrid.h"
#include "dsp/SampleTypes.h"
#include "dsp/StageFade.h"
#include "dsp/TessalyMEngine.h"

enum Quality : uint32_t
{
    kQualityPrecise = 0,
    kQualityInsane = 1,
    kQualityEco = 2,
    kQualityLive = 3
};

template <typename T>
class TessalyMDspHolder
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

    void prepare(double rate);
    void reset();
    // One chunk of 1 to 32 frames in place.
    void processBlock(SampleBlock<T>& block, bool hostBypassed, int analyserTap);

    void processLowExciter(SampleBlock<T>& block);
    void processPostStage(const SampleBlock<T>& dry, SampleBlock<T>& wet);

    bool usesMixedPhase() const
    {
        return (quality == kQualityPrecise || quality == kQualityInsane) && mixedPhaseMode != 0;
    }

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
    // Until the Mixed Phase object runs its correction filter here, its latency is kept by a
    // plain delay of the correction's length, so the chain stays time-aligned with the report.
    Delay mixedPhaseCorrectionDelay;

private:
    void runEnginePiece(SampleBlock<T>& piece);
    void fullBypass(SampleBlock<T>& block);
    void upsample(const SampleBlock<T>& block, T* wide, bool filtered);
    void downsample(const T* wide, SampleBlock<T>& block);
};

extern template class TessalyMDspHolder<double>;
extern template class TessalyMDspHolder<S_Sample>;
