// The DSP state with its engine objects in place: hand-overs heard through the chains, the
// nonlinearity setters reaching the engine that runs, the display's edit coefficients and the
// engine its response copy comes from.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/BandTestSupport.h"
#include "dsp/FilterTestSupport.h"
#include "dsp/DspChainTestSupport.h"
#include "dsp/chain/TessalyMDsp.h"

using namespace filtertest;
using namespace orv;

namespace
{
struct EngineConfig
{
    const char* name;
    uint32_t quality;
    uint32_t mixedPhase;
    uint32_t mode;
};

std::unique_ptr<TessalyMDsp> makeDsp(double rate, const EngineConfig& s)
{
    return chaintest::makeDsp(rate, s.quality, false, s.mixedPhase, s.mode);
}

// Left channel of a sine of `hz` run through the chain for `seconds`; `atBlock` runs before the
// block that starts at each frame.
template <typename Hook>
std::vector<double> runSine(TessalyMDsp& dsp, double rate, double hz, double amplitude, double seconds, Hook&& atBlock)
{
    const size_t n = size_t(seconds * rate);
    std::vector<double> y;
    y.reserve(n);
    SampleBlock<S_Sample> block;
    for (size_t at = 0; at < n; at += 32)
    {
        atBlock(at);
        block.count = int(std::min<size_t>(32, n - at));
        for (int i = 0; i < block.count; ++i)
            block[i] = S_Sample(amplitude * std::sin(2.0 * M_PI * hz * double(at + size_t(i)) / rate));
        dsp.processBlock(block, false, 0);
        for (int i = 0; i < block.count; ++i)
            y.push_back(block[i].left());
    }
    return y;
}

std::vector<double> runSine(TessalyMDsp& dsp, double rate, double hz, double amplitude, double seconds)
{
    return runSine(dsp, rate, hz, amplitude, seconds, [](size_t) {});
}

// Level in dB of `hz` over the last half of a signal, relative to a full-scale sine.
double levelDb(const std::vector<double>& y, double hz, double rate)
{
    const std::vector<double> tail(y.begin() + std::ptrdiff_t(y.size() / 2), y.end());
    return toDb(2.0 * std::abs(dftAt(tail, hz, rate)) / double(tail.size()));
}
} // namespace

// A steady sine through a band change in Live: the new engine comes in by the crossfade, with no
// step larger than the louder sine itself makes, on the stereo and on the mono chain.
TEST(DspEngineObjects, LiveBandChangeCrossfadesWithoutAStep)
{
    const double rate = 44100.0;
    for (uint32_t mode : { kModeStereo, kModeMono })
    {
        auto dsp = makeDsp(rate, { "Live", kQualityLive, 0, mode });
        auto setBand = [&](double gain) {
            if (mode == kModeStereo)
            {
                dsp->stereo.live.setBandEnabled(0, true);
                dsp->stereo.live.setBand(0, bandtest::design(0, 2, 1000.0 / rate, gain, 1.0, 1.0));
            }
            else
            {
                dsp->mono.live.setBandEnabled(0, true);
                dsp->mono.live.setBand(0, bandtest::design(0, 2, 1000.0 / rate, gain, 1.0, 1.0));
            }
            dsp->refreshActiveObject();
        };
        setBand(1.0);
        const size_t change = 6400;
        const std::vector<double> y = runSine(*dsp, rate, 440.0, 0.5, 0.4, [&](size_t at) {
            if (at == change)
                setBand(2.0);
        });
        double steady = 0.0, around = 0.0, before = 0.0, after = 0.0;
        for (size_t i = 2000; i < change; ++i)
        {
            steady = std::max(steady, std::fabs(y[i] - y[i - 1]));
            before = std::max(before, std::fabs(y[i]));
        }
        for (size_t i = change; i < y.size(); ++i)
            around = std::max(around, std::fabs(y[i] - y[i - 1]));
        for (size_t i = change + 2000; i < y.size(); ++i)
            after = std::max(after, std::fabs(y[i]));
        // 440 Hz sits on the skirt of the 1 kHz bell: the louder sine sets the largest step.
        const double boost = after / before;
        EXPECT_GT(boost, 1.2) << mode;
        EXPECT_LT(around, steady * boost * 1.02) << mode;
        // The hand-over happened at the change and its crossfade has ended.
        const TessalyMLive<S_Sample>& stereoLive = dsp->stereo.live;
        const TessalyMLive<double>& monoLive = dsp->mono.live;
        EXPECT_FALSE(mode == kModeStereo ? stereoLive.isReady() : monoLive.isReady());
        EXPECT_EQ(mode == kModeStereo ? stereoLive.crossfadePosition() : monoLive.crossfadePosition(),
                  mode == kModeStereo ? stereoLive.crossfadeLength() : monoLive.crossfadeLength());
    }
}

