/*
 * Tests the learn controller through LearnTestHost, which records the commands the controller
 * sends, answers them from its statistics curve, and can be told to withhold replies. Each test
 * builds one or two hosts, sets their statistics, and drives learning with startLearning and
 * stopLearning. It then checks the controller's getters, the registry, and what other instances
 * see. Polled replies reach the controller only after the host's serviceRequests pass, so the
 * order of those calls matters.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "LearnTestHost.h"
#include "analysis/juce/LearnControllerRegistry.h"
#include "common/TestEnvironment.h"

using namespace orv;

using learntest::flatCurve;
using learntest::LearnTestHost;

namespace
{
// Collects the first member of each recorded command, in the order sent, so tests can compare the
// sequence of command ids.
std::vector<int> commandIds(const LearnTestHost& p)
{
    std::vector<int> ids;
    for (const auto& c : p.commands)
        ids.push_back(c.first);
    return ids;
}

// Calls one of the controller's const getters through a member pointer, filling a buffer of 50
// points, which is the curve point count. The buffer starts zero-filled, so a getter that writes
// nothing shows zeros.
std::vector<double> values(LearnController& c, void (LearnController::*get)(double*) const)
{
    std::vector<double> out(50, 0.0);
    (c.*get)(out.data());
    return out;
}
} // namespace

TEST(LearnController, LivesInTheRegistryAndStartsNoThread)
{
    // The host lives on the heap so that reset can destroy it partway through the test. That shows
    // destruction removes the controller from the registry and from the other instance's list of
    // names.
    auto p = std::make_unique<LearnTestHost>();
    LearnController* c = &p->controller;
    EXPECT_TRUE(LearnControllerRegistry::get().contains(c));
    EXPECT_EQ(c->getThreadName(), "learn");
    EXPECT_FALSE(c->isThreadRunning());
    EXPECT_FALSE(c->isBusy());
    EXPECT_TRUE(c->getOtherInstanceNames().isEmpty()); // alone in the host

    auto other = std::make_unique<LearnTestHost>();
    // Each of the two hosts lists only the other one, never itself.
    EXPECT_EQ(c->getOtherInstanceNames(), juce::StringArray(other->getInstanceName()));
    EXPECT_EQ(other->controller.getOtherInstanceNames(), juce::StringArray(p->getInstanceName()));

    c->getOperationSettings().set("Operation", "2");
    EXPECT_EQ(c->getOperationSettings()["operation"], "2"); // keys ignore case

    p.reset();
    EXPECT_FALSE(LearnControllerRegistry::get().contains(c));
    EXPECT_TRUE(other->controller.getOtherInstanceNames().isEmpty());
}

// Alt limits the start to this instance; stopping always reaches every instance. Only the
// instances that learned offer their learn data to others.
TEST(LearnController, StartAndStopReachTheInstances)
{
    // Runs the same checks for a start sent to every instance and for a start limited to this one.
    // Only b's learning state and a's view of b's data differ between the two runs.
    for (const bool thisOnly : { false, true })
    {
        SCOPED_TRACE(thisOnly ? "this instance only" : "every instance");
        LearnTestHost a, b;
        a.statistics = flatCurve(-12.0);
        a.controller.startLearning(thisOnly);
        // Starting sends commands 0 and 1 to this instance's host, in that order.
        EXPECT_EQ(commandIds(a), (std::vector<int>{ 0, 1 }));
        EXPECT_TRUE(a.learning);
        EXPECT_EQ(b.learning, ! thisOnly);
        EXPECT_TRUE(a.controller.isLearning());
        // b holds a's learn data in both runs, even when b itself was not started.
        EXPECT_TRUE(b.controller.hasPluginInstanceLearnData(a.getInstanceName()));
        EXPECT_FALSE(a.controller.hasLearnedInput());
        // The reply at the start is the frame the statistics restarted from.
        EXPECT_EQ(values(a.controller, &LearnController::getLearnedInputCurve), std::vector<double>(50, -12.0));

        // Changing the statistics before the stop lets the test tell the curve taken at the stop
        // (-18) from the one taken at the start (-12).
        a.statistics = flatCurve(-18.0);
        a.controller.stopLearning();
        EXPECT_FALSE(a.learning);
        EXPECT_FALSE(b.learning);
        ASSERT_FALSE(b.commands.empty());
        // The last command b receives converts to false, which stops b even when the start left it
        // alone.
        EXPECT_FALSE(bool(b.commands.back().second));
        EXPECT_TRUE(a.controller.hasLearnedInput());
        EXPECT_FALSE(a.controller.isLearning());
        EXPECT_EQ(values(a.controller, &LearnController::getLearnedInputCurve), std::vector<double>(50, -18.0));

        EXPECT_TRUE(b.controller.hasPluginInstanceLearnData(a.getInstanceName()));
        // a gets b's data only when b learned too.
        EXPECT_EQ(a.controller.hasPluginInstanceLearnData(b.getInstanceName()), ! thisOnly);
        EXPECT_FALSE(a.controller.hasPluginInstanceLearnData("no such instance"));
    }
}

TEST(LearnController, StopJudgesTheFinalReply)
{
    struct Case
    {
        double level;
        bool answered;
        bool tooLow;
    };
    // Without a reply at the stop the curve from the start is judged.
    for (const Case c : { Case{ -40.0, true, false }, Case{ -40.01, true, true }, Case{ -60.0, false, false } })
    {
        LearnTestHost p;
        p.statistics = flatCurve(-30.0);
        p.controller.startLearning(true);
        // The level at the stop decides: -40 passes and -40.01 is too low, so -40 itself is
        // accepted. At -60 with no reply, the start curve at -30 is judged instead, so it is not
        // too low.
        p.statistics = flatCurve(c.level);
        p.answerLearnedCurve = c.answered;
        p.controller.stopLearning();
        EXPECT_EQ(p.controller.isInputTooLow(), c.tooLow) << c.level;
        // In every case useLearnedInputAsReference is expected to be the negation of
        // isInputTooLow.
        EXPECT_EQ(p.controller.useLearnedInputAsReference(), ! c.tooLow) << c.level;
    }
}

// A poll takes the learned curve only once the editor's service pass has fetched it, and asks
// for the replies of the next pass (the equaliser curve only for reference operations).
TEST(LearnController, PollUsesReadyRepliesAndAsksForTheNext)
{
    LearnTestHost p;
    OrvanelTemplateLearnController& c = p.controller;
    p.statistics = flatCurve(-20.0);
    c.startLearning(true);

    std::vector<double> spectrum(400, 0.0), live(50, 0.0);
    // Before any service pass nothing is ready, so both getters report false.
    EXPECT_FALSE(c.getDisplaySpectrum(spectrum.data()));
    EXPECT_FALSE(c.getLiveCurve(live.data()));

    c.pollLearning(1); // takes the reply from the start, then asks again
    // Ids 5, 9 and 10 are requested on each poll, while 12 is requested when polling operation 0
    // but not operation 1.
    for (int id : { 5, 9, 10 })
        EXPECT_TRUE(p.isRequested(id)) << id;
    EXPECT_FALSE(p.isRequested(12));
    c.pollLearning(0);
    EXPECT_TRUE(p.isRequested(12));

    p.statistics = flatCurve(-10.0);
    c.pollLearning(1); // nothing fetched yet
    EXPECT_EQ(values(c, &LearnController::getLearnedInputCurve), std::vector<double>(50, -20.0));

    // The service pass answers the pending requests: the host's spectrum is flat at -30, its live
    // curve at -25, and the next poll takes the -10 statistics.
    p.serviceRequests();
    EXPECT_TRUE(c.getDisplaySpectrum(spectrum.data()));
    EXPECT_EQ(spectrum, std::vector<double>(400, -30.0));
    EXPECT_TRUE(c.getLiveCurve(live.data()));
    EXPECT_EQ(live, std::vector<double>(50, -25.0));
    c.pollLearning(1);
    EXPECT_EQ(values(c, &LearnController::getLearnedInputCurve), std::vector<double>(50, -10.0));

    // Stopped: polls no longer move the learned input.
    c.stopLearning();
    p.statistics = flatCurve(-5.0);
    // Two full service-and-poll rounds after the stop confirm that no late reply moves the curve
    // from -10.
    p.serviceRequests();
    c.pollLearning(1);
    p.serviceRequests();
    c.pollLearning(1);
    EXPECT_EQ(values(c, &LearnController::getLearnedInputCurve), std::vector<double>(50, -10.0));
}

TEST(LearnController, SynchronousGettersAndLimits)
{
    LearnTestHost p;
    OrvanelTemplateLearnController& c = p.controller;
    std::vector<double> display(400, 0.0), curve(50, 0.0);
    // Frequency getters answer from the host without a poll: 400 display points all at 1000 Hz,
    // and the 50 grid frequencies of LearnCurve.
    EXPECT_TRUE(c.getDisplayFrequencies(display.data()));
    EXPECT_EQ(display, std::vector<double>(400, 1000.0));
    EXPECT_TRUE(c.getCurveFrequencies(curve.data()));
    EXPECT_EQ(curve, LearnCurve::gridFrequencies());
    EXPECT_EQ(c.getDisplayPointCount(), 400);
    EXPECT_EQ(c.getCurvePointCount(), 50);

    // A band-limited input: the limits land near its edges.
    p.statistics = learntest::curveOf([](double f) { return f < 60.0 || f > 12000.0 ? -90.0 : -20.0; });
    c.startLearning(true);
    c.stopLearning();
    double low = 0.0, high = 0.0;
    // The input sits at -20 between 60 Hz and 12 kHz and at -90 outside, so the estimated limits
    // must fall inside wide windows around those edges.
    c.estimateLearnedInputLimits(low, high);
    EXPECT_GT(low, 40.0);
    EXPECT_LT(low, 200.0);
    EXPECT_GT(high, 8000.0);
    EXPECT_LT(high, 30000.0);

    // Once the host stops answering frequency requests, the getter reports false.
    p.answerFrequencies = false;
    EXPECT_FALSE(c.getCurveFrequencies(curve.data()));
}

TEST(LearnController, LearnedInputWithEqNeedsAFreshEqCurve)
{
    LearnTestHost p;
    OrvanelTemplateLearnController& c = p.controller;
    p.statistics = flatCurve(-20.0);
    c.startLearning(true);
    c.stopLearning();

    std::vector<double> out(50, 7.0);
    // Right after learning there is no equaliser curve yet, so the prediction fails.
    EXPECT_FALSE(c.getLearnedInputWithEq(0, out.data()));
    c.requestEqCurveUpdate();
    // The request goes out at once as the latest command, and its reply arrives only through the
    // poll and service pass that follow.
    EXPECT_EQ(commandIds(p).back(), orv::DataCommand::RequestEqCurve);
    c.pollLearning(0);
    p.serviceRequests();
    EXPECT_FALSE(c.getLearnedInputWithEq(1, out.data())); // Deresonate draws no prediction
    // The failed call leaves the buffer untouched at 7.
    EXPECT_EQ(out, std::vector<double>(50, 7.0));
    EXPECT_TRUE(c.getLearnedInputWithEq(4, out.data()));
    // For operation 4, the -20 learned input combined with the host's equaliser curve gives -17 at
    // every point.
    EXPECT_EQ(out, std::vector<double>(50, -17.0));
}

TEST(LearnController, ReferenceFromAnotherInstance)
{
    LearnTestHost a, b;
    // A rising curve, so a copied reference can be told apart point by point from a flat one.
    b.statistics = learntest::curveOf([](double f) { return -30.0 + std::log10(f); });
    // Called once up front, so the check after the copy reflects only what
    // setReferenceFromInstance did.
    a.controller.referenceChanged(true);

    EXPECT_FALSE(a.controller.setReferenceFromInstance("no such instance"));
    b.answerLearnedCurve = false;
    // An instance that withholds its learned curve gives no reference.
    EXPECT_FALSE(a.controller.setReferenceFromInstance(b.getInstanceName()));
    EXPECT_FALSE(a.controller.hasReference());

    b.answerLearnedCurve = true;
    ASSERT_TRUE(a.controller.setReferenceFromInstance(b.getInstanceName()));
    EXPECT_TRUE(a.controller.hasReference());
    EXPECT_TRUE(a.controller.referenceChanged(true));
    LearnCurve reference;
    ASSERT_TRUE(a.controller.getData().getReference(reference));
    // The stored reference equals b's statistics exactly and is not marked as pink noise.
    EXPECT_EQ(reference, b.statistics);
    EXPECT_FALSE(a.controller.getData().isPinkNoiseReference());
}

// Another instance whose learned curve holds a level no curve holds (its input blew up, or the
// reply is damaged) gives no reference: the one there was stays, unannounced.
TEST(LearnController, AnotherInstancesCurveWithALevelNoCurveHoldsIsNoReference)
{
    for (const double bad :
         { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e30, 567.0, -1e300 })
    {
        SCOPED_TRACE(bad);
        LearnTestHost a, b;
        a.controller.setPinkNoiseReference();
        a.controller.referenceChanged(true);
        b.statistics = flatCurve(-20.0);
        // A single point's value2 is corrupted. Each bad value, including the finite 567 and
        // -1e300, must reject the whole curve.
        b.statistics[33].value2 = bad;
        EXPECT_FALSE(a.controller.setReferenceFromInstance(b.getInstanceName()));
        EXPECT_TRUE(a.controller.getData().isPinkNoiseReference());
        // No change is reported, so the pink-noise reference stays without an announcement.
        EXPECT_FALSE(a.controller.referenceChanged(false));
    }
}

// Saving and loading go through the host's curve frequencies; a file written from the
// pink-noise reference comes back as the same curve, no longer marked as pink noise.
TEST(LearnController, ReferenceFilesRoundTrip)
{
    LearnTestHost p;
    OrvanelTemplateLearnController& c = p.controller;
    const juce::File file = orvtest::temporaryConfigRoot().getChildFile("roundtrip.tessalymref");
    EXPECT_EQ(c.getReferenceFileWildcard(), "*.tessalymref");
    // With no reference and no learned input there is nothing to save, so both saves fail.
    EXPECT_FALSE(c.saveReferenceToFile(file));
    EXPECT_FALSE(c.saveLearnedInputToFile(file));

    c.setPinkNoiseReference();
    // The pink curve is read before saving, so the loaded curve can be compared with it within
    // 1e-4 rather than exactly.
    const std::vector<double> pink = values(c, &LearnController::getReferenceCurve);
    ASSERT_TRUE(c.saveReferenceToFile(file));
    c.clearReference();
    EXPECT_FALSE(c.hasReference());

    juce::String error;
    ASSERT_TRUE(c.loadReferenceFromFile(file, error)) << error;
    EXPECT_TRUE(c.hasReference());
    EXPECT_FALSE(p.controller.getData().isPinkNoiseReference());
    const std::vector<double> loaded = values(c, &LearnController::getReferenceCurve);
    for (int k = 0; k < 50; ++k)
        EXPECT_NEAR(loaded[size_t(k)], pink[size_t(k)], 1e-4) << k;

    // A missing file fails with this exact message.
    EXPECT_FALSE(c.loadReferenceFromFile(file.getSiblingFile("missing.tessalymref"), error));
    EXPECT_EQ(error, "File doesn't exist");
}

TEST(LearnController, ControlMaskFollowsTheCurves)
{
    LearnTestHost p;
    OrvanelTemplateLearnController& c = p.controller;
    p.statistics = flatCurve(-20.0);
    c.startLearning(true);
    c.stopLearning();

    OperationControlMask mask;
    c.getOperationControlMask(6, mask);
    // After learning a flat stereo input, entries 3, 13 and 14 of operation 6's mask are set.
    EXPECT_TRUE(mask[3] && mask[13] && mask[14]);
    c.setPinkNoiseReference();
    c.getOperationControlMask(6, mask);
    EXPECT_FALSE(mask[3]); // pink noise has no loudness to match
    EXPECT_TRUE(mask[13] && mask[14]);

    // A mono learned input has no stereo picture to fit.
    LearnCurve mono = flatCurve(-20.0);
    // Every point is replaced by a mono point at the same level.
    for (LearnCurvePoint& point : mono.points)
        point = LearnCurvePoint::monoPoint(-20.0);
    p.statistics = mono;
    c.startLearning(true);
    c.stopLearning();
    c.getOperationControlMask(6, mask);
    // With the mono input, both entries 13 and 14 clear.
    EXPECT_FALSE(mask[13] || mask[14]);

    // Fixed answers: HP is not enabled by default, operation 5 needs a reference, and operation 2
    // does not.
    EXPECT_FALSE(c.isTargetEnabledByDefault("HP"));
    EXPECT_TRUE(c.canShowReferenceOnMainDisplay());
    EXPECT_TRUE(c.operationRequiresReference(5));
    EXPECT_FALSE(c.operationRequiresReference(2));
}
