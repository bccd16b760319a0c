#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "dsp/FilterTestSupport.h"
#include "dsp/filters/BandSection.h"

using namespace filtertest;
using namespace orv;

namespace
{
// Textbook analog forms (amplitude A = √G) with the bilinear frequency mapping of a section
// prewarped at `warped` Hz: the digital response at f is the analog one at tan(πf/rate)/tan(πf'/rate).
double textbookBandDb(BandFilterKind kind, double f, double f0, double rate, double q, double G)
{
    // A cut runs as the exact inverse of the boost by 1/G, prewarped where that boost is.
    if (G < 1.0)
        return -textbookBandDb(kind, f, f0, rate, q, 1.0 / G);
    const double A = std::sqrt(G);
    const double sa = std::sqrt(A);
    const double shift = std::pow(G, 0.25);
    const double warped = kind == BandFilterKind::LowShelf    ? f0 / shift
                          : kind == BandFilterKind::HighShelf ? f0 * shift
                                                              : f0;
    const double sigma = std::tan(M_PI * f / rate) / std::tan(M_PI * warped / rate);
    std::complex<double> h;
    if (kind == BandFilterKind::Peak)
    {
        const std::complex<double> s(0.0, sigma);
        h = (s * s + s * A / q + 1.0) / (s * s + s / (A * q) + 1.0);
    }
    else if (kind == BandFilterKind::LowShelf)
    {
        const std::complex<double> s(0.0, sigma / shift);
        h = A * (s * s + sa / q * s + A) / (A * s * s + sa / q * s + 1.0);
    }
    else
    {
        const std::complex<double> s(0.0, sigma * shift);
        h = A * (A * s * s + sa / q * s + 1.0) / (s * s + sa / q * s + A);
    }
    return toDb(std::abs(h));
}
} // namespace

