/*
 * Declares the combo look as a LookAndFeelCustom. It overrides only popup item drawing and sizing,
 * box drawing, the combo font and text placement. Everything else, including the popup background
 * and the creation of the label, comes from the base look.
 */
#pragma once

#include "ui/lookandfeel/LookAndFeelCustom.h"

namespace orv
{
// A combo box drawn as its bare text, with popup items of its own.
class LookAndFeelNakedCombo : public LookAndFeelCustom
{
public:
    // Each instance gets the custom colour table when it is constructed.
    LookAndFeelNakedCombo();
    ~LookAndFeelNakedCombo() override;

    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
};
} // namespace orv
