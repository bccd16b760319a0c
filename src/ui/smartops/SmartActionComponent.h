#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "params/PresetRecord.h"
#include "ui/editor/BetterSlider.h"

namespace orv
{
class LearnController;
class ParamController;

// The smart operations panel shown at the window's left edge while smart operations run. The
// product window owns one, opens it over a darkened window and hears back through the listener
// once the user applied or cancelled.
class SmartActionComponent : public juce::Component, public juce::Slider::Listener, public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void smartActionPanelClosed(SmartActionComponent* panel) = 0;
    };

    SmartActionComponent(LearnController* learnController, ParamController* controller);
    ~SmartActionComponent() override;

    // Hands the panel's choices to the learn controller and, when an operation is chosen and
    // has what it needs, asks for its result.
    void saveStateAndRequestOperation();
    // Puts the opening state back, records undo again and tells the listeners.
    void cancelOperation();
    // The GUI scale: 1.0, 1.25 or 1.5.
    void setScale(float s);
    float getScale() const { return scale; }
    // One frame of the panel's refresh, from the window's periodic refresh.
    void updateStatus();

    // juce::Component
    void paint(juce::Graphics& g) override;
    void resized() override;

    // juce::Slider::Listener
    void sliderValueChanged(juce::Slider*) override {}
    void sliderDragEnded(juce::Slider* slider) override;
    // juce::Button::Listener
    void buttonClicked(juce::Button* button) override;

    // Children whose areas the window's help regions use.
    juce::OwnedArray<juce::ToggleButton> targetToggles;
    juce::ToggleButton matchLoudnessButton;
    juce::TextButton learnButton, learnTargetButton, applyButton, cancelButton, referenceButton, saveReferenceButton,
        operationButton;
    BetterSlider fromSlider{ "fromSlider" }, toSlider{ "toSlider" }, amountSlider{ "amountSlider" };

    // The reference curve's frequencies and values as shown on the panel (50 points each).
    std::vector<double> curveFrequencies, referenceCurve;

    ParamController* paramController = nullptr;
    LearnController* learnController = nullptr;
    juce::Array<Listener*> listeners;
    // The parameter values when the panel was opened; cancel restores them.
    PresetRecord openingState;
    // The reference is also drawn on the window's display.
    bool showReferenceOnMainDisplay = false;
    // Set whenever the reference curve to show changed; the window clears it after copying.
    bool referenceCurveChanged = false;

protected:
    void notifyClosed();

    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SmartActionComponent)
};
} // namespace orv