TEST(BandQRule, MatchesTheQuotedFigures)
{
    struct Case
    {
        int band, shape, qIndex;
        double hz, db, q;
    };
    const Case cases[] = {
        { 0, 0, 2, 1000.0, 0.0, 0.2504 },  { 0, 0, 2, 1000.0, 12.0, 0.5007 }, { 0, 0, 2, 1000.0, -12.0, 0.5007 },
        { 0, 0, 0, 20.0, 12.0, 4.0 },      { 0, 0, 4, 10000.0, 0.0, 0.22 },   { 0, 1, 2, 0.0, 6.0, 0.65 },
        { 1, 1, 2, 100.0, 6.0, 0.6188 },   { 2, 1, 2, 2000.0, 6.0, 0.4 },     { 3, 1, 2, 1000.0, 6.0, 0.4645 },
        { 4, 1, 2, 10000.0, 6.0, 0.8060 }, { 5, 1, 2, 16000.0, 6.0, 0.8996 }, { 3, 1, 2, 20000.0, 6.0, 0.7439 },
        { 3, 1, 2, 28000.0, 6.0, 0.45 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(computeBandQ(c.band, c.shape, c.qIndex, c.hz, std::pow(10.0, c.db / 20.0)), c.q, 5e-4)
            << "band " << c.band << " shape " << c.shape << " at " << c.hz << " Hz, " << c.db << " dB";
    // Outside the table the factor stands alone, unbounded.
    EXPECT_DOUBLE_EQ(computeBandQ(0, 0, 7, 1000.0, 1.0), bandShapeFactor(0, 0, 1000.0, 1.0));
}

// The running mono engine against the textbook filter, for bells and both shelves, boosts and
// cuts, every Q choice and two rates.
TEST(BandDesign, MeasuredMagnitudeMatchesTheTextbookFilter)
{
    const double probes[] = { 40.0, 100.0, 300.0, 1000.0, 2500.0, 6000.0, 12000.0 };
    struct Shape
    {
        int band, shape;
        BandFilterKind kind;
    };
    const Shape shapes[] = { { 1, 0, BandFilterKind::Peak },
                             { 0, 1, BandFilterKind::LowShelf },
                             { 4, 1, BandFilterKind::HighShelf } };
    for (double rate : { 44100.0, 96000.0 })
        for (const Shape& shape : shapes)
            for (double hz : { 120.0, 1000.0, 7000.0 })
                for (int qIndex = 0; qIndex < 5; ++qIndex)
                    for (double db : { 12.0, -9.0 })
                    {
                        auto e = makeMonoEngine(rate);
                        enableBand(*e, shape.band);
                        setBandDb(*e, shape.band, shape.shape, qIndex, hz, db);
                        const auto ir = monoImpulseResponse(*e, size_t(rate / 2));
                        const double G = std::pow(10.0, db / 20.0);
                        const double q = computeBandQ(shape.band, shape.shape, qIndex, hz, G);
                        for (double f : probes)
                            ASSERT_NEAR(magnitudeDbAt(ir, f, rate), textbookBandDb(shape.kind, f, hz, rate, q, G), 0.01)
                                << "kind " << int(shape.kind) << " at " << hz << " Hz, Q index " << qIndex << ", " << db
                                << " dB, rate " << rate << ", probe " << f;
                    }
}

// A high shelf whose shifted corner reaches half the rate used to get a double pole at -1.
TEST(BandDesign, HighShelfNearHalfTheRateStaysStable)
{
    for (double hz : { 15000.0, 15600.0, 18000.0, 21000.0 })
    {
        auto e = makeMonoEngine(44100.0);
        enableBand(*e, 5);
        setBandDb(*e, 5, 1, 2, hz, 12.0);
        const auto ir = monoImpulseResponse(*e, 44100);
        double tail = 0.0;
        for (size_t i = ir.size() - 4410; i < ir.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(ir[i])) << hz;
            tail += ir[i] * ir[i];
        }
        EXPECT_LT(tail, 1e-20) << hz;
        // Still a shelf of +12 dB at the top and unity at the bottom.
        EXPECT_NEAR(magnitudeDbAt(ir, 22050.0, 44100.0), 12.0, 0.01) << hz;
        EXPECT_NEAR(magnitudeDbAt(ir, 50.0, 44100.0), 0.0, 0.01) << hz;
    }
}

TEST(BandDesign, UnityGainAndCutBoostSwitching)
{
    auto e = makeMonoEngine(48000.0);
    enableBand(*e, 2);
    for (int shape : { 0, 1 })
    {
        setBandDb(*e, 2, shape, 2, 500.0, 0.0);
        // At 0 dB the band contributes nothing and runs its gain design.
        EXPECT_EQ(e->unitD.gain[2], 1.0);
        const Biquad& active = e->unitD.activeSection[2];
        const Biquad& gainDesign = e->unitD.gainSection[2].section;
        EXPECT_EQ(active.b0, gainDesign.b0);
        EXPECT_EQ(active.a1, gainDesign.a1);
    }
    // Cut: the active section is the design for 1/G. Running states survive the switch to boost.
    setBandDb(*e, 2, 0, 2, 500.0, -6.0);
    EXPECT_EQ(e->unitD.activeSection[2].b0, e->unitD.inverseSection[2].b0);
    std::vector<double> noise(200);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = std::sin(0.37 * double(i * i));
    runBlocks<double>(noise, [&](SampleBlock<double>& b) { e->processBlock(b); });
    const Biquad before = e->unitD.activeSection[2];
    ASSERT_NE(before.y1, 0.0);
    setBandDb(*e, 2, 0, 2, 500.0, 6.0);
    const Biquad& after = e->unitD.activeSection[2];
    EXPECT_EQ(after.x1, before.x1);
    EXPECT_EQ(after.y2, before.y2);
    EXPECT_EQ(after.b0, e->unitD.gainSection[2].section.b0);
}

TEST(BandDesign, SetBandMaintainsTheEngineMasks)
{
    auto e = makeStereoEngine(48000.0);
    for (int b = 0; b < 3; ++b)
        enableBand(*e, b);

    // Equal channel gains on a low shelf: alignment bit set, both sections identities.
    setBandDb(*e, 0, 1, 2, 80.0, 6.0);
    EXPECT_TRUE(e->alignMask & 1u);
    EXPECT_TRUE(e->alignLeft[0].isIdentity());
    EXPECT_TRUE(e->alignRight[0].isIdentity());

    // +12 dB left against 0 dB right: the left shelf delays more, the right gets the all-pass.
    const double g = std::pow(10.0, 12.0 / 20.0);
    e->setBand(0, 1, 2, 80.0 / 48000.0, g, g, 1.0, 1.0);
    EXPECT_TRUE(e->alignLeft[0].isIdentity());
    EXPECT_FALSE(e->alignRight[0].isIdentity());
    EXPECT_TRUE(e->alignMask & 1u);
    // A bell clears the bit.
    setBandDb(*e, 0, 0, 2, 80.0, 6.0);
    EXPECT_FALSE(e->alignMask & 1u);

    // Widening starts at 300 Hz.
    setBandDb(*e, 1, 0, 2, 299.0, 3.0, 2.0);
    EXPECT_FALSE(e->widenMask & 2u);
    setBandDb(*e, 1, 0, 2, 300.0, 3.0, 2.0);
    EXPECT_TRUE(e->widenMask & 2u);

    // The side unit is idle unless an enabled, non-high band has a width other than exactly 1.
    for (int b = 0; b < 3; ++b)
        setBandDb(*e, b, 0, 2, 1000.0, 3.0, 1.0);
    EXPECT_EQ(e->sideUnitIdle, 1);
    setBandDb(*e, 2, 0, 2, 1000.0, 3.0, 1.5);
    EXPECT_EQ(e->sideUnitIdle, 0);
    e->unitC.highBand[2] = 1;
    setBandDb(*e, 2, 0, 2, 1000.0, 3.0, 1.5);
    EXPECT_EQ(e->sideUnitIdle, 1);
}

TEST(BandDesign, LinkFollowsTheEnabledBandsOnly)
{
    auto e = makeStereoEngine(48000.0);
    enableBand(*e, 0);
    enableBand(*e, 1);
    setBandDb(*e, 0, 0, 2, 200.0, 4.0);
    setBandDb(*e, 1, 0, 2, 2000.0, -3.0);
    setBandDb(*e, 2, 0, 2, 5000.0, 6.0, 1.0, 1.4); // disabled and unbalanced
    EXPECT_EQ(e->linked, 1);
    setBandDb(*e, 1, 0, 2, 2000.0, -3.0, 1.0, 0.8);
    EXPECT_EQ(e->linked, 0);
}
