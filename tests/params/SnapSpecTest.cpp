/*
 * Tests how `setSnapSpec` turns a snap spec into the list `getSnapPoints` returns. It covers the
 * comma list form, the colon range form with its step suffixes, octave spacing for frequency
 * ranges, the cap on hand-edited specs and the default points. Each case builds a fresh plain,
 * decibel or frequency parameter, sets one spec and compares the resulting points with a fixed
 * list.
 */
#include <gtest/gtest.h>

#include "params/DecibelParameter.h"
#include "params/FrequencyParameter.h"

#include <cmath>
#include <vector>

using namespace orv;

namespace
{
// The plain parameter most cases use: its points run from -8 to 8, so -8 is the minimum the list
// form puts in front and 8 the maximum it appends.
Parameter plainGain() { return Parameter("g", "", "", 1, "", 0, -8.0, 8.0, 0.0); }

// The count is checked with ASSERT first, so the loop never indexes past a shorter list; `what`
// names the spec in any failure.
void expectPoints(const Parameter& p, const std::vector<double>& expected, const char* what)
{
    const auto& points = p.getSnapPoints();
    ASSERT_EQ(points.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(points[i], expected[i], 1e-9) << what << " point " << i;
}
} // namespace

TEST(SnapSpec, ListFormAddsMinBeforeAReadableFirstEntryAndMaxAtTheEnd)
{
    struct Case
    {
        const char* spec;
        std::vector<double> points;
    };
    // Worked case: "0,3,6" has a readable first entry, so -8 goes in front and 8 is appended,
    // giving {-8,0,3,6,8}. "x,3" skips the unreadable entry and gets only the appended 8.
    const Case cases[] = {
        { "0,3,6", { -8, 0, 3, 6, 8 } },
        { "8,0", { -8, 8, 0, 8 } }, // no sorting, no de-duplication
        { "", { 8 } },
        { "x,3", { 3, 8 } }, // min only in front of a readable first entry
        { "-8, 1,5 ,8", { -8, 1, 5, 8 } },
        { "nan,inf", { 8 } },
    };
    for (const auto& c : cases)
    {
        Parameter p = plainGain();
        p.setSnapSpec(c.spec);
        expectPoints(p, c.points, c.spec);
    }

    // A maximum of 0 is the "last point" of an empty list, so nothing is added.
    Parameter cut("c", "", "", 0, "", 0, -10.0, 0.0, 0.0);
    cut.setSnapSpec("bogus");
    EXPECT_TRUE(cut.getSnapPoints().empty());
}

TEST(SnapSpec, RangeFormSteps)
{
    Parameter unit("u", "", "", 2, "", 0, 0.0, 1.0, 0.0);
    unit.setSnapSpec(":0:1:10S");
    ASSERT_EQ(unit.getSnapPoints().size(), 10u) << "the eleventh single-precision position passes 1";
    EXPECT_NEAR(unit.getSnapPoints().back(), 0.9, 1e-6);

    unit.setSnapSpec(":0:1:0.1L");
    ASSERT_EQ(unit.getSnapPoints().size(), 11u);
    EXPECT_LT(unit.getSnapPoints().back(), 1.0);

    std::vector<double> integers;
    for (int i = -8; i <= 8; ++i)
        integers.push_back(i);
    Parameter plain = plainGain();
    plain.setSnapSpec(":::");
    expectPoints(plain, integers, "plain :::");

    DecibelParameter db("d", "", 1, 0, -8.0, 8.0, 0.0); // steps on the (linear) normalised axis
    db.setSnapSpec(":::");
    ASSERT_EQ(db.getSnapPoints().size(), 17u);
    // The looser tolerance allows for the values passing through the normalised axis.
    for (size_t i = 0; i < integers.size(); ++i)
        EXPECT_NEAR(db.getSnapPoints()[i], integers[i], 1e-5);

    plain.setSnapSpec(":4:-4:1");
    EXPECT_TRUE(plain.getSnapPoints().empty()) << "lo above hi gives nothing, not even min and max";
}

TEST(SnapSpec, FrequencyRangeIsEquallySpacedInOctaves)
{
    FrequencyParameter f("f", "", 0, "", 0, 20.0, 20000.0, 1000.0);
    f.setSnapSpec(":20:20000:30S");
    const auto& points = f.getSnapPoints();
    ASSERT_GE(points.size(), 30u);
    ASSERT_LE(points.size(), 31u);
    // 20 Hz to 20000 Hz is a factor of 1000 in 30 steps, so neighbouring points differ by
    // 1000^(1/30), about 1.259. The endpoint may or may not land, so 30 or 31 points are accepted.
    const double ratio = std::pow(1000.0, 1.0 / 30.0);
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_NEAR(points[i] / points[i - 1], ratio, 1e-4);

    // "1k" is read as 1000, which the first point shows.
    f.setSnapSpec(":1k:2k:2S");
    ASSERT_FALSE(f.getSnapPoints().empty());
    EXPECT_NEAR(f.getSnapPoints().front(), 1000.0, 1e-3);
}

TEST(SnapSpec, HandEditedSpecsCannotRunAwayOrExplode)
{
    // Each of these would loop for ever or allocate without bound if taken literally.
    const char* specs[] = {
        ":0:1:-0.1L", ":0:1:-3S", ":-8:8:1e-12L", ":0:0:5S", ":8:8:", ":-8:8:100000S", ":-8:8:1e-9",
    };
    for (const char* spec : specs)
    {
        Parameter p = plainGain();
        p.setSnapSpec(spec);
        // Both parameter kinds must keep every spec within the shared cap.
        EXPECT_LE(p.getSnapPoints().size(), (size_t) Parameter::kMaxSnapPoints) << spec;

        DecibelParameter db("d", "", 1, 0, -8.0, 8.0, 0.0);
        db.setSnapSpec(spec);
        EXPECT_LE(db.getSnapPoints().size(), (size_t) Parameter::kMaxSnapPoints) << spec;
    }

    // A still dense but sane count is honoured.
    Parameter dense = plainGain();
    dense.setSnapSpec(":-8:8:1000S");
    // 1000 steps across -8..8 give 1001 points, both ends included, which is still under the cap.
    EXPECT_EQ(dense.getSnapPoints().size(), 1001u);
}

TEST(SnapSpec, DefaultPointsUseNiceSteps)
{
    Parameter gain = plainGain();
    gain.setDefaultSnapPoints();
    expectPoints(gain, { -8, -6, -4, -2, 0, 2, 4, 6, 8 }, "gain");

    FrequencyParameter f("f", "", 0, "", 0, 20.0, 20000.0, 1000.0);
    f.setDefaultSnapPoints();
    expectPoints(f, { 20, 40, 80, 159, 318, 635, 1267, 2500, 5100, 10100, 20000 }, "frequency");
}
