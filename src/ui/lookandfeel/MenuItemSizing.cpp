/*
 * Works out a popup-menu row's ideal size according to the choices held in a MenuItemSizing value.
 */
#include "ui/lookandfeel/MenuItemSizing.h"

#include <cmath>

namespace orv
{
void MenuItemSizing::apply(juce::Font font, const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                           int& idealWidth, int& idealHeight) const
{
    if (isSeparator)
    {
        idealWidth = separatorWidth;
        // A standard height of 24 gives a 12-pixel separator; a standard height of 0 or less falls
        // back to separatorHeight.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : separatorHeight;
        return;
    }
    const bool hasStandardHeight = standardMenuItemHeight > 0;
    if (fitFontToStandardHeight && hasStandardHeight && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight((float) standardMenuItemHeight / 1.3f);
    idealHeight = keepStandardHeight && hasStandardHeight ? standardMenuItemHeight
                                                          : juce::roundToInt(rowHeightPerFontHeight * font.getHeight());
    const float textWidth = font.getStringWidthFloat(text);
    // Text 40.3 pixels wide in a 21-pixel row gives 41 + 42 = 83 when rounded up, and 82 when
    // truncated.
    idealWidth = (truncateTextWidth ? (int) textWidth : (int) std::ceil(textWidth)) + 2 * idealHeight;
}
} // namespace orv
