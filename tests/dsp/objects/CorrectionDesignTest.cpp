#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/objects/CorrectionDesigner.h"
#include "dsp/SignalTestSupport.h"

using namespace orv;

namespace
{
using C = std::complex<double>;
using signaltest::kPi;

// A peaking biquad whose zeros lie inside the unit circle: minimum phase, so a minimum-phase
// design from its magnitude alone must give back its own impulse response.
struct TestBiquad
{
    double b0, b1, b2, a1, a2; // y = b0 x + b1 x1 + b2 x2 − a1 y1 − a2 y2

    static TestBiquad peak(double fraction, double q, double gainDb)
    {
        const double a = std::pow(10.0, gainDb / 40.0);
        const double w = 2.0 * kPi * fraction;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha / a;
        return { (1.0 + alpha * a) / a0, -2.0 * std::cos(w) / a0, (1.0 - alpha * a) / a0, -2.0 * std::cos(w) / a0,
                 (1.0 - alpha / a) / a0 };
    }
    C at(C u) const { return (b0 + b1 * u + b2 * u * u) / (1.0 + a1 * u + a2 * u * u); }
    std::vector<double> impulse(int n) const
    {
        std::vector<double> h(static_cast<size_t>(n), 0.0);
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (int i = 0; i < n; ++i)
        {
            const double x = i == 0 ? 1.0 : 0.0;
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            h[size_t(i)] = y;
        }
        return h;
    }
};

Response responseOn(const CorrectionDesigner& d, const TestBiquad& f)
{
    Response r;
    for (const C& u : d.grid().points)
        r.push_back(f.at(u));
    return r;
}

Response flat(const CorrectionDesigner& d, C value = 1.0) { return Response(d.grid().points.size(), value); }

// DFT of coefficients h[start .. start+count) (index i counted from `origin`) at a grid point.
C firAt(const std::vector<double>& h, uint32_t start, uint32_t count, int origin, C u)
{
    C sum = 0.0;
    for (uint32_t i = start; i < start + count; ++i)
        sum += h[i] * std::pow(u, int(i) - origin);
    return sum;
}
} // namespace

TEST(MinimumPhaseDesign, FlatChainGivesOneUnitTap)
{
    CorrectionDesigner d;
    d.prepare(256, 44100.0);
    const auto r = d.designMinimumPhaseFir(flat(d, 0.5), flat(d, 0.5));
    EXPECT_EQ(r.taps, 1u);
    ASSERT_EQ(r.coefficients.size(), 128u);
    EXPECT_NEAR(r.coefficients[0], 1.0, 1e-12);
}

TEST(MinimumPhaseDesign, RecoversAMinimumPhaseFilterFromItsMagnitude)
{
    struct Case
    {
        uint32_t fftSize;
        double fraction, q, gainDb;
        bool removeInstead; // design 1/H by passing it as the response to remove
    };
    for (const Case& c :
         { Case{ 512, 0.05, 1.0, 9.0, false }, Case{ 576, 0.2, 0.7, -12.0, false }, Case{ 512, 0.1, 2.0, 6.0, true } })
    {
        SCOPED_TRACE(c.fftSize);
        CorrectionDesigner d;
        d.prepare(c.fftSize, 48000.0);
        TestBiquad f = TestBiquad::peak(c.fraction, c.q, c.gainDb);
        const TestBiquad inverse{ 1.0 / f.b0, f.a1 / f.b0, f.a2 / f.b0, f.b1 / f.b0, f.b2 / f.b0 };
        const auto r = c.removeInstead ? d.designMinimumPhaseFir(responseOn(d, f), flat(d))
                                       : d.designMinimumPhaseFir(flat(d), responseOn(d, f));
        const auto expected = (c.removeInstead ? inverse : f).impulse(int(d.halfSize()));
        ASSERT_GT(r.taps, 2u);
        for (uint32_t i = 0; i < 40; ++i)
            EXPECT_NEAR(r.coefficients[i], expected[i], 1e-6) << i;
        // Magnitude of the cut FIR against the target on the grid.
        const TestBiquad& target = c.removeInstead ? inverse : f;
        for (size_t k = 0; k < d.grid().points.size(); k += 7)
        {
            const C u = d.grid().points[k];
            EXPECT_NEAR(20 * std::log10(std::abs(firAt(r.coefficients, 0, r.taps, 0, u))),
                        20 * std::log10(std::abs(target.at(u))), 0.01);
        }
    }
}

TEST(MinimumPhaseDesign, VanishingResponsesStayFinite)
{
    CorrectionDesigner d;
    d.prepare(64, 44100.0);
    Response zeros = flat(d, 0.0);
    const auto r = d.designMinimumPhaseFir(zeros, flat(d));
    for (uint32_t i = 0; i < r.taps; ++i)
        ASSERT_TRUE(std::isfinite(r.coefficients[i]));
}

TEST(PhaseDifferenceDesign, EqualPhasesGiveAPureDelay)
{
    CorrectionDesigner d;
    d.prepare(512, 44100.0);
    TestBiquad f = TestBiquad::peak(0.1, 1.0, 6.0);
    Response a = responseOn(d, f);
    Response b = a;
    for (auto& v : b)
        v *= 3.0; // magnitude plays no part
    const auto r = d.designPhaseDifferenceFir(a, b);
    ASSERT_EQ(r.coefficients.size(), 512u);
    EXPECT_NEAR(r.coefficients[256], 1.0, 1e-9);
    // What is kept is a delay of M: the centre and rounding noise. The trim ends at the noise's
    // first change of sign, so how many noise taps it keeps depends on the compiler's rounding.
    ASSERT_LE(r.start, 256u);
    ASSERT_EQ(r.length, 512u - 2 * r.start);
    for (uint32_t i = r.start; i < r.start + r.length; ++i)
    {
        if (i == 256)
            continue;
        EXPECT_LT(std::fabs(r.coefficients[i]), 1e-12) << i;
    }
}

TEST(PhaseDifferenceDesign, UnitMagnitudeCarryingThePhaseDifference)
{
    CorrectionDesigner d;
    d.prepare(1024, 48000.0);
    const uint32_t m = d.halfSize();
    // A = all-pass-like phase of a peak; B = flat: the FIR must undo A's phase with |FIR| = 1.
    TestBiquad f = TestBiquad::peak(0.02, 0.8, 10.0);
    const auto r = d.designPhaseDifferenceFir(responseOn(d, f), flat(d));
    ASSERT_GE(r.length, 3u);
    EXPECT_EQ(r.length, 1024u - 2 * r.start);
    for (size_t k = 8; k < d.grid().points.size() - 8; k += 11)
    {
        const C u = d.grid().points[k];
        // Remove the centring delay of M samples before comparing phases.
        const C h = firAt(r.coefficients, r.start, r.length, int(m), u);
        EXPECT_NEAR(std::abs(h), 1.0, 0.02) << k;
        const double expected = -std::arg(f.at(u));
        EXPECT_NEAR(std::remainder(std::arg(h) - expected, 2 * kPi), 0.0, 0.02) << k;
    }
}
