#include <gtest/gtest.h>

#include <cmath>

#include "dsp/FilterTestSupport.h"
#include "dsp/filters/FilterResponse.h"
#include "dsp/stages/LowPassStage.h"
#include "dsp/engine/EngineStageSetters.h"

using namespace filtertest;
using namespace orv;

TEST(LowPass, BesselPrototypeIsNormalisedToItsCorner)
{
    std::vector<AnalogSection> prototype;
    makeBessel3Prototype(prototype);
    ASSERT_EQ(prototype.size(), 2u);
    EXPECT_NEAR(std::abs(analogCascadeResponseAt(prototype.data(), 2, 1.0)), 1.0 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(std::abs(analogCascadeResponseAt(prototype.data(), 2, 0.0)), 1.0, 1e-12);
}

TEST(LowPass, EverySlopeIsMinus3DbAtItsCornerAndFlatAtDc)
{
    for (double rate : { 44100.0, 96000.0 })
        for (uint32_t slope = 0; slope < 4; ++slope)
            for (double hz : { 200.0, 2000.0, 12000.0 })
            {
                LowPassStage<double> stage;
                stage.design(slope, hz / rate, rate);
                const auto ir =
                    runBlocks<double>(impulse(size_t(rate / 4)), [&](SampleBlock<double>& b) { stage.process(b); });
                const std::string where = "slope " + std::to_string(slope) + " corner " + std::to_string(hz) + " rate "
                                          + std::to_string(rate);
                EXPECT_NEAR(magnitudeDbAt(ir, hz, rate), -3.0103, 0.002) << where;
                EXPECT_NEAR(magnitudeDbAt(ir, 0.0, rate), 0.0, 1e-6) << where;
                // The analog prototype passes -3 dB at the corner too, and agrees with the digital
                // design below a corner that the bilinear mapping hardly warps.
                EXPECT_NEAR(toDb(std::abs(stage.responseAt({}, 2.0 * M_PI * hz, true))), -3.0103, 0.002) << where;
                const double low = hz / 10.0;
                if (hz < rate / 20.0)
                {
                    EXPECT_NEAR(toDb(std::abs(stage.responseAt({}, 2.0 * M_PI * low, true))),
                                magnitudeDbAt(ir, low, rate), 0.01)
                        << where;
                }
            }
}

TEST(LowPass, RedesignKeepsTheStateOfEachSlope)
{
    LowPassStage<S_Sample> stage;
    stage.design(3, 0.1, 48000.0);
    SampleBlock<S_Sample> block;
    block.count = 32;
    for (int i = 0; i < 32; ++i)
        block.frames[i] = S_Sample(1.0, -1.0);
    stage.process(block);
    const S_Sample y1 = stage.sections24[1].y1;
    stage.design(3, 0.2, 48000.0);
    stage.design(0, 0.2, 48000.0);
    EXPECT_EQ(stage.sections24[1].y1, y1);
    EXPECT_EQ(stage.slope, 0u);
    // At half the rate and above the digital design stays finite (it passes the signal).
    stage.design(1, 0.6, 48000.0);
    stage.design(2, 0.6, 48000.0);
    stage.design(3, 0.6, 48000.0);
    stage.process(block);
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(isFiniteSample(block.frames[i]));
}

TEST(LowPass, SwitchingOnAnEngine)
{
    const double rate = 48000.0;
    auto e = makeMonoEngine(rate);
    e->autoGainOn = 1;
    e->autoGainIncludesFilters = 1;
    applyLowPass(*e, 3, true, 1000.0 / rate);
    EXPECT_EQ(e->lowPassOn, 1);
    EXPECT_EQ(e->lowPass.slope, 3u);
    // Older states count the filters into the automatic gain: a 1 kHz low-pass is made up for.
    EXPECT_GT(e->autoGain, 1.2);
    // The kernel fades it in over 50 ms, engine objects included.
    settle(*e, 0.025);
    EXPECT_GT(e->lowPassFade.position, 0u);
    EXPECT_LT(e->lowPassFade.position, e->lowPassFade.length);
    applyLowPass(*e, 3, false, 1000.0 / rate);
    EXPECT_EQ(e->autoGain, 1.0);
}
