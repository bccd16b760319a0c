/*
 * Draws the overlay look: light grey plates for buttons and combo boxes, square tick boxes, alert
 * boxes with a gradient title band, grey text editors, wrapped tooltips, and a document window
 * title bar that offers only a close button. Most pixel sizes are multiplied by the look's scale,
 * many of them through truncatedPx. The alert box and the title bar share the vertical gradient
 * helper with the plates. Each alert window created here is set to use this look. Colours come
 * from the overlay colour table, which the constructor applies.
 */
#include "ui/lookandfeel/LookAndFeelOverlay.h"

#include "ui/lookandfeel/ColourTable.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/MenuItemSizing.h"
#include "ui/lookandfeel/ScaledPixels.h"
#include "ui/lookandfeel/SharedPainting.h"

#include <algorithm>
#include <cmath>

namespace orv
{
namespace
{
// The gradient runs straight down from y1 to y2 at x 0. Because it is not radial, every row has a
// single colour, and rows beyond either end keep that end's colour.
juce::ColourGradient vertical(juce::uint32 top, float y1, juce::uint32 bottom, float y2)
{
    return juce::ColourGradient(juce::Colour(top), 0.0f, y1, juce::Colour(bottom), 0.0f, y2, false);
}

// Insets all four sides by d and clamps width and height at zero, so an inset larger than half the
// size gives an empty rectangle. For example, a 10 by 4 rectangle reduced by 3 becomes 4 by 0 at x
// + 3, y + 3.
juce::Rectangle<float> reducedBy(juce::Rectangle<float> r, float d)
{
    return { r.getX() + d, r.getY() + d, std::max(0.0f, r.getWidth() - 2.0f * d),
             std::max(0.0f, r.getHeight() - 2.0f * d) };
}
} // namespace

LookAndFeelOverlay::LookAndFeelOverlay() { ColourTable::apply(*this, ColourTable::overlay); }

LookAndFeelOverlay::~LookAndFeelOverlay() = default;

// A disabled component's colour gets half its alpha; an enabled one keeps its colour unchanged.
juce::Colour LookAndFeelOverlay::disabledAlpha(juce::Colour colour, const juce::Component& component)
{
    return colour.withMultipliedAlpha(component.isEnabled() ? 1.0f : 0.5f);
}

juce::Typeface::Ptr LookAndFeelOverlay::getTypefaceForFont(const juce::Font&)
{
    return EmbeddedFonts::getInstance()->regular;
}

std::unique_ptr<juce::DropShadower> LookAndFeelOverlay::createDropShadowerForComponent(juce::Component&)
{
    // Every component that asks gets the same black shadow, with radius truncatedPx(1.5, scale)
    // and no offset.
    return std::make_unique<juce::DropShadower>(
        juce::DropShadow(juce::Colour(0xff000000u), truncatedPx(1.5f, scale), { 0, 0 }));
}

// Layers four rounded fills: a translucent black shadow, a second shadow offset by half a pixel
// when not pressed, a white rim inset by one pixel, and a grey gradient face inset by two. A
// pressed box keeps the full height h and loses the extra shadow, so it looks sunk; otherwise it
// is one pixel shorter. For h = 24 unpressed, hh is 23 and the face is 19 px tall from y + 2.
void LookAndFeelOverlay::drawButtonBox(juce::Graphics& g, bool highlighted, bool down, bool, float x, float y, float w,
                                       float h)
{
    const float s = scale;
    const float hh = down ? h : h - 1.0f;

    g.setColour(juce::Colour(0x33000000u));
    g.fillRoundedRectangle(x, y, w, hh, 3.0f * s);
    if (! down)
        g.fillRoundedRectangle(x + 0.5f, y + 0.5f, w, hh, 4.0f * s);

    g.setColour(juce::Colour(0xffffffffu));
    g.fillRoundedRectangle(x + 1.0f, y + 1.0f, w - 2.0f, hh - 2.0f, 3.0f * s);

    // Pressed, hovered and resting states take darker, lighter and middle greys. The gradient
    // always runs from y 2 to h - 4, whatever x and y are.
    if (down)
        g.setGradientFill(vertical(0xffe7e7e7u, 2.0f, 0xffd9d9d9u, h - 4.0f));
    else if (highlighted)
        g.setGradientFill(vertical(0xfff9f9f9u, 2.0f, 0xffebebebu, h - 4.0f));
    else
        g.setGradientFill(vertical(0xffeaeaeau, 2.0f, 0xffddddddu, h - 4.0f));
    g.fillRoundedRectangle(x + 2.0f, y + 2.0f, w - 4.0f, hh - 4.0f, 3.0f * s);
}

// The colour argument is not used; every button gets the same grey plate over its full bounds.
void LookAndFeelOverlay::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool highlighted, bool down)
{
    drawButtonBox(g, highlighted, down, button.isEnabled(), 0.0f, 0.0f, (float) button.getWidth(),
                  (float) button.getHeight());
}

