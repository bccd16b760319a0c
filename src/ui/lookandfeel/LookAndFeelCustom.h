/*
 * Declares the look of the editor's controls on top of ScalableLookAndFeel. It overrides JUCE's
 * drawing, font and sizing hooks for buttons, tick boxes, text editors, popup menus, menu bars,
 * combo boxes, labels, sliders and tab text. Derived looks, such as the naked button and naked
 * combo, replace only the hooks they change and inherit the rest from here. The protected
 * drawMenuItem holds the popup row drawing with the icon inset as a parameter, so a derived look
 * can draw its rows through it with its own inset.
 */
#pragma once

#include "ui/lookandfeel/ScalableLookAndFeel.h"

namespace orv
{
// Look of the product editor's own controls: blue plate toggles, black plate combo boxes, drawn
// rotary knobs and dark popup lists.
class LookAndFeelCustom : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelCustom();
    ~LookAndFeelCustom() override;

    // JUCE asks this for the typeface of a font drawn under this look that names none of its own.
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font&) override;
    // The unique_ptr hands ownership of the shadower to the calling component.
    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent(juce::Component&) override;
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColourToUse) override;
    juce::Font getPopupMenuFont() override;
    // The results come back through the two int references, and the popup sizes each row from
    // them.
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawMenuBarBackground(juce::Graphics&, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent&) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    // The returned Label is newly allocated. The ComboBox takes it over and deletes it.
    juce::Label* createComboBoxTextBox(juce::ComboBox&) override;
    // JUCE calls this from the combo box's layout to set the label's bounds and font.
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    void drawLabel(juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont(juce::Label&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    // The slider reads this while laying out its track, so that the thumb stays inside the bounds.
    int getSliderThumbRadius(juce::Slider&) override;
    // As with the combo label, the slider takes ownership of the returned Label.
    juce::Label* createSliderTextBox(juce::Slider&) override;
    void drawTabButtonText(juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

protected:
    // The popup item drawing shared with the naked combo, which differs only in the icon inset.
    void drawMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                      bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                      const juce::String& shortcutKeyText, const juce::Drawable* icon,
                      const juce::Colour* textColourToUse, int iconInset);
};
} // namespace orv
