/*
 * Checks fitMatchReference, which turns learned and reference points into one preset element text.
 * References are built from known equaliser bells through a TessalyMEngine, and the fitted bands
 * are read back from the text's attributes. Each case fits against a flat -20 dB input, so the
 * reference's shape is exactly the response to recover. Further cases cover amount scaling,
 * identical curves, loudness bounds, the center filter, narrow ranges, cancellation through an
 * exit callback and the pink-aware flag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "analysis/MatchReferenceFit.h"
#include "dsp/engine/TessalyMEngine.h"
#include "OperationTestSupport.h"

using namespace orv;

namespace
{
const double kRate = 96000.0;

// One bell to place on the engine: its band index, centre in Hz, gain in dB and a Q index passed
// straight to setBand.
struct Bell
{
    int band; // 0-based engine band
    double hz;
    double db;
    int q;
};

// The level of a flat -20 dB curve after an equaliser with these bells, measured through the
// engine's own response at another rate than the fit designs at.
LearnCurve shapedBy(const std::vector<Bell>& bells, double offsetDb = 0.0)
{
    // A fresh engine for each curve keeps bells from earlier cases out of the response.
    auto e = std::make_unique<TessalyMEngine<double>>();
    e->setSampleRate(kRate, 1.0);
    for (const Bell& b : bells)
    {
        e->switchBand(b.band, true);
        // dB to linear gain: 6 dB gives 10^0.3, about 1.995. setBand takes the frequency as b.hz /
        // kRate, a fraction of the rate.
        const double g = std::pow(10.0, b.db / 20.0);
        e->setBand(b.band, 0, b.q, b.hz / kRate, g, g, g, 1.0);
        e->updateLinkState();
    }
    ResponseGrid grid;
    std::vector<double> f = optest::grid();
    for (double& x : f)
        x = std::min(x, 0.45 * kRate); // keep clear of half the rate
    computeResponsePoints(grid, f.data(), int(f.size()), kRate);
    // Sized to the grid with every entry 1.0 before the engine's response is read into it.
    Response h(f.size(), 1.0);
    e->getResponse(grid, h, nullptr, true, false);
    LearnCurve c;
    for (int k = 0; k < LearnCurve::kPoints; ++k)
    {
        // Magnitude to dB on top of -20 dB: a response of 2 at a point gives about -20 + 6.02 =
        // -13.98 dB.
        const double v = -20.0 + offsetDb + 20.0 * std::log10(std::abs(h[size_t(k)]));
        // value, value1 and value2 take the level, value3 (the side) sits 10 dB below, and mono is
        // 0.
        c[k] = { v, v, v, v - 10.0, 0 };
    }
    return c;
}

LearnCurve flat(double db = -20.0)
{
    // curveOf maps every frequency to the same db, giving a flat curve.
    return optest::curveOf([db](double) { return db; });
}

// Band numbers here are 1-based, as in the attribute names, while Bell.band is 0-based, hence
// bands[b - 1].
OperationTargetFlags bandsOnly(std::initializer_list<int> bands)
{
    OperationTargetFlags f;
    for (int b : bands)
        f.bands[b - 1] = true;
    return f;
}

// Always fits over 20 Hz to 20 kHz with the pink flag false, and checks the call succeeded and
// produced a single ORVTessalyMWF element before parsing its attributes.
std::map<std::string, std::string> fit(const LearnCurve& learned, const LearnCurve& reference, double amount,
                                       const OperationTargetFlags& flags, bool loudness = false)
{
    std::string text;
    EXPECT_TRUE(
        fitMatchReference(20.0, 20000.0, amount, text, optest::pointsOf(learned, reference), loudness, false, flags));
    // rfind from position 0 only tests for a prefix: it returns 0 exactly when the text starts
    // with the tag.
    EXPECT_EQ(text.rfind("<ORVTessalyMWF ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "/>");
    return optest::attributes(text);
}
} // namespace

TEST(MatchReferenceFit, RecoversKnownBells)
{
    struct Case
    {
        const char* name;
        std::vector<Bell> bells;
        std::initializer_list<int> targets;
    };
    // Each target is the 1-based number of its bell's engine band, so band 3 is target 4.
    const Case cases[] = {
        { "one bell", { { 3, 1000.0, 6.0, 2 } }, { 4 } },
        { "cut", { { 4, 4000.0, -5.0, 2 } }, { 5 } },
        // With two bands the search may trade Q against gain a little.
        { "two bells", { { 1, 150.0, 4.0, 2 }, { 4, 4000.0, -5.0, 2 } }, { 2, 5 } },
    };
    for (const Case& c : cases)
    {
        const auto a = fit(flat(), shapedBy(c.bells), 1.0, bandsOnly(c.targets));
        for (const Bell& b : c.bells)
        {
            const std::string n = std::to_string(b.band + 1);
            // log2 of the frequency ratio is the error in octaves; 0.2 allows about a fifth of an
            // octave either way.
            EXPECT_NEAR(std::log2(optest::number(a, "bandFreq" + n) / b.hz), 0.0, 0.2) << c.name << " band " << n;
            // Gain is allowed 0.6 dB with one bell and 1.1 dB with two, since two bands may trade
            // Q against gain.
            EXPECT_NEAR(optest::number(a, "bandGain" + n), b.db, c.bells.size() == 1 ? 0.6 : 1.1)
                << c.name << " band " << n;
            if (c.bells.size() == 1)
            {
                EXPECT_EQ(optest::text(a, "bandQ" + n), "Normal") << c.name << " band " << n;
            }
            EXPECT_EQ(optest::text(a, "bandShape" + n), "Bell") << c.name << " band " << n;
            EXPECT_EQ(optest::text(a, "bandOn" + n), "On") << c.name << " band " << n;
        }
        // Band 1 is never a target in these cases, so it must be off and write no frequency
        // attribute.
        EXPECT_EQ(optest::text(a, "bandOn1"), "Off");
        EXPECT_EQ(a.count("bandFreq1"), 0u);
        EXPECT_EQ(optest::text(a, "centerFilterOn"), "Off");
        EXPECT_EQ(optest::text(a, "autoGainParam"), "On");
        EXPECT_EQ(optest::text(a, "outGainParam"), "0.00");
        EXPECT_EQ(optest::text(a, "highPassOn"), "Off");
        EXPECT_EQ(optest::text(a, "lpBypassParam"), "Off");
        EXPECT_EQ(optest::text(a, "bandStereoWidth3"), "0.0");
        EXPECT_EQ(optest::text(a, "outBalanceParam"), "0.0");
    }
}

TEST(MatchReferenceFit, AmountScalesAndMirrors)
{
    const LearnCurve reference = shapedBy({ { 3, 1000.0, 6.0, 2 } });
    struct Case
    {
        double amount;
        double gain;
        double tolerance;
    };
    // Amount 0.5 halves the 6 dB bell to 3 dB and -1 mirrors it to -6 dB; with amount 2 the gain
    // must come out at exactly 8 dB, not 12.
    for (const Case& c :
         { Case{ 0.0, 0.0, 0.0 }, Case{ 0.5, 3.0, 0.4 }, Case{ -1.0, -6.0, 0.6 }, Case{ 2.0, 8.0, 0.0 } })
    {
        const auto a = fit(flat(), reference, c.amount, bandsOnly({ 4 }));
        EXPECT_NEAR(optest::number(a, "bandGain4"), c.gain, c.tolerance) << "amount " << c.amount;
        // At amount 0 only the switch is checked, since the frequency of a band that is off is not
        // tested.
        if (c.amount != 0.0)
            EXPECT_NEAR(std::log2(optest::number(a, "bandFreq4") / 1000.0), 0.0, 0.25) << "amount " << c.amount;
        else
            EXPECT_EQ(optest::text(a, "bandOn4"), "Off");
    }
}

TEST(MatchReferenceFit, IdenticalCurvesSwitchBandsOffAndLoudnessIsBounded)
{
    // A flat learned curve against the same flat reference leaves nothing to correct, so all six
    // bands report 0 gain and stay off.
    const auto same = fit(flat(), flat(), 1.0, bandsOnly({ 1, 2, 3, 4, 5, 6 }));
    for (int i = 1; i <= 6; ++i)
    {
        EXPECT_EQ(optest::number(same, "bandGain" + std::to_string(i)), 0.0) << i;
        EXPECT_EQ(optest::text(same, "bandOn" + std::to_string(i)), "Off") << i;
    }

    struct Case
    {
        double referenceDb;
        double outGain;
    };
    // With loudness on, the out gain follows the level difference against -20 dB: -14 gives +6 and
    // -26 gives -6, while 30 dB up or down stops at +12 or -12.
    for (const Case& c : { Case{ -14.0, 6.0 }, Case{ -26.0, -6.0 }, Case{ 10.0, 12.0 }, Case{ -50.0, -12.0 } })
    {
        const auto a = fit(flat(), flat(c.referenceDb), 1.0, bandsOnly({ 4 }), true);
        EXPECT_NEAR(optest::number(a, "outGainParam"), c.outGain, 0.05) << c.referenceDb;
    }
}

TEST(MatchReferenceFit, CenterFilterAndTooFewPoints)
{
    // No band is a target, so only the center filter can follow the tilt.
    OperationTargetFlags flags = bandsOnly({});
    flags.centerFilter = true;
    // A broad tilt is the center filter's work; with no band to help it must come on.
    const LearnCurve tilted = optest::curveOf([](double f) { return -20.0 + 2.0 * std::log2(f / 1000.0); });
    const auto a = fit(flat(), tilted, 1.0, flags);
    EXPECT_EQ(optest::text(a, "centerFilterOn"), "On");
    // The amount must be at least 0.05 and at most 4 in magnitude.
    EXPECT_GE(std::fabs(optest::number(a, "centerFilterAmount")), 0.05);
    EXPECT_LE(std::fabs(optest::number(a, "centerFilterAmount")), 4.0);

    // A range holding one curve point gives no result at all.
    std::string text = "stale";
    // 990 to 1010 Hz holds a single grid point: the call still returns true but overwrites "stale"
    // with an empty text.
    EXPECT_TRUE(
        fitMatchReference(990.0, 1010.0, 1.0, text, optest::pointsOf(flat(), tilted), false, false, bandsOnly({ 4 })));
    EXPECT_EQ(text, "");

    // Two points for six bands: segments without points of their own still start inside the
    // range, and every band stays within its frequency bounds.
    ASSERT_TRUE(fitMatchReference(900.0, 1300.0, 1.0, text, optest::pointsOf(flat(), tilted), false, false,
                                  bandsOnly({ 1, 2, 3, 4, 5, 6 })));
    const auto few = optest::attributes(text);
    for (int i = 1; i <= 6; ++i)
    {
        const double hz = optest::number(few, "bandFreq" + std::to_string(i));
        // Bands 1 to 3 must lie within 20 Hz to 5 kHz and bands 4 to 6 within 200 Hz to 40 kHz;
        // the small margins allow for rounding in the text.
        EXPECT_GE(hz, i <= 3 ? 19.99 : 199.99) << i;
        EXPECT_LE(hz, i <= 3 ? 5000.01 : 40000.01) << i;
    }
}

TEST(MatchReferenceFit, ExitRequestStopsTheSearch)
{
    int asked = 0;
    std::string text;
    // The exit callback answers true on its third call; the fit then returns false with an empty
    // text, and asked being exactly 3 shows it was not called again.
    EXPECT_FALSE(fitMatchReference(20.0, 20000.0, 1.0, text,
                                   optest::pointsOf(flat(), shapedBy({ { 3, 1000.0, 6.0, 2 } })), false, false,
                                   bandsOnly({ 1, 2, 3, 4, 5, 6 }), [&asked] { return ++asked > 2; }));
    EXPECT_EQ(text, "");
    EXPECT_EQ(asked, 3);
}

TEST(MatchReferenceFit, PinkReferenceDoesNotChaseTheMissingTop)
{
    // An input that stops at 8 kHz against pink noise: matched literally the top band would
    // boost what the input simply lacks.
    const LearnCurve learned =
        optest::curveOf([](double f) { return f > 8000.0 ? -20.0 - 24.0 * std::log2(f / 8000.0) : -20.0; });
    const LearnCurve pink = LearnCurve::pinkNoise(optest::grid());
    std::string literal, pinkAware;
    ASSERT_TRUE(fitMatchReference(20.0, 20000.0, 1.0, literal, optest::pointsOf(learned, pink), false, false,
                                  bandsOnly({ 6 })));
    // The two calls differ only in the seventh argument, which is true here and false for the
    // literal fit.
    ASSERT_TRUE(fitMatchReference(20.0, 20000.0, 1.0, pinkAware, optest::pointsOf(learned, pink), false, true,
                                  bandsOnly({ 6 })));
    // The literal fit boosts band 6 by more than 3 dB to follow the missing top; the pink-aware
    // fit does not boost it at all.
    EXPECT_GT(optest::number(optest::attributes(literal), "bandGain6"), 3.0);
    EXPECT_LE(optest::number(optest::attributes(pinkAware), "bandGain6"), 0.0);
}