juce::Font LookAndFeelOverlay::getButtonTextFont(juce::TextButton&)
{
    return EmbeddedFonts::getRegularFont(14.0f * scale);
}

void LookAndFeelOverlay::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont(getButtonTextFont(button));
    // Unpressed text sits one pixel higher, so pressing the button moves the text down by one
    // pixel.
    const auto area = SharedPainting::buttonTextArea(button).translated(0, down ? 0 : -1);

    // A white copy one pixel below gives the text its embossed look.
    g.setColour(juce::Colour(0xffffffffu));
    g.drawFittedText(button.getButtonText(), area, juce::Justification::centred, 2);

    // The toggle state chooses the text colour, which is halved in alpha when the button is
    // disabled.
    const auto id = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour(disabledAlpha(button.findColour(id), button));
    g.drawFittedText(button.getButtonText(), area.translated(0, -1), juce::Justification::centred, 2);
}

void LookAndFeelOverlay::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    const float s = scale;
    const float t = 15.0f * s;
    // The tick box is 15 px times the scale, square, at y 2, and is always drawn in its
    // highlighted shade unless pressed.
    drawTickBox(g, button, 0.0f, 2.0f, t, t, button.getToggleState(), button.isEnabled(), true, down);

    g.setFont(EmbeddedFonts::getRegularFont(14.0f * s));
    const int k = truncatedPx(3.5f, s) + (int) t;
    // The text starts after the box plus two gaps and may wrap to up to 10 lines in the width left
    // over.
    const int textX = k + truncatedPx(4.5f, s);

    // Here the white copy at y 0 sits one pixel above the coloured text at y 1, the reverse of the
    // text button emboss.
    g.setColour(juce::Colour(0xffffffffu));
    g.drawFittedText(button.getButtonText(), textX, 0, button.getWidth() - k, button.getHeight(),
                     juce::Justification::centredLeft, 10);
    g.setColour(button.findColour(juce::ToggleButton::textColourId));
    g.drawFittedText(button.getButtonText(), textX, 1, button.getWidth() - k, button.getHeight(),
                     juce::Justification::centredLeft, 10);
}

// The new width is the sum of three parts: the text width in a plain font of 0.6 times the height,
// capped at 13 px; the height capped at 24, plus a half, times the scale; and truncatedPx(8.5,
// scale). For a 20 px high button at scale 1 the font is 12 px and the middle part is (int) 20.5 =
// 20. Position and height stay as they were.
void LookAndFeelOverlay::changeToggleButtonWidthToFitText(juce::ToggleButton& button)
{
    const float s = scale;
    const juce::Font font(std::min(0.6f * (float) button.getHeight(), 13.0f));
    const int width = (int) std::ceil(font.getStringWidthFloat(button.getButtonText()))
                      + (int) (s * ((float) std::min(button.getHeight(), 24) + 0.5f)) + truncatedPx(8.5f, s);
    button.setBounds(button.getX(), button.getY(), width, button.getHeight());
}

