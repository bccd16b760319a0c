#pragma once

#include "ui/lookandfeel/ScalableLookAndFeel.h"
#include "ui/lookandfeel/ScaledArtwork.h"

namespace orv
{
// The smart operations panel's own look: dark compact buttons built from three stacked gradients,
// a pink tick box with a white check glyph, texts with a one-pixel shadow and recessed fields cut
// from the box image. The panel's other looks derive from it and replace a few drawings.
class SmartActionLF : public juce::ScalableLookAndFeel
{
public:
    SmartActionLF();
    ~SmartActionLF() override;

    // The colours the constructor installs, in the order it installs them.
    struct ColourEntry
    {
        int id;
        juce::uint32 argb;
    };
    static constexpr int numColours = 98;
    static ColourEntry colourAt(int index);

    // The six gradient colours of a button body for a base colour and a button state.
    struct ButtonShapeColours
    {
        juce::Colour top1, bottom1, top2, bottom2, top3, bottom3;
    };
    static ButtonShapeColours buttonShapeColours(juce::Colour base, bool highlighted, bool down, bool enabled);

    // The box image for a scale and the width of the caps that stay unstretched at each end.
    struct BoxSlices
    {
        EmbeddedImage image;
        int leftCap;
        int rightCap;
    };
    static BoxSlices boxSlices(float scale);

    // The tick box body's colour: the panel's pink, a little less saturated.
    static juce::Colour tickBoxColour();

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font&) override;
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                              bool down) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void changeToggleButtonWidthToFitText(juce::ToggleButton&) override;
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                     bool highlighted, bool down) override;
    void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColourToUse) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow(juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    void drawLabel(juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont(juce::Label&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawDocumentWindowTitleBar(juce::DocumentWindow&, juce::Graphics&, int width, int height, int titleSpaceX,
                                    int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton(int buttonType) override;

    // The caption font of a text button before drawButtonText sets its scaled height.
    virtual juce::Font getButtonTextFont(juce::TextButton&);

    // One button body in the rectangle: a soft dark edge under three vertical gradients.
    void drawButtonShape(juce::Graphics&, bool highlighted, bool down, bool enabled, juce::Colour base, float x,
                         float y, float width, float height);

    // The tooltip text laid out centred in balanced lines.
    juce::TextLayout layoutTooltipText(const juce::String& text, const juce::Colour& colour);
};
} // namespace orv
