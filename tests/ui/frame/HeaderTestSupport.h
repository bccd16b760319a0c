#pragma once

#include "params/ProductSettingsCache.h"
#include "common/TestEnvironment.h"
#include "processor/TestProcessor.h"
#include "ui/DesktopEvents.h"
#include "ui/frame/OrvanelEditor.h"
#include "ui/frame/platform/RecordingPlatformServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace orvtest
{
// The editor base with the header's behaviour as it is; it counts the help layers it builds.
class HeaderEditor : public orv::OrvanelEditor
{
public:
    explicit HeaderEditor(orv::OrvanelAudioProcessor& p) : OrvanelEditor(p)
    {
        baseWidth = 900;
        baseHeight = 550;
        setGuiScale(guiScale);
    }

    std::unique_ptr<orv::AbstractOverlay> createHelpLayer() override
    {
        ++helpLayersBuilt;
        return OrvanelEditor::createHelpLayer();
    }

    void stopClock() { timerThread.stopThread(5000); }

    using OrvanelEditor::copyAToBButton;
    using OrvanelEditor::copyBToAButton;
    using OrvanelEditor::helpButton;
    using OrvanelEditor::mouseSettingsChanged;
    using OrvanelEditor::presetBox;
    using OrvanelEditor::presetDownButton;
    using OrvanelEditor::presetUpButton;
    using OrvanelEditor::productPageButton;
    using OrvanelEditor::redoButton;
    using OrvanelEditor::settingsButton;
    using OrvanelEditor::stateAButton;
    using OrvanelEditor::stateBButton;
    using OrvanelEditor::timerTick;
    using OrvanelEditor::tooltipWindow;
    using OrvanelEditor::undoButton;

    int helpLayersBuilt = 0;
};

class HeaderProcessor : public TestProcessor
{
public:
    juce::AudioProcessorEditor* createEditor() override { return new HeaderEditor(*this); }
};

// What the host hears: "param <index>" for each value sent, "state" for each display refresh.
class HostRecorder : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        calls.push_back("param " + juce::String(index));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { calls.push_back("state"); }

    bool sawParameters() const
    {
        for (const auto& c : calls)
            if (c.startsWith("param"))
                return true;
        return false;
    }
    int stateCalls() const
    {
        int n = 0;
        for (const auto& c : calls)
            n += c == "state" ? 1 : 0;
        return n;
    }

    std::vector<juce::String> calls;
};

// One window on a fresh processor, its clock stopped, the desktop replaced by a recorder.
struct HeaderWindow
{
    HeaderWindow()
    {
        processor = std::make_unique<HeaderProcessor>();
        processor->settleEngine();
        editor.reset(dynamic_cast<HeaderEditor*>(processor->createEditorIfNeeded()));
        editor->stopClock();
        processor->addListener(&host);
    }

    ~HeaderWindow()
    {
        processor->removeListener(&host);
        editor.reset();
        processor.reset();
    }

    orv::ParamController& controller() { return processor->getParamController(); }

    // Puts the window on the screen at (200, 200), as a host shows a plug-in's window.
    HeaderEditor& showOnScreen()
    {
        editor->setTopLeftPosition(200, 200);
        editor->addToDesktop(0);
        editor->setVisible(true);
        return *editor;
    }

    // As showOnScreen, with the pointer parked off the window and the window left to settle.
    HeaderEditor& showOnScreenAndSettle(int ms)
    {
        showOnScreen();
        juce::Desktop::getInstance().setMousePosition({ 5, 5 });
        juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
        return *editor;
    }

    RecordingPlatformServices desktop;
    orv::PlatformServices::ScopedOverride useDesktop{ desktop };
    HostRecorder host;
    std::unique_ptr<HeaderProcessor> processor;
    std::unique_ptr<HeaderEditor> editor;
};

inline void forgetHeaderSettings()
{
    settingsFolder().getChildFile(orv::OrvanelAudioProcessor::kSettingsFileName).deleteFile();
    settingsFolder().getChildFile("global.conf").deleteFile();
    orv::ProductSettingsCache::get().release();
}

class Header : public ::testing::Test
{
protected:
    void SetUp() override { forgetHeaderSettings(); }
    void TearDown() override { forgetHeaderSettings(); }
};
} // namespace orvtest
