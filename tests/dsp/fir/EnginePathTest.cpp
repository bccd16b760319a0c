// The whole chain on every vector path, and the hand-off after preparation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/DspChainTestSupport.h"
#include "dsp/fir/FirRows.h"
#include "dsp/fir/SimdPathTestSupport.h"

using namespace orv;
using chaintest::makeDsp;

namespace
{
constexpr double kRate = 48000.0;

// Enables all six bands with gains of both signs, using shape 1 on bands 0 and 5 and shape 0 on
// the rest. Band 3 gets width 1.5 and band 2 balance 1.2, so the width and balance paths run too.
template <typename T> void setShapedBands(TessalyMDspHolder<T>& holder)
{
    const double hz[6] = { 90.0, 250.0, 900.0, 2500.0, 7000.0, 12000.0 };
    const double db[6] = { 3.0, -4.0, 2.0, -3.0, 5.0, -2.0 };
    for (int b = 0; b < 6; ++b)
    {
        BandParams p;
        p.on = 1;
        p.shape = (b == 0 || b == 5) ? 1 : 0;
        p.qIndex = 2;
        // Frequencies are fractions of the oversampled rate; with a factor of 2, 90 Hz becomes 90
        // / 96000.
        p.frequency = hz[b] / (kRate * holder.oversamplingFactor);
        p.gain = std::pow(10.0, db[b] / 20.0);
        p.width = b == 3 ? 1.5 : 1.0;
        p.balance = b == 2 ? 1.2 : 1.0;
        holder.setBandEnabled(b, true);
        holder.setBand(b, p);
    }
}

// Returns the interleaved left and right output of at least 3000 frames; the result depends only
// on the arguments.
std::vector<double> runChain(uint32_t quality, uint32_t mixedPhase, bool exciters)
{
    auto dsp = makeDsp(kRate, quality, false, mixedPhase);
    setShapedBands(dsp->stereo);
    dsp->setLowNonlinearity(exciters, 1, exciters ? 0.7 : 0.0, 100.0);
    dsp->setHighNonlinearity(exciters, 1, exciters ? 0.5 : 0.0, 6000.0);
    dsp->refreshActiveObject();
    std::vector<double> out;
    uint32_t seed = 99;
    int frame = 0;
    // Block sizes are 1 + (13k mod 32), ranging over 1..32: 1, 14, 27, 8, and so on. The frame
    // limit is checked only between blocks, so the last block may run past 3000.
    for (int k = 0; frame < 3000; ++k)
    {
        SampleBlock<S_Sample> block;
        block.count = 1 + (k * 13) % 32;
        for (int i = 0; i < block.count; ++i, ++frame)
        {
            // A fixed-seed linear congruential generator, so every run sees the same input; the
            // top 24 bits scale to [−0.5, 0.5).
            seed = seed * 1664525u + 1013904223u;
            const double noise = double(seed >> 8) / double(1u << 24) - 0.5;
            const double s = 0.4 * std::sin(2.0 * M_PI * 440.0 * frame / kRate);
            // The channels differ in sine level and noise sign, so left and right take different
            // paths through the bands.
            block[i] = S_Sample(s + 0.1 * noise, 0.7 * s - 0.1 * noise);
        }
        dsp->processBlock(block, false, 0);
        for (int i = 0; i < block.count; ++i)
        {
            out.push_back(block[i].left());
            out.push_back(block[i].right());
        }
    }
    return out;
}
} // namespace

class EnginePaths : public testing::TestWithParam<SimdPath>
{
};

INSTANTIATE_TEST_SUITE_P(, EnginePaths, testing::ValuesIn(simdtest::kAllPaths), simdtest::PathName());

// The vector path is chosen at run time; every quality must sound the same, to the bit, on
// each one a processor may pick as on the baseline.
TEST_P(EnginePaths, EveryQualityGivesTheBaselinePathsBits)
{
    const SimdPath path = GetParam();
    // Skips when this processor cannot run the path.
    ORV_ON_PATH_OR_SKIP(path);
    struct Case
    {
        uint32_t quality, mixedPhase;
        bool exciters;
    };
    const Case cases[] = {
        { kQualityPrecise, 0, true }, { kQualityPrecise, 3, false }, { kQualityInsane, 0, false },
        { kQualityInsane, 3, true },  { kQualityEco, 0, false },     { kQualityLive, 0, false },
    };
    for (const Case& c : cases)
    {
        const std::vector<double> y = runChain(c.quality, c.mixedPhase, c.exciters);
        double peak = 0.0;
        for (double v : y)
            peak = std::max(peak, std::fabs(v));
        // A silent chain would match any path trivially, so the output must first reach a real
        // level.
        EXPECT_GT(peak, 0.1) << c.quality;
        if (path == SimdPath::baseline)
            continue;
        std::vector<double> reference;
        {
            // The limit is held only inside the braces, so only the reference run is forced onto
            // the baseline path.
            const simdtest::PathLimit baseline(SimdPath::baseline);
            reference = runChain(c.quality, c.mixedPhase, c.exciters);
        }
        ASSERT_EQ(y.size(), reference.size());
        // memcmp compares bit patterns, which is stricter than comparing doubles: it tells −0.0
        // from 0.0.
        EXPECT_EQ(std::memcmp(y.data(), reference.data(), y.size() * sizeof(double)), 0)
            << "quality " << c.quality << " mixed phase " << c.mixedPhase;
    }
}

// Preparation leaves the running engine equal to the offered one: no crossfade between two
// identical engines follows it, while the first real change still hands over with one.
TEST(EngineHandOff, PreparationOffersNothingTheFirstChangeStillHandsOver)
{
    for (uint32_t quality : { kQualityLive, kQualityPrecise })
    {
        // Live runs with mixed phase 0 and precise with 3.
        auto dsp = makeDsp(kRate, quality, false, quality == kQualityLive ? 0 : 3);
        TessalyMLive<S_Sample>* object = dsp->stereo.activeObject();
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(object->isReady()) << quality;
        SampleBlock<S_Sample> block;
        block.count = 32;
        auto run = [&] {
            for (int i = 0; i < 32; ++i)
                block[i] = S_Sample(0.1, -0.1);
            dsp->processBlock(block, false, 0);
        };
        run();
        // A crossfade position equal to its length means no hand-over is under way.
        EXPECT_EQ(object->crossfadePosition(), object->crossfadeLength()) << quality;

        setShapedBands(dsp->stereo);
        dsp->refreshActiveObject();
        // The refresh after the change readies a new engine; the next block takes it and starts
        // the crossfade.
        EXPECT_TRUE(object->isReady()) << quality;
        run();
        EXPECT_FALSE(object->isReady()) << quality;
        EXPECT_LT(object->crossfadePosition(), object->crossfadeLength()) << quality;
        // After one 32-frame block the crossfade has started but not finished.
        EXPECT_GT(object->crossfadePosition(), 0u) << quality;
    }
}
