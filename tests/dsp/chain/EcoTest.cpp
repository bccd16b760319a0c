// Eco at every rate: the one-channel chain's bands as evaluated, and no exciter (nor an
// exciter's make-up gain) whatever the nonlinearity settings.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/DspChainTestSupport.h"
#include "dsp/FilterTestSupport.h"
#include "dsp/chain/TessalyMDsp.h"

using namespace filtertest;
using namespace orv;

namespace
{
// Left and right output of a two-tone input through the chain, in chunks of 32.
std::vector<S_Sample> runTones(TessalyMDsp& dsp, double rate, double seconds)
{
    const size_t n = size_t(seconds * rate);
    std::vector<S_Sample> y;
    y.reserve(n);
    SampleBlock<S_Sample> block;
    for (size_t at = 0; at < n; at += 32)
    {
        block.count = int(std::min<size_t>(32, n - at));
        for (int i = 0; i < block.count; ++i)
        {
            const double t = double(at + size_t(i)) / rate;
            const double l = 0.4 * std::sin(2 * M_PI * 80.0 * t) + 0.3 * std::sin(2 * M_PI * 3000.0 * t);
            block[i] = S_Sample(l, 0.5 * l);
        }
        dsp.processBlock(block, false, 0);
        for (int i = 0; i < block.count; ++i)
            y.push_back(block[i]);
    }
    return y;
}
} // namespace

// With both exciters on at full amount, Eco sounds exactly as with them off: no harmonics and no
// make-up gain, on the stereo and on the one-channel chain, below 50 kHz (oversampled Eco), between
// 50 and 100 kHz and from 100 kHz (the kernel at the base rate).
TEST(Eco, ExcitersNeitherRunNorChangeTheLevelAtAnyRate)
{
    for (double rate : { 44100.0, 96000.0, 192000.0 })
        for (uint32_t mode : { kModeStereo, kModeMono })
        {
            auto plain = chaintest::makeDsp(rate, kQualityEco, false, 0, mode);
            auto excited = chaintest::makeDsp(rate, kQualityEco, false, 0, mode);
            excited->setLowNonlinearity(true, 1, 1.0, 200.0);
            excited->setHighNonlinearity(true, 1, 1.0, 2000.0);
            const std::vector<S_Sample> a = runTones(*plain, rate, 0.3);
            const std::vector<S_Sample> b = runTones(*excited, rate, 0.3);
            double difference = 0.0;
            for (size_t i = 0; i < a.size(); ++i)
                difference = std::max(
                    { difference, std::fabs(a[i].left() - b[i].left()), std::fabs(a[i].right() - b[i].right()) });
            EXPECT_EQ(difference, 0.0) << rate << " mode " << mode;
        }
}

// The one-channel chain's Eco bands (center cascade, band unit D, low-pass) sound as the engine's
// response evaluation says, with oversampling and without.
TEST(Eco, MonoChainBandsSoundAsEvaluated)
{
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        auto dsp = chaintest::makeDsp(rate, kQualityEco, false, 0, kModeMono);
        TessalyMEngine<double>& e = dsp->mono.engine;
        enableBand(e, 0);
        setBandDb(e, 0, 0, 2, 200.0, 6.0);
        enableBand(e, 3);
        setBandDb(e, 3, 0, 1, 6000.0, -8.0);
        e.updateAutoGain();

        const double probes[] = { 60.0, 200.0, 1000.0, 6000.0, 15000.0 };
        ResponseGrid grid;
        computeResponsePoints(grid, probes, 5, e.sampleRate());
        Response evaluated;
        e.getResponse(grid, evaluated, nullptr, false, false);

        // The impulse response, taken from the left output after the chain's latency.
        const size_t length = size_t(rate * 0.25);
        std::vector<double> response;
        SampleBlock<S_Sample> block;
        for (size_t at = 0; at < length; at += 32)
        {
            block.count = 32;
            for (int i = 0; i < 32; ++i)
                block[i] = S_Sample(at + size_t(i) == 0 ? 1.0 : 0.0, 0.0);
            dsp->processBlock(block, false, 0);
            for (int i = 0; i < 32; ++i)
                response.push_back(block[i].left());
        }
        for (size_t k = 0; k < 5; ++k)
        {
            const double measured = toDb(std::abs(dftAt(response, probes[k], rate)));
            EXPECT_NEAR(measured, toDb(std::abs(evaluated[k])), 0.03) << rate << " Hz, at " << probes[k];
        }
        // The evaluation itself is not flat: the bands are there.
        EXPECT_NEAR(toDb(std::abs(evaluated[1])), 6.0, 0.05);
        EXPECT_NEAR(toDb(std::abs(evaluated[3])), -8.0, 0.05);
    }
}