// The low exciter runs in the holder in every quality but Eco, and its make-up gain reaches the
// engine that is heard; the high nonlinearity is left out of Live and heard elsewhere.
TEST(DspEngineObjects, NonlinearitiesReachTheEngineThatRuns)
{
    const double rate = 48000.0;
    const EngineConfig configs[] = {
        { "Precise", kQualityPrecise, 0, kModeStereo },   { "Precise Pan+Width", kQualityPrecise, 3, kModeStereo },
        { "Insane Pan", kQualityInsane, 1, kModeStereo }, { "Eco", kQualityEco, 0, kModeStereo },
        { "Live", kQualityLive, 0, kModeStereo },         { "Live mono chain", kQualityLive, 0, kModeMono }
    };
    for (const EngineConfig& s : configs)
    {
        {
            auto dsp = makeDsp(rate, s);
            dsp->setLowNonlinearity(true, 1, 1.0, 200.0);
            dsp->refreshActiveObject();
            const std::vector<double> y = runSine(*dsp, rate, 80.0, 0.5, 0.5);
            const double third = levelDb(y, 240.0, rate) - levelDb(y, 80.0, rate);
            if (s.quality == kQualityEco)
            {
                EXPECT_LT(third, -120.0) << s.name;
            }
            else
            {
                EXPECT_GT(third, -70.0) << s.name;
                const double makeup = s.mode == kModeStereo ? dsp->stereo.runningEngine().lfMakeupGain
                                                            : dsp->mono.runningEngine().lfMakeupGain;
                EXPECT_LT(makeup, 1.0) << s.name;
            }
        }
        {
            auto dsp = makeDsp(rate, s);
            dsp->setHighNonlinearity(true, 1, 1.0, 2000.0);
            dsp->refreshActiveObject();
            const std::vector<double> y = runSine(*dsp, rate, 3000.0, 0.5, 0.3);
            const double third = levelDb(y, 9000.0, rate) - levelDb(y, 3000.0, rate);
            if (s.quality == kQualityLive)
            {
                EXPECT_LT(third, -120.0) << s.name;
                EXPECT_FALSE(s.mode == kModeStereo ? dsp->stereo.live.isDirty() : dsp->mono.live.isDirty());
            }
            else if (s.quality != kQualityEco)
            {
                EXPECT_GT(third, -70.0) << s.name;
            }
        }
    }
}

// The objects leave automatic gain and make-up gains of their edit engines to the refresh; the
// display's refresh brings them to what the refreshed engine will run with.
TEST(DspEngineObjects, EditCoefficientsCatchUpBeforeTheDisplayReadsThem)
{
    const double rate = 48000.0;
    const EngineConfig configs[] = { { "Live", kQualityLive, 0, kModeStereo },
                                     { "Precise Pan", kQualityPrecise, 1, kModeStereo },
                                     { "Live mono chain", kQualityLive, 0, kModeMono } };
    for (const EngineConfig& s : configs)
    {
        auto dsp = makeDsp(rate, s);
        const bool stereo = s.mode == kModeStereo;
        TessalyMLive<S_Sample>& so = s.quality == kQualityLive ? dsp->stereo.live : dsp->stereo.mixedPhase;
        TessalyMLive<double>& mo = dsp->mono.live;
        const double engineRate = rate * (stereo ? dsp->stereo.oversamplingFactor : 1);
        if (stereo)
        {
            so.setAutoGain(true, false);
            so.setBandEnabled(2, true);
            so.setBand(2, bandtest::design(0, 2, 1000.0 / engineRate, 2.0, 1.0, 1.0));
        }
        else
        {
            mo.setAutoGain(true, false);
            mo.setBandEnabled(2, true);
            mo.setBand(2, bandtest::design(0, 2, 1000.0 / engineRate, 2.0, 1.0, 1.0));
        }
        dsp->setLowNonlinearity(true, 1, 1.0, 200.0);
        const double staleGain = stereo ? so.editEngine.autoGain : mo.editEngine.autoGain;
        EXPECT_EQ(staleGain, 1.0) << s.name;

        dsp->refreshEditCoefficients();
        dsp->refreshActiveObject();
        const double editGain = stereo ? so.editEngine.autoGain : mo.editEngine.autoGain;
        const double editMakeup = stereo ? so.editEngine.lfMakeupGain : mo.editEngine.lfMakeupGain;
        const double builtGain = stereo ? so.handoffEngine.autoGain : mo.handoffEngine.autoGain;
        const double builtMakeup = stereo ? so.handoffEngine.lfMakeupGain : mo.handoffEngine.lfMakeupGain;
        EXPECT_LT(editGain, 1.0) << s.name;
        EXPECT_LT(editMakeup, 1.0) << s.name;
        EXPECT_DOUBLE_EQ(editGain, builtGain) << s.name;
        EXPECT_DOUBLE_EQ(editMakeup, builtMakeup) << s.name;
    }
}

// The display's copy comes from the engine the path runs: a band set through the holder in each
// quality shows its asked-for gain at its centre in the copy, and the copy says whether an
// object's edit engine gave it.
TEST(DspEngineObjects, ResponseCopyComesFromTheEngineThePathRuns)
{
    const double rate = 48000.0;
    const struct
    {
        EngineConfig config;
        bool fromObject;
    } cases[] = { { { "Precise", kQualityPrecise, 0, kModeStereo }, false },
                  { { "Eco", kQualityEco, 0, kModeStereo }, false },
                  { { "Live", kQualityLive, 0, kModeStereo }, true },
                  { { "Precise Pan", kQualityPrecise, 1, kModeStereo }, true } };
    for (const auto& c : cases)
    {
        auto dsp = makeDsp(rate, c.config);
        TessalyMDspHolder<S_Sample>& holder = dsp->stereo;
        const double engineRate = rate * std::max(1u, holder.oversamplingFactor);
        holder.setBandEnabled(2, true);
        holder.setBand(2, bandtest::design(0, 2, 1000.0 / engineRate, 2.0));

        TessalyMEngine<S_Sample> copy;
        EXPECT_EQ(holder.copyEngineSettings(copy), c.fromObject) << c.config.name;
        ResponseGrid grid;
        const double hz = 1000.0;
        computeResponsePoints(grid, &hz, 1, engineRate);
        Response response;
        copy.getResponse(grid, response, nullptr, true, false);
        ASSERT_EQ(response.size(), 1u) << c.config.name;
        EXPECT_NEAR(toDb(std::abs(response[0])), toDb(2.0), 0.05) << c.config.name;
    }
}
