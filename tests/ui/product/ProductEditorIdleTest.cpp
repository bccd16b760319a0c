#include <gtest/gtest.h>

#include "ui/product/ProductEditorFixture.h"

// A window with nothing changing must cost nothing beyond its clock: frames that find no change
// repaint no pixel, so the platform's repaint machinery stays asleep.

namespace
{
// Stands in for the window's cached image and notes every area the window marks for painting.
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        marked.add(juce::Rectangle<int>(0, 0, 1 << 20, 1 << 20));
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        marked.add(area);
        return false;
    }
    void releaseResources() override {}

    juce::RectangleList<int> marked;
};

struct IdleTest : ::testing::TestWithParam<bool>
{
    orvtest::ProductEditorFixture f;
};

TEST_P(IdleTest, FramesWithoutChangesRepaintNothing)
{
    auto& editor = f.openEditor();
    editor.setVisible(true);
    if (GetParam())
        f.showDisplay(true);
    // The opening frames lift the curtain and settle every control and the display's curves.
    for (int i = 0; i < 60; ++i)
        editor.timerTick();

    auto* recorder = new RepaintRecorder;
    editor.setCachedComponentImage(recorder);
    recorder->marked.clear(); // installing an image marks the whole window once
    for (int i = 0; i < 50; ++i)
        editor.timerTick();
    EXPECT_TRUE(recorder->marked.isEmpty()) << "marked for painting: " << recorder->marked.getBounds().toString();

    // The recorder sees what a change does mark, so the silence above means something.
    f.processor->getParamController().setParameterNormalised(orv::EqParam::bypassParam, 1.0f);
    editor.timerTick();
    EXPECT_FALSE(recorder->marked.isEmpty());
    editor.setCachedComponentImage(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Display, IdleTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Shown" : "Hidden"; });
} // namespace
