/*
 * Applies the output stage in place on the wet block. The setters store each linear value and
 * derive from it the per-channel gains and dB copies that process reads. Stereo processing runs
 * balance, then width, then gain, and mixes with the dry block through the bypass fade last. Mono
 * processing runs only gain and the fade. Any step whose value is exactly 1 is skipped.
 */
#include "dsp/stages/OutputStage.h"

#include <cmath>

namespace orv
{
void OutputStage::setOutputWidth(double linear)
{
    outputWidth = linear;
    // A width of 0 gives a dB copy of minus infinity.
    outputWidthDb = 20.0 * std::log10(linear);
}

void OutputStage::setOutputBalance(double linear)
{
    outputBalance = linear;
    // Example: b = √2 gives b⁴ = 4, so the gains are √0.4 ≈ 0.632 and √1.6 ≈ 1.265; at b = 1 both
    // are 1.
    const double b4 = linear * linear * linear * linear;
    // Equal power: the squared gains always add up to 2.
    balanceLeftGain = std::sqrt(2.0 / (b4 + 1.0));
    balanceRightGain = std::sqrt(2.0 / (1.0 / b4 + 1.0));
    balanceLeftDb = 20.0 * std::log10(balanceLeftGain);
    balanceRightDb = 20.0 * std::log10(balanceRightGain);
}

void OutputStage::process(SampleBlock<S_Sample>& wet, const SampleBlock<S_Sample>& dry, bool autoGainOn)
{
    const int n = wet.count;
    if (outputBalance != 1.0)
    {
        const S_Sample g(balanceLeftGain, balanceRightGain);
        for (int i = 0; i < n; ++i)
            wet.frames[i] *= g;
    }
    if (outputWidth != 1.0)
    {
        const double w = outputWidth;
        for (int i = 0; i < n; ++i)
        {
            const double l = wet.frames[i].left();
            const double r = wet.frames[i].right();
            // Mid/side: the side is scaled by w, so w = 0 makes both channels the mid signal.
            const double m = (l + r) * 0.5;
            const double s = w * (l - r) * 0.5;
            wet.frames[i] = S_Sample(m + s, m - s);
        }
        if (autoGainOn)
        {
            // Compensation is 1/(0.25w + 0.75): 1.333 at w = 0, 1 at w = 1 and 0.8 at w = 2.
            const double compensation = 1.0 / (0.25 * w + 0.75);
            for (int i = 0; i < n; ++i)
                wet.frames[i] *= compensation;
        }
    }
    if (outputGain != 1.0)
        for (int i = 0; i < n; ++i)
            wet.frames[i] *= outputGain;
    processBypass(wet, dry);
}

void OutputStage::process(SampleBlock<double>& wet, const SampleBlock<double>& dry)
{
    if (outputGain != 1.0)
        for (int i = 0; i < wet.count; ++i)
            wet.frames[i] *= outputGain;
    processBypass(wet, dry);
}

namespace
{
template <typename T> void crossfade(StageFade& fade, SampleBlock<T>& wet, const SampleBlock<T>& dry)
{
    // Fully off: the dry block replaces wet, including its frame count.
    if (fade.skipped())
    {
        for (int i = 0; i < dry.count; ++i)
            wet.frames[i] = dry.frames[i];
        wet.count = dry.count;
        return;
    }
    // Resting fully on: wet is left as processed.
    if (! fade.off && fade.position == fade.length)
        return;
    for (int i = 0; i < wet.count; ++i)
    {
        // The fade moves one step per frame, so a transition spans length frames across as many
        // blocks as it needs.
        const double t = fade.gain();
        wet.frames[i] = t * wet.frames[i] + (1.0 - t) * dry.frames[i];
        fade.step();
    }
}
} // namespace

void OutputStage::processBypass(SampleBlock<S_Sample>& wet, const SampleBlock<S_Sample>& dry)
{
    crossfade(bypassFade, wet, dry);
}

void OutputStage::processBypass(SampleBlock<double>& wet, const SampleBlock<double>& dry)
{
    crossfade(bypassFade, wet, dry);
}
} // namespace orv
