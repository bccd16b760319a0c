#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "dsp/analyser/SpectrumAnalyserBank.h"

using namespace orv;

namespace
{
const double kPi = 3.14159265358979323846;

// Feeds seconds of stereo audio, produced frame by frame, in 32-frame blocks.
void feed(SpectrumAnalyserBank& bank, double rate, double seconds, const std::function<S_Sample(int)>& next)
{
    const int total = int(rate * seconds);
    SampleBlock<S_Sample> block;
    for (int n = 0; n < total;)
    {
        block.count = std::min(32, total - n);
        for (int i = 0; i < block.count; ++i, ++n)
            block[i] = next(n);
        bank.processStereoBlock(block);
    }
}

// Independent Gaussian noise on both channels.
struct WhiteNoise
{
    std::mt19937 rng{ 1234 };
    std::normal_distribution<double> normal{ 0.0, 1.0 };
    double sigma;
    explicit WhiteNoise(double s) : sigma(s) {}
    double operator()() { return sigma * normal(rng); }
};

// A filter bank with a 1/f power spectrum to within ±0.05 dB above 9 Hz at 44.1 kHz.
struct PinkFilter
{
    double b[7] = {};
    double operator()(double white)
    {
        b[0] = 0.99886 * b[0] + white * 0.0555179;
        b[1] = 0.99332 * b[1] + white * 0.0750759;
        b[2] = 0.96900 * b[2] + white * 0.1538520;
        b[3] = 0.86650 * b[3] + white * 0.3104856;
        b[4] = 0.55000 * b[4] + white * 0.5329522;
        b[5] = -0.7616 * b[5] - white * 0.0168980;
        const double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
        b[6] = white * 0.115926;
        return pink;
    }
};

std::vector<double> mean(const SpectrumAnalyser& unit)
{
    std::vector<double> out(50);
    unit.getMeanSpectrumDb(out.data());
    return out;
}

std::vector<double> peakOrGated(const SpectrumAnalyser& unit)
{
    std::vector<double> out(50);
    unit.getPeakOrGatedSpectrumDb(out.data());
    return out;
}

// Least-squares slope in dB per octave over [lo, hi] Hz.
double slopePerOctave(const std::vector<double>& levels, double lo, double hi)
{
    const std::vector<double>& f = LearnCurve::gridFrequencies();
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
    for (std::size_t k = 0; k < levels.size(); ++k)
        if (f[k] >= lo && f[k] <= hi)
        {
            const double x = std::log2(f[k]);
            sx += x;
            sy += levels[k];
            sxx += x * x;
            sxy += x * levels[k];
            n += 1;
        }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

double windowSquareSum(uint32_t n)
{
    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const double x = double(i) / (n - 1);
        const double w = 0.358750287312166 - 0.4882901074726 * std::cos(2 * kPi * x)
                         + 0.141279712970519 * std::cos(4 * kPi * x) - 0.011679892244715 * std::cos(6 * kPi * x);
        sum += w * w;
    }
    return sum;
}
} // namespace

TEST(LearningStatistics, WhiteNoiseMeanMatchesItsKnownSpectrum)
{
    const double rate = 44100.0, sigma = 0.1;
    SpectrumAnalyserBank bank(1.0);
    bank.prepare(rate);
    WhiteNoise noise(sigma);
    feed(bank, rate, 8.0, [&](int) {
        const double l = noise();
        return S_Sample(l, noise());
    });
    const SpectrumAnalyser& unit = bank.unit(0);
    // Expected power per bin: (bin scale)² σ² Σw²; a band holds its width in bins of it.
    const double perBin = unit.binScale() * unit.binScale() * sigma * sigma * windowSquareSum(unit.frameSize());
    const double bins = unit.frameSize() / 2 + 1;
    const LogFrequencyGrid& grid = unit.curveGrid();
    const std::vector<double> levels = mean(unit);
    for (int k = 0; k < grid.size(); ++k)
    {
        if (grid.frequencies[k] < 100.0 || grid.frequencies[k] > 10000.0)
            continue;
        const double width =
            (std::exp(grid.logs[k] + grid.step / 2) - std::exp(grid.logs[k] - grid.step / 2)) / (rate / 2) * bins;
        EXPECT_NEAR(levels[k], 10.0 * std::log10(perBin * width), 0.5) << grid.frequencies[k];
    }
    // Bands a quarter octave wide: white noise rises by 3 dB per octave.
    EXPECT_NEAR(slopePerOctave(levels, 100.0, 10000.0), 3.01, 0.1);
    // The channel units see the same noise.
    EXPECT_NEAR(slopePerOctave(mean(bank.unit(1)), 100.0, 10000.0), 3.01, 0.15);
}

