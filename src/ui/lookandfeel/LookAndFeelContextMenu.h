/*
 * Declares how popup menus, their buttons, toggles, combo boxes, labels and tooltips take the
 * embedded typefaces and the context-menu colours. Several overrides are defined with empty
 * bodies, so the matching parts paint nothing.
 */
#pragma once

#include "ui/lookandfeel/ScalableLookAndFeel.h"

namespace orv
{
// Light popup and context menus; buttons using it show only their text with a soft shadow.
class LookAndFeelContextMenu : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelContextMenu();
    ~LookAndFeelContextMenu() override;

    // Answers every font request with the embedded regular typeface, whatever font is passed in.
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font&) override;
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                              bool down) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void changeToggleButtonWidthToFitText(juce::ToggleButton&) override;
    // Defined with an empty body, so no box is painted.
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                     bool highlighted, bool down) override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader(juce::Graphics&, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow(juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    // Item sizes come from MenuItemSizing, with its font fitted to the standard item height.
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    // Defined with an empty body, so the box area itself is not painted.
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    void drawLabel(juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont(juce::Label&) override;
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;

    // Virtual so that a subclass can change the button text font; drawButtonText reads its font
    // only through this call.
    virtual juce::Font getButtonTextFont(juce::TextButton&);

    // Static and shared by getTooltipBounds and drawTooltip, so the measured tooltip and the drawn
    // tooltip use the same font and wrapping width.
    static juce::TextLayout layoutTooltipText(const juce::String& text, juce::Colour colour);
};
} // namespace orv