void LookAndFeelOverlay::drawTickBox(juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                     bool ticked, bool, bool highlighted, bool down)
{
    const float s = scale;
    // Every layer is an inset of b, which is w + 2s by h + 2s and moved down by s. For w = h = 15
    // at scale 1, b is 17 square, and the tick mark inset by 6 is 5 square.
    const juce::Rectangle<float> b(x, y + s, w + 2.0f * s, h + 2.0f * s);

    // Two translucent layers, shifted right by half a pixel and down by one, build up a soft
    // shadow. The insets 1, 2 and 3.5 are not scaled; only the tick inset is.
    g.setColour(juce::Colour(0x22000000u));
    g.fillRect(reducedBy(b, 1.0f).translated(0.5f, 1.0f));
    g.fillRect(reducedBy(b, 2.0f).translated(0.5f, 1.0f));

    g.setColour(juce::Colour(0xffffffffu));
    g.fillRect(reducedBy(b, 2.0f));

    if (down)
        g.setGradientFill(vertical(0xffe7e7e7u, 2.0f, 0xffd9d9d9u, h - 4.0f));
    else if (highlighted)
        g.setGradientFill(vertical(0xfff9f9f9u, 2.0f, 0xffebebebu, h - 4.0f));
    else
        g.setGradientFill(vertical(0xffe7e7e7u, 2.0f, 0xffd9d9d9u, h - 4.0f));
    g.fillRect(reducedBy(b, 3.5f));

    if (ticked)
    {
        g.setColour(juce::Colour(0x22000000u));
        g.fillRect(reducedBy(b, 6.0f * s).translated(1.0f, 1.0f));
        g.setColour(juce::Colour(0xff000000u));
        g.fillRect(reducedBy(b, 6.0f * s));
    }
}

// The caller takes ownership of the returned window.
juce::AlertWindow* LookAndFeelOverlay::createAlertWindow(const juce::String& title, const juce::String& message,
                                                         const juce::String& button1, const juce::String& button2,
                                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                                         int numButtons, juce::Component* associatedComponent)
{
    auto* window = new juce::AlertWindow(title, message, iconType, associatedComponent);
    // Not opaque, so that the rounded corners of the box show what lies behind.
    window->setOpaque(false);
    // A box is a window of its own: without this it would be drawn by the process-wide default
    // look, which the standalone application leaves to the framework.
    window->setLookAndFeel(this);

    // A single button answers both Escape and Return and returns 0.
    if (numButtons == 1)
    {
        window->addButton(button1, 0, juce::KeyPress(juce::KeyPress::escapeKey),
                          juce::KeyPress(juce::KeyPress::returnKey));
        return window;
    }

    // Boxes with two or three buttons also bind each button to the lower-cased first letter of its
    // text. If the first two letters match, the second button gets no letter, so that one key does
    // not trigger both.
    const juce::KeyPress shortcut1(button1.toLowerCase()[0], 0, 0);
    juce::KeyPress shortcut2(button2.toLowerCase()[0], 0, 0);
    if (shortcut1 == shortcut2)
        shortcut2 = juce::KeyPress();

    if (numButtons == 2)
    {
        // With two buttons, the first returns 1 and also answers Return; the second returns 0 and
        // also answers Escape.
        window->addButton(button1, 1, juce::KeyPress(juce::KeyPress::returnKey), shortcut1);
        window->addButton(button2, 0, juce::KeyPress(juce::KeyPress::escapeKey), shortcut2);
    }
    else if (numButtons == 3)
    {
        // With three buttons, the results are 1, 2 and 0. The third button answers Escape and gets
        // no letter key.
        window->addButton(button1, 1, shortcut1);
        window->addButton(button2, 2, shortcut2);
        window->addButton(button3, 0, juce::KeyPress(juce::KeyPress::escapeKey));
    }
    return window;
}

