#pragma once

#include "ui/frame/overlays/AbstractOverlay.h"

namespace orv
{
// An overlay that lives inside a dialog window: a light panel with a shaded top edge and the
// common geometry its subclasses lay their texts and buttons out from. It never sets its own
// size; each dialog does that in its setScale.
class WindowOverlay : public AbstractOverlay
{
public:
    explicit WindowOverlay(const juce::String& title);
    ~WindowOverlay() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button*) override {}
    void setScale(float newScale) override;

    virtual void paintWindowBackground(juce::Graphics& g, const juce::String& title);

    // What holds the keyboard focus when the dialog is shown: a name field to type into at once.
    virtual juce::Component* getInitialFocus() { return nullptr; }

    int panelWidth = 0;
    int panelHeight = 0;
    int edgeWidth = 0;
    juce::Rectangle<int> windowArea;
    int margin = 0;
    int innerWidth = 0;
    juce::Point<int> contentOrigin;
    juce::String title;
};
} // namespace orv
