#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orv
{
// How a look sizes its popup-menu rows for the framework's getIdealPopupMenuItemSize. The looks
// differ only in these few choices; the defaults are the dark menus' rules.
struct MenuItemSizing
{
    int separatorWidth = 50;
    // A separator is half the menu's standard row height, or this when the menu names none.
    int separatorHeight = 10;
    // Shrinks the font so that a standard row is 1.3 font heights, as the row drawing does.
    bool fitFontToStandardHeight = false;
    // Rows take the menu's standard height when it names one.
    bool keepStandardHeight = false;
    float rowHeightPerFontHeight = 1.5f;
    // The text width is cut to whole pixels instead of rounded up.
    bool truncateTextWidth = false;

    // A row for the text in the given font, with a font height's room on each side.
    void apply(juce::Font font, const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
               int& idealHeight) const;
};
} // namespace orv
