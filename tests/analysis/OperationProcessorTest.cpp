/*
 * Checks runOperation end to end: refusals when the input or reference is missing, one element
 * text for each operation, cached repeats, width handling, cancellation and the fallback to the
 * grid frequencies. Each test builds its OperationInput from input(), which pairs a bumpy learned
 * curve with a gently tilted reference over the standard grid, with loudness matching and the
 * center filter on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/OperationCatalogue.h"
#include "analysis/OperationProcessor.h"
#include "OperationTestSupport.h"

using namespace orv;

namespace
{
LearnCurve bumpy()
{
    // Two sinusoids in log2 frequency around -20 dB give peaks and dips across the grid, so each
    // operation has something to act on.
    return optest::curveOf(
        [](double f) { return -20.0 + 3.0 * std::sin(std::log2(f) * 1.7) + 1.5 * std::cos(std::log2(f) * 3.1); });
}

class OperationProcessorTest : public ::testing::Test
{
protected:
    OperationInput input(int operation, double amount = 0.5)
    {
        OperationInput in;
        in.operation = operation;
        // The given amount with all six bands and the center filter as targets; matchLoudness is
        // then switched on.
        in.request = optest::request(amount, true);
        in.request[OperationRequest::matchLoudness] = 1.0;
        in.learned = bumpy();
        in.hasLearnedInput = true;
        // -18 dB at 1 kHz, falling 0.75 dB per octave.
        in.reference = optest::curveOf([](double f) { return -18.0 - 3.0 * std::log2(f / 1000.0) / 4.0; }, 8.0);
        in.hasReference = true;
        in.frequencies = optest::grid();
        return in;
    }
    OperationCache cache;
};
} // namespace

TEST_F(OperationProcessorTest, RefusesWithoutInputOrReference)
{
    OperationInput in = input(OperationCatalogue::deresonate);
    in.hasLearnedInput = false;
    EXPECT_EQ(runOperation(in, cache).status, OperationStatus::noLearnedInput);
    in.hasLearnedInput = true;
    in.inputTooLow = true;
    // A too-low input is refused like a missing one, and refusals store nothing in the cache.
    EXPECT_EQ(runOperation(in, cache).status, OperationStatus::noLearnedInput);
    EXPECT_EQ(cache.size(), 0u);

    for (int o : { 0, 4, 5, 6 })
    {
        OperationInput r = input(o);
        r.hasReference = false;
        const OperationOutcome out = runOperation(r, cache);
        EXPECT_EQ(out.status, OperationStatus::noReference) << o;
        EXPECT_EQ(out.text, "");
        // Every refusal status has a non-empty message from operationStatusText.
        EXPECT_FALSE(operationStatusText(out.status).empty());
    }
    // Operations that need no reference run without one.
    OperationInput d = input(OperationCatalogue::deresonate);
    d.hasReference = false;
    EXPECT_EQ(runOperation(d, cache).status, OperationStatus::done);

    // The separator entry ends as noResult with no text.
    const OperationOutcome separator = runOperation(input(OperationCatalogue::separator), cache);
    EXPECT_EQ(separator.status, OperationStatus::noResult);
    EXPECT_EQ(separator.text, "");
}

TEST_F(OperationProcessorTest, EveryOperationGivesAnElementAndRepeatsComeFromTheCache)
{
    for (int o : { 0, 1, 2, 4, 5, 6 })
    {
        const OperationOutcome first = runOperation(input(o), cache);
        ASSERT_EQ(first.status, OperationStatus::done) << o;
        EXPECT_FALSE(first.fromCache);
        EXPECT_EQ(first.text.front(), '<');
        EXPECT_EQ(first.text.substr(first.text.size() - 2), "/>");
        // The same input builds an equal key, so the second run comes from the cache with
        // identical text.
        const OperationOutcome again = runOperation(input(o), cache);
        EXPECT_TRUE(again.fromCache) << o;
        EXPECT_EQ(again.text, first.text);
    }
    // A changed curve is a different key.
    OperationInput changed = input(1);
    // Half a dB at one point is enough to change the key.
    changed.learned[20].value += 0.5;
    EXPECT_FALSE(runOperation(changed, cache).fromCache);
}

TEST_F(OperationProcessorTest, WidthNeedsASideSignal)
{
    OperationInput in = input(OperationCatalogue::widthMatch);
    for (LearnCurvePoint& p : in.learned.points)
        p.value3 = -61.0;
    const auto a = optest::attributes(runOperation(in, cache).text);
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(optest::text(a, "bandStereoWidth" + std::to_string(i)), "0.0") << i;
    EXPECT_EQ(a.count("lfElliptical"), 0u);

    in.operation = OperationCatalogue::panWidthMatch;
    const auto b = optest::attributes(runOperation(in, cache).text);
    EXPECT_EQ(optest::text(b, "lfElliptical"), "Off");
    EXPECT_EQ(optest::text(b, "outWidthParam"), "0.00");
}

TEST_F(OperationProcessorTest, ExitRequestCancelsWithoutCaching)
{
    // An exit callback that always answers true cancels at once; nothing is cached, so the next
    // run computes afresh.
    const OperationOutcome out = runOperation(input(OperationCatalogue::panWidthMatch), cache, [] { return true; });
    EXPECT_EQ(out.status, OperationStatus::cancelled);
    EXPECT_EQ(out.text, "");
    EXPECT_FALSE(runOperation(input(OperationCatalogue::panWidthMatch), cache).fromCache);
}

TEST_F(OperationProcessorTest, MissingFrequenciesFallBackToTheGrid)
{
    OperationInput in = input(OperationCatalogue::deresonate);
    const std::string withGrid = runOperation(in, cache).text;
    cache.clear();
    // The cache was cleared first, so this run is recomputed; with no frequencies its text must
    // equal the one made with the grid.
    in.frequencies.clear();
    EXPECT_EQ(runOperation(in, cache).text, withGrid);
}
