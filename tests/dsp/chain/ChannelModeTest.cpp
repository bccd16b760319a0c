// Channel modes through the whole DSP state: SumDiff in every quality however it is reached, and
// the values the mono-chain routings put on each output channel.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/DspChainTestSupport.h"
#include "dsp/SignalTestSupport.h"
#include "dsp/chain/TessalyMDsp.h"

using namespace signaltest;
using namespace orv;

namespace
{
constexpr double kRate = 48000.0;
constexpr double kBandHz = 1000.0;

struct Config
{
    const char* name;
    uint32_t quality;
    uint32_t mixedPhase;
};

const Config kConfigs[] = { { "Precise", kQualityPrecise, 0 },     { "Insane", kQualityInsane, 0 },
                            { "Live", kQualityLive, 0 },           { "Precise Pan+Width", kQualityPrecise, 3 },
                            { "Insane Width", kQualityInsane, 2 }, { "Eco", kQualityEco, 0 } };

// Band 0 as a bell at 1 kHz, handed over the way the processor's dispatch does it: through the
// holder, to the running engine object or the bare engine.
void dispatchBand(TessalyMDsp& dsp, double gainDb, double widthDb)
{
    TessalyMDspHolder<S_Sample>& h = dsp.stereo;
    BandParams band;
    band.shape = 0;
    band.qIndex = 2;
    band.frequency = kBandHz / (h.baseRate * h.oversamplingFactor);
    band.gain = std::pow(10.0, gainDb / 20.0);
    band.width = std::pow(10.0, widthDb / 20.0);
    band.balance = 1.0;
    h.setBandEnabled(0, true);
    h.setBand(0, band);
}

// As the processor's quality change does it: prepare and reset the state under the new quality.
void setQuality(TessalyMDsp& dsp, const Config& c)
{
    dsp.stereo.quality = dsp.mono.quality = c.quality;
    dsp.stereo.mixedPhaseMode = dsp.mono.mixedPhaseMode = c.mixedPhase;
    dsp.stereo.mixedPhase.setMixedMode(c.mixedPhase);
    dsp.mono.mixedPhase.setMixedMode(c.mixedPhase);
    dsp.prepare(kRate);
    dsp.reset();
}

struct MidSide
{
    double midDb;
    double sideDb;
};

// Mid and side gain at the band's frequency, from impulse responses of the running chain, once
// any pending engine has been handed over and its crossfade has ended.
MidSide measure(TessalyMDsp& dsp)
{
    dsp.refreshActiveObject();
    auto runImpulse = [&](const S_Sample& at0, bool side) {
        std::vector<double> response;
        SampleBlock<S_Sample> block;
        const size_t settle = size_t(0.05 * kRate), length = 8192;
        for (size_t at = 0; at < settle + length; at += 32)
        {
            block.count = 32;
            for (int i = 0; i < 32; ++i)
                block[i] = at + size_t(i) == settle ? at0 : S_Sample(0.0);
            dsp.processBlock(block, false, 0);
            if (at >= settle)
                for (int i = 0; i < 32; ++i)
                    response.push_back(side ? (block[i].left() - block[i].right()) * 0.5
                                            : (block[i].left() + block[i].right()) * 0.5);
        }
        return toDb(std::abs(dftAt(response, kBandHz, kRate)));
    };
    return { runImpulse(S_Sample(1.0, 1.0), false), runImpulse(S_Sample(1.0, -1.0), true) };
}
} // namespace

// A band's gain acts on the mid in both modes; its side gets gain times width in Stereo and the
// width alone in SumDiff. Eco runs linked bands only, so there the side follows the mid. Each
// configuration switches the mode with band values unchanged, with the band re-sent before or
// after the mode (the processor sends every band again after a mode change, in index order,
// and the mode may be flushed before or after them).
TEST(ChannelModes, SumDiffSidesInEveryQualityWhateverTheOrder)
{
    struct Case
    {
        double gainDb, widthDb;
    };
    const Case cases[] = { { 6.0, 0.0 }, { -5.0, -7.0 } };
    for (const Config& c : kConfigs)
        for (const Case& k : cases)
            for (bool bandFirst : { false, true })
            {
                SCOPED_TRACE(std::string(c.name) + (bandFirst ? " band first" : " mode first") + " gain "
                             + std::to_string(k.gainDb));
                auto dsp = chaintest::makeDsp(kRate, c.quality, false, c.mixedPhase, kModeStereo);
                const bool eco = c.quality == kQualityEco;
                const double stereoSide = eco ? k.gainDb : k.gainDb + k.widthDb;
                const double sumDiffSide = eco ? k.gainDb : k.widthDb;
                dispatchBand(*dsp, k.gainDb, k.widthDb);
                MidSide m = measure(*dsp);
                EXPECT_NEAR(m.midDb, k.gainDb, 0.02);
                EXPECT_NEAR(m.sideDb, stereoSide, 0.02);

                for (uint32_t mode : { kModeSumDiff, kModeStereo })
                {
                    if (bandFirst)
                        dispatchBand(*dsp, k.gainDb, k.widthDb);
                    dsp->setChannelMode(mode);
                    dispatchBand(*dsp, k.gainDb, k.widthDb);
                    m = measure(*dsp);
                    EXPECT_NEAR(m.midDb, k.gainDb, 0.02) << mode;
                    EXPECT_NEAR(m.sideDb, mode == kModeSumDiff ? sumDiffSide : stereoSide, 0.02) << mode;
                }
            }
}