void LookAndFeelOverlay::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                      juce::TextLayout& textLayout)
{
    // Paints from back to front: a translucent shadow, a white rim, a light grey body, and then a
    // gradient title band. A grey strip starting at 33s + 2 covers the lower part of the band, so
    // the gradient shows only above it.
    const float s = scale;
    const float w = (float) alert.getWidth();
    const float h = (float) alert.getHeight();

    g.setColour(juce::Colour(0x22000000u));
    g.fillRoundedRectangle(1.0f, 2.0f, w - 2.0f, h - 2.0f, 6.0f * s);
    g.setColour(juce::Colour(0xffffffffu));
    g.fillRoundedRectangle(2.0f, 2.0f, w - 4.0f, h - 4.0f, 5.0f * s);
    g.setColour(juce::Colour(0xffeeeeeeu));
    g.fillRoundedRectangle(3.0f, 3.0f, w - 6.0f, h - 6.0f, 4.0f * s);

    g.setGradientFill(
        vertical(0xffeeeeeeu, (float) (truncatedPx(6.5f, s) + 2), 0xffd1d1d1u, (float) (truncatedPx(32.5f, s) + 2)));
    g.fillRoundedRectangle(3.0f, 3.0f, w - 6.0f, (float) truncatedPx(40.5f, s), 4.0f * s);

    g.setColour(juce::Colour(0xffeeeeeeu));
    g.fillRect(3.5f, 33.0f * s + 2.0f, w - 6.0f, 40.0f * s);

    const float y0 = 32.0f * s + 2.5f;
    static const juce::uint32 atOne[] = { 0x99000000u, 0x55000000u, 0x22000000u, 0x11000000u };
    static const juce::uint32 otherwise[] = { 0x99000000u, 0x55000000u, 0x22000000u, 0x15000000u, 0x10000000u };
    // At exactly scale 1 the dark ramp under the band is four lines. At any other scale a fifth,
    // fainter line extends it.
    const bool unscaled = s == 1.0f;
    const auto* shades = unscaled ? atOne : otherwise;
    const int numShades = unscaled ? 4 : 5;
    for (int i = 0; i < numShades; ++i)
    {
        g.setColour(juce::Colour(shades[i]));
        g.drawLine(3.0f, y0 + (float) i, w - 3.5f, y0 + (float) i);
    }
    g.setColour(juce::Colour(0xffffffffu));
    // The white line is wider than the first dark line at the same y and covers it, so the visible
    // ramp begins one line lower.
    g.drawLine(2.5f, y0, w - 2.5f, y0);

    g.setColour(juce::Colour(0xff000000u));
    // The message layout is drawn in black, shifted down by truncatedPx(0.5, scale) inside the
    // area the framework computed.
    textLayout.draw(g, juce::Rectangle<int>(textArea.getX(), textArea.getY() + truncatedPx(0.5f, s),
                                            textArea.getWidth(), textArea.getHeight())
                           .toFloat());
}

// With no flags, the alert gets no taskbar entry and no native drop shadow.
int LookAndFeelOverlay::getAlertBoxWindowFlags() { return 0; }

int LookAndFeelOverlay::getAlertWindowButtonHeight() { return truncatedPx(22.5f, scale); }

juce::Font LookAndFeelOverlay::getAlertWindowMessageFont() { return EmbeddedFonts::getRegularFont(14.0f * scale); }

juce::Font LookAndFeelOverlay::getAlertWindowFont() { return EmbeddedFonts::getRegularFont(14.0f * scale); }

juce::Font LookAndFeelOverlay::getAlertWindowTitleFont()
{
    // The framework's title font at 100 %, grown with the window.
    return { 18.0f * scale, juce::Font::bold };
}

