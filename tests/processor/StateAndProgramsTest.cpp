#include <gtest/gtest.h>

#include "processor/TestProcessor.h"

using orv::EqParam::bandIndex;
using orvtest::TestProcessor;

namespace
{
const int kGain1 = bandIndex(1, orv::EqParam::bandGain);
const int kFreq2 = bandIndex(2, orv::EqParam::bandFreq);

// The block older versions wrote: the empty element and nothing else.
juce::MemoryBlock oldEmptyChunk()
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("ORVTessalyM"), block);
    return block;
}

struct ParameterListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int index, float value) override { changes.emplace_back(index, value); }
    void parameterGestureChanged(int, bool) override {}
    std::vector<std::pair<int, float>> changes;
};

void expectAtDefault(TestProcessor& p)
{
    auto& m = p.getParamManager();
    EXPECT_EQ(m.currentPreset, 0);
    EXPECT_TRUE(m.abLinked);
    EXPECT_FALSE(m.bActive);
    for (int i = 0; i < m.getNumParameters(); ++i)
    {
        EXPECT_DOUBLE_EQ(m.getParameter(i).getValue(), m.presetSlots[0].valueAt(i)) << i;
        EXPECT_DOUBLE_EQ(m.getParameter(i).getDefault(), m.presetSlots[0].defaultAt(i)) << i;
    }
}
} // namespace

TEST(StateChunk, OldEmptyFormIsTheDocumented62Bytes)
{
    const juce::MemoryBlock block = oldEmptyChunk();
    ASSERT_EQ(block.getSize(), 62u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(block.getData()), 0x21324356u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(block.getData(), 4)), 53u);
}

TEST(StateChunk, RoundTripBringsBackEveryParameterIntoAFreshInstance)
{
    juce::MemoryBlock chunk;
    std::vector<double> saved;
    {
        TestProcessor p;
        p.setParameterFromEditor(kGain1, 0.8f);
        p.setParameterFromEditor(kFreq2, 0.3f);
        p.setParameterFromEditor(orv::EqParam::qualityParam, 1.0f);
        chunk.fillWith(0xAB);
        chunk.setSize(1000);
        p.getStateInformation(chunk);
        for (int i = 0; i < p.getParamManager().getNumParameters(); ++i)
            saved.push_back(p.getParamManager().getParameter(i).getValue());
    }
    ASSERT_EQ(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(chunk.getData(), 4)), chunk.getSize() - 9);

    TestProcessor restored;
    ParameterListener listener;
    restored.getHostAdapters()[(size_t) kGain1]->addListener(&listener);
    restored.setStateInformation(chunk.getData(), (int) chunk.getSize());
    auto& m = restored.getParamManager();
    for (int i = 0; i < m.getNumParameters(); ++i)
    {
        if ((m.getParameter(i).getFlags() & orv::ParamFlags::notSaved) == 0)
        {
            EXPECT_NEAR(m.getParameter(i).getValue(), saved[(size_t) i], 1e-6) << m.getParameter(i).getId();
        }
    }

    // The host's view follows, and the engine receives every value at the next flush.
    ASSERT_EQ(listener.changes.size(), 1u);
    EXPECT_NEAR(listener.changes[0].second, m.getParameter(kGain1).getNormalisedValue(), 1e-6);
    EXPECT_TRUE(m.getParameter(kFreq2).hasChangeFlags(orv::ChangeFlags::engine));
    EXPECT_FALSE(restored.getParamController().getHistoryTexts().undoCount > 0);
    restored.getHostAdapters()[(size_t) kGain1]->removeListener(&listener);
}

TEST(StateChunk, EmptyForeignAndOldChunksRestoreDefault)
{
    const juce::MemoryBlock old = oldEmptyChunk();
    const juce::MemoryBlock garbage("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    juce::MemoryBlock truncated = old;
    truncated.setSize(30);

    struct Case
    {
        const char* what;
        const void* data;
        int size;
    };
    for (const Case c : { Case{ "old", old.getData(), (int) old.getSize() }, Case{ "empty", nullptr, 0 },
                          Case{ "random", garbage.getData(), (int) garbage.getSize() },
                          Case{ "truncated", truncated.getData(), (int) truncated.getSize() } })
    {
        SCOPED_TRACE(c.what);
        TestProcessor p;
        p.setCurrentProgram(3);
        p.setParameterFromEditor(kGain1, 0.9f);
        p.getParamController().switchToB();
        p.setStateInformation(c.data, c.size);
        expectAtDefault(p);
    }
}

TEST(Programs, OnlyFactorySlotsAndLoadedUserSlotsCanBeSelected)
{
    TestProcessor p;
    EXPECT_EQ(p.getNumPrograms(), 31);
    EXPECT_EQ(p.getProgramName(0), "Default");

    struct ParameterCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++parameters; }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& d) override
        {
            programs += d.programChanged;
        }
        int parameters = 0;
        int programs = 0;
    } host;
    p.addListener(&host);

    p.setCurrentProgram(3);
    EXPECT_EQ(p.getCurrentProgram(), 3);
    EXPECT_EQ(host.programs, 1);
    EXPECT_GT(host.parameters, 0) << "the host hears the values the program changed";

    for (int index : { 15, -1, 31 })
    {
        p.setCurrentProgram(index);
        EXPECT_EQ(p.getCurrentProgram(), 3) << index;
    }
    EXPECT_EQ(host.programs, 1);

    // A user preset saved in this session stays selectable after a project is opened.
    ASSERT_TRUE(p.getParamController().saveAsUserPreset(15, "Mine"));
    const juce::MemoryBlock old = oldEmptyChunk();
    p.setStateInformation(old.getData(), (int) old.getSize());
    p.setCurrentProgram(15);
    EXPECT_EQ(p.getCurrentProgram(), 15);
    EXPECT_EQ(p.getProgramName(15), "Mine");
    EXPECT_TRUE(p.getParamController().deleteCurrentUserPreset());
    p.removeListener(&host);
}
