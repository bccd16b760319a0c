/*
 * Checks the per-parameter adapters that a TestProcessor hands a host, and the AAX descriptions
 * built for the same parameters. Each adapter is expected to mirror the ParamManager parameter it
 * wraps: id, name, unit, text, default and step count. A host's setValue goes through the adapter
 * into the parameter and flags it for the engine and the window only. The change reaches the DSP
 * when flushParameterChangesToDsp runs under the callback lock. AaxParameterProperties::describe
 * is checked for a few positions, both with and without the old-behaviour flag.
 */
#include <gtest/gtest.h>

#include "processor/AaxParameterProperties.h"
#include "processor/TestProcessor.h"

using orv::AaxParameterProperties;
using orv::EqParam::bandIndex;
using orvtest::TestProcessor;

namespace
{
// These are band 1's positions in the adapter list, as bandIndex maps a band and field to an
// index.
const int kOn1 = bandIndex(1, orv::EqParam::bandOn);
const int kShape1 = bandIndex(1, orv::EqParam::bandShape);
const int kGain1 = bandIndex(1, orv::EqParam::bandGain);
const int kQ1 = bandIndex(1, orv::EqParam::bandQ);
const int kFreq1 = bandIndex(1, orv::EqParam::bandFreq);
} // namespace

TEST(HostAdapters, AnswerFromTheirParameter)
{
    TestProcessor p;
    const auto& adapters = p.getHostAdapters();
    auto& gainParam = p.getParamManager().getParameter(kGain1);
    auto* gain = adapters[(size_t) kGain1];
    EXPECT_EQ(gain->getParameterID(), gainParam.getId());
    EXPECT_EQ(gain->getName(4), gainParam.getDisplayName());
    EXPECT_EQ(gain->getLabel(), gainParam.getUnit());
    EXPECT_EQ(gain->getText(gain->getValue(), 2), gainParam.getText());
    EXPECT_FLOAT_EQ(gain->getDefaultValue(), gainParam.valueToNormalised(gainParam.getDefault()));
    // Text that does not parse yields -1 rather than a value. Text that does parse must give the
    // same normalised value the parameter itself makes of it.
    EXPECT_FLOAT_EQ(gain->getValueForText("abc"), -1.0f);
    float parsed = 0.0f;
    ASSERT_TRUE(gainParam.textToNormalised("3", parsed));
    EXPECT_FLOAT_EQ(gain->getValueForText("3"), parsed);
    EXPECT_TRUE(gain->getAllValueStrings().isEmpty());

    struct Case
    {
        int index;
        int steps;
        bool discrete;
        bool boolean;
    };
    // Continuous parameters report the largest int as their step count and are neither discrete
    // nor boolean. Q has five named steps, while on and shape are two-step booleans.
    for (const Case c : { Case{ kFreq1, 0x7FFFFFFF, false, false }, Case{ kGain1, 0x7FFFFFFF, false, false },
                          Case{ kQ1, 5, true, false }, Case{ kOn1, 2, true, true }, Case{ kShape1, 2, true, true } })
    {
        auto* a = adapters[(size_t) c.index];
        EXPECT_EQ(a->getNumSteps(), c.steps) << c.index;
        EXPECT_EQ(a->isDiscrete(), c.discrete) << c.index;
        EXPECT_EQ(a->isBoolean(), c.boolean) << c.index;
        EXPECT_TRUE(a->isAutomatable());
        EXPECT_FALSE(a->isOrientationInverted());
    }
    EXPECT_EQ(adapters[(size_t) kQ1]->getAllValueStrings(),
              juce::StringArray({ "Steep II", "Steep I", "Normal", "Shallow I", "Shallow II" }));

    // Distinct, stable ids for hosts that key automation by them.
    juce::StringArray ids;
    for (auto* a : adapters)
        ids.addIfNotAlreadyThere(a->getParameterID());
    // A duplicate id would be skipped by addIfNotAlreadyThere, leaving fewer than 81 entries.
    EXPECT_EQ(ids.size(), 81);
}

TEST(HostAdapters, HostWritesReachTheEngineAndWindowButNotBackToTheHost)
{
    TestProcessor p;
    // Settling first lets the later check expect the gain alone in applied.
    p.settleEngine();
    const int undoBefore = p.getParamController().getHistoryTexts().undoCount;
    auto* gain = p.getHostAdapters()[(size_t) kGain1];
    gain->setValue(0.8f);

    auto& param = p.getParamManager().getParameter(kGain1);
    EXPECT_FLOAT_EQ(param.getNormalisedValue(), 0.8f);
    EXPECT_FLOAT_EQ(gain->getValue(), 0.8f);
    EXPECT_TRUE(param.hasChangeFlags(orv::ChangeFlags::engine));
    EXPECT_TRUE(param.hasChangeFlags(orv::ChangeFlags::window));
    // The write came from the host, so it is not flagged to go back to it, and it adds no undo
    // step.
    EXPECT_FALSE(param.hasChangeFlags(orv::ChangeFlags::host));
    EXPECT_EQ(p.getParamController().getHistoryTexts().undoCount, undoBefore);

    {
        // The change reaches applied only on this flush, which is taken with the callback lock
        // held.
        const juce::ScopedLock sl(p.getCallbackLock());
        p.flushParameterChangesToDsp();
    }
    EXPECT_EQ(p.applied, std::vector<int>{ kGain1 });

    // The host's master bypass takes the same road.
    p.getBypassParameter()->setValue(1.0f);
    EXPECT_TRUE(p.getParamManager().getParameter(orv::EqParam::bypassParam).getBoolValue());
}

TEST(HostAdapters, AaxHostIsToldIdentifiersStepsAndTypes)
{
    TestProcessor p;
    struct Case
    {
        int position;
        const char* identifier;
        int steps;
        bool discrete;
        bool discreteWithOldBehaviour;
    };
    // In the AAX description frequency has 2048 steps, not the largest int the host adapter
    // reports. Bypass is identified by the fixed string MasterBypassID.
    for (const Case c :
         { Case{ kFreq1, "2", 2048, false, false }, Case{ kQ1, "4", 5, true, false }, Case{ kOn1, "0", 2, true, false },
           Case{ orv::EqParam::bypassParam, "MasterBypassID", 2, true, false } })
    {
        const auto d = AaxParameterProperties::describe(p, c.position, false);
        EXPECT_EQ(d.identifier, c.identifier);
        EXPECT_EQ(d.numSteps, c.steps) << c.identifier;
        EXPECT_EQ(d.discrete, c.discrete) << c.identifier;
        EXPECT_EQ(d.name, d.shortName);
        EXPECT_EQ(d.name, p.getParamManager().getParameter(c.position).getDisplayName());
        EXPECT_TRUE(d.automatable);
        EXPECT_EQ(d.orientation, 0);
        EXPECT_TRUE(d.linearTaper);
        EXPECT_EQ(d.displayDigits, 3);

        // With the old-behaviour flag, every case here (Q, on and bypass included) reports
        // non-discrete but keeps its step count.
        const auto old = AaxParameterProperties::describe(p, c.position, true);
        EXPECT_EQ(old.discrete, c.discreteWithOldBehaviour) << c.identifier;
        EXPECT_EQ(old.numSteps, c.steps);
    }
}
