/*
 * Checks the six-band text that deresonate writes for peaked curves. The tests build curves of
 * sharp peaks, parse the output into attributes and read each band's frequency, gain and
 * on-switch. Together they cover the cut size, the low and high band groups, the frequency range,
 * the six-band limit, non-target bands, stereo flags and too-short input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "analysis/Deresonate.h"
#include "OperationTestSupport.h"

using namespace orv;

namespace
{
// Entry n - 1 is the frequency an unused band n keeps, so the tests can tell untouched bands from
// fitted ones.
const double kDefaults[6] = { 80.0, 120.0, 600.0, 1200.0, 4000.0, 6000.0 };

// A flat 0 dB curve with one resonance (dip, peak h dB above the dips, dip) per grid index.
std::vector<FrequencyLevel> resonances(const std::vector<std::pair<int, double>>& peaks)
{
    std::vector<FrequencyLevel> c;
    for (double f : optest::grid())
        c.push_back({ f, 0.0 });
    for (const auto& p : peaks)
    {
        // The peak stands p.second dB above its neighbours; for example, h = 5 gives -1, 4, -1 on
        // the 0 dB floor. p.first needs a grid point on each side.
        c[size_t(p.first - 1)].level = -1.0;
        c[size_t(p.first)].level = p.second - 1.0;
        c[size_t(p.first + 1)].level = -1.0;
    }
    return c;
}

// These are the target flags from optest::request(1.0), and later tests switch single flags from
// this starting set.
OperationTargetFlags allBands() { return OperationTargetFlags::fromRequest(optest::request(1.0)); }

struct Band
{
    double hz;
    double db;
    std::string on;
};

Band band(const std::map<std::string, std::string>& a, int i)
{
    const std::string n = std::to_string(i);
    // Reads band i's frequency, gain and on-switch from the attributes parsed out of deresonate's
    // text.
    return { optest::number(a, "bandFreq" + n), optest::number(a, "bandGain" + n), optest::text(a, "bandOn" + n) };
}
} // namespace

TEST(Deresonate, SinglePeakGoesToTheNearestGroupBand)
{
    // The 1 kHz point between two dips 10 dB below it.
    std::vector<FrequencyLevel> c;
    for (int k = 0; k < 50; ++k)
    {
        // The curve falls from -25 at k = 0 to -30 at k = 25, then rises 0.2 dB a point from k =
        // 29. Points 26 to 28 are then set to -25, -20, -25, a 5 dB peak over its dips.
        double v = k <= 25 ? -25.0 - k / 5.0 : -30.0 + (k - 29) * 0.2;
        if (k == 26 || k == 28)
            v = -25.0;
        if (k == 27)
            v = -20.0;
        c.push_back({ optest::grid()[size_t(k)], v });
    }
    ASSERT_NEAR(c[27].frequency, 1000.0, 1e-3);
    const auto a = optest::attributes(deresonate(c, 20.0, 20000.0, 0.5, allBands()));
    const Band b4 = band(a, 4);
    // The band takes the peak's grid frequency, written with two decimals.
    EXPECT_EQ(optest::text(a, "bandFreq4"), "1000.00");
    EXPECT_NEAR(b4.db, -5.0, 1e-9);
    EXPECT_EQ(b4.on, "On");
    // Every band but 4 keeps its default frequency, off at 0 dB, with the Bell shape and the Steep
    // II Q.
    for (int i : { 1, 2, 3, 5, 6 })
    {
        const Band b = band(a, i);
        EXPECT_NEAR(b.hz, kDefaults[i - 1], 0.01) << i;
        EXPECT_EQ(b.db, 0.0) << i;
        EXPECT_EQ(b.on, "Off") << i;
        EXPECT_EQ(optest::text(a, "bandShape" + std::to_string(i)), "Bell");
        EXPECT_EQ(optest::text(a, "bandQ" + std::to_string(i)), "Steep II");
    }
    EXPECT_EQ(optest::text(a, "centerFilterOn"), "Off");
    EXPECT_EQ(optest::text(a, "outGainParam"), "0.0");
}

TEST(Deresonate, PlacementLimitsAndRange)
{
    const std::vector<FrequencyLevel> monotone = [] {
        // The curve rises 1 dB a grid point and has no local peak, so no band is fitted.
        std::vector<FrequencyLevel> c;
        for (int k = 0; k < 50; ++k)
            c.push_back({ optest::grid()[size_t(k)], -40.0 + k });
        return c;
    }();
    // Grid points: 19 ~ 250 Hz, 22 ~ 420 Hz, 29 ~ 1.41 kHz, 38 ~ 6.7 kHz, 6 ~ 25 Hz, 48 ~ 38 kHz.
    struct Case
    {
        const char* name;
        std::vector<FrequencyLevel> curve;
        double lo, hi, amount;
        std::vector<std::pair<int, double>> expect; // band number, gain (others at 0 and off)
    };
    // In the cut case, amount 2 doubles the 5 dB peak to 10 dB, and the expectation holds the cut
    // at -8. In the range case, a 2 to 20 kHz range leaves out both the 420 Hz and the 1.4 kHz
    // peak.
    const Case cases[] = {
        { "monotone curve: defaults only", monotone, 20.0, 20000.0, 1.0, {} },
        { "cut limited to 8 dB", resonances({ { 29, 5.0 } }), 20.0, 20000.0, 2.0, { { 4, -8.0 } } },
        // 420 Hz lands in band 1 and 1.4 kHz in band 4; each group is then put in frequency order.
        { "low and high groups",
          resonances({ { 22, 4.0 }, { 29, 3.0 } }),
          20.0,
          20000.0,
          1.0,
          { { 2, -4.0 }, { 4, -3.0 } } },
        { "range excludes every candidate", resonances({ { 22, 4.0 }, { 29, 3.0 } }), 2000.0, 20000.0, 1.0, {} },
        { "very high only in the high group", resonances({ { 38, 3.0 } }), 20.0, 45000.0, 1.0, { { 6, -3.0 } } },
        { "very low only in the low group", resonances({ { 6, 3.0 } }), 5.0, 20000.0, 1.0, { { 1, -3.0 } } },
    };
    for (const Case& c : cases)
    {
        const auto a = optest::attributes(deresonate(c.curve, c.lo, c.hi, c.amount, allBands()));
        for (int i = 1; i <= 6; ++i)
        {
            // A band not named in expect must stay at 0 dB and off, at one of the default
            // frequencies.
            double gain = 0.0;
            for (const auto& e : c.expect)
                if (e.first == i)
                    gain = e.second;
            const Band b = band(a, i);
            EXPECT_NEAR(b.db, gain, 1e-9) << c.name << " band " << i;
            EXPECT_EQ(b.on, gain != 0.0 ? "On" : "Off") << c.name << " band " << i;
            if (gain == 0.0)
            {
                EXPECT_NE(std::find(std::begin(kDefaults), std::end(kDefaults), b.hz), std::end(kDefaults))
                    << c.name << " band " << i << " at " << b.hz;
            }
        }
    }
}

TEST(Deresonate, AtMostSixBandsStrongestFirstInFrequencyOrder)
{
    // Eight resonances; the two weakest (1 dB) must be left out.
    const auto curve = resonances(
        { { 6, 1.0 }, { 10, 6.0 }, { 14, 5.0 }, { 18, 4.0 }, { 30, 2.0 }, { 34, 3.0 }, { 38, 7.0 }, { 43, 1.0 } });
    // The 10 Hz to 40 kHz range admits all eight peaks, so only the six-band limit drops any.
    const auto a = optest::attributes(deresonate(curve, 10.0, 40000.0, 1.0, allBands()));
    // Indexes 6 and 43, the 1 dB peaks, are absent. The other six follow in ascending index, each
    // gain the negated peak height.
    const double expected[6][2] = {
        { 10, -6.0 }, { 14, -5.0 }, { 18, -4.0 }, { 30, -2.0 }, { 34, -3.0 }, { 38, -7.0 }
    };
    for (int i = 1; i <= 6; ++i)
    {
        const Band b = band(a, i);
        EXPECT_NEAR(b.hz, optest::grid()[size_t(expected[i - 1][0])], 0.01) << i;
        EXPECT_NEAR(b.db, expected[i - 1][1], 1e-9) << i;
    }
}

TEST(Deresonate, NonTargetsStereoFlagsAndShortCurves)
{
    OperationTargetFlags flags = allBands();
    // bands[3] is band 4, which would take the 1.41 kHz peak. The fit must move that peak to band
    // 5 and write no frequency for band 4.
    flags.bands[3] = false;
    flags.pan = true;
    const auto a = optest::attributes(deresonate(resonances({ { 29, 3.0 } }), 20.0, 20000.0, 1.0, flags));
    EXPECT_EQ(optest::text(a, "bandOn4"), "Off");
    EXPECT_EQ(a.count("bandFreq4"), 0u);
    EXPECT_NEAR(optest::number(a, "bandGain5"), -3.0, 1e-9); // the next free high band
    EXPECT_EQ(optest::text(a, "bandOn1"), "On");             // a stereo fit keeps every target band on

    // A curve of one point yields empty text.
    EXPECT_EQ(deresonate({ { 1000.0, 0.0 } }, 20.0, 20000.0, 1.0, allBands()), "");
}