juce::Font LookAndFeelOverlay::getTextButtonFont(juce::TextButton& button, int buttonHeight)
{
    // The framework's measure at 100 %, grown with the window: its own font stops growing at
    // 16 px, which left a box's buttons at their 100 % width.
    const float s = scale > 0.0f ? scale : 1.0f;
    // A scale of zero or below falls back to 1, which avoids dividing by zero. At scale 2 with a
    // 44 px button, the framework font is taken for 22 px and then doubled in height.
    const auto atOne = juce::LookAndFeel_V4::getTextButtonFont(button, juce::roundToInt((float) buttonHeight / s));
    return atOne.withHeight(atOne.getHeight() * s);
}

void LookAndFeelOverlay::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour(juce::Colour(0xffe0e0e0u));
    g.fillRect(0, 0, width, height);
}

// A disabled editor gets no outline. A focused, editable editor takes the focused outline colour;
// any other takes the plain outline at three quarters alpha. A 2 px bevel in the shadow colour,
// one pixel taller than the editor, is drawn over the outline.
void LookAndFeelOverlay::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! editor.isEnabled())
        return;

    if (editor.hasKeyboardFocus(true) && ! editor.isReadOnly())
        g.setColour(editor.findColour(juce::TextEditor::focusedOutlineColourId));
    else
        g.setColour(editor.findColour(juce::TextEditor::outlineColourId).withMultipliedAlpha(0.75f));
    g.drawRect(0, 0, width, height, 1);

    const auto shadow = editor.findColour(juce::TextEditor::shadowColourId);
    juce::LookAndFeel_V2::drawBevel(g, 0, 0, width, height + 1, 2, shadow, shadow);
}

void LookAndFeelOverlay::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
}

juce::Font LookAndFeelOverlay::getPopupMenuFont() { return EmbeddedFonts::getRegularFont(14.0f * scale); }

void LookAndFeelOverlay::drawPopupMenuUpDownArrow(juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    SharedPainting::drawScrollArrow(*this, g, width, height, isScrollUpArrow);
}

// Where the naked combo keeps the MenuItemSizing defaults, this sets separatorWidth to
// truncatedPx(50.5, scale), turns on fitFontToStandardHeight and keepStandardHeight, and sets
// rowHeightPerFontHeight to 1.3, all with the popup menu font.
void LookAndFeelOverlay::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    MenuItemSizing sizing;
    sizing.separatorWidth = truncatedPx(50.5f, scale);
    sizing.fitFontToStandardHeight = true;
    sizing.keepStandardHeight = true;
    sizing.rowHeightPerFontHeight = 1.3f;
    sizing.apply(getPopupMenuFont(), text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

void LookAndFeelOverlay::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                      juce::ComboBox& box)
{
    // Combo boxes reuse the button plate, never highlighted and pressed only while the button is
    // down. The arrow button area is not used, so no arrow is drawn.
    drawButtonBox(g, false, isButtonDown, box.isEnabled(), 0.0f, 0.0f, (float) width, (float) height);
}

juce::Font LookAndFeelOverlay::getComboBoxFont(juce::ComboBox& box)
{
    // The font is 0.85 of the box height, capped at 15 px and not multiplied by the scale. A 16 px
    // box gets 13.6 px; a 20 px box would get 17 and is capped at 15.
    return EmbeddedFonts::getRegularFont(std::min(0.85f * (float) box.getHeight(), 15.0f));
}

juce::Label* LookAndFeelOverlay::createComboBoxTextBox(juce::ComboBox&)
{
    return new juce::Label(juce::String(), juce::String());
}

void LookAndFeelOverlay::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    const int inset = truncatedPx(2.5f, scale);
    // The label starts one pixel in and is truncatedPx(2.5, scale) smaller in each direction,
    // which keeps it inside the plate's rim.
    label.setBounds(1, 1, box.getWidth() - inset, box.getHeight() - inset);
    label.setFont(getComboBoxFont(box));
}

