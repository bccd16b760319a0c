#pragma once

#include "ui/lookandfeel/ScalableLookAndFeel.h"

namespace orv
{
// Light grey-and-white look of the overlay layer: dialogs and alert windows, rounded grey
// buttons, square tick boxes, text fields, tooltips and title bars with a single close cross.
// The editor frame installs one instance as the process-wide default look-and-feel.
class LookAndFeelOverlay : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelOverlay();
    ~LookAndFeelOverlay() override;

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font&) override;
    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent(juce::Component&) override;
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                              bool down) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void changeToggleButtonWidthToFitText(juce::ToggleButton&) override;
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                     bool highlighted, bool down) override;
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType, int numButtons,
                                         juce::Component* associatedComponent) override;
    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    // The box's title and its buttons' widths follow the scale as its message does.
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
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
    juce::Label* createSliderTextBox(juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawDocumentWindowTitleBar(juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                    int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton(int buttonType) override;
    void positionDocumentWindowButtons(juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                       int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                       juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

    virtual juce::Font getButtonTextFont(juce::TextButton&);
    // The rounded grey box of buttons, combo boxes and the check box variant's tick box.
    virtual void drawButtonBox(juce::Graphics&, bool highlighted, bool down, bool enabled, float x, float y,
                               float width, float height);

    // Tooltip text at the given scale: 14 px Open Sans wrapped at 300 px, both scaled.
    static juce::TextLayout layoutTooltipText(const juce::String& text, juce::Colour colour, float scale);

protected:
    // Returns the colour's alpha halved when the component or a parent is disabled.
    static juce::Colour disabledAlpha(juce::Colour colour, const juce::Component& component);
    // A label's text in the given font and colour (while it is edited, the outline colour
    // instead), inside a one-pixel frame.
    static void drawLabelTextAndFrame(juce::Graphics&, juce::Label&, const juce::Font&, juce::Colour textColour,
                                      float minimumHorizontalScale);
};
} // namespace orv
