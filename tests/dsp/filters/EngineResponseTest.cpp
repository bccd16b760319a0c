#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

#include "dsp/FilterTestSupport.h"
#include "dsp/filters/FilterResponse.h"

using namespace filtertest;
using namespace orv;

namespace
{
std::vector<double> logFrequencies(double from, double to, int n)
{
    std::vector<double> f(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        f[size_t(i)] = from * std::pow(to / from, double(i) / (n - 1));
    return f;
}

ResponseGrid gridFor(const std::vector<double>& f, double rate)
{
    ResponseGrid grid;
    computeResponsePoints(grid, f.data(), int(f.size()), rate);
    return grid;
}

template <typename T> void shapeEngine(TessalyMEngine<T>& e, double balance, double ellipticalHz = 0.0)
{
    const double rate = e.sampleRate();
    for (int b : { 0, 2, 5 })
        enableBand(e, b);
    setBandDb(e, 0, 1, 1, 90.0, 9.0, 1.0, balance); // low shelf, unequal channels when balanced
    setBandDb(e, 2, 0, 3, 700.0, -5.0, 1.0, 1.0);
    setBandDb(e, 5, 1, 2, 9000.0, 4.0, 1.0, 1.0);
    e.centerFade.off = 0;
    e.center.design(0, std::pow(10.0, 2.0 / 20.0));
    e.setHighPass(3, 2, ellipticalHz > 0.0, 35.0 / rate, ellipticalHz / rate);
    e.lowPassOn = 1;
    e.lowPass.design(1, 14000.0 / rate, rate);
    e.autoGainOn = 1;
    e.updateAutoGain();
    // Let every fade and the gain ramp finish, then start from silence.
    settle(e, 0.3);
    e.resetState();
}

void expectAgrees(const std::vector<double>& ir, const Response& evaluated, const std::vector<double>& f, double rate,
                  const char* what)
{
    for (size_t i = 0; i < f.size(); ++i)
    {
        const std::complex<double> measured = dftAt(ir, f[i], rate);
        ASSERT_LT(std::abs(measured - evaluated[i]), 1e-7 * std::max(1.0, std::abs(evaluated[i])))
            << what << " at " << f[i] << " Hz";
    }
}
} // namespace

// The evaluated response is the response of the running stages: bands, center filter, automatic
// gain, high-pass and low-pass, in magnitude and phase.
TEST(EngineResponse, MonoEvaluationMatchesTheRunningEngine)
{
    const double rate = 48000.0;
    auto e = makeMonoEngine(rate);
    shapeEngine(*e, 1.0);
    ASSERT_NE(e->autoGain, 1.0);
    const auto f = logFrequencies(20.0, 22000.0, 40);
    const auto grid = gridFor(f, rate);
    Response out, pre;
    e->getResponse(grid, out, &pre, false, false);
    expectAgrees(monoImpulseResponse(*e, size_t(rate)), out, f, rate, "mono");
    // The pre-filter copy stops before the high-pass and the low-pass.
    const std::complex<double> hp = e->highPass.responseAt(grid.points[0]);
    const std::complex<double> lp = e->lowPass.responseAt(grid.points[0], grid.omegas[0], false);
    EXPECT_LT(std::abs(pre[0] * hp * lp - out[0]), 1e-12);
}

TEST(EngineResponse, ChannelEvaluationMatchesTheRunningEngine)
{
    const double rate = 44100.0;
    const auto f = logFrequencies(20.0, 20000.0, 40);
    const auto grid = gridFor(f, rate);

    // Separate channels, with the low-shelf alignment all-pass on one of them.
    auto e = makeStereoEngine(rate);
    shapeEngine(*e, 1.6);
    ASSERT_EQ(e->linked, 0);
    ASSERT_NE(e->alignMask & 1u, 0u);
    Response left, right, side;
    e->getChannelResponses(grid, left, right, side, nullptr, nullptr, false, false, false, true);
    for (int channel = 0; channel < 2; ++channel)
    {
        e->resetState();
        std::vector<S_Sample> x(size_t(rate), S_Sample(0.0));
        x[0] = channel == 0 ? S_Sample(1.0, 0.0) : S_Sample(0.0, 1.0);
        const auto y = runBlocks<S_Sample>(x, [&](SampleBlock<S_Sample>& b) { e->processBlock(b); });
        std::vector<double> own(y.size()), other(y.size());
        for (size_t i = 0; i < y.size(); ++i)
        {
            own[i] = channel == 0 ? y[i].left() : y[i].right();
            other[i] = channel == 0 ? y[i].right() : y[i].left();
        }
        expectAgrees(own, channel == 0 ? left : right, f, rate, channel == 0 ? "left" : "right");
        for (double v : other)
            ASSERT_EQ(v, 0.0);
    }

    // Linked, with the elliptical stage: a centred signal sees the mid factor.
    auto linked = makeStereoEngine(rate);
    shapeEngine(*linked, 1.0, 250.0);
    ASSERT_EQ(linked->linked, 1);
    ASSERT_EQ(linked->ellipticalFade.off, 0);
    linked->getChannelResponses(grid, left, right, side, nullptr, nullptr, false, true, false, false);
    std::vector<S_Sample> x(size_t(rate), S_Sample(0.0));
    x[0] = S_Sample(1.0, 1.0);
    const auto y = runBlocks<S_Sample>(x, [&](SampleBlock<S_Sample>& b) { linked->processBlock(b); });
    std::vector<double> l(y.size());
    for (size_t i = 0; i < y.size(); ++i)
        l[i] = y[i].left();
    expectAgrees(l, left, f, rate, "linked");
    for (size_t i = 0; i < f.size(); ++i)
        ASSERT_EQ(left[i], right[i]);
}

TEST(EngineResponse, SectionRules)
{
    const std::vector<double> f = { 100.0, 12000.0, 30000.0, std::numeric_limits<double>::quiet_NaN() };
    const auto grid = gridFor(f, 48000.0);
    // Above half the rate the digital point is u = -1; the analog Ω is not limited.
    EXPECT_NEAR(grid.points[2].real(), -1.0, 1e-15);
    EXPECT_DOUBLE_EQ(grid.omegas[2], 2.0 * M_PI * 30000.0);
    EXPECT_TRUE(std::isnan(grid.points[3].real()));

    Biquad identity;
    identity.a0 = 5.0;
    Response out;
    getBiquadResponse(identity, grid, out);
    for (const auto& v : out)
        EXPECT_EQ(v, std::complex<double>(1.0, 0.0));

    // (1 - u)/(1 - u²) has a pole and a zero at u = 1 (0 Hz): the limit 1/2.
    Biquad pole;
    pole.setCoefficients(1.0, -1.0, 0.0, 0.0, 1.0);
    const auto dc = gridFor({ 0.0 }, 48000.0);
    getBiquadResponse(pole, dc, out);
    EXPECT_NEAR(out[0].real(), 0.5, 1e-15);
    EXPECT_NEAR(out[0].imag(), 0.0, 1e-15);
}

TEST(EngineResponse, VariantsAndGainFactor)
{
    const double rate = 48000.0;
    const std::vector<double> f = { 1000.0, 20000.0 };
    const auto grid = gridFor(f, rate);
    auto e = makeMonoEngine(rate);
    enableBand(*e, 3);
    setBandDb(*e, 3, 0, 2, 19000.0, 6.0);
    Response digital, analog;

    // A high band is left to the correction: absent digitally, present in the analog variant.
    e->unitD.highBand[3] = 1;
    e->getResponse(grid, digital, nullptr, true, false);
    e->getResponse(grid, analog, nullptr, true, true);
    EXPECT_EQ(digital[1], std::complex<double>(1.0, 0.0));
    EXPECT_NEAR(toDb(std::abs(analog[1])), 6.0, 0.5);
    e->unitD.highBand[3] = 0;

    // A low-pass realised by the correction is present only in the analog variant.
    setBandDb(*e, 3, 0, 2, 19000.0, 0.0);
    e->lowPassOn = 1;
    e->viaCorrection = 1;
    e->lowPass.design(0, 2000.0 / rate, rate);
    e->getResponse(grid, digital, nullptr, true, false);
    e->getResponse(grid, analog, nullptr, true, true);
    EXPECT_EQ(digital[0], std::complex<double>(1.0, 0.0));
    EXPECT_LT(std::abs(analog[0]), 0.95);
    e->lowPassOn = 0;

    // The gain factor: automatic gain wins, else the center compensation, else nothing.
    e->autoGain = 0.5;
    e->centerGain = 0.25;
    struct Case
    {
        uint8_t autoOn, centerOff;
        double expected;
    };
    for (const Case& c : { Case{ 0, 1, 1.0 }, Case{ 0, 0, 0.25 }, Case{ 1, 0, 0.5 }, Case{ 1, 1, 0.5 } })
    {
        e->autoGainOn = c.autoOn;
        e->centerFade.off = c.centerOff;
        e->getResponse(grid, digital, nullptr, false, false);
        const double centre = c.centerOff ? 1.0 : std::abs(e->center.digitalResponseAt(grid.points[0]));
        EXPECT_NEAR(std::abs(digital[0]), c.expected * centre, 1e-12) << int(c.autoOn) << int(c.centerOff);
    }
}