TEST(LearningStatistics, PinkNoiseReadsLevelAcrossTheGrid)
{
    const double rate = 44100.0;
    SpectrumAnalyserBank bank(1.0);
    bank.prepare(rate);
    WhiteNoise noise(0.05);
    PinkFilter left, right;
    feed(bank, rate, 8.0, [&](int) { return S_Sample(left(noise()), right(noise())); });
    const std::vector<double> levels = mean(bank.unit(0));
    EXPECT_NEAR(slopePerOctave(levels, 50.0, 16000.0), 0.0, 0.15);
    // Flat to within a dB over the whole audible middle.
    const std::vector<double>& f = LearnCurve::gridFrequencies();
    double lo = 1e9, hi = -1e9;
    for (std::size_t k = 0; k < f.size(); ++k)
        if (f[k] >= 100.0 && f[k] <= 10000.0)
        {
            lo = std::min(lo, levels[k]);
            hi = std::max(hi, levels[k]);
        }
    EXPECT_LT(hi - lo, 1.5);
}

TEST(LearningStatistics, MeanStartsAtZeroAndResetRestartsFromTheLastFrame)
{
    SpectrumAnalyserBank bank(1.0);
    bank.prepare(44100.0);
    for (double level : mean(bank.unit(0)))
        EXPECT_EQ(level, 0.0);

    WhiteNoise noise(0.1);
    feed(bank, 44100.0, 0.5, [&](int) { return S_Sample(noise(), noise()); });
    SpectrumAnalyser& unit = bank.unit(0);
    bank.resetStatistics();
    EXPECT_EQ(unit.statisticsCount(), 1.0);
    const std::vector<double> last = unit.curveBandPowers();
    const std::vector<double> restarted = mean(unit);
    for (std::size_t k = 0; k < last.size(); ++k)
        EXPECT_DOUBLE_EQ(restarted[k], last[k] < 1e-10 ? -100.0 : 10.0 * std::log10(last[k]));

    // Silence adds nothing to the mean; the peak holds start from zero power (-100 dB).
    feed(bank, 44100.0, 0.5, [](int) { return S_Sample(0.0, 0.0); });
    EXPECT_EQ(unit.statisticsCount(), 1.0);
    EXPECT_EQ(mean(unit), restarted);
    for (double level : peakOrGated(bank.unit(1)))
        EXPECT_EQ(level, -100.0);
}

TEST(LearningStatistics, PeakHoldKeepsTheLoudestFrame)
{
    const double rate = 44100.0;
    SpectrumAnalyserBank loudOnly(1.0), burst(1.0);
    loudOnly.prepare(rate);
    burst.prepare(rate);
    WhiteNoise a(0.1), b(0.1);
    feed(loudOnly, rate, 1.0, [&](int) { return S_Sample(a(), a()); });
    // One loud second, then three at -40 dB: the peak stays, the mean falls by about 6 dB.
    feed(burst, rate, 4.0, [&](int n) {
        const double g = n < int(rate) ? 1.0 : 0.01;
        return S_Sample(g * b(), g * b());
    });
    const std::vector<double> loudMean = mean(loudOnly.unit(1));
    const std::vector<double> peak = peakOrGated(burst.unit(1)); // channel units hold peaks
    const std::vector<double> burstMean = mean(burst.unit(1));
    const std::vector<double>& f = LearnCurve::gridFrequencies();
    for (std::size_t k = 0; k < f.size(); ++k)
    {
        if (f[k] < 200.0 || f[k] > 10000.0)
            continue;
        EXPECT_GT(peak[k], loudMean[k]) << f[k];
        EXPECT_LT(peak[k], loudMean[k] + 6.0) << f[k];
        EXPECT_NEAR(burstMean[k], loudMean[k] - 6.0, 1.0) << f[k];
    }
}