void LookAndFeelOverlay::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // The framework's alert windows lay an invisible label over their text for screen readers,
    // with every colour transparent. Our black frame would draw a box across every alert, so a
    // label meant to be invisible stays invisible.
    const auto invisible = [&label](int colourId) { return label.findColour(colourId).isTransparent(); };
    if (invisible(juce::Label::textColourId) && invisible(juce::Label::backgroundColourId)
        && invisible(juce::Label::outlineColourId))
        return;

    // The background fill always happens; only the text and frame go through the shared helper.
    g.fillAll(label.findColour(juce::Label::backgroundColourId));

    drawLabelTextAndFrame(g, label, getLabelFont(label),
                          disabledAlpha(label.findColour(juce::Label::textColourId), label), 1.0f);
}

void LookAndFeelOverlay::drawLabelTextAndFrame(juce::Graphics& g, juce::Label& label, const juce::Font& font,
                                               juce::Colour textColour, float minimumHorizontalScale)
{
    // When not being edited, the text is fitted into as many lines as the font height fits into
    // the label height, at least one, and the frame is black. For a 30 px label with a 14 px font
    // that is 2 lines. An enabled label being edited is framed in its outline colour.
    if (! label.isBeingEdited())
    {
        g.setFont(font);
        g.setColour(textColour);
        g.drawFittedText(label.getText(), 0, 0, label.getWidth(), label.getHeight(), label.getJustificationType(),
                         std::max(1, (int) ((float) label.getHeight() / font.getHeight())), minimumHorizontalScale);
        g.setColour(juce::Colour(0xff000000u));
    }
    else if (label.isEnabled())
    {
        g.setColour(label.findColour(juce::Label::outlineColourId));
    }
    g.drawRect(0, 0, label.getWidth(), label.getHeight(), 1);
}

juce::Font LookAndFeelOverlay::getLabelFont(juce::Label&) { return EmbeddedFonts::getRegularFont(14.0f * scale); }

void LookAndFeelOverlay::drawLinearSlider(juce::Graphics& g, int, int, int width, int height, float, float, float,
                                          juce::Slider::SliderStyle, juce::Slider& slider)
{
    // No track or thumb is drawn: only a 2 px frame in the slider's focused outline colour and a 4
    // px bevel in its shadow colour at three quarters alpha.
    g.setColour(slider.findColour(juce::TextEditor::focusedOutlineColourId));
    g.drawRect(0, 0, width, height, 2);
    const auto shadow = slider.findColour(juce::TextEditor::shadowColourId).withMultipliedAlpha(0.75f);
    juce::LookAndFeel_V2::drawBevel(g, 0, 0, width, height + 2, 4, shadow, shadow);
}

juce::Label* LookAndFeelOverlay::createSliderTextBox(juce::Slider& slider)
{
    auto* label = new juce::Label(juce::String(), juce::String());
    // This font is 14 px and is not multiplied by the scale.
    label->setFont(EmbeddedFonts::getRegularFont(14.0f));
    label->setJustificationType(juce::Justification::centred);

    // A LinearBar slider gets a transparent label background and an editor background at 179 of
    // 255 alpha, about 70 %. Other styles get the text box colour fully opaque.
    const bool bar = slider.getSliderStyle() == juce::Slider::LinearBar;
    const auto textBoxBackground = slider.findColour(juce::Slider::textBoxBackgroundColourId);
    label->setColour(juce::Label::textColourId, slider.findColour(juce::Label::textColourId));
    label->setColour(juce::Label::backgroundColourId, bar ? juce::Colour(0x00000000u) : textBoxBackground);
    label->setColour(juce::Label::outlineColourId, juce::Colour(0x00000000u));
    label->setColour(juce::TextEditor::textColourId, slider.findColour(juce::Slider::textBoxTextColourId));
    label->setColour(juce::TextEditor::backgroundColourId, textBoxBackground.withAlpha((juce::uint8)(bar ? 179 : 255)));
    label->setColour(juce::TextEditor::outlineColourId, juce::Colour(0x00000000u));
    label->setSize(50, 20);
    return label;
}

juce::TextLayout LookAndFeelOverlay::layoutTooltipText(const juce::String& text, juce::Colour colour, float s)
{
    // Bounds and drawing both use this layout, so the measured size matches what is painted.
    return SharedPainting::layoutWrappedText(text, EmbeddedFonts::getRegularFont(14.0f * s), colour,
                                             juce::Justification::left, (float) truncatedPx(300.5f, s));
}

