/*
 * Checks that setParametersFromEditor writes several parameters as one group. Both values are set
 * at once, and neither parameter keeps an engine or host change flag afterwards. A listener hears
 * each value, and a single undo returns both to their earlier values.
 */
#include <gtest/gtest.h>

#include "ProductTestSupport.h"

using namespace producttest;
namespace ChangeFlags = orv::ChangeFlags;
namespace EqParam = orv::EqParam;

namespace
{
// Records every (index, value) pair the processor announces to its listeners.
struct HostChanges : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back(index, value);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    // Requires an exact float match, so it finds only the value that was written, not a rounded
    // neighbour.
    bool heard(int index, float value) const
    {
        for (const auto& c : changes)
            if (c.first == index && c.second == value)
                return true;
        return false;
    }

    std::vector<std::pair<int, float>> changes;
};
} // namespace

// One click of the window writing several parameters: one undo step takes them all back, the
// engine hears them at once while the audio thread is outside a block, and the host hears each.
TEST(ProductEditorWrites, AGroupIsOneUndoStepHeardByTheEngineAndTheHost)
{
    auto p = makeProcessor(2);
    HostChanges host;
    p->addListener(&host);
    auto& m = p->getParamManager();
    const int width = EqParam::bandIndex(2, EqParam::bandStereoWidth);
    const int balance = EqParam::bandIndex(2, EqParam::bandStereoBalance);
    const float widthBefore = m.getParameter(width).getNormalisedValue();
    const float balanceBefore = m.getParameter(balance).getNormalisedValue();

    // Band 2's width and balance are written in one call; 0.8 and 0.25 are normalised values.
    p->setParametersFromEditor({ { width, 0.8f }, { balance, 0.25f } });

    EXPECT_FLOAT_EQ(m.getParameter(width).getNormalisedValue(), 0.8f);
    EXPECT_FLOAT_EQ(m.getParameter(balance).getNormalisedValue(), 0.25f);
    for (int index : { width, balance })
    {
        // No flags are left, so nothing is waiting for a later flush to reach the engine or the
        // host.
        EXPECT_FALSE(m.getParameter(index).hasChangeFlags(ChangeFlags::engine)) << index;
        EXPECT_FALSE(m.getParameter(index).hasChangeFlags(ChangeFlags::host)) << index;
    }
    EXPECT_TRUE(host.heard(width, 0.8f));
    EXPECT_TRUE(host.heard(balance, 0.25f));

    // One undo must take back both writes, not just the last one.
    ASSERT_TRUE(p->getParamController().undo());
    EXPECT_FLOAT_EQ(m.getParameter(width).getNormalisedValue(), widthBefore);
    EXPECT_FLOAT_EQ(m.getParameter(balance).getNormalisedValue(), balanceBefore);
    p->removeListener(&host);
}
