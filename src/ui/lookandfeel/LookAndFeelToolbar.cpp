/*
 * Toolbar look: glass-style rounded buttons, toggles and combo boxes built from three stacked
 * gradient layers, with text drawn over a dark shadow. It also draws dark popup menus, bevelled
 * text editors, labels and tooltips, all in the embedded regular font, mostly at 14 px times the
 * scale. drawGlassButtonShape is the common background path for buttons, toggles and combo boxes,
 * and drawShadowedText is the common text path for buttons and toggles. Tooltip sizing and drawing
 * both go through layoutTooltipText, so the bounds match the drawn text. Tick boxes draw nothing.
 */
#include "ui/lookandfeel/LookAndFeelToolbar.h"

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
// A factor below 1 darkens the colour: 0.5 halves its brightness.
juce::Colour bright(juce::Colour c, float factor) { return c.withMultipliedBrightness(factor); }
} // namespace

LookAndFeelToolbar::LookAndFeelToolbar() { ColourTable::apply(*this, ColourTable::toolbar); }

LookAndFeelToolbar::~LookAndFeelToolbar() = default;

// Every font asked for through this look-and-feel maps to the regular embedded typeface, whatever
// its style.
juce::Typeface::Ptr LookAndFeelToolbar::getTypefaceForFont(const juce::Font&)
{
    return EmbeddedFonts::getInstance()->regular;
}

void LookAndFeelToolbar::drawGlassButtonShape(juce::Graphics& g, bool isDown, bool isEnabled, juce::Colour c, float w,
                                              float h)
{
    // Three top-to-bottom gradient pairs, one for each layer; for example, layer 0 runs from c at
    // 52% brightness down to 34%.
    juce::Colour colours[6] = { bright(c, 0.52f), bright(c, 0.34f), c,
                                bright(c, 0.7f),  bright(c, 0.64f), bright(c, 0.36f) };
    // Pressed darkens all six colours to 70% brightness.
    if (isDown)
        for (auto& colour : colours)
            colour = bright(colour, 0.7f);
    if (! isEnabled)
    {
        // Disabled: the outer layer's top colour only becomes half transparent, while the other
        // five colours drop to half brightness.
        colours[0] = colours[0].withMultipliedAlpha(0.5f);
        for (int i = 1; i < 6; ++i)
            colours[i] = bright(colours[i], 0.5f);
    }

    struct Layer
    {
        float gradientTop, gradientBottom;
        juce::Rectangle<float> area;
    };
    // Each layer is inset further and painted over the one before, so the outer layer shows only
    // as a rim. For a 100×30 button: layer 0 is 98×29 at (1,1), layer 1 is 96×28 at (1,1), and
    // layer 2 is 96×27 at (2,2).
    const Layer layers[3] = { { 1.0f, h - 1.0f, { 1.0f, 1.0f, w - 2.0f, h - 1.0f } },
                              { 1.0f, h - 3.0f, { 1.0f, 1.0f, w - 4.0f, h - 2.0f } },
                              { 2.0f, h - 3.0f, { 2.0f, 2.0f, w - 4.0f, h - 3.0f } } };
    for (int i = 0; i < 3; ++i)
    {
        g.setGradientFill(juce::ColourGradient(colours[2 * i], 0.0f, layers[i].gradientTop, colours[2 * i + 1], 0.0f,
                                               layers[i].gradientBottom, false));
        // Only the corner radius follows the scale; the pixel insets above do not.
        g.fillRoundedRectangle(layers[i].area, 3.0f * scale);
    }
}

void LookAndFeelToolbar::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                              bool down)
{
    drawGlassButtonShape(g, down, button.isEnabled(), button.findColour(juce::TextButton::buttonColourId),
                         (float) button.getWidth(), (float) button.getHeight());
}

// Fixed at 14 px whatever the scale; drawButtonText resets the height to 14 times the scale before
// drawing.
juce::Font LookAndFeelToolbar::getButtonTextFont(juce::TextButton&) { return EmbeddedFonts::getRegularFont(14.0f); }

