/*
 * Draws a combo box as nothing but its label. The box hook paints nothing, and the label covers
 * the whole component. Its text and the popup rows use the regular embedded font at 14 px times
 * the scale. Popup rows go through the shared drawMenuItem with an icon inset of 3, and their size
 * comes from a MenuItemSizing left at its defaults.
 */
#include "ui/lookandfeel/LookAndFeelNakedCombo.h"

#include "ui/lookandfeel/ColourTable.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/MenuItemSizing.h"

namespace orv
{
LookAndFeelNakedCombo::LookAndFeelNakedCombo() { ColourTable::apply(*this, ColourTable::custom); }

LookAndFeelNakedCombo::~LookAndFeelNakedCombo() = default;

void LookAndFeelNakedCombo::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                              bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                              const juce::String& text, const juce::String& shortcutKeyText,
                                              const juce::Drawable* icon, const juce::Colour* textColour)
{
    drawMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, shortcutKeyText, icon,
                 textColour, 3);
}

void LookAndFeelNakedCombo::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                      int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    MenuItemSizing().apply(EmbeddedFonts::getRegularFont(14.0f * scale), text, isSeparator, standardMenuItemHeight,
                           idealWidth, idealHeight);
}

// Empty, so the label's text is all that shows.
void LookAndFeelNakedCombo::drawComboBox(juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) {}

juce::Font LookAndFeelNakedCombo::getComboBoxFont(juce::ComboBox&)
{
    return EmbeddedFonts::getRegularFont(14.0f * scale);
}

void LookAndFeelNakedCombo::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // No room is kept for an arrow button, because none is drawn.
    label.setBounds(0, 0, box.getWidth(), box.getHeight());
    label.setFont(EmbeddedFonts::getRegularFont(14.0f * scale));
}
} // namespace orv
