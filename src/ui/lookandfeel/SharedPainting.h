#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// Drawing steps several looks share, so a popup menu or a tooltip reads the same wherever the
// look only changes sizes and colours.
class SharedPainting
{
public:
    // The fading strip with a small triangle a popup menu shows when it can scroll.
    static void drawScrollArrow(const juce::LookAndFeel& look, juce::Graphics& g, int width, int height,
                                bool isScrollUpArrow);

    // Fills a highlighted item row and leaves the graphics context in the item's text colour,
    // dimmed for inactive items.
    static void beginMenuItem(const juce::LookAndFeel& look, juce::Graphics& g, juce::Rectangle<int> row, bool isActive,
                              bool isHighlighted, const juce::Colour* textColour);

    // The item's icon, or the tick when it has none and is ticked, inside iconArea.
    static void drawMenuItemIcon(juce::LookAndFeel_V4& look, juce::Graphics& g, juce::Rectangle<float> iconArea,
                                 const juce::Drawable* icon, bool isTicked);

    // The right-pointing triangle of a sub-menu item: `size` high, its left edge at x.
    static void drawSubMenuArrow(juce::Graphics& g, float x, float centreY, float size);

    // The dark menus (the header's and the smart operations panel's): the fill, a dark outline and
    // a faint light rim along the top and the left edge that lifts the menu off the window.
    static void drawDarkMenuBackground(const juce::LookAndFeel& look, juce::Graphics& g, int width, int height);

    // One item of the dark menus at the look's scale: a two-line separator, or the icon column (kept
    // on every item so all texts of a menu start at the same x), the text, the sub-menu arrow and
    // the shortcut.
    static void drawDarkMenuItem(juce::LookAndFeel_V4& look, juce::Graphics& g, const juce::Rectangle<int>& area,
                                 float scale, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                 bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                 const juce::Drawable* icon, const juce::Colour* textColour);

    // The vertical inset of a button's text: 30 % of the button's height, at most 4 pixels.
    static int buttonTextInset(int buttonHeight);
    // Where a button's text is fitted: one pixel in from the sides, the inset from top and bottom.
    static juce::Rectangle<int> buttonTextArea(const juce::Component& button);

    // Word-wrapped text with balanced line lengths, as the tooltips lay it out.
    static juce::TextLayout layoutWrappedText(const juce::String& text, const juce::Font& font, juce::Colour colour,
                                              juce::Justification justification, float width);
};
} // namespace orv