void LookAndFeelToolbar::drawShadowedText(juce::Graphics& g, juce::Button& button, const juce::String& text,
                                          juce::Colour shadow, juce::Colour colour)
{
    const auto area = SharedPainting::buttonTextArea(button);
    g.setColour(shadow);
    // The shadow goes one pixel right and down and the text is drawn over it, with up to two
    // lines.
    g.drawFittedText(text, area.translated(1, 1), juce::Justification::centred, 2);
    g.setColour(colour);
    g.drawFittedText(text, area, juce::Justification::centred, 2);
}

void LookAndFeelToolbar::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    juce::Font font = getButtonTextFont(button);
    font.setHeight(14.0f * scale);
    g.setFont(font);
    const auto id = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    drawShadowedText(g, button, button.getButtonText(), juce::Colour(0x55000000u),
                     button.findColour(id).withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
}

void LookAndFeelToolbar::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    // A ticked toggle is drawn as if pressed.
    drawGlassButtonShape(g, down || button.getToggleState(), button.isEnabled(),
                         button.findColour(juce::TextButton::buttonColourId), (float) button.getWidth(),
                         (float) button.getHeight());
    // Unlike drawButtonText, this builds a plain font of that height instead of using
    // getButtonTextFont.
    g.setFont(14.0f * scale);
    const auto id = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    drawShadowedText(g, button, button.getButtonText(), juce::Colour(0x55000000u),
                     button.findColour(id).withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
}

void LookAndFeelToolbar::changeToggleButtonWidthToFitText(juce::ToggleButton& button)
{
    // The font is 60% of the button height, at most 13 px. The width is the text width plus up to
    // 24 px for the tick area plus 8 px. For a 20 px button with a 12 px font and 50 px of text,
    // that gives 50 + 20 + 8 = 78.
    const juce::Font font(std::min(0.6f * (float) button.getHeight(), 13.0f));
    const int width =
        (int) std::ceil(font.getStringWidthFloat(button.getButtonText())) + std::min(button.getHeight(), 24) + 8;
    button.setBounds(button.getX(), button.getY(), width, button.getHeight());
}

// Draws nothing, so a toggle shows only its glass shape and text.
void LookAndFeelToolbar::drawTickBox(juce::Graphics&, juce::Component&, float, float, float, float, bool, bool, bool,
                                     bool)
{
}

void LookAndFeelToolbar::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour(editor.findColour(juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, (float) width, (float) height, 2.0f);
}

void LookAndFeelToolbar::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A disabled editor gets neither outline nor bevel.
    if (! editor.isEnabled())
        return;

    // A focused, editable editor gets a 2 px focus outline and a 4 px bevel at 75% alpha. Any
    // other editor gets a 1 px outline and a 3 px bevel. The extra 2 px of height pushes the
    // bevel's bottom edge past the editor.
    if (editor.hasKeyboardFocus(true) && ! editor.isReadOnly())
    {
        g.setColour(editor.findColour(juce::TextEditor::focusedOutlineColourId));
        g.drawRect(0, 0, width, height, 2);
        const auto shade = editor.findColour(juce::TextEditor::shadowColourId).withMultipliedAlpha(0.75f);
        juce::LookAndFeel_V2::drawBevel(g, 0, 0, width, height + 2, 4, shade, shade);
    }
    else
    {
        g.setColour(editor.findColour(juce::TextEditor::outlineColourId));
        g.drawRect(0, 0, width, height, 1);
        const auto shade = editor.findColour(juce::TextEditor::shadowColourId);
        juce::LookAndFeel_V2::drawBevel(g, 0, 0, width, height + 2, 3, shade, shade);
    }
}

void LookAndFeelToolbar::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    SharedPainting::drawDarkMenuBackground(*this, g, width, height);
}

void LookAndFeelToolbar::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColour)
{
    SharedPainting::drawDarkMenuItem(*this, g, area, scale, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                     text, shortcutKeyText, icon, textColour);
}

juce::Font LookAndFeelToolbar::getPopupMenuFont() { return EmbeddedFonts::getRegularFont(14.0f * scale); }

