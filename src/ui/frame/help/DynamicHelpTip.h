#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/lookandfeel/LfBubbleTextEditor.h"

namespace orv
{
class DynamicHelpOverlay;

// The help bubble: a desktop window of its own (so it may reach beyond the plug-in window) with
// a bold title, the topic's text and a pointer at the control it explains.
class DynamicHelpTip : public juce::Component
{
public:
    DynamicHelpTip();
    ~DynamicHelpTip() override;

    void paint(juce::Graphics& g) override;
    void resized() override {}

    // The body in the help layer's coordinates; also places the text box inside the tip and
    // updates pointerOffset.
    juce::Rectangle<int> computeBounds();

    // The bubble's outline with its pointer, for a tip window of the given size.
    juce::Path makeBubblePath(int width, int height) const;

    juce::Point<int> pointerOffset;
    LfBubbleTextEditor bubbleLookAndFeel;
    juce::TextEditor textBox;
    juce::String title;
    int placement = -1;
    juce::Rectangle<int> regionArea;
    int maxWidth = 300;
    // Without a compositor the desktop shows a window's clear pixels as black: the tip is then
    // an opaque window and fills its whole rectangle instead of drawing a shadowed bubble.
    bool drawOpaque = false;
    DynamicHelpOverlay* owner = nullptr;
    float scale = 1.0f;

private:
    void paintTitle(juce::Graphics& g);
};
} // namespace orv
