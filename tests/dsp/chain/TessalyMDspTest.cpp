/*
 * Checks the TessalyMDsp wrapper as a whole. It compares reported latency with where an impulse
 * really comes out, and checks the latency and oversampling figures for each rate and quality. It
 * also covers bypass fading, channel-mode routing, recovery from non-finite input, and how
 * whole-chain setters keep the stereo and mono chains alike. Every test builds its processor with
 * makeDsp and feeds it through run, which pushes frames in blocks of up to 32 and collects what
 * processBlock leaves in place. Several tests reuse one processor across settings, so what an
 * earlier run left in its delays carries into the next one unless a setter or reset clears it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "dsp/DspChainTestSupport.h"
#include "dsp/chain/TessalyMDsp.h"

using namespace orv;

using chaintest::makeDsp;

namespace
{
// Runs left/right signals through in chunks of 32; returns the output frames.
std::vector<S_Sample> run(TessalyMDsp& dsp, const std::vector<S_Sample>& input, bool bypassed = false)
{
    std::vector<S_Sample> out;
    SampleBlock<S_Sample> block;
    for (std::size_t start = 0; start < input.size(); start += 32)
    {
        // The last chunk may be short: 430 frames run as 13 blocks of 32 and one of 14, so input
        // lengths need not be multiples of 32.
        block.count = int(std::min<std::size_t>(32, input.size() - start));
        for (int i = 0; i < block.count; ++i)
            block[i] = input[start + i];
        // processBlock works in place: the same block carries the input in and the output out.
        dsp.processBlock(block, bypassed, 0);
        for (int i = 0; i < block.count; ++i)
            out.push_back(block[i]);
    }
    return out;
}

std::size_t peakIndex(const std::vector<S_Sample>& y, bool right = false)
{
    std::size_t at = 0;
    // Starting below any magnitude makes a silent signal report index 0. The strict > below keeps
    // the first of equal peaks, and an empty vector also gives 0.
    double peak = -1.0;
    for (std::size_t i = 0; i < y.size(); ++i)
    {
        // Compares magnitudes, so a negative impulse is found as well.
        const double v = std::fabs(right ? y[i].right() : y[i].left());
        if (v > peak)
            peak = v, at = i;
    }
    return at;
}

std::vector<S_Sample> stereoImpulse(std::size_t length, std::size_t at)
{
    std::vector<S_Sample> x(length, S_Sample(0.0));
    // Unequal amplitudes, 1.0 left and 0.5 right, put the impulse on both sides at once.
    x[at] = S_Sample(1.0, 0.5);
    return x;
}
} // namespace

// Every quality with every Mixed Phase mode: the engine objects' corrections (pure delays for a
// flat equaliser) are part of what the report must cover.
TEST(TessalyMDsp, MeasuredImpulseDelayEqualsReportedLatency)
{
    // Indexed by the quality value, for the failure messages only.
    const char* names[] = { "Precise", "Insane", "Eco", "Live" };
    // 6 rates × 4 qualities × 4 Mixed Phase modes × 2 fixed settings make 192 configurations, each
    // with a fresh processor.
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (uint32_t quality = 0; quality < 4; ++quality)
            for (uint32_t mixedPhase = 0; mixedPhase < 4; ++mixedPhase)
                for (bool fixed : { false, true })
                {
                    auto dsp = makeDsp(rate, quality, fixed, mixedPhase);
                    const uint32_t reported = dsp->reportedLatency();
                    // The buffer is 400 frames longer than the latency, so the delayed impulse at
                    // 40 + reported always falls inside it, with 360 frames to spare.
                    const std::vector<S_Sample> y = run(*dsp, stereoImpulse(reported + 400, 40));
                    EXPECT_EQ(peakIndex(y), 40 + reported)
                        << rate << " " << names[quality] << " mixed " << mixedPhase << " fixed " << fixed;
                    EXPECT_EQ(peakIndex(y, true), 40 + reported)
                        << rate << " " << names[quality] << " mixed " << mixedPhase;
                    // The flat chain passes the impulse whole, whatever object runs.
                    EXPECT_NEAR(y[40 + reported].left(), 1.0, 1e-9) << rate << " " << names[quality];
                }
}

TEST(TessalyMDsp, LatencyFigures)
{
    struct Case
    {
        double rate;
        uint32_t quality, mixedPhase;
        bool fixed;
        uint32_t latency, factor;
    };
    // At 44100 Precise, fixed latency raises 172 to 1708, and Live is 0 with no oversampling.
    // Rates between the listed ones take neighbouring figures: 100000 Insane matches 192000 Insane
    // (15, 2), and 50000 Precise matches 96000 Precise (23, 2).
    const Case cases[] = {
        { 44100, kQualityPrecise, 0, true, 1708, 4 }, { 44100, kQualityPrecise, 0, false, 172, 4 },
        { 44100, kQualityInsane, 3, false, 1708, 8 }, { 44100, kQualityLive, 0, true, 0, 1 },
        { 48000, kQualityPrecise, 0, false, 172, 4 }, { 48000, kQualityEco, 0, false, 172, 4 },
        { 48000, kQualityLive, 0, false, 0, 1 },      { 96000, kQualityPrecise, 0, false, 23, 2 },
        { 96000, kQualityInsane, 0, false, 23, 4 },   { 192000, kQualityPrecise, 0, false, 0, 1 },
        { 192000, kQualityEco, 0, false, 0, 1 },      { 192000, kQualityInsane, 0, false, 15, 2 },
        { 100000, kQualityInsane, 0, false, 15, 2 },  { 50000, kQualityPrecise, 0, false, 23, 2 },
    };
    for (const Case& c : cases)
    {
        auto dsp = makeDsp(c.rate, c.quality, c.fixed, c.mixedPhase);
        EXPECT_EQ(dsp->reportedLatency(), c.latency) << c.rate << " q" << c.quality;
        EXPECT_EQ(dsp->stereo.oversamplingFactor, c.factor) << c.rate << " q" << c.quality;
    }
    // The mono chain never adds a Mixed Phase term.
    auto dsp = makeDsp(44100, kQualityPrecise, false, 3, kModeMono);
    // With Mixed Phase mode 3 the stereo chain adds 1708 − 172 = 1536 frames, which the mono chain
    // at the same rate and quality leaves out.
    EXPECT_EQ(dsp->mono.latency, 172u);
    EXPECT_EQ(dsp->stereo.latency, 1708u);
}

TEST(TessalyMDsp, FixedLatencyHoldsAcrossChannelModes)
{
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        auto dsp = makeDsp(rate, kQualityPrecise, true, 3);
        const uint32_t fixed = dsp->reportedLatency();
        // After each switch, reset clears the delays before the impulse at frame 10 is measured
        // against the one fixed figure.
        for (uint32_t mode = 0; mode <= 6; ++mode)
        {
            dsp->setChannelMode(mode);
            dsp->reset();
            EXPECT_EQ(dsp->reportedLatency(), fixed) << rate << " mode " << mode;
            const std::vector<S_Sample> y = run(*dsp, stereoImpulse(fixed + 300, 10));
            EXPECT_EQ(peakIndex(y), 10 + fixed) << rate << " mode " << mode;
        }
    }
}

// Only the engine's own rounding may reach the output: the resampling filters, which would take
// the top of this white noise away, act on the engine's difference alone.
TEST(TessalyMDsp, ResidualPathLeavesANeutralEngineTransparent)
{
    // A fixed seed makes the noise, and any failure position, repeat from run to run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<S_Sample> x(3000);
    for (S_Sample& s : x)
        s = S_Sample(noise(random), noise(random));
    for (uint32_t quality : { kQualityPrecise, kQualityInsane, kQualityEco })
    {
        // Live is left out. The test expects the other three qualities at 44100, with Mixed Phase
        // off, all to delay by 172 frames.
        auto dsp = makeDsp(44100, quality, false);
        ASSERT_TRUE(dsp->stereo.residualMode);
        const std::vector<S_Sample> y = run(*dsp, x);
        // Comparison starts where delayed input first appears; 1e-13 leaves room for the engine's
        // rounding alone.
        for (std::size_t i = 172; i < x.size(); ++i)
        {
            ASSERT_NEAR(y[i].left(), x[i - 172].left(), 1e-13) << "quality " << quality << " at " << i;
            ASSERT_NEAR(y[i].right(), x[i - 172].right(), 1e-13) << "quality " << quality << " at " << i;
        }
    }
}

TEST(TessalyMDsp, BypassFadesOverThirtySixMillisecondsThenPassesTheDelayedInput)
{
    struct Case
    {
        double rate;
        uint32_t fadeFrames;
    };
    // Fade length is 36 ms of frames: 0.036 × 48000 = 1728, 0.036 × 96000 = 3456, and 0.036 ×
    // 44100 = 1587.6, expected as 1588.
    for (const Case c : { Case{ 48000, 1728 }, Case{ 44100, 1588 }, Case{ 96000, 3456 } })
    {
        auto dsp = makeDsp(c.rate, kQualityPrecise, false);
        EXPECT_EQ(dsp->stereo.output.bypassFade.length, c.fadeFrames);
        // Requests bypass through the stereo output stage rather than the host flag, which run
        // leaves false here.
        dsp->stereo.output.bypassRequest = 1;
        std::vector<S_Sample> x(c.fadeFrames + 2000, S_Sample(0.25, -0.5));
        run(*dsp, x);
        // The 2000 frames beyond the fade length let it run to the end, where the position has
        // reached 0.
        EXPECT_EQ(dsp->stereo.output.bypassFade.position, 0u);
        // Fully bypassed: the input delayed by the latency, exactly.
        std::vector<S_Sample> ramp(600);
        for (std::size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = S_Sample(double(i), -double(i));
        const std::vector<S_Sample> y = run(*dsp, ramp);
        const uint32_t latency = dsp->stereo.latency;
        // Exact equality: once bypassed, nothing but the latency delay may touch the ramp, whose
        // distinct values make any shift or mix visible.
        for (std::size_t i = latency; i < ramp.size(); ++i)
            ASSERT_EQ(y[i], ramp[i - latency]) << c.rate;
    }
    // The host's bypass alone fades the same way.
    auto dsp = makeDsp(48000, kQualityPrecise, false);
    // Passing true to processBlock is the host route; the 1000 frames fall short of the 1728-frame
    // fade.
    run(*dsp, std::vector<S_Sample>(1000, S_Sample(0.1)), true);
    // The position counts down from the fade length: 1728 − 1000 = 728 frames remain.
    EXPECT_EQ(dsp->stereo.output.bypassFade.position, 1728u - 1000u);
}

TEST(TessalyMDsp, ChannelModesRouteAndAlignTheKeptChannel)
{
    auto dsp = makeDsp(48000, kQualityPrecise, false, 0, kModeLeft);
    // In the left mode the latency comes from the mono chain, and the untouched right channel must
    // be delayed by the same amount to stay aligned.
    const uint32_t latency = dsp->mono.latency;
    std::vector<S_Sample> x(800, S_Sample(0.0));
    x[50] = S_Sample(0.0, 1.0); // right only: it must leave untouched, just delayed
    std::vector<S_Sample> y = run(*dsp, x);
    EXPECT_EQ(y[50 + latency].right(), 1.0);
    EXPECT_EQ(peakIndex(y, true), 50 + latency);

    dsp->setChannelMode(kModeMono);
    dsp->reset();
    // x still holds the right-only impulse at 50, so the mono output carries two events; the peak
    // check expects the 0.7 left impulse at 60 to dominate.
    x[60] = S_Sample(0.7, 0.0);
    y = run(*dsp, x);
    for (const S_Sample& s : y)
        ASSERT_EQ(s.left(), s.right());
    EXPECT_EQ(peakIndex(y), 60 + latency);

    // Mode 7 lies past the 0–6 range walked elsewhere. Without a reset, the test expects frame 60
    // to come out unchanged and undelayed.
    dsp->setChannelMode(7);
    y = run(*dsp, x);
    EXPECT_EQ(y[60].left(), 0.7);
}

TEST(TessalyMDsp, NonFiniteChunksDoNotPoisonEitherChain)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (uint32_t quality : { kQualityPrecise, kQualityInsane, kQualityEco, kQualityLive })
    {
        auto dsp = makeDsp(44100, quality, false);
        std::vector<S_Sample> x(300, S_Sample(0.1, 0.1));
        // One non-finite value per channel, in different chunks (frame 5 in the first, frame 100
        // in the fourth).
        x[5] = S_Sample(nan, 0.0);
        x[100] = S_Sample(0.0, inf);
        // Both modes run on one processor without a reset, so the sum mode starts from whatever
        // the stereo pass left behind.
        for (uint32_t mode : { kModeStereo, kModeSum })
        {
            dsp->setChannelMode(mode);
            const std::vector<S_Sample> y = run(*dsp, x);
            // 600 clean frames give the chain time to flush before every frame is checked.
            const std::vector<S_Sample> after = run(*dsp, std::vector<S_Sample>(600, S_Sample(0.1)));
            for (const S_Sample& s : after)
                ASSERT_TRUE(isFiniteSample(s)) << quality << " mode " << mode;
        }
        // The mono chain called directly, as for a mono input bus.
        SampleBlock<double> block;
        block.count = 32;
        for (int i = 0; i < 32; ++i)
            block[i] = i == 3 ? nan : 0.1;
        // Goes past the wrapper to feed the mono chain a block of doubles. Then 20 clean blocks
        // (640 frames) follow, and only the last block is checked.
        dsp->mono.processBlock(block, false, 0);
        for (int n = 0; n < 20; ++n)
        {
            for (int i = 0; i < 32; ++i)
                block[i] = 0.1;
            dsp->mono.processBlock(block, false, 0);
        }
        for (int i = 0; i < 32; ++i)
            ASSERT_TRUE(std::isfinite(block[i])) << quality;
    }
}

// Each whole-chain setter re-prepares and resets everything: after it, a fresh impulse comes
// out exactly at the latency the setting implies, and the mono chain is configured alike, so a
// later switch to a mono-chain mode needs no preparation.
TEST(TessalyMDsp, WholeChainSettersReconfigureBothChainsAndTheLatency)
{
    auto dsp = makeDsp(44100, kQualityPrecise, false);
    struct Step
    {
        const char* what;
        void (*apply)(TessalyMDsp&);
        uint32_t reported, monoLatency, factor;
    };
    // Rows are cumulative on one processor. 'Live' still has fixed latency on yet reports 0, and
    // 'Pan+Width' raises only the stereo figure, 172 to 1708, while the mono chain stays at 172.
    // The last row changes rate and quality together.
    const Step steps[] = {
        { "fixed latency on", [](TessalyMDsp& d) { d.setFixedLatency(true, 44100); }, 1708, 172, 4 },
        { "Live", [](TessalyMDsp& d) { d.setQuality(kQualityLive, 44100); }, 0, 0, 1 },
        { "fixed latency off", [](TessalyMDsp& d) { d.setFixedLatency(false, 44100); }, 0, 0, 1 },
        { "Insane", [](TessalyMDsp& d) { d.setQuality(kQualityInsane, 44100); }, 172, 172, 8 },
        { "Pan+Width", [](TessalyMDsp& d) { d.setMixedPhaseMode(3, 44100); }, 1708, 172, 8 },
        { "Mixed Phase off", [](TessalyMDsp& d) { d.setMixedPhaseMode(0, 44100); }, 172, 172, 8 },
        { "Insane at 96 kHz", [](TessalyMDsp& d) { d.setQuality(kQualityInsane, 96000); }, 23, 23, 4 },
    };
    for (const Step& s : steps)
    {
        dsp->setChannelMode(kModeStereo);
        // What the delays hold before the setter must be gone after it.
        run(*dsp, std::vector<S_Sample>(700, S_Sample(0.7, -0.3)));
        s.apply(*dsp);
        EXPECT_EQ(dsp->reportedLatency(), s.reported) << s.what;
        EXPECT_EQ(dsp->mono.latency, s.monoLatency) << s.what;
        EXPECT_EQ(dsp->stereo.oversamplingFactor, s.factor) << s.what;
        EXPECT_EQ(dsp->mono.quality, dsp->stereo.quality) << s.what;
        EXPECT_EQ(dsp->mono.mixedPhaseMode, dsp->stereo.mixedPhaseMode) << s.what;
        // mixedMode is read atomically; the Mixed Phase objects of both chains must carry the mode
        // the stereo chain holds.
        EXPECT_EQ(dsp->stereo.mixedPhase.mixedMode.load(), dsp->stereo.mixedPhaseMode) << s.what;
        EXPECT_EQ(dsp->mono.mixedPhase.mixedMode.load(), dsp->stereo.mixedPhaseMode) << s.what;
        for (uint32_t mode : { kModeStereo, kModeLeft })
        {
            dsp->setChannelMode(mode);
            const uint32_t reported = dsp->reportedLatency();
            const std::vector<S_Sample> y = run(*dsp, stereoImpulse(reported + 300, 20));
            EXPECT_EQ(peakIndex(y), 20 + reported) << s.what << " mode " << mode;
            EXPECT_NEAR(y[20 + reported].left(), 1.0, 1e-9) << s.what << " mode " << mode;
            // The reset between modes keeps the stereo pass's tail out of the Left-mode
            // measurement.
            dsp->reset();
        }
    }
}

// Which analysers of the stereo chain show raw band powers, per analyser stereo mode and
// learning flag; the mono chain's bank keeps what it had. Learning only ever smooths the
// joint unit, and switching it back restores the mode's own choice.
TEST(TessalyMDsp, AnalyserStereoModeChoosesRawAndSmoothedUnits)
{
    struct Case
    {
        int mode;
        bool learning;
        bool raw[4];
    };
    // Comparing rows with and without learning, only mode 2's first unit changes, from raw to
    // smoothed.
    const Case cases[] = {
        { 0, false, { false, true, true, true } },  { 1, false, { false, true, true, false } },
        { 2, false, { true, false, false, true } }, { 0, true, { false, true, true, true } },
        { 1, true, { false, true, true, false } },  { 2, true, { false, false, false, true } },
    };
    auto dsp = makeDsp(44100, kQualityPrecise, false);
    bool monoBefore[4];
    for (int u = 0; u < 4; ++u)
        monoBefore[u] = dsp->mono.analysers.unit(u).rawDisplay;
    for (const Case& c : cases)
        for (int previous : { 0, 1, 2 })
        {
            // Starting from each mode with the opposite learning flag makes the result depend on
            // the last call alone.
            dsp->setAnalyserStereoMode(previous, ! c.learning);
            dsp->setAnalyserStereoMode(c.mode, c.learning);
            for (int u = 0; u < 4; ++u)
            {
                EXPECT_EQ(dsp->stereo.analysers.unit(u).rawDisplay, c.raw[u])
                    << "mode " << c.mode << " learning " << c.learning << " unit " << u;
                EXPECT_EQ(dsp->mono.analysers.unit(u).rawDisplay, monoBefore[u]) << "unit " << u;
            }
        }
}

// The display points sit at the engine rate of each chain: the base rate times its own
// oversampling factor, now and after a preparation at another quality.
TEST(TessalyMDsp, ResponseFrequenciesArePlacedAtEachChainsEngineRate)
{
    const double pi = 3.14159265358979323846;
    const double hz[] = { 20.0, 1000.0, 15000.0 };
    auto dsp = makeDsp(48000, kQualityInsane, false);
    dsp->setResponseFrequencies(hz, 3);
    // Each point's phase must be −2πf over the engine rate. The omegas stay in radians per second
    // at the base frequency, whatever the oversampling.
    auto check = [&](double engineRate, const char* what) {
        for (const ResponseGrid* grid : { &dsp->stereo.displayGrid, &dsp->mono.displayGrid })
        {
            ASSERT_EQ(grid->size(), 3) << what;
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(std::arg(grid->points[std::size_t(k)]), -2.0 * pi * hz[k] / engineRate, 1e-12) << what;
                EXPECT_NEAR(grid->omegas[std::size_t(k)], 2.0 * pi * hz[k], 1e-9) << what;
            }
        }
    };
    // Insane at 48000 runs 8×, so for 15000 Hz the expected angle is −2π·15000/384000 ≈ −0.245
    // rad. After Live (1×) it is ≈ −1.963 rad, with no new call to setResponseFrequencies.
    check(48000.0 * 8, "Insane");
    dsp->setQuality(kQualityLive, 48000);
    check(48000.0, "Live");

    // A count of zero empties both grids.
    dsp->setResponseFrequencies(hz, 0);
    EXPECT_EQ(dsp->stereo.displayGrid.size(), 0);
    EXPECT_EQ(dsp->mono.displayGrid.size(), 0);
}

// Whether the automatic gain weighs the high-pass reaches every engine; the bare engine, which
// runs now, takes the new gain at once, the same as an engine that had the setting all along.
TEST(TessalyMDsp, AutoGainIncludesFiltersReachesEveryEngine)
{
    auto configure = [](TessalyMDsp& d) {
        HighPassParams hp;
        hp.mode = 2;
        hp.slope = 2;
        // 200 Hz normalised to the engine rate, 44100 × 4, the Precise factor at this rate.
        hp.frequency = 200.0 / (44100.0 * 4);
        d.stereo.setHighPass(hp);
        d.stereo.setAutoGain(true, false);
    };
    auto late = makeDsp(44100, kQualityPrecise, false);
    configure(*late);
    // The gain with the high-pass left out of the weighing, kept as the reference for both call
    // orders below.
    const double without = late->stereo.engine.autoGain;
    late->setAutoGainIncludesFilters(true);

    auto early = makeDsp(44100, kQualityPrecise, false);
    early->setAutoGainIncludesFilters(true);
    configure(*early);
    // Weighing the filter must raise the gain by more than 0.1%, and both call orders must give
    // the identical value.
    EXPECT_GT(early->stereo.engine.autoGain, without * 1.001);
    EXPECT_EQ(late->stereo.engine.autoGain, early->stereo.engine.autoGain);

    for (bool on : { true, false })
    {
        late->setAutoGainIncludesFilters(on);
        // The cast views the Mixed Phase object through its TessalyMLive base, so both objects of
        // each chain are read the same way.
        for (TessalyMLive<S_Sample>* object :
             { &late->stereo.live, static_cast<TessalyMLive<S_Sample>*>(&late->stereo.mixedPhase) })
        {
            // editEngine is read under paramMutex; isDirty shows the new setting is flagged for
            // the object to take up.
            std::lock_guard<RecursivePiMutex> lock(object->paramMutex);
            EXPECT_EQ(object->editEngine.autoGainIncludesFilters, on ? 1 : 0);
            EXPECT_TRUE(object->isDirty());
        }
        for (TessalyMLive<double>* object :
             { &late->mono.live, static_cast<TessalyMLive<double>*>(&late->mono.mixedPhase) })
        {
            std::lock_guard<RecursivePiMutex> lock(object->paramMutex);
            EXPECT_EQ(object->editEngine.autoGainIncludesFilters, on ? 1 : 0);
            EXPECT_TRUE(object->isDirty());
        }
        EXPECT_EQ(late->mono.engine.autoGainIncludesFilters, on ? 1 : 0);
    }
    // The loop ends with the setting off, so the gain must be back at exactly its reference.
    EXPECT_EQ(late->stereo.engine.autoGain, without);
}