// With +6 dB and a neutral width, SumDiff leaves the side as it came in: the side unit undoes the
// band's gain, after a toggle and after entering any quality through a quality change.
TEST(ChannelModes, SumDiffWithNeutralWidthPassesTheSideUntouched)
{
    // From the bare engine and from an engine object into every other quality (Eco has no width
    // stage, see above).
    const Config froms[] = { kConfigs[0], kConfigs[2] };
    for (const Config& from : froms)
        for (const Config& to : kConfigs)
        {
            if (from.quality == to.quality && from.mixedPhase == to.mixedPhase)
                continue;
            if (to.quality == kQualityEco)
                continue;
            SCOPED_TRACE(std::string(from.name) + " to " + to.name);
            auto dsp = chaintest::makeDsp(kRate, from.quality, false, from.mixedPhase, kModeStereo);
            dispatchBand(*dsp, 6.0, 0.0);
            dsp->setChannelMode(kModeSumDiff);
            dispatchBand(*dsp, 6.0, 0.0);
            setQuality(*dsp, to);
            // The processor's flush after a quality change: every band, then the mode (unchanged).
            dispatchBand(*dsp, 6.0, 0.0);
            dsp->setChannelMode(kModeSumDiff);
            const MidSide m = measure(*dsp);
            EXPECT_NEAR(m.midDb, 6.0, 0.02);
            // Mixed Phase takes the side's phase away with a truncated phase-only FIR: a few
            // thousandths of a dB of ripple, where the fault this guards against was 10 dB.
            EXPECT_NEAR(m.sideDb, 0.0, to.mixedPhase != 0 ? 0.01 : 0.001);
        }
}

// The mono-chain routings with a mono chain that doubles its signal (output gain x2), so the
// processed channel can be told from the one kept aside: Sum processes the mid, Diff the side,
// Left and Right one channel, Mono the left one onto both. Values are exact, merely delayed by
// the mono chain's latency.
TEST(ChannelModes, MonoChainRoutingsPutTheRightValuesOnEachChannel)
{
    struct Routing
    {
        uint32_t mode;
        double l, r; // expected output for the input (l, r) = (0.6, 0.2)
    };
    const double m = 0.4, s = 0.2;
    const Routing routings[] = { { kModeSum, 2 * m + s, 2 * m - s },
                                 { kModeDiff, m + 2 * s, m - 2 * s },
                                 { kModeLeft, 1.2, 0.2 },
                                 { kModeRight, 0.6, 0.4 },
                                 { kModeMono, 1.2, 1.2 } };
    for (uint32_t quality : { kQualityPrecise, kQualityLive, kQualityEco })
        for (const Routing& r : routings)
        {
            auto dsp = chaintest::makeDsp(kRate, quality, false, 0, r.mode);
            dsp->mono.output.outputGain = 2.0;
            const uint32_t latency = dsp->mono.latency;
            std::vector<S_Sample> out;
            SampleBlock<S_Sample> block;
            for (size_t at = 0; at < 4096; at += 32)
            {
                block.count = 32;
                for (int i = 0; i < 32; ++i)
                    block[i] = at + size_t(i) == 100 ? S_Sample(0.6, 0.2) : S_Sample(0.0);
                dsp->processBlock(block, false, 0);
                for (int i = 0; i < 32; ++i)
                    out.push_back(block[i]);
            }
            const S_Sample y = out[100 + latency];
            EXPECT_NEAR(y.left(), r.l, 1e-9) << quality << " mode " << r.mode;
            EXPECT_NEAR(y.right(), r.r, 1e-9) << quality << " mode " << r.mode;
            // Nothing else anywhere but the (neutral) filters' rounding.
            double elsewhere = 0.0;
            for (size_t i = 0; i < out.size(); ++i)
                if (i != 100 + latency)
                    elsewhere = std::max({ elsewhere, std::fabs(out[i].left()), std::fabs(out[i].right()) });
            EXPECT_LT(elsewhere, 1e-9) << quality << " mode " << r.mode;
        }
}
