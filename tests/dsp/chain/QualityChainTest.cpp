#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

#include "dsp/BandTestSupport.h"
#include "dsp/DspChainTestSupport.h"
#include "dsp/FilterTestSupport.h"
#include "dsp/chain/TessalyMDsp.h"

using namespace filtertest;
using namespace orv;
using chaintest::makeDsp;

namespace
{
// Runs an impulse through the stereo chain after `lead` frames of silence (gain ramps and
// hand-over crossfades settle meanwhile); returns both channels from the impulse on.
void impulseResponse(TessalyMDsp& dsp, double rate, std::vector<double>& left, std::vector<double>& right)
{
    const size_t start = size_t(0.1 * rate);
    std::vector<S_Sample> x(start + size_t(rate), S_Sample(0.0));
    x[start] = S_Sample(1.0, 1.0);
    left.clear();
    right.clear();
    SampleBlock<S_Sample> block;
    for (size_t from = 0; from < x.size(); from += 32)
    {
        block.count = int(std::min<size_t>(32, x.size() - from));
        for (int i = 0; i < block.count; ++i)
            block.frames[i] = x[from + size_t(i)];
        dsp.processBlock(block, false, 0);
        for (int i = 0; i < block.count; ++i)
            if (from + size_t(i) >= start)
            {
                left.push_back(block.frames[i].left());
                right.push_back(block.frames[i].right());
            }
    }
}

const double kProbes[] = { 30.0, 60.0, 200.0, 1000.0, 3000.0, 8000.0, 14000.0 };
constexpr int kProbeCount = 7;
} // namespace

// The equaliser through the whole stereo chain of each quality (oversampling, the Eco split
// into oversampled bands and base-rate filters, the output stage) sounds as its evaluated
// response, up to the ripple of the oversampling filters.
TEST(QualityChain, EveryQualitySoundsAsItsEvaluatedResponse)
{
    const double rate = 48000.0;
    const char* names[] = { "Precise", "Insane", "Eco" };
    for (uint32_t quality : { kQualityPrecise, kQualityInsane, kQualityEco })
    {
        auto dsp = makeDsp(rate, quality, false);
        TessalyMEngine<S_Sample>& e = dsp->stereo.engine;
        const double engineRate = rate * dsp->stereo.oversamplingFactor;
        ASSERT_EQ(e.sampleRate(), engineRate) << names[quality];
        enableBand(e, 1);
        enableBand(e, 4);
        e.setBand(1, 0, 2, 1000.0 / engineRate, 2.0, 2.0, 2.0, 1.0);
        e.setBand(4, 1, 1, 6000.0 / engineRate, 0.6, 0.6, 0.6, 1.0);
        e.centerFade.off = 0;
        e.center.design(0, std::pow(10.0, 2.0 / 20.0));
        e.setHighPass(2, 2, false, 40.0 / engineRate, 0.0);
        e.autoGainOn = 1;
        e.updateAutoGain();
        dsp->reset();

        std::vector<double> left, right;
        impulseResponse(*dsp, rate, left, right);
        ResponseGrid grid;
        computeResponsePoints(grid, kProbes, kProbeCount, engineRate);
        Response l, r, s;
        e.getChannelResponses(grid, l, r, s, nullptr, nullptr, false, quality == kQualityEco, false, false);
        for (int i = 0; i < kProbeCount; ++i)
            EXPECT_NEAR(magnitudeDbAt(left, kProbes[i], rate), toDb(std::abs(l[i])), 0.05)
                << names[quality] << " at " << kProbes[i] << " Hz";
    }
}

