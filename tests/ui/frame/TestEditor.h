#pragma once

#include "processor/TestProcessor.h"
#include "ui/frame/OrvanelEditor.h"

#include <deque>
#include <functional>
#include <vector>

namespace orvtest
{
// A small window on the editor base: the product's size, its scale applied as the product
// editor does, and hooks through which tests stop the clock, feed latency changes and watch
// scale changes and ticks.
class TestEditor : public orv::OrvanelEditor
{
public:
    explicit TestEditor(orv::OrvanelAudioProcessor& p, int width = 900, int height = 550) : OrvanelEditor(p)
    {
        baseWidth = width;
        baseHeight = height;
        setGuiScale(guiScale);
        scaleRequests.clear();
    }

    ~TestEditor() override
    {
        if (onDestroyed)
            onDestroyed();
    }

    void timerTick() override
    {
        OrvanelEditor::timerTick();
        ++ticks;
        // Nothing of this object may be touched after the hook: it may delete the window.
        if (auto hook = onTick)
            hook();
    }

    void setGuiScale(float scale) override
    {
        scaleRequests.push_back(scale);
        OrvanelEditor::setGuiScale(scale);
    }

    void menuItemChosen(int id) override { chosenMenuItems.push_back(id); }

    void stopClock() { timerThread.stopThread(5000); }
    bool isClockRunning() const { return timerThread.isThreadRunning(); }

    bool takeLatencyChange(int& samples) override
    {
        if (pendingLatency.empty())
            return OrvanelEditor::takeLatencyChange(samples);
        samples = pendingLatency.front();
        pendingLatency.pop_front();
        return true;
    }

    using OrvanelEditor::baseHeight;
    using OrvanelEditor::baseWidth;
    using OrvanelEditor::copyAToBButton;
    using OrvanelEditor::copyBToAButton;
    using OrvanelEditor::headerLeftInset;
    using OrvanelEditor::helpButton;
    using OrvanelEditor::latestVersion;
    using OrvanelEditor::lookAndFeelOverlay;
    using OrvanelEditor::parameterComponents;
    using OrvanelEditor::presetBox;
    using OrvanelEditor::presetBoxWidth;
    using OrvanelEditor::presetDownButton;
    using OrvanelEditor::presetUpButton;
    using OrvanelEditor::productPageButton;
    using OrvanelEditor::redoButton;
    using OrvanelEditor::setHelpOverlay;
    using OrvanelEditor::settingsButton;
    using OrvanelEditor::sliders;
    using OrvanelEditor::stateAButton;
    using OrvanelEditor::stateBButton;
    using OrvanelEditor::undoButton;
    using OrvanelEditor::updateAvailable;
    using OrvanelEditor::updateBannerCounter;

    std::deque<int> pendingLatency;
    std::vector<float> scaleRequests;
    std::vector<int> chosenMenuItems;
    std::function<void()> onTick;
    std::function<void()> onDestroyed;
    int ticks = 0;
};

// A processor whose window is the test editor, opened the way a host opens it, so the processor
// knows its active editor.
class EditorTestProcessor : public TestProcessor
{
public:
    juce::AudioProcessorEditor* createEditor() override { return new TestEditor(*this); }

    TestEditor* openEditor() { return dynamic_cast<TestEditor*>(createEditorIfNeeded()); }
};
} // namespace orvtest
