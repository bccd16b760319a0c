/*
 * Runs three threads against one LearnControllerData: an analyser that replaces the reference 2000
 * times, a learner that keeps reading the reference and the learned input and checks each curve is
 * whole, and the main thread, which cycles start, poll and stop and then swaps reference and
 * learned input one way or the other. The learner loops until the analyser has joined, so its
 * reads overlap the whole analyser run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "analysis/LearnControllerData.h"
#include "common/CurveFixtures.h"

using namespace orv;

// The file analysis thread writes the reference and the learn thread reads the learned input
// while the message thread changes both: no reader may ever see a half-written curve.
TEST(LearnControllerDataThreads, CurvesAreNeverTorn)
{
    LearnControllerData data;
    std::atomic<int> cacheEmptied{ 0 };
    data.setCacheInvalidator([&] { ++cacheEmptied; });
    std::atomic<bool> stop{ false };

    // A flat mono curve has every value and value1 equal to point 0's value, so a curve mixed from
    // two writes fails this check.
    auto uniform = [](const LearnCurve& c) {
        for (const LearnCurvePoint& p : c.points)
            if (p.value != c.points[0].value || p.value1 != c.points[0].value)
                return false;
        return true;
    };

    std::thread analyser([&] {
        for (int i = 0; i < 2000; ++i)
            data.setReference(curvefixture::flatMonoCurve(-double(i % 50)), false);
    });
    std::thread learner([&] {
        while (! stop)
        {
            LearnCurve c;
            if (data.getReference(c))
            {
                EXPECT_TRUE(uniform(c));
            }
            EXPECT_TRUE(uniform(data.getLearnedInput()));
        }
    });
    for (int i = 0; i < 500; ++i)
    {
        data.startLearning(nullptr);
        const LearnCurve polled = curvefixture::flatMonoCurve(-double(i % 30));
        data.pollLearning(polled);
        data.stopLearning(&polled);
        if (i % 3 == 0)
            data.setReferenceAsLearnedInput();
        else
            data.useLearnedInputAsReference();
    }
    analyser.join();
    stop = true;
    learner.join();
    // The invalidator must run more times than the analyser wrote a reference, so the main loop's
    // calls have to add to the count as well.
    EXPECT_GT(cacheEmptied.load(), 2000);
}
