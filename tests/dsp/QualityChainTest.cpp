#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "FilterTestSupport.h"
#include "dsp/TessalyMDsp.h"

using namespace filtertest;

// The equaliser through the whole stereo chain of each quality (oversampling, the Eco split
// into oversampled bands and base-rate filters, the output stage) sounds as its evaluated
// response, up to the ripple of the oversampling filters.
TEST(QualityChain, EveryQualitySoundsAsItsEvaluatedResponse)
{
    const double rate = 48000.0;
    const char* names[] = {"Precise", "Insane", "Eco", "Live"};
    const double probes[] = {30.0, 60.0, 200.0, 1000.0, 3000.0, 8000.0, 14000.0};
    for (uint32_t quality = 0; quality < 4; ++quality)
    {
        auto dsp = std::make_unique<TessalyMDsp>();
        dsp->stereo.quality = dsp->mono.quality = quality;
        dsp->prepare(rate);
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

        // A gain ramp towards the automatic gain runs first; the impulse comes after it.
        const size_t start = size_t(0.1 * rate);
        std::vector<S_Sample> x(start + size_t(rate), S_Sample(0.0));
        x[start] = S_Sample(1.0, 1.0);
        std::vector<double> left;
        SampleBlock<S_Sample> block;
        for (size_t from = 0; from < x.size(); from += 32)
        {
            block.count = int(std::min<size_t>(32, x.size() - from));
            for (int i = 0; i < block.count; ++i)
                block.frames[i] = x[from + size_t(i)];
            dsp->processBlock(block, false, 0);
            for (int i = 0; i < block.count; ++i)
                if (from + size_t(i) >= start)
                    left.push_back(block.frames[i].left());
        }

        ResponseGrid grid;
        computeResponsePoints(grid, probes, 7, engineRate);
        Response l, r, s;
        e.getChannelResponses(grid, l, r, s, nullptr, nullptr, false, quality == kQualityEco, false, false);
        for (size_t i = 0; i < 7; ++i)
            EXPECT_NEAR(magnitudeDbAt(left, probes[i], rate), toDb(std::abs(l[i])), 0.05)
                << names[quality] << " at " << probes[i] << " Hz";
    }
}
