#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orv
{
// The sides a help region asks for its tip, or the automatic choice.
enum HelpTipSide : int
{
    kTipAutomatic = -1,
    kTipBelow = 0,
    kTipLeft = 1,
    kTipAbove = 2,
    kTipRight = 3,
    kTipLowerHalf = 4 // below the region's middle, over its lower half
};

// Where a help tip's body goes: next to its region, away from the middle of the window, and
// moved back onto the screen when its window (the body with the margin its shadow and pointer
// are drawn in) would leave the displays. A pure function of the geometry, so it can be checked
// against any screen layout.
struct HelpTipPlacement
{
    struct Input
    {
        juce::Rectangle<int> area;     // the region, in the help layer's coordinates
        int placement = kTipAutomatic; // a HelpTipSide
        int width = 0, height = 0;     // the body's size
        int margin = 0;                // the tip window's margin around the body, on every side
        float scale = 1.0f;
        juce::Point<int> layerOnScreen;             // the help layer's origin on the screen
        juce::Rectangle<int> areaInWindow;          // the region relative to the top-level window
        juce::Point<int> windowSize;                // the top-level window's width and height
        juce::Array<juce::Rectangle<int>> displays; // the displays' user areas, in screen coordinates
    };

    struct Result
    {
        juce::Rectangle<int> body;      // in the help layer's coordinates
        juce::Point<int> pointerOffset; // how far the body was moved to stay on screen
        int placement = 0;              // the side actually used
    };

    static Result place(const Input& in);

    // The margin around the body that the tip's window adds for the pointer and the shadow.
    static int windowMargin(float scale);

    // The side chosen for an automatic placement: left or right near the window's edges, else
    // above or below, pointing away from the window's middle.
    static int automaticPlacement(juce::Rectangle<int> areaInWindow, juce::Point<int> windowSize);
};
} // namespace orv
