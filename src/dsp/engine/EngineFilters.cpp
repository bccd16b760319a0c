// The engine's high-pass, phase network and elliptical settings and the stages run in Eco.

#include "dsp/stages/EcoStages.h"
#include "dsp/engine/EngineStageSetters.h"
#include "dsp/engine/TessalyMEngine.h"

namespace orv
{
// Mode 0 switches the high-pass and the phase network off, mode 1 switches both on, and a mode
// above 1 runs the high-pass alone. The off bytes only start the fades; the designs below still
// run.
template <typename T>
void TessalyMEngine<T>::setHighPass(uint32_t slope, int mode, bool ellipticalOn, double frequency,
                                    double ellipticalFrequency)
{
    const double eco = ecoFactor();
    phaseNetworkFade.off = mode != 1;
    highPassFade.off = mode < 1;
    ellipticalFade.off = ! ellipticalOn;
    if (instantSwitching)
    {
        // Engine objects crossfade whole engines, so their stages switch at once.
        phaseNetworkFade.settle();
        highPassFade.settle();
        ellipticalFade.settle();
    }
    // Only stages that will run get a new design, so a stage being switched off fades out with the
    // coefficients it already has.
    if (mode != 0)
    {
        highPass.design(slope, frequency);
        // Outside Eco only highPass is designed. With eco 2 and frequency 80, highPassEco is
        // designed for 160 at its base rate.
        if (eco != 1.0)
            highPassEco.design(slope, eco * frequency);
    }
    if (ellipticalOn)
        elliptical.design(ellipticalFrequency, eco);
    if (mode == 1)
    {
        // The network runs at the base rate in Eco, at the engine rate otherwise.
        phaseNetwork.design(eco * frequency, 200.0 * eco / sampleRate());
    }
    // While deferUpdates is raised the automatic gain stays stale until updateAutoGain runs.
    if (! deferUpdates)
        updateAutoGain();
}

template <typename T> void TessalyMEngine<T>::processEllipticalStage(SampleBlock<T>& block)
{
    // The mono chain has no elliptical filter.
    if constexpr (std::is_same_v<T, S_Sample>)
        elliptical.process(block, ecoFactor() != 1.0);
    else
        (void) block;
}

template <typename T> void TessalyMEngine<T>::processLinkedBoosts(SampleBlock<T>& block)
{
    // Eco stereo: the bands with their plain gain on both channels; no widening, no legacy
    // saturation, no alignment. Boosts and cuts in one pass, as in the other qualities.
    if constexpr (std::is_same_v<T, S_Sample>)
        unitE.processBoostsAndCuts(block, {});
    else
    {
        (void) block;
    }
}

template void TessalyMEngine<double>::setHighPass(uint32_t, int, bool, double, double);
template void TessalyMEngine<S_Sample>::setHighPass(uint32_t, int, bool, double, double);
template void TessalyMEngine<double>::processEllipticalStage(SampleBlock<double>&);
template void TessalyMEngine<S_Sample>::processEllipticalStage(SampleBlock<S_Sample>&);
template void TessalyMEngine<double>::processLinkedBoosts(SampleBlock<double>&);
template void TessalyMEngine<S_Sample>::processLinkedBoosts(SampleBlock<S_Sample>&);

// In Eco the center filter and the low-pass switch without fades. Each runs whenever its own on
// state allows, and the center runs before the bands.
void processEcoMonoBands(TessalyMEngine<double>& engine, SampleBlock<double>& block)
{
    if (! engine.centerFade.off)
        engine.center.process(block);
    if (engine.unitD.usesLegacy())
    {
        // The legacy boost path takes a third block, which this path fills and never reads.
        SampleBlock<double> unused;
        engine.unitD.processBoostsLegacy(block, 0, unused);
        engine.unitD.processCutsLegacy(block);
    }
    else
    {
        engine.unitD.processBoostsAndCuts(block, {});
    }
    if (engine.lowPassOn)
        engine.lowPass.process(block);
}

namespace
{
// The Eco counterpart of processBlock's tail. The elliptical stage runs only in the stereo engine,
// and the high-pass is the base-rate highPassEco. The gain has no exciter make-up gains and no
// ramp.
template <typename T> void ecoPostFilters(TessalyMEngine<T>& engine, SampleBlock<T>& block)
{
    if constexpr (std::is_same_v<T, S_Sample>)
        if (! engine.ellipticalFade.off)
            engine.processEllipticalStage(block);
    if (! engine.highPassFade.off)
        engine.highPassEco.process(block);
    engine.phaseNetwork.process(engine.phaseNetworkFade, block);
    // The automatic gain wins over the center gain, and the center gain counts only while the
    // center filter is on. This is the same order gainFactor uses for the response.
    const double g = engine.autoGainOn ? engine.autoGain : (! engine.centerFade.off ? engine.centerGain : 1.0);
    if (g != 1.0)
        for (int i = 0; i < block.count; ++i)
            block.frames[i] *= g;
}
} // namespace

void processEcoPostFilters(TessalyMEngine<S_Sample>& engine, SampleBlock<S_Sample>& block)
{
    ecoPostFilters(engine, block);
}

void processEcoPostFilters(TessalyMEngine<double>& engine, SampleBlock<double>& block)
{
    ecoPostFilters(engine, block);
}

template <typename T> void applyCenterFilter(TessalyMEngine<T>& engine, int type, int on, double amount)
{
    // Any nonzero `on` counts as on.
    engine.centerFade.off = on ? 0 : 1;
    if (engine.instantSwitching)
        engine.centerFade.settle();
    if (on)
        engine.center.design(type, amount);
    if (! engine.deferUpdates)
        engine.updateAutoGain();
}

template <typename T> void applyLowPass(TessalyMEngine<T>& engine, uint32_t slope, bool on, double frequency)
{
    engine.lowPassOn = on ? 1 : 0;
    // Unlike the center filter, the low-pass is designed even while switched off.
    engine.lowPass.design(slope, frequency, engine.sampleRate());
    if (! engine.deferUpdates)
        engine.updateAutoGain();
}

template void applyCenterFilter<double>(TessalyMEngine<double>&, int, int, double);
template void applyCenterFilter<S_Sample>(TessalyMEngine<S_Sample>&, int, int, double);
template void applyLowPass<double>(TessalyMEngine<double>&, uint32_t, bool, double);
template void applyLowPass<S_Sample>(TessalyMEngine<S_Sample>&, uint32_t, bool, double);
} // namespace orv
