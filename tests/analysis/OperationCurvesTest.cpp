/*
 * Checks OperationCurves::gather, which packs a LearnControllerData's learned input and reference
 * with their flags into an OperationInput for runOperation, and learnedInputWithEq, which adds an
 * equaliser curve to the learned input. The fixture wires the data's cache invalidator to clear
 * its OperationCache, so each reference change empties the cache. A threaded test swaps the
 * reference while operations run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "analysis/OperationCatalogue.h"
#include "analysis/OperationCurves.h"
#include "OperationTestSupport.h"

using namespace orv;

namespace
{
class OperationCurvesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Ties cached results to the current curves: any invalidation from data clears the whole
        // cache.
        data.setCacheInvalidator([this] { cache.clear(); });
    }

    void learn(double level)
    {
        // The level plus a sine of log frequency keeps the curve off flat; a level of -50 makes
        // the input too low, -20 does not.
        const LearnCurve c = optest::curveOf([level](double f) { return level + std::sin(std::log(f)); });
        data.startLearning(nullptr);
        data.stopLearning(&c);
    }

    LearnControllerData data;
    OperationCache cache;
};
} // namespace

TEST_F(OperationCurvesTest, GathersBothCurvesWithTheirFlags)
{
    const OperationRequest r = optest::request(0.5);
    // With no learned input yet, runOperation refuses with noLearnedInput.
    OperationInput in = OperationCurves::gather(data, 0, r, {});
    EXPECT_FALSE(in.hasLearnedInput);
    EXPECT_EQ(runOperation(in, cache).status, OperationStatus::noLearnedInput);

    learn(-50.0);
    in = OperationCurves::gather(data, 0, r, {});
    EXPECT_TRUE(in.inputTooLow);
    // A too-low input is refused the same way as a missing one.
    EXPECT_EQ(runOperation(in, cache).status, OperationStatus::noLearnedInput);

    learn(-20.0);
    in = OperationCurves::gather(data, 0, r, {});
    EXPECT_EQ(runOperation(in, cache).status, OperationStatus::noReference);

    data.setPinkNoiseReference(optest::grid());
    in = OperationCurves::gather(data, 0, r, optest::grid());
    EXPECT_TRUE(in.hasReference);
    EXPECT_TRUE(in.pinkReference);
    EXPECT_EQ(in.reference, LearnCurve::pinkNoise(optest::grid()));
    EXPECT_EQ(in.learned, data.getLearnedInput());
    EXPECT_EQ(runOperation(in, cache).status, OperationStatus::done);
    EXPECT_EQ(cache.size(), 1u);

    // A new reference empties the cache.
    EXPECT_TRUE(data.useLearnedInputAsReference());
    EXPECT_EQ(cache.size(), 0u);
}

TEST_F(OperationCurvesTest, PredictedOutputOnlyForReferenceOperations)
{
    const LearnCurve learned = optest::curveOf([](double f) { return -30.0 + f / 10000.0; });
    std::vector<double> eq(50, 2.5), out(50, 7.0);
    for (int o : { 1, 2, 3, 7 })
    {
        // Operations 1, 2, 3 and 7 use no reference: the call returns false and leaves out
        // unchanged.
        EXPECT_FALSE(OperationCurves::learnedInputWithEq(o, eq.data(), 50, learned, out.data())) << o;
        EXPECT_EQ(out, std::vector<double>(50, 7.0));
    }
    // A null eq or a count other than 50 also returns false.
    EXPECT_FALSE(OperationCurves::learnedInputWithEq(0, nullptr, 50, learned, out.data()));
    EXPECT_FALSE(OperationCurves::learnedInputWithEq(0, eq.data(), 49, learned, out.data()));
    ASSERT_TRUE(OperationCurves::learnedInputWithEq(5, eq.data(), 50, learned, out.data()));
    for (int k = 0; k < 50; ++k)
        EXPECT_DOUBLE_EQ(out[size_t(k)], learned[k].value + 2.5);
}

// The learn thread uses the cache while the panel replaces the reference; run under the
// thread sanitizer this shows the cache is never touched unguarded.
TEST_F(OperationCurvesTest, ReferenceChangesWhileOperationsRun)
{
    learn(-20.0);
    data.setPinkNoiseReference(optest::grid());
    std::atomic<bool> stop{ false };
    std::atomic<int> runs{ 0 };
    std::thread learnThread([&] {
        while (! stop)
        {
            // Alternates the two operations on even and odd run counts.
            const int o = runs % 2 == 0 ? OperationCatalogue::deresonate : OperationCatalogue::autoHighLowPass;
            const OperationOutcome out =
                runOperation(OperationCurves::gather(data, o, optest::request(0.5), {}), cache);
            EXPECT_EQ(out.status, OperationStatus::done);
            ++runs;
        }
    });
    // Makes at least 200 swaps and keeps going until the learn thread has finished 20 runs, so the
    // two threads overlap.
    for (int i = 0; i < 200 || runs < 20; ++i)
    {
        if (i % 2 == 0)
            data.setPinkNoiseReference(optest::grid());
        else
            data.useLearnedInputAsReference();
    }
    stop = true;
    learnThread.join();
    // The cache stays within its bound while stores and clears come from both threads.
    EXPECT_LE(cache.size(), OperationCache::kMaxEntries);
}
