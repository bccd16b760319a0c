#include "ui/smartops/SmartActionComponent.h"

#include "analysis/juce/LearnController.h"
#include "params/ParamController.h"

namespace orv
{
SmartActionComponent::SmartActionComponent(LearnController* learn, ParamController* controller)
    : paramController(controller), learnController(learn)
{
    const int points = learnController != nullptr ? learnController->getCurvePointCount() : 0;
    curveFrequencies.assign(static_cast<size_t>(juce::jmax(0, points)), 0.0);
    referenceCurve.assign(curveFrequencies.size(), 0.0);

    applyButton.setButtonText("APPLY");
    cancelButton.setButtonText("CANCEL");
    for (auto* b : { &applyButton, &cancelButton })
    {
        b->addListener(this);
        addAndMakeVisible(b);
    }
    for (auto* s : { &fromSlider, &toSlider, &amountSlider })
    {
        s->setSliderStyle(juce::Slider::RotaryVerticalDrag);
        s->addListener(this);
        addAndMakeVisible(s);
    }
}

SmartActionComponent::~SmartActionComponent() = default;

void SmartActionComponent::saveStateAndRequestOperation() {}

void SmartActionComponent::cancelOperation()
{
    if (paramController != nullptr)
    {
        // Recording is off while the panel is open, so putting the opening state back leaves
        // the history as it was.
        paramController->undoEnabled = false;
        paramController->applyStateWithUndo(openingState);
        paramController->undoEnabled = true;
    }
    notifyClosed();
}

void SmartActionComponent::notifyClosed()
{
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners.getUnchecked(i)->smartActionPanelClosed(this);
}

void SmartActionComponent::setScale(float s)
{
    if (s == scale)
        return;
    scale = s;
    resized();
    repaint();
}

void SmartActionComponent::updateStatus() {}

void SmartActionComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff2a2d31u));
    g.setColour(juce::Colours::white.withAlpha(0.8f));
    g.setFont(14.0f * scale);
    g.drawText("SMART OPERATIONS", getLocalBounds().removeFromTop(juce::roundToInt(40 * scale)),
               juce::Justification::centred);
}

void SmartActionComponent::resized()
{
    auto area = getLocalBounds().reduced(juce::roundToInt(10 * scale));
    auto buttons = area.removeFromBottom(juce::roundToInt(26 * scale));
    cancelButton.setBounds(buttons.removeFromRight(juce::roundToInt(80 * scale)));
    applyButton.setBounds(buttons.removeFromRight(juce::roundToInt(80 * scale)));
    auto knobs = area.removeFromBottom(juce::roundToInt(70 * scale));
    const int w = knobs.getWidth() / 3;
    fromSlider.setBounds(knobs.removeFromLeft(w));
    toSlider.setBounds(knobs.removeFromLeft(w));
    amountSlider.setBounds(knobs);
}

void SmartActionComponent::sliderDragEnded(juce::Slider* slider)
{
    if (slider == &fromSlider || slider == &toSlider || slider == &amountSlider)
        saveStateAndRequestOperation();
}

void SmartActionComponent::buttonClicked(juce::Button* button)
{
    if (button == &applyButton)
    {
        if (paramController != nullptr)
        {
            PresetRecord preview;
            paramController->captureState(preview);
            paramController->undoEnabled = false;
            paramController->applyStateWithUndo(openingState);
            paramController->undoEnabled = true;
            paramController->applyStateWithUndo(preview);
        }
        notifyClosed();
    }
    else if (button == &cancelButton)
    {
        cancelOperation();
    }
}
} // namespace orv
