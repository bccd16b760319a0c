/*
 * Tests the two engine objects, TessalyMLive and TessalyMMixedPhase, by feeding left/right sample
 * vectors through run in 32-frame blocks after prepare has set the rate and reset the object. Band
 * changes go in through setBand and setBandEnabled, are tracked by isDirty and are built by
 * refresh. The tests read editEngine, handoffEngine and audioEngine to follow a setting on its way
 * to the audio. The checks cover rate-dependent sizes, flat pass-through, magnitude and phase
 * against the engine's own responses, change tracking, bit parity with a bare engine, the
 * crossfaded hand-off, latency, and clearing of state on a repeated prepare.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/BandTestSupport.h"
#include "dsp/SignalTestSupport.h"
#include "dsp/engine/EngineStageSetters.h"
#include "dsp/filters/ResponseGrid.h"
#include "dsp/objects/TessalyMLive.h"
#include "dsp/objects/TessalyMMixedPhase.h"

using namespace signaltest;
using namespace orv;

namespace
{
// Only declared here: the double specialization keeps the left value and drops the right, so a
// mono object sees only l, while S_Sample carries both; any other T fails to link.
template <typename T> T frame(double l, double r);
template <> double frame<double>(double l, double) { return l; }
template <> S_Sample frame<S_Sample>(double l, double r) { return S_Sample(l, r); }

// Runs left/right signals through an object in 32-frame blocks.
template <typename T, typename Object>
std::vector<std::pair<double, double>> run(Object& o, const std::vector<double>& l, const std::vector<double>& r,
                                           bool live)
{
    // One output pair per input frame; r is indexed alongside l, so it must be at least as long as
    // l.
    std::vector<std::pair<double, double>> out(l.size());
    for (size_t at = 0; at < l.size(); at += 32)
    {
        SampleBlock<T> b;
        // The last block may be short: 3000 frames give 93 full blocks and a final one of 24
        // frames.
        b.count = int(std::min<size_t>(32, l.size() - at));
        for (int i = 0; i < b.count; ++i)
            b[i] = frame<T>(l[at + size_t(i)], r[at + size_t(i)]);
        // live selects processLive over process; either works on the block in place, since its
        // values are read back below.
        if (live)
            o.processLive(b);
        else
            o.process(b);
        // For a mono object the tests compare only .first.
        for (int i = 0; i < b.count; ++i)
            out[at + size_t(i)] = { laneLeft(b[i]), laneRight(b[i]) };
    }
    return out;
}

template <typename Object> void prepare(Object& o, double rate)
{
    // The rate is set before reset, the order every test here follows.
    o.setSampleRate(rate);
    o.reset();
}
} // namespace

TEST(EngineObjects, CorrectionAndCrossfadeSizesFollowTheRate)
{
    struct Case
    {
        double rate;
        uint32_t crossfade, liveSize, mixedSize;
    };
    // Each row gives a rate, the expected crossfade length (0.02 of the rate: 44100 gives 882,
    // 4·44100 gives 3528) and the full correction sizes, the mixed-phase one twice the live one at
    // every rate.
    for (const Case& c : { Case{ 44100, 882, 256, 512 }, Case{ 48000, 960, 288, 576 }, Case{ 96000, 1920, 576, 1152 },
                           Case{ 4 * 44100, 3528, 1024, 2048 } })
    {
        TessalyMLive<S_Sample> live(1, 0.0029);
        TessalyMMixedPhase<S_Sample> mixed;
        live.setSampleRate(c.rate);
        mixed.setSampleRate(c.rate);
        EXPECT_EQ(live.crossfadeLength(), c.crossfade);
        EXPECT_EQ(2 * live.correctionHalfSize(), c.liveSize);
        EXPECT_EQ(2 * mixed.correctionHalfSize(), c.mixedSize);
        // A fresh object has its crossfade position at the end; the hand-off test sees the
        // position below the length while a crossfade runs.
        EXPECT_EQ(live.crossfadePosition(), live.crossfadeLength());
    }
}

TEST(EngineObjects, FlatLiveChainPassesTheSignalUnchanged)
{
    TessalyMLive<S_Sample> stereo(1, 0.0029);
    TessalyMLive<double> mono(1, 0.0029);
    prepare(stereo, 44100.0);
    prepare(mono, 44100.0);
    // With no band on, the left correction FIR has a single tap.
    EXPECT_EQ(stereo.audioEngine.correction.leftFir.taps(), 1u);
    const auto l = uniformNoise(3000, 1, 0.5), r = uniformNoise(3000, 2, 0.5);
    const auto ys = run<S_Sample>(stereo, l, r, true);
    const auto ym = run<double>(mono, l, r, true);
    // Within 1e-12 from the first sample: the flat live chain neither delays nor alters either
    // lane, mono or stereo.
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_NEAR(ys[i].first, l[i], 1e-12);
        ASSERT_NEAR(ys[i].second, r[i], 1e-12);
        ASSERT_NEAR(ym[i].first, l[i], 1e-12);
    }
}

TEST(EngineObjects, LiveCorrectionRestoresTheAnalogMagnitude)
{
    // A boost high in the band (cramped by the bilinear transform) and one flagged as a high
    // band (left to the correction alone): the corrected chain must sound like the analog one.
    TessalyMLive<S_Sample> live(1, 0.0029);
    prepare(live, 44100.0);
    live.setBandEnabled(0, true);
    // Band 0 sits at 9 kHz with +9 dB (gain about 2.818); band 1 sits at 18 kHz with −6 dB (about
    // 0.501).
    live.setBand(0, bandtest::design(0, 2, 9000.0 / 44100.0, std::pow(10.0, 9.0 / 20.0), 1.0, 1.0));
    live.setBandEnabled(1, true);
    live.setBand(1, bandtest::design(0, 2, 18000.0 / 44100.0, std::pow(10.0, -6.0 / 20.0), 1.0, 1.0));
    // Only the 18 kHz band is flagged high.
    EXPECT_EQ(live.editEngine.unitA.highBand[1], 1);
    EXPECT_EQ(live.editEngine.unitA.highBand[0], 0);
    // The impulse response is taken after refresh and reset, so it comes from the new design.
    live.refresh();
    live.reset();
    const auto out = run<S_Sample>(live, impulse(8192), impulse(8192), true);
    std::vector<double> h(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        h[i] = out[i].first;

    Response analog;
    ResponseGrid grid;
    std::vector<double> freqs = { 1000, 4000, 8000, 9000, 12000, 15000, 18000, 20000 };
    // The audioEngine's response at these eight frequencies, up to 20 kHz, is the reference; each
    // measured magnitude must lie within 0.25 dB of it.
    computeResponsePoints(grid, freqs.data(), int(freqs.size()), 44100.0);
    live.audioEngine.getResponse(grid, analog, nullptr, true, true);
    for (size_t k = 0; k < freqs.size(); ++k)
        EXPECT_NEAR(magnitudeDbAt(h, freqs[k], 44100.0), toDb(std::abs(analog[k])), 0.25) << freqs[k];
    // No latency: the response starts at once.
    EXPECT_GT(std::fabs(h[0]), 0.5);
}

TEST(EngineObjects, SettersSkipUnchangedValuesAndIgnoreBadBands)
{
    TessalyMLive<double> live(1, 0.0029);
    prepare(live, 48000.0);
    // Band 2 is redesigned while it is off; after refresh nothing is pending.
    live.setBand(2, bandtest::design(0, 2, 0.01, 2.0, 1.0, 1.0));
    live.refresh();
    EXPECT_FALSE(live.isDirty());
    // Setting the same design again and switching off an already-off band leave the object clean,
    // because unchanged values are skipped.
    live.setBand(2, bandtest::design(0, 2, 0.01, 2.0, 1.0, 1.0));
    live.setBandEnabled(2, false);
    EXPECT_FALSE(live.isDirty());
    // Indices 6, -1 and 9 are ignored: no change is recorded and the enable mask stays 0.
    live.setBand(6, bandtest::design(0, 2, 0.01, 2.0, 1.0, 1.0));
    live.setBand(-1, bandtest::design(0, 2, 0.01, 2.0, 1.0, 1.0));
    live.setBandEnabled(9, true);
    EXPECT_FALSE(live.isDirty());
    EXPECT_EQ(live.editEngine.bandEnableMask, 0u);
}

// The dispatch's band values carry an on byte of their own; only setBandEnabled may switch the
// band, so a band switched on, redesigned and switched off again is off.
TEST(EngineObjects, BandDesignLeavesTheOnSwitchAlone)
{
    TessalyMLive<double> live(1, 0.0029);
    prepare(live, 48000.0);
    live.setBandEnabled(3, true);
    live.setBand(3, bandtest::design(0, 2, 0.01, 2.0));
    // Bit 3 of the mask, value 8, follows the switch and not the design.
    EXPECT_EQ(live.editEngine.bandEnableMask, 1u << 3);
    live.setBandEnabled(3, false);
    EXPECT_EQ(live.editEngine.bandEnableMask, 0u);
}

TEST(EngineObjects, AValueChangedAndChangedBackEndsAtTheLastValue)
{
    TessalyMLive<S_Sample> live(1, 0.0029);
    prepare(live, 48000.0);
    live.setBandEnabled(0, true);
    live.setBand(0, bandtest::design(0, 2, 0.02, 2.0, 1.0, 1.0));
    live.refresh();
    // The gain goes 2 → 4 → 2 between two refreshes; currentParams, the edit engine and the
    // hand-off engine must all end at 2, not at the passing 4.
    live.setBand(0, bandtest::design(0, 2, 0.02, 4.0, 1.0, 1.0));
    live.setBand(0, bandtest::design(0, 2, 0.02, 2.0, 1.0, 1.0));
    live.refresh();
    EXPECT_DOUBLE_EQ(live.currentParams.bands[0].gain, 2.0);
    EXPECT_DOUBLE_EQ(live.editEngine.unitD.gain[0], 2.0);
    EXPECT_DOUBLE_EQ(live.handoffEngine.unitD.gain[0], 2.0);
}

TEST(EngineObjects, BalanceAndSumDiffShapeTheChannelGains)
{
    TessalyMLive<S_Sample> live(0, 0.0058);
    prepare(live, 48000.0);
    // Gain 2 with balance 1.5: the squares of the two channel gains sum to 8, twice the squared
    // gain, and the right gain is the larger.
    live.setBand(0, bandtest::design(0, 2, 0.02, 2.0, 2.0, 1.5));
    const double la = live.editEngine.unitA.gain[0], rb = live.editEngine.unitB.gain[0];
    EXPECT_NEAR(la * la + rb * rb, 8.0, 1e-12);
    EXPECT_GT(rb, la);
    // The reciprocal balance mirrors the split, so left now gets the gain right had.
    live.setBand(0, bandtest::design(0, 2, 0.02, 2.0, 2.0, 1.0 / 1.5));
    EXPECT_NEAR(live.editEngine.unitA.gain[0], rb, 1e-12);
    live.setSumDiffMode(true);
    // In sum/diff mode with a centred balance, unit C's gain is 1.
    live.setBand(0, bandtest::design(0, 2, 0.02, 2.0, 2.0, 1.0));
    EXPECT_NEAR(live.editEngine.unitC.gain[0], 1.0, 1e-12);
    // Mixed Phase objects never flag high bands.
    live.setBand(1, bandtest::design(0, 2, 0.45, 2.0, 1.0, 1.0));
    EXPECT_EQ(live.editEngine.unitA.highBand[1], 0);
}

// A band set on an engine object leaves its edit engine's units as the same band set on a bare
// engine leaves that one, to the last bit, so a quality switch never changes what a band does.
TEST(EngineObjects, BandsDesignLikeTheBareEngine)
{
    const double rate = 48000.0;
    const double frequencies[] = { 40.0, 700.0, 2400.0, 9000.0, 21000.0 };
    ResponseGrid grid;
    computeResponsePoints(grid, frequencies, 5, rate);
    // Balances either side of the centre, where a differently rounded split shows in the last bit.
    for (const double balance : { 1.1, 0.9 })
        for (const bool sumDiff : { false, true })
        {
            TessalyMLive<S_Sample> live(0, 0.0058);
            prepare(live, rate);
            live.setSumDiffMode(sumDiff);
            live.setBandEnabled(2, true);
            // The bare engine gets the same design through setSampleRate(rate, 1.0), sumDiffMode,
            // applyBandEnabled and applyBand directly.
            live.setBand(2, bandtest::design(1, 3, 0.05, 1.7, 0.6, balance));
            TessalyMEngine<S_Sample> bare;
            bare.setSampleRate(rate, 1.0);
            bare.sumDiffMode = sumDiff ? 1 : 0;
            applyBandEnabled(bare, 2, true);
            applyBand(bare, 2, bandtest::design(1, 3, 0.05, 1.7, 0.6, balance));

            const auto& e = live.editEngine;
            const BandUnit* objectUnits[] = { &e.unitA, &e.unitB, &e.unitC, &e.unitD };
            const BandUnit* bareUnits[] = { &bare.unitA, &bare.unitB, &bare.unitC, &bare.unitD };
            for (int u = 0; u < 4; ++u)
            {
                // EXPECT_EQ on doubles demands identical bits for the gain and for the complex
                // response at each of the five grid points, in all four units.
                EXPECT_EQ(objectUnits[u]->gain[2], bareUnits[u]->gain[2])
                    << "unit " << u << ", balance " << balance << ", SumDiff " << sumDiff;
                for (int k = 0; k < grid.size(); ++k)
                    EXPECT_EQ(objectUnits[u]->responseAt(grid.points[size_t(k)], grid.omegas[size_t(k)], false),
                              bareUnits[u]->responseAt(grid.points[size_t(k)], grid.omegas[size_t(k)], false))
                        << "unit " << u << " at " << frequencies[k] << " Hz, balance " << balance << ", SumDiff "
                        << sumDiff;
            }
        }
}

TEST(EngineObjects, HandOffCrossfadesOnceAndKeepsASineContinuous)
{
    const double rate = 44100.0;
    TessalyMLive<S_Sample> live(1, 0.0029);
    prepare(live, rate);
    live.setBandEnabled(0, true);
    // Band 0 starts at gain 1, so the first 3200 frames give the unboosted sine's step size.
    live.setBand(0, bandtest::design(0, 2, 1000.0 / rate, 1.0, 1.0, 1.0));
    live.refresh();
    live.reset();
    const size_t n = 12000;
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = 0.5 * std::sin(2 * kPi * 440.0 * double(i) / rate);

    std::vector<double> y;
    for (size_t at = 0; at < n; at += 32)
    {
        // Frame 3200 starts block 100; the 1 kHz band jumps to gain 2 and a crossfade begins.
        if (at == 3200)
        {
            live.setBand(0, bandtest::design(0, 2, 1000.0 / rate, 2.0, 1.0, 1.0));
            live.refresh();
        }
        // 320 frames later, the 882-frame crossfade at this rate is still running.
        if (at == 3200 + 320)
        {
            // A second change during the crossfade waits for its end.
            EXPECT_LT(live.crossfadePosition(), live.crossfadeLength());
            live.setBand(0, bandtest::design(0, 2, 1000.0 / rate, 1.5, 1.0, 1.0));
            live.refresh();
        }
        SampleBlock<S_Sample> b;
        b.count = 32;
        for (int i = 0; i < 32; ++i)
            b[i] = S_Sample(x[at + size_t(i)]);
        live.processLive(b);
        if (at == 3200 + 320)
        {
            // After this block the object still reports ready: the 1.5 design is held until the
            // first crossfade ends.
            EXPECT_TRUE(live.isReady());
        }
        for (int i = 0; i < 32; ++i)
            y.push_back(b[i].left());
    }
    EXPECT_FALSE(live.isReady()); // taken after the first crossfade ended
    // The largest step between samples stays what a sine of the largest level gives.
    double steady = 0.0, around = 0.0;
    // Largest step of the unboosted sine: about 0.5·2π·440/44100 ≈ 0.031.
    for (size_t i = 1; i < 3000; ++i)
        steady = std::max(steady, std::fabs(y[i] - y[i - 1]));
    for (size_t i = 3100; i < n; ++i)
        around = std::max(around, std::fabs(y[i] - y[i - 1]));
    // From frame 3100 on, a ratio below 2.05 allows the boost of at most 2 with no jump from the
    // switch, and a ratio above 1.3 shows the boost took effect.
    EXPECT_LT(around, steady * 2.05);
    EXPECT_GT(around, steady * 1.3); // the boost is heard
}

TEST(EngineObjects, MixedPhaseLatencyAndPhaseOnlyCorrection)
{
    const double rate = 44100.0;
    TessalyMMixedPhase<S_Sample> mixed;
    // Mode 3 with a flat chain: the impulse at frame 10 must come out alone at frame 1546, which
    // is 10 plus the 1536-frame latency.
    mixed.setMixedMode(3);
    prepare(mixed, rate);
    // Flat chain: both stages are pure delays, 2·(n + M) = 1536 samples with n = N = 512.
    auto out = run<S_Sample>(mixed, impulse(4096, 10), impulse(4096, 10), false);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i].first, i == 1546 ? 1.0 : 0.0, 1e-9) << i;

    // Pan with unequal channel gains: each channel keeps its own magnitude but takes the phase
    // of the plain response J, so both channels stay phase-aligned.
    mixed.setMixedMode(1);
    mixed.setBandEnabled(0, true);
    // Band at 2 kHz, gain 3, balance 0.6, so the left and right gains differ.
    mixed.setBand(0, bandtest::design(0, 2, 2000.0 / rate, 3.0, 1.0, 0.6));
    mixed.refresh();
    mixed.reset();
    out = run<S_Sample>(mixed, impulse(8192), impulse(8192), false);
    std::vector<double> hl(out.size()), hr(out.size());
    for (size_t i = 0; i < out.size(); ++i)
    {
        hl[i] = out[i].first;
        hr[i] = out[i].second;
    }
    Response joint, left, right, side;
    ResponseGrid grid;
    std::vector<double> freqs = { 300, 1000, 2000, 3000, 6000 };
    computeResponsePoints(grid, freqs.data(), int(freqs.size()), rate);
    mixed.audioEngine.getResponse(grid, joint, nullptr, true, false);
    // The per-channel responses give the expected magnitudes and the joint response gives the
    // expected phase.
    mixed.audioEngine.getChannelResponses(grid, left, right, side, nullptr, nullptr, true, false, false, true);
    for (size_t k = 0; k < freqs.size(); ++k)
    {
        const double f = freqs[k] / rate;
        // Multiplying by e^{j2πf·1536} removes the fixed delay's linear phase, so the remaining
        // phase compares directly with the joint response.
        const auto dl = dftAt(hl, f) * std::polar(1.0, 2 * kPi * f * 1536.0);
        const auto dr = dftAt(hr, f) * std::polar(1.0, 2 * kPi * f * 1536.0);
        // Magnitudes must match within 1 percent, and phase differences, wrapped into [−π, π] by
        // std::remainder, within 0.02 rad.
        EXPECT_NEAR(std::abs(dl), std::abs(left[k]), 0.01 * std::abs(left[k])) << freqs[k];
        EXPECT_NEAR(std::abs(dr), std::abs(right[k]), 0.01 * std::abs(right[k])) << freqs[k];
        EXPECT_NEAR(std::remainder(std::arg(dl) - std::arg(joint[k]), 2 * kPi), 0.0, 0.02) << freqs[k];
        EXPECT_NEAR(std::remainder(std::arg(dr) - std::arg(joint[k]), 2 * kPi), 0.0, 0.02) << freqs[k];
    }
    // Index 2 is 2000 Hz, the band's centre, where the pan separates the channel magnitudes by
    // more than 0.3.
    EXPECT_GT(std::abs(std::abs(left[2]) - std::abs(right[2])), 0.3); // the channels do differ
}

TEST(EngineObjects, MonoMixedPhaseAddsNoLatency)
{
    TessalyMMixedPhase<double> mixed;
    mixed.setMixedMode(1);
    prepare(mixed, 48000.0);
    // The mono object in mode 1 returns the impulse at frame 3, exactly where it went in.
    const auto out = run<double>(mixed, impulse(512, 3), impulse(512, 3), false);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i].first, i == 3 ? 1.0 : 0.0, 1e-12);
}

TEST(EngineObjects, PreparedAgainAtTheSameRateForgetsWhatPlayed)
{
    // Noise through a shaped chain, then the preparation again at the same rate: silence in
    // must give silence out from the first sample, whatever the object kept of the noise.
    const double rate = 48000.0;
    const auto l = uniformNoise(6000, 3, 0.5), r = uniformNoise(6000, 4, 0.5);
    const std::vector<double> silence(6000, 0.0);
    // shape switches band 0 on at 2 kHz with gain 3 and balance 0.6 and refreshes, the same for
    // every object.
    auto shape = [rate](auto& o) {
        o.setBandEnabled(0, true);
        o.setBand(0, bandtest::design(0, 2, 2000.0 / rate, 3.0, 1.0, 0.6));
        o.refresh();
    };
    // Largest absolute value across both lanes of a run's output.
    auto largest = [](const std::vector<std::pair<double, double>>& out) {
        double m = 0.0;
        for (const auto& [a, b] : out)
            m = std::max({ m, std::fabs(a), std::fabs(b) });
        return m;
    };
    // Modes 0 and 3 each get a fresh stereo and mono mixed-phase object.
    for (const uint32_t mode : { 0u, 3u })
    {
        SCOPED_TRACE(testing::Message() << "Mixed Phase mode " << mode);
        TessalyMMixedPhase<S_Sample> stereo;
        TessalyMMixedPhase<double> mono;
        stereo.setMixedMode(mode);
        mono.setMixedMode(mode);
        prepare(stereo, rate);
        prepare(mono, rate);
        shape(stereo);
        shape(mono);
        run<S_Sample>(stereo, l, r, false);
        run<double>(mono, l, r, false);
        // Prepared again at the same rate, the silent run must give exactly 0.0 everywhere, even
        // in mode 3 with its 1536-frame latency, so nothing of the noise may reach the output.
        prepare(stereo, rate);
        prepare(mono, rate);
        EXPECT_EQ(largest(run<S_Sample>(stereo, silence, silence, false)), 0.0);
        EXPECT_EQ(largest(run<double>(mono, silence, silence, false)), 0.0);
    }
    // The live object gets the same check through processLive.
    TessalyMLive<S_Sample> live(1, 0.0029);
    prepare(live, rate);
    shape(live);
    run<S_Sample>(live, l, r, true);
    prepare(live, rate);
    EXPECT_EQ(largest(run<S_Sample>(live, silence, silence, true)), 0.0);
}
