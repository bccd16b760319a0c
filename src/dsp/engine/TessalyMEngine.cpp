/*
 * Builds, re-rates, resets and runs one engine. The constructor prepares the exciter banks and the
 * auto-gain points with every fade off. setSampleRate derives designs, response points and fade
 * lengths from the block rate and the Eco factor. processBlock runs the stages in a fixed order,
 * each inside its switch fade, and ends with the final gain. That gain combines the automatic or
 * center gain with the exciter make-up gains and ramps toward any change unless the engine
 * switches instantly. resetState clears running state and settles every fade and the ramp, and
 * destroyStages releases the stage vectors from the destructor.
 */
#include "dsp/engine/TessalyMEngine.h"

#include <cmath>

#include "dsp/engine/BandStage.h"
#include "dsp/stages/ExciterKernel.h"

namespace orv
{
namespace
{
// Rounds to the nearest frame, and anything not positive gives 0. For example, 0.05 s at 44100
// gives 2205.
uint32_t framesFor(double seconds, double rate)
{
    const double frames = std::floor(seconds * rate + 0.5);
    return frames > 0.0 ? uint32_t(frames) : 0u;
}
} // namespace

template <typename T> TessalyMEngine<T>::TessalyMEngine()
{
    hfExciter.bank.init(17, false, 1000.0);
    hfExciter.hasDcBlocker = true;
    lfExciter.bank.init(18, true, 440.0);
    buildAutoGainPoints(autoGainPoints);
    // Every stage starts switched off; setSampleRate replaces the placeholder lengths.
    for (StageFade* fade :
         { &highPassFade, &phaseNetworkFade, &ellipticalFade, &lowPassFade, &centerFade, &hfExciterFade })
    {
        fade->off = 1;
        // A length of 1600 holds until setSampleRate sets the real one.
        fade->length = 1600;
        fade->position = 0;
    }
}

template <typename T> void TessalyMEngine<T>::setSampleRate(double rate, double ecoFactorIn)
{
    // An Eco factor that is not positive counts as 1. At 96000 with factor 2, the base rate is
    // 48000.
    const double eco = ecoFactorIn > 0.0 ? ecoFactorIn : 1.0;
    const double base = rate / eco;
    setUnitsSampleRate(rate);
    center.rate = rate;

    hfExciter.bank.design(rate);
    hfExciter.designDcBlocker(rate);
    // At 48000 this gives 960 frames, and the low exciter shares the same length.
    hfExciter.crossfadeLength = framesFor(0.02, rate);
    lfExciter.bank.design(rate);
    lfExciter.crossfadeLength = hfExciter.crossfadeLength;

    // The response points are computed at the block rate, so the auto-gain sums follow rate
    // changes.
    computeResponsePoints(responsePoints, autoGainPoints.frequencies.data(), int(autoGainPoints.count), rate);
    rateAndEco[0] = rate;
    rateAndEco[1] = eco;
    highPass.setRate(rate);
    highPassEco.setRate(base);

    // The high-pass, network and elliptical fades are measured at the base rate. The other fades
    // are measured at the block rate.
    phaseNetworkFade.setLength(framesFor(0.1, base));
    highPassFade.setLength(framesFor(0.05, base));
    ellipticalFade.setLength(framesFor(0.05, base));
    lowPassFade.setLength(framesFor(0.05, rate));
    centerFade.setLength(framesFor(0.05, rate));
    hfExciterFade.setLength(framesFor(0.05, rate));

    // The ramp takes the ceiling of 0.05·rate + 0.5, so 44100 gives 2206, one frame more than
    // framesFor gives.
    const double rampFrames = std::ceil(0.05 * rate + 0.5);
    gainRamp.length = rampFrames > 0.0 ? uint32_t(rampFrames) : 0u;
    // Clamping keeps a running ramp from stepping past its new, shorter length.
    if (gainRamp.position > gainRamp.length)
        gainRamp.position = gainRamp.length;
}

template <typename T> void TessalyMEngine<T>::resetState()
{
    resetCommonState();
    highPass.clearState();
    highPassEco.clearState();
    phaseNetwork.clearState();
    elliptical.clearState();
    lowPass.clearState();
    center.clearState();
    hfExciter.resetState();
    lfExciter.resetState();
    for (StageFade* fade :
         { &highPassFade, &phaseNetworkFade, &ellipticalFade, &lowPassFade, &centerFade, &hfExciterFade })
        fade->settle();
    // Like the fades, which settle in their current switch state, the final gain settles at the
    // gain the engine's settings call for: a reset starts from silence, and ramping from a gain
    // of earlier settings would colour the first 50 ms of what follows.
    const double g = finalGain();
    gainRamp.previous = gainRamp.target = g;
    gainRamp.position = gainRamp.length;
}

template <typename T> void TessalyMEngine<T>::destroyStages()
{
    // clear and shrink_to_fit release the capacity, not just the contents.
    phaseNetwork.sections.clear();
    phaseNetwork.sections.shrink_to_fit();
    lowPass.sections24.clear();
    lowPass.sections24.shrink_to_fit();
    lowPass.analog18.clear();
    lowPass.analog18.shrink_to_fit();
    lowPass.analog24.clear();
    lowPass.analog24.shrink_to_fit();
    center.sections.clear();
    center.sections.shrink_to_fit();
    center.analog.clear();
    center.analog.shrink_to_fit();
    center.count = 0;
    for (ExciterStage<T>* exciter : { &hfExciter, &lfExciter })
    {
        exciter->bank.frequencies.clear();
        exciter->bank.frequencies.shrink_to_fit();
        exciter->bank.sections.clear();
        exciter->bank.sections.shrink_to_fit();
    }
    autoGainPoints.frequencies.clear();
    autoGainPoints.frequencies.shrink_to_fit();
    autoGainPoints.weights.clear();
    autoGainPoints.weights.shrink_to_fit();
    autoGainPoints.count = 0;
    responsePoints.points.clear();
    responsePoints.points.shrink_to_fit();
    responsePoints.omegas.clear();
    responsePoints.omegas.shrink_to_fit();
    widenDelay.setLength(0);
}

// A stage inside its switch fade: skipped while off and faded out, blended while the fade runs.
template <typename T>
template <typename Stage>
void TessalyMEngine<T>::runFaded(StageFade& fade, SampleBlock<T>& block, Stage&& stage)
{
    if (fade.skipped())
        return;
    // A stage that is fully on runs in place, with no copy and no blend.
    if (! fade.off && fade.position == fade.length)
    {
        stage(block);
        return;
    }
    // The dry input is copied first and blended with the processed output frame by frame as wet·t
    // + dry·(1 − t). The fade steps once per frame, so at t = 0.25 a quarter of the output is wet.
    SampleBlock<T> input;
    for (int i = 0; i < block.count; ++i)
        input.frames[i] = block.frames[i];
    input.count = block.count;
    stage(block);
    for (int i = 0; i < block.count; ++i)
    {
        const double t = fade.gain();
        block.frames[i] = block.frames[i] * t + input.frames[i] * (1.0 - t);
        fade.step();
    }
}

template <typename T> double TessalyMEngine<T>::finalGain() const
{
    double g = autoGainOn ? autoGain : (centerFade.off ? 1.0 : centerGain);
    // While the exciters do not run (Eco), neither make-up gain applies.
    if (! excitersRun)
        return g;
    if (! hfExciterFade.off)
        g *= hfMakeupGain;
    if (lfExciterOn)
        g *= lfMakeupGain;
    return g;
}

template <typename T> void TessalyMEngine<T>::applyFinalGain(SampleBlock<T>& block)
{
    const double g = finalGain();

    const int count = block.count;
    // Instant switching applies the gain directly and leaves gainRamp untouched.
    if (instantSwitching)
    {
        if (g != 1.0)
            for (int i = 0; i < count; ++i)
                block.frames[i] *= g;
        return;
    }
    GainRamp& ramp = gainRamp;
    // A new target is taken only once the previous ramp has finished. A change made mid-ramp
    // waits, and the new ramp starts from the old target.
    if (! ramp.running() && g != ramp.target)
    {
        ramp.previous = ramp.target;
        ramp.target = g;
        ramp.position = 0;
    }
    if (! ramp.running())
    {
        if (ramp.target != 1.0)
            for (int i = 0; i < count; ++i)
                block.frames[i] *= ramp.target;
        return;
    }
    const double length = double(ramp.length);
    for (int i = 0; i < count; ++i)
    {
        // t runs from position/length up to 1. With length 2206, position 1103 gives a halfway
        // blend. The position stops at the length.
        const double t = double(ramp.position) / length;
        block.frames[i] *= ramp.target * t + ramp.previous * (1.0 - t);
        if (ramp.position != ramp.length)
            ++ramp.position;
    }
}

template <typename T> void TessalyMEngine<T>::processBlock(SampleBlock<T>& block)
{
    // The high exciter runs first, then the center filter, the bands, the elliptical stage (stereo
    // only), the high-pass, the network and the low-pass, with the gain last.
    if (excitersRun)
        runFaded(hfExciterFade, block, [this](SampleBlock<T>& b) { processHighExciter(hfExciter, b); });
    runFaded(centerFade, block, [this](SampleBlock<T>& b) { center.process(b); });

    if constexpr (std::is_same_v<T, S_Sample>)
    {
        processStereoBandStage(*this, block);
        runFaded(ellipticalFade, block, [this](SampleBlock<T>& b) { processEllipticalStage(b); });
    }
    else
    {
        processMonoBandStage(*this, block);
    }

    runFaded(highPassFade, block, [this](SampleBlock<T>& b) { highPass.process(b); });
    phaseNetwork.process(phaseNetworkFade, block);
    // The low-pass fades out when it is off and also when viaCorrection is set.
    lowPassFade.off = lowPassOn ? viaCorrection : 1;
    runFaded(lowPassFade, block, [this](SampleBlock<T>& b) { lowPass.process(b); });
    applyFinalGain(block);
}

// Member by member, as the engine's other sources do with theirs (see the header).
template TessalyMEngine<double>::TessalyMEngine();
template TessalyMEngine<S_Sample>::TessalyMEngine();
template void TessalyMEngine<double>::setSampleRate(double, double);
template void TessalyMEngine<S_Sample>::setSampleRate(double, double);
template void TessalyMEngine<double>::resetState();
template void TessalyMEngine<S_Sample>::resetState();
template void TessalyMEngine<double>::processBlock(SampleBlock<double>&);
template void TessalyMEngine<S_Sample>::processBlock(SampleBlock<S_Sample>&);
template void TessalyMEngine<double>::destroyStages();
template void TessalyMEngine<S_Sample>::destroyStages();
template double TessalyMEngine<double>::finalGain() const;
template double TessalyMEngine<S_Sample>::finalGain() const;
template void TessalyMEngine<double>::applyFinalGain(SampleBlock<double>&);
template void TessalyMEngine<S_Sample>::applyFinalGain(SampleBlock<S_Sample>&);
} // namespace orv