TEST(LearningStatistics, GatedLevelIgnoresQuietPassages)
{
    const double rate = 44100.0;
    SpectrumAnalyserBank loudOnly(1.0), alternating(1.0);
    for (SpectrumAnalyserBank* bank : { &loudOnly, &alternating })
    {
        bank->unit(0).histogramOn = true;
        bank->prepare(rate);
    }
    WhiteNoise a(0.1), b(0.1);
    feed(loudOnly, rate, 4.0, [&](int) { return S_Sample(a(), a()); });
    // Seconds at full level and 30 dB down in turn: the quiet ones lie more than 10 dB below
    // the mean level and drop out of the gated level, while the mean is halved (-3 dB).
    feed(alternating, rate, 8.0, [&](int n) {
        const double g = (n / int(rate)) % 2 == 0 ? 1.0 : std::pow(10.0, -30.0 / 20.0);
        return S_Sample(g * b(), g * b());
    });
    const std::vector<double> loud = mean(loudOnly.unit(0));
    const std::vector<double> gated = peakOrGated(alternating.unit(0));
    const std::vector<double> plain = mean(alternating.unit(0));
    const std::vector<double>& f = LearnCurve::gridFrequencies();
    for (std::size_t k = 0; k < f.size(); ++k)
    {
        if (f[k] < 200.0 || f[k] > 10000.0)
            continue;
        EXPECT_NEAR(gated[k], loud[k], 0.75) << f[k];
        EXPECT_NEAR(plain[k], loud[k] - 3.0, 0.75) << f[k];
    }
    // No histogram entry at all reads -200 dB: the bands above half the rate.
    EXPECT_EQ(gated[49], -200.0);
}

TEST(LearningStatistics, LearnedCurveOfABank)
{
    const double rate = 44100.0;
    SpectrumAnalyserBank stereo(1.0);
    stereo.sideOn = true;
    stereo.unit(0).histogramOn = true;
    stereo.unit(3).histogramOn = true;
    stereo.prepare(rate);
    WhiteNoise noise(0.1);
    feed(stereo, rate, 1.0, [&](int) {
        const double x = noise();
        return S_Sample(x, x);
    });
    LearnCurve curve;
    stereo.getLearnedCurve(curve);
    for (int k = 0; k < LearnCurve::kPoints; ++k)
    {
        EXPECT_EQ(curve[k].mono, 0);
        EXPECT_DOUBLE_EQ(curve[k].value1, curve[k].value2); // identical channels
        EXPECT_EQ(curve[k].value3, -200.0);                 // no side at all
    }

    SpectrumAnalyserBank mono(1.0);
    mono.unit(0).histogramOn = true;
    mono.prepare(rate);
    SampleBlock<double> block;
    block.count = 32;
    for (int n = 0; n < int(rate); n += 32)
    {
        for (int i = 0; i < 32; ++i)
            block[i] = noise();
        mono.processMonoBlock(block);
    }
    mono.getLearnedCurve(curve);
    for (int k = 0; k < LearnCurve::kPoints; ++k)
        EXPECT_EQ(curve[k], LearnCurvePoint::monoPoint(curve[k].value));
    EXPECT_GT(curve[27].value, -60.0);
}
