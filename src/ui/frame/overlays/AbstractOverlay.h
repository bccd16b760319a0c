#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/lookandfeel/LookAndFeelBigLabel.h"
#include "ui/lookandfeel/LookAndFeelOverlay.h"
#include "ui/lookandfeel/LookAndFeelOverlayButton.h"
#include "ui/lookandfeel/LookAndFeelOverlaySymbol.h"

namespace orv
{
// Base of every layer shown over the editor or inside a dialog. Overlays never call the editor:
// a change message asks to be closed, an action message ("overlayName_verb") asks for work.
class AbstractOverlay : public juce::Component,
                        public juce::Button::Listener,
                        public juce::ChangeBroadcaster,
                        public juce::ActionBroadcaster
{
public:
    AbstractOverlay();
    ~AbstractOverlay() override;

    void mouseDown(const juce::MouseEvent&) override {}
    void paint(juce::Graphics&) override {}
    void resized() override {}

    void buttonClicked(juce::Button*) override {}
    // Takes a new UI scale: lays out and repaints only when it changed.
    virtual void setScale(float newScale);
    // Text with a light emboss one pixel below it; the colour is used only when useColour.
    virtual void drawShadowedText(juce::Graphics& g, const juce::String& text, int x, int y, int width, int height,
                                  bool semiBold, juce::Justification justification, bool useColour, juce::Colour colour,
                                  float fontHeight);
    // A wrapped paragraph at 14 px times the scale, with the same emboss.
    virtual void drawTitle(juce::Graphics& g, const juce::String& text, int x, int baselineY, int maximumLineWidth,
                           juce::Colour colour);

    float getScale() const { return scale; }

    LookAndFeelOverlay overlayLookAndFeel;
    LookAndFeelOverlayButton buttonLookAndFeel;
    LookAndFeelBigLabel bigLabelLookAndFeel;
    LookAndFeelOverlaySymbol symbolLookAndFeel;

protected:
    float scale = 1.0f;
};
} // namespace orv
