#pragma once

#include "ui/frame/help/DynamicHelpTip.h"
#include "ui/frame/help/HelpTexts.h"
#include "ui/frame/overlays/AbstractOverlay.h"

namespace orv
{
// One area of the window with the help key of what lies there and where its tip goes
// (-1 automatic, 0 below, 1 left, 2 above, 3 right, 4 over the area's lower half).
struct HelpRegion
{
    juce::Rectangle<int> area;
    juce::String extraText;
    juce::String key;
    int placement = 0;
    int extra = 0;
};

// The help layer: an invisible layer over the whole editor that lets every mouse action through
// and, ten times a second, shows a tip for the region the mouse rests on.
class DynamicHelpOverlay : public AbstractOverlay, public juce::Timer
{
public:
    DynamicHelpOverlay();
    ~DynamicHelpOverlay() override;

    void mouseMove(const juce::MouseEvent&) override {}
    void mouseExit(const juce::MouseEvent&) override {}
    void mouseDown(const juce::MouseEvent&) override {}
    void mouseUp(const juce::MouseEvent&) override {}
    void paint(juce::Graphics&) override {}
    void resized() override;
    void setScale(float newScale) override;
    void timerCallback() override;

    void addHelpRegion(juce::Rectangle<int> area, const juce::String& key, int placement, int extra);
    void clearHelpRegions();
    const juce::Array<HelpRegion>& getRegions() const { return regions; }

    // What one tick looks at, gathered from the desktop by the timer; tests pass their own.
    struct TickInput
    {
        bool windowHasFocus = true;
        int clickCount = 0;
        int wheelCount = 0;
        juce::Point<int> mouse;
        bool buttonHeld = false;
    };
    void tick(const TickInput& input);

    void showHelpFor();
    // Takes the tip's body, adds the margin its shadow and pointer need, and puts the tip there
    // on the screen.
    void setTipBounds();
    // The tallest text the tip may show: whole lines, the bubble no taller than the window.
    int maxTipTextHeight() const;

    // The displays' user areas the tip must stay within; the desktop's unless a test sets them.
    juce::Array<juce::Rectangle<int>> getDisplayAreas() const;
    juce::Array<juce::Rectangle<int>> displayAreasOverride;

    DynamicHelpTip tip;
    juce::Point<int> lastMousePosition;
    HelpTexts helpTexts;
    juce::Array<HelpRegion> regions;
    int lastClickCount = 0;
    int lastWheelCount = 0;
    int hoveredRegion = -1;
    int shownRegion = -1;
    int waitTicks = 5;
    int hiddenTicks = 0;
};
} // namespace orv
