/*
 * Tests that OperationApplier writes an operation's result, an XML element whose attributes name
 * parameters, into the controller. Each operation's output must land on existing parameters and
 * read back as written, and a deresonate result must be one undo step that leaves unnamed
 * parameters alone. Malformed text, missing inputs and results dropped by the caller must change
 * no parameter and add no undo step. Every test builds its input with `input` and passes the
 * fixture's one `cache` to each run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/Deresonate.h"
#include "analysis/OperationCatalogue.h"
#include "analysis/juce/OperationApplier.h"
#include "params/ParamControllerTestSupport.h"
#include "../OperationTestSupport.h"

using namespace orv;

namespace
{
class OperationApplierTest : public orvtest::ControllerTest
{
protected:
    // Matches on the part of a parameter's id before the first "|", so an id with a suffix after a
    // bar still answers to its bare name; returns -1 when nothing matches, which the tests assert
    // against before using the index.
    int indexOf(const std::string& id)
    {
        for (int i = 0; i < manager().getNumParameters(); ++i)
            if (param(i).getId().upToFirstOccurrenceOf("|", false, false) == juce::String(id))
                return i;
        return -1;
    }

    // Gives every operation what it needs: a request at 0.8 with high pass, low pass and loudness
    // match fully on, a learned curve around -20 dB that drops a further 30 dB above 12 kHz, and a
    // reference that falls with frequency (-15 dB at 1000 Hz). Both "has" flags are set; tests
    // clear one to reach a failure path.
    OperationInput input(int operation)
    {
        OperationInput in;
        in.operation = operation;
        in.request = optest::request(0.8, true);
        in.request[OperationRequest::highPass] = 1.0;
        in.request[OperationRequest::lowPass] = 1.0;
        in.request[OperationRequest::matchLoudness] = 1.0;
        in.learned = optest::curveOf(
            [](double f) { return -20.0 + 4.0 * std::sin(std::log2(f) * 1.3) - (f > 12000.0 ? 30.0 : 0.0); });
        in.hasLearnedInput = true;
        in.reference = optest::curveOf([](double f) { return -15.0 - 2.0 * std::log2(f / 1000.0) / 3.0; }, 6.0);
        for (int k = 30; k < 50; ++k)
            in.reference[k].value2 += 1.5;
        in.hasReference = true;
        in.frequencies = optest::grid();
        return in;
    }

    // One cache for all runs in a test, so runAndApply calls after the first may reuse what
    // earlier ones left in it.
    OperationCache cache;
};
} // namespace

// Every attribute of every operation's result names a parameter and reads back as written.
TEST_F(OperationApplierTest, EveryResultIsAcceptedByTheParameters)
{
    for (int o : { 0, 1, 2, 4, 5, 6 })
    {
        const OperationOutcome out = runOperation(input(o), cache);
        ASSERT_EQ(out.status, OperationStatus::done) << o;
        juce::String error;
        ASSERT_TRUE(OperationApplier::apply(*controller, out.text, error)) << o << " " << error;
        for (const auto& attribute : optest::attributes(out.text))
        {
            const int index = indexOf(attribute.first);
            ASSERT_GE(index, 0) << "operation " << o << ": no parameter " << attribute.first;
            double expected = 0.0;
            // The expected number is the attribute's text parsed by the parameter's own
            // textToValue, so the check compares against what the parameter makes of that text;
            // the tolerance adds 1e-6 absolute to 1e-6 relative, so values near 0 still compare.
            ASSERT_TRUE(param(index).textToValue(juce::String(attribute.second), expected))
                << attribute.first << "=" << attribute.second;
            EXPECT_NEAR(value(index), expected, std::fabs(expected) * 1e-6 + 1e-6)
                << "operation " << o << " " << attribute.first << "=" << attribute.second << " reads "
                << param(index).getText();
        }
    }
}

TEST_F(OperationApplierTest, DeresonateIsOneUndoStepAndKeepsUnnamedParameters)
{
    const int gain4 = indexOf("bandGain4"), freq4 = indexOf("bandFreq4"), on4 = indexOf("bandOn4");
    const int outWidth = indexOf("outWidthParam");
    ASSERT_GE(gain4, 0);
    ASSERT_GE(outWidth, 0);
    // An earlier edit to output width puts a step in the undo history and a value that apply must
    // not touch; it picks 0.6 when the value is already 0.5, so the edit is always a change.
    edit(outWidth, param(outWidth).getValue() == 0.5 ? 0.6 : 0.5);
    now += 100000; // outside the merge window, so the apply is its own undo step
    const double widthBefore = value(outWidth);
    const double gainBefore = value(gain4);
    const int undoBefore = undoCount();

    OperationTargetFlags flags = OperationTargetFlags::fromRequest(optest::request(0.5));
    std::vector<FrequencyLevel> curve;
    for (int k = 0; k < 50; ++k)
    {
        // Falls from -25 dB at point 0 to -30 dB at point 25, then rises 0.2 dB a point from point
        // 29; points 26 to 28 read -25, -20, -25, a narrow peak 10 dB above points 25 and 29 for
        // deresonate to cut.
        double v = k <= 25 ? -25.0 - k / 5.0 : -30.0 + (k - 29) * 0.2;
        if (k == 26 || k == 28)
            v = -25.0;
        if (k == 27)
            v = -20.0;
        curve.push_back({ optest::grid()[size_t(k)], v });
    }
    juce::String error;
    ASSERT_TRUE(OperationApplier::apply(*controller, deresonate(curve, 20.0, 20000.0, 0.5, flags), error));
    EXPECT_NEAR(value(gain4), -5.0, 1e-6);
    EXPECT_NEAR(value(freq4), 1000.0, 0.01);
    EXPECT_EQ(value(on4), 1.0);
    EXPECT_EQ(value(outWidth), widthBefore);
    // All the attributes of one apply make exactly one undo step, so the single undo below
    // restores every one of them.
    EXPECT_EQ(undoCount(), undoBefore + 1);

    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(value(gain4), gainBefore);
    EXPECT_EQ(value(outWidth), widthBefore);
}

TEST_F(OperationApplierTest, FailuresAreReportedAndChangeNothing)
{
    const int gain1 = indexOf("bandGain1");
    const double before = value(gain1);
    const int undoBefore = undoCount();
    // Empty text, attributes with no element, a cut-off element, an unclosed root and a root with
    // no attributes: each must fail with an error message, and none may change bandGain1 or add an
    // undo step.
    for (const std::string& text : { std::string(), std::string("bandGain1=\"3.00\" />"), std::string("<a b="),
                                     std::string("<ORVTessalyM bandGain1=\"3.00\""), std::string("<ORVTessalyM />") })
    {
        juce::String error;
        EXPECT_FALSE(OperationApplier::apply(*controller, text, error)) << text;
        EXPECT_TRUE(error.isNotEmpty()) << text;
    }
    EXPECT_EQ(value(gain1), before);
    EXPECT_EQ(undoCount(), undoBefore);

    int notified = 0;
    juce::String error;
    OperationInput noReference = input(OperationCatalogue::matchReference);
    noReference.hasReference = false;
    // Without a reference the run fails with that exact error and still calls the notify callback
    // once.
    EXPECT_FALSE(OperationApplier::runAndApply(
        noReference, cache, *controller, {}, [&] { ++notified; }, error));
    EXPECT_EQ(error, "No reference curve");
    EXPECT_EQ(notified, 1);

    OperationInput nothingLearned = input(OperationCatalogue::deresonate);
    nothingLearned.hasLearnedInput = false;
    // With no learned input neither the parameters nor the callback are touched, so the count
    // stays at 1.
    EXPECT_FALSE(OperationApplier::runAndApply(
        nothingLearned, cache, *controller, {}, [&] { ++notified; }, error));
    EXPECT_EQ(notified, 1); // nothing at all happens without a learned input
    EXPECT_EQ(value(gain1), before);

    // A result nobody wants any more is dropped quietly; the host still hears of earlier changes.
    error.clear();
    EXPECT_FALSE(OperationApplier::runAndApply(
        input(OperationCatalogue::deresonate), cache, *controller, {}, [&] { ++notified; }, error,
        [] { return false; }));
    // The dropped result reports false with an empty error, which tells a caller apart a drop from
    // a failure.
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(value(gain1), before);
    EXPECT_EQ(undoCount(), undoBefore);

    EXPECT_TRUE(OperationApplier::runAndApply(
        input(OperationCatalogue::deresonate), cache, *controller, {}, [&] { ++notified; }, error,
        [] { return true; }));
    EXPECT_EQ(notified, 3);
}