// Live, set through its engine object as the parameter dispatch does: the chain sounds as the
// analog prototypes of its running engine, with no latency, up to the correction's tolerance.
TEST(QualityChain, LiveSoundsAsItsAnalogResponse)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        auto dsp = makeDsp(rate, kQualityLive, false);
        TessalyMLive<S_Sample>& live = dsp->stereo.live;
        live.setBandEnabled(1, true);
        live.setBandEnabled(4, true);
        live.setBand(1, bandtest::design(0, 2, 1000.0 / rate, 2.0, 1.0, 1.0));
        live.setBand(4, bandtest::design(1, 1, 9000.0 / rate, 0.6, 1.0, 1.3));
        live.setCenterFilter(0, 1, std::pow(10.0, 2.0 / 20.0));
        live.setHighPass(2, 2, false, 40.0 / rate, 0.0);
        live.setAutoGain(true, false);
        dsp->refreshActiveObject();
        EXPECT_FALSE(live.isDirty());

        std::vector<double> left, right;
        impulseResponse(*dsp, rate, left, right);
        ASSERT_EQ(dsp->reportedLatency(), 0u);
        ResponseGrid grid;
        computeResponsePoints(grid, kProbes, kProbeCount, rate);
        Response l, r, s;
        live.audioEngine.getChannelResponses(grid, l, r, s, nullptr, nullptr, false, false, true, false);
        EXPECT_NE(live.audioEngine.autoGain, 1.0);
        for (int i = 0; i < kProbeCount; ++i)
        {
            EXPECT_NEAR(magnitudeDbAt(left, kProbes[i], rate), toDb(std::abs(l[i])), 0.25)
                << rate << " left at " << kProbes[i] << " Hz";
            EXPECT_NEAR(magnitudeDbAt(right, kProbes[i], rate), toDb(std::abs(r[i])), 0.25)
                << rate << " right at " << kProbes[i] << " Hz";
        }
    }
}

// Mixed Phase "Pan" through the oversampled chain: each channel keeps its own magnitude, and
// both take the phase of the joint response, delayed by exactly the reported latency.
TEST(QualityChain, MixedPhasePanKeepsChannelMagnitudesAndSharesThePhase)
{
    const double rate = 44100.0;
    for (uint32_t quality : { kQualityPrecise, kQualityInsane })
    {
        auto dsp = makeDsp(rate, quality, false, 1);
        TessalyMMixedPhase<S_Sample>& mixed = dsp->stereo.mixedPhase;
        const double engineRate = rate * dsp->stereo.oversamplingFactor;
        mixed.setBandEnabled(0, true);
        mixed.setBand(0, bandtest::design(0, 2, 2000.0 / engineRate, 3.0, 1.0, 0.6));
        dsp->refreshActiveObject();

        std::vector<double> left, right;
        impulseResponse(*dsp, rate, left, right);
        const double latency = dsp->reportedLatency();
        ResponseGrid grid;
        const double probes[] = { 300.0, 1000.0, 2000.0, 3000.0, 6000.0 };
        computeResponsePoints(grid, probes, 5, engineRate);
        Response joint, l, r, s;
        mixed.audioEngine.getResponse(grid, joint, nullptr, true, false);
        mixed.audioEngine.getChannelResponses(grid, l, r, s, nullptr, nullptr, true, false, false, true);
        for (int i = 0; i < 5; ++i)
        {
            const std::complex<double> undelay = std::polar(1.0, 2.0 * M_PI * probes[i] / rate * latency);
            const std::complex<double> hl = dftAt(left, probes[i], rate) * undelay;
            const std::complex<double> hr = dftAt(right, probes[i], rate) * undelay;
            EXPECT_NEAR(toDb(std::abs(hl)), toDb(std::abs(l[i])), 0.05) << quality << " at " << probes[i];
            EXPECT_NEAR(toDb(std::abs(hr)), toDb(std::abs(r[i])), 0.05) << quality << " at " << probes[i];
            EXPECT_NEAR(std::remainder(std::arg(hl) - std::arg(joint[i]), 2 * M_PI), 0.0, 0.02) << probes[i];
            EXPECT_NEAR(std::remainder(std::arg(hr) - std::arg(joint[i]), 2 * M_PI), 0.0, 0.02) << probes[i];
        }
        EXPECT_GT(std::abs(std::abs(l[2]) - std::abs(r[2])), 0.3); // the channels do differ
    }
}