juce::Rectangle<int> LookAndFeelOverlay::getTooltipBounds(const juce::String& tipText, juce::Point<int>,
                                                          juce::Rectangle<int>)
{
    const auto layout = layoutTooltipText(tipText, juce::Colour(0xff000000u), scale);
    // The size is the layout's width and height, truncated to whole pixels. The mouse position and
    // the parent area are not used.
    return { 0, 0, (int) layout.getWidth(), (int) layout.getHeight() };
}

void LookAndFeelOverlay::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll(findColour(juce::TooltipWindow::backgroundColourId));
    layoutTooltipText(text, findColour(juce::TooltipWindow::textColourId), scale)
        .draw(g, juce::Rectangle<float>((float) width, (float) height));
}

void LookAndFeelOverlay::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                    int titleSpaceX, int, const juce::Image*, bool)
{
    const float s = scale;
    // The gradient covers twice the bar height. A grey fill from 33s + 0.5 downwards then covers
    // its lower part, so the gradient shows only in the top band.
    g.setGradientFill(vertical(0xffffffffu, (float) truncatedPx(6.5f, s), 0xffd1d1d1u, (float) truncatedPx(32.5f, s)));
    g.fillRect(0, 0, w, 2 * h);
    g.setColour(juce::Colour(0xffeeeeeeu));
    g.fillRect(0.5f, 33.0f * s + 0.5f, (float) w - 2.0f, 2.0f * (float) h);

    g.setFont(EmbeddedFonts::getSemiBoldFont(16.0f * s));
    // The window name is embossed: a white copy one pixel below the dark text, starting
    // truncatedPx(10.5, scale) past titleSpaceX.
    const int textX = titleSpaceX + truncatedPx(10.5f, s);
    g.setColour(juce::Colour(0xffffffffu));
    g.drawText(window.getName(), textX, 1, w, h, juce::Justification::centredLeft, true);
    g.setColour(juce::Colour(0xff111111u));
    g.drawText(window.getName(), textX, 0, w, h, juce::Justification::centredLeft, true);
}

juce::Button* LookAndFeelOverlay::createDocumentWindowButton(int buttonType)
{
    // Only a close button is created; for every other type the window gets null and shows no
    // button.
    if (buttonType != juce::DocumentWindow::closeButton)
        return nullptr;

    const juce::Colour cross(0xff050505u);
    // The same colour for normal, hover and pressed states keeps the cross unchanged on hover.
    auto* button = new juce::ShapeButton("close", cross, cross, cross);
    juce::Path shape;
    // The cross is two lines in unit coordinates, which setShape scales to the button while
    // keeping proportions and without a shadow.
    shape.addLineSegment({ 0.25f, 0.25f, 0.75f, 0.75f }, 0.1f);
    shape.addLineSegment({ 0.75f, 0.25f, 0.25f, 0.75f }, 0.1f);
    button->setShape(shape, true, true, false);
    return button;
}

void LookAndFeelOverlay::positionDocumentWindowButtons(juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                       int titleBarW, int titleBarH, juce::Button*, juce::Button*,
                                                       juce::Button* closeButton, bool)
{
    if (closeButton == nullptr)
        return;
    // The button is the bar height less an eighth of it (integer division) wide and 1/2.6 of the
    // height tall. For a 32 px bar that gives 28 by 12. It sits at the right edge, pulled in by a
    // quarter of its width plus truncatedPx(3.5, scale), at y bh - 1.
    const int bw = titleBarH - titleBarH / 8;
    const int bh = (int) ((double) titleBarH / 2.6);
    closeButton->setBounds(titleBarX + titleBarW - bw - bw / 4 - truncatedPx(3.5f, scale), titleBarY + bh - 1, bw, bh);
}
} // namespace orv