void LookAndFeelToolbar::drawPopupMenuUpDownArrow(juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    SharedPainting::drawScrollArrow(*this, g, width, height, isScrollUpArrow);
}

void LookAndFeelToolbar::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // Measures items with the same font that getPopupMenuFont returns.
    MenuItemSizing().apply(EmbeddedFonts::getRegularFont(14.0f * scale), text, isSeparator, standardMenuItemHeight,
                           idealWidth, idealHeight);
}

void LookAndFeelToolbar::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    // Always drawn as not pressed; isButtonDown and the button-area arguments are ignored.
    drawGlassButtonShape(g, false, box.isEnabled(), box.findColour(juce::TextButton::buttonColourId), (float) width,
                         (float) height);
    // The list that the box opens with this look-and-feel takes the box's menu colour.
    setColour(juce::PopupMenu::backgroundColourId, box.findColour(juce::PopupMenu::backgroundColourId));
}

juce::Font LookAndFeelToolbar::getComboBoxFont(juce::ComboBox&) { return EmbeddedFonts::getRegularFont(14.0f * scale); }

juce::Label* LookAndFeelToolbar::createComboBoxTextBox(juce::ComboBox&)
{
    // A new label with empty name and text. As with JUCE's ComboBox, the caller takes ownership of
    // it.
    return new juce::Label(juce::String(), juce::String());
}

void LookAndFeelToolbar::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The left inset and the total horizontal inset follow the scale, while the 1 px top and
    // bottom margins do not.
    label.setBounds(truncatedPx(8.5f, scale), 1, box.getWidth() - truncatedPx(16.5f, scale), box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

void LookAndFeelToolbar::drawLabel(juce::Graphics& g, juce::Label& label)
{
    g.fillAll(label.findColour(juce::Label::backgroundColourId));
    if (label.isBeingEdited())
        return;

    const juce::Font font = getLabelFont(label);
    g.setFont(font);
    // As many lines as fit the height, but at least one: a 40 px label with a 14 px font gives 2.
    const int lines = std::max(1, (int) ((float) label.getHeight() / font.getHeight()));
    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    const auto bounds = label.getLocalBounds();

    // The shadow is drawn at the same spot as the text rather than offset, so only the glyph edges
    // come out darker.
    g.setColour(juce::Colour(0x55000000u).withMultipliedAlpha(alpha));
    g.drawFittedText(label.getText(), bounds, label.getJustificationType(), lines, label.getMinimumHorizontalScale());
    g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(alpha));
    g.drawFittedText(label.getText(), bounds, label.getJustificationType(), lines, label.getMinimumHorizontalScale());
}

juce::Font LookAndFeelToolbar::getLabelFont(juce::Label&) { return EmbeddedFonts::getRegularFont(14.0f * scale); }

juce::TextLayout LookAndFeelToolbar::layoutTooltipText(const juce::String& text, juce::Colour colour)
{
    // Centred text, wrapped at a width that follows the scale.
    return SharedPainting::layoutWrappedText(text, EmbeddedFonts::getRegularFont(13.0f * scale), colour,
                                             juce::Justification::centred, (float) truncatedPx(360.5f, scale));
}

juce::Rectangle<int> LookAndFeelToolbar::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int>)
{
    // The colour plays no part in the size, so black is passed only to get the layout.
    const auto layout = layoutTooltipText(tipText, juce::Colour(0xff000000u));
    const int o = truncatedPx(10.5f, scale);
    // The box is placed below and to the right of the mouse by a scaled offset, with scaled
    // padding around the text; parentArea is not used.
    return { screenPos.x + o, screenPos.y + o, (int) layout.getWidth() + truncatedPx(16.5f, scale),
             (int) layout.getHeight() + truncatedPx(8.5f, scale) };
}

void LookAndFeelToolbar::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll(findColour(juce::TooltipWindow::backgroundColourId));
    // The layout is drawn over the whole window, and centred justification places it inside the
    // padding.
    layoutTooltipText(text, findColour(juce::TooltipWindow::textColourId))
        .draw(g, juce::Rectangle<float>((float) width, (float) height));
}
} // namespace orv
