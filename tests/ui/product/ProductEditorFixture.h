#pragma once

#include "common/TestEnvironment.h"
#include "params/EqualiserParameters.h"
#include "processor/ProductTestSupport.h"
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orvtest
{
// The product processor with its data channel recorded: every request and command the window
// sends, and optional replacements for the answers.
class RecordingProductProcessor : public orv::OrvanelTessalyMAudioProcessor
{
public:
    juce::var handleRequest(int id) override
    {
        requests.push_back(id);
        if (answerOverride)
        {
            juce::var replaced;
            if (answerOverride(id, replaced))
                return replaced;
        }
        return OrvanelTessalyMAudioProcessor::handleRequest(id);
    }

    std::function<void()> prepareCommand(int id, const juce::var& value) override
    {
        commands.emplace_back(id, value);
        return OrvanelTessalyMAudioProcessor::prepareCommand(id, value);
    }

    int countCommands(int id) const
    {
        int n = 0;
        for (const auto& c : commands)
            n += c.first == id ? 1 : 0;
        return n;
    }

    std::vector<int> requests;
    std::vector<std::pair<int, juce::var>> commands;
    // Returns true and sets the answer to replace the processor's own answer to a request.
    std::function<bool(int id, juce::var& answer)> answerOverride;
};

// The product window with its refresh clock stopped, so tests drive the frames themselves.
class TestProductEditor : public orv::OrvanelTessalyMAudioProcessorEditor
{
public:
    TestProductEditor(orv::OrvanelTessalyMAudioProcessor& p, uint8_t* smartOpsOpen)
        : OrvanelTessalyMAudioProcessorEditor(p, smartOpsOpen)
    {
        stopClock();
    }

    void stopClock() { timerThread.stopThread(5000); }

    // The time the window reads, in milliseconds, once a test sets it; until then the real one.
    double clockMs = -1.0;
    double millisecondsNow() const override
    {
        return clockMs >= 0.0 ? clockMs : OrvanelTessalyMAudioProcessorEditor::millisecondsNow();
    }

    // What the frame keeps for itself, read by the construction and layout tests.
    const juce::Array<orv::BetterSlider*>& registeredSliders() const { return sliders; }
    juce::Rectangle<int> abGroupBounds() const { return copyAToBButton.getBounds(); }
    juce::Rectangle<int> helpButtonBounds() const { return helpButton.getBounds(); }
    juce::Rectangle<int> settingsButtonBounds() const { return settingsButton.getBounds(); }
    juce::Rectangle<int> productPageButtonBounds() const { return productPageButton.getBounds(); }
    int headerOffset() const { return headerLeftInset; }
    int presetBoxWidthSetting() const { return presetBoxWidth; }
    // The frame's header controls and the panel, with the ids tools find them by.
    std::vector<std::pair<const char*, juce::Component*>> frameControls()
    {
        return { { "undoButton", &undoButton },
                 { "redoButton", &redoButton },
                 { "copyAToBButton", &copyAToBButton },
                 { "copyBToAButton", &copyBToAButton },
                 { "stateAButton", &stateAButton },
                 { "stateBButton", &stateBButton },
                 { "presetBox", &presetBox },
                 { "presetUpButton", &presetUpButton },
                 { "presetDownButton", &presetDownButton },
                 { "helpButton", &helpButton },
                 { "settingsButton", &settingsButton },
                 { "productPageButton", &productPageButton },
                 { "smartActionPanel", &smartActionPanel } };
    }
};

// A prepared stereo recording processor and, on demand, its window.
struct ProductEditorFixture
{
    ProductEditorFixture()
    {
        useTemporarySettingsFolder();
        prepareVirtualDisplay();
        processor = std::make_unique<RecordingProductProcessor>();
        processor->setBusesLayout(producttest::layoutOf(2));
        processor->setRateAndBufferSizeDetails(48000.0, 512);
        processor->prepareToPlay(48000.0, 512);
    }

    ~ProductEditorFixture() { editor.reset(); }

    TestProductEditor& openEditor()
    {
        editor = std::make_unique<TestProductEditor>(*processor, processor->getEditorViewByte());
        return *editor;
    }

    // Shows or hides the display and gives the open window the matching shape at once, as the
    // next frames would.
    void showDisplay(bool shown)
    {
        const int index = orv::EqParam::showFreqMagnitudeParam;
        auto& p = processor->getParamManager().getParameter(index);
        processor->getParamController().setParameterNormalised(index, p.valueToNormalised(shown ? 1.0 : 0.0));
        editor->timerTick();
        editor->displayButton.setToggleState(shown, juce::dontSendNotification);
        editor->displayVisibilityChanged = true;
        editor->setGuiScale(editor->getGuiScale());
    }

    std::unique_ptr<RecordingProductProcessor> processor;
    std::unique_ptr<TestProductEditor> editor;
};

// How tools find the window's controls: by the component id their row gives them.
inline juce::Component* findById(juce::Component& root, const juce::String& id)
{
    return orv::ProductControl::findById(root, id);
}
} // namespace orvtest
