/*
 * Paints the main custom look: embedded fonts, no drop shadows, sliced PNG artwork for toggle
 * buttons and combo boxes, and a rotary knob helper for rotary sliders. Popup menu items go
 * through drawMenuItem, which takes the icon inset as a parameter and cuts the icon, arrow and
 * text areas from one working rectangle. Many sizes are multiplied by the look-and-feel's scale
 * and truncated to whole pixels.
 */
#include "ui/lookandfeel/LookAndFeelCustom.h"

#include "ui/lookandfeel/ColourTable.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/ImageSlicing.h"
#include "ui/lookandfeel/MenuItemSizing.h"
#include "ui/lookandfeel/RotaryKnob.h"
#include "ui/lookandfeel/ScaledArtwork.h"
#include "ui/lookandfeel/ScaledPixels.h"
#include "ui/lookandfeel/SharedPainting.h"

#include <algorithm>

namespace orv
{
LookAndFeelCustom::LookAndFeelCustom() { ColourTable::apply(*this, ColourTable::custom); }

LookAndFeelCustom::~LookAndFeelCustom() = default;

juce::Typeface::Ptr LookAndFeelCustom::getTypefaceForFont(const juce::Font&)
{
    return EmbeddedFonts::getInstance()->regular;
}

// Returning no shadower means components using this look-and-feel get no drop shadow.
std::unique_ptr<juce::DropShadower> LookAndFeelCustom::createDropShadowerForComponent(juce::Component&)
{
    return nullptr;
}

void LookAndFeelCustom::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                             const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    // The corner radius is 40% of the smaller side, rounded; e.g. a 100 x 30 button gets 12.
    const float corner = (float) std::min(juce::roundToInt(w * 0.4), juce::roundToInt(h * 0.4));

    juce::Path path;
    // The 2 px inset on every side leaves room for the outline stroked below.
    path.addRoundedRectangle(2.0f, 2.0f, (float) w - 4.0f, (float) h - 4.0f, corner, corner, true, true, true, true);

    // The background colour is reduced to 30% saturation. When highlighted, a pressed button
    // brightens by 0.4; otherwise light fills darken and dark fills brighten by 0.1.
    juce::Colour fill = backgroundColour.withMultipliedSaturation(0.3f);
    if (highlighted)
    {
        if (down)
            fill = fill.brighter(0.4f);
        else if (fill.getBrightness() > 0.5f)
            fill = fill.darker(0.1f);
        else
            fill = fill.brighter(0.1f);
    }
    g.setColour(fill);
    g.fillPath(path);

    // The outline uses the colour that contrasts with the fill, and is more opaque and thicker (2
    // px rather than 1.4 px) when highlighted.
    g.setColour(fill.contrasting(1.0f).withAlpha((juce::uint8)(highlighted ? 0x99 : 0x66)));
    g.strokePath(path, juce::PathStrokeType(highlighted ? 2.0f : 1.4f));
}

void LookAndFeelCustom::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const float s = scale;
    const int w = button.getWidth();
    const int h = button.getHeight();

    if (! button.isEnabled())
        g.setOpacity(0.3f);

    const auto plate = ScaledArtwork::togglePlate(s);
    int horizontal = truncatedPx(10.0f, s);
    int vertical = truncatedPx(4.0f, s);
    // These are exact float comparisons: only the scales 1.25 and 1.5 use the fixed insets 10/4
    // and 15/6. Any other scale uses the truncated scaled 10 and 4.
    if (s == 1.25f)
    {
        horizontal = 10;
        vertical = 4;
    }
    else if (s == 1.5f)
    {
        horizontal = 15;
        vertical = 6;
    }
    // The plate image is stretched over the whole button as a nine-slice with those insets.
    drawImageNineSlice(g, plate.data, plate.size, 0, 0, w, h, horizontal, vertical, horizontal, vertical);

    g.setFont(EmbeddedFonts::getSemiBoldFont(12.0f * s));
    const bool on = button.getToggleState();
    const int textW = w - truncatedPx(10.5f, s);
    const int textH = h - truncatedPx(8.5f, s);
    const int lines = truncatedPx(10.5f, s);

    // A shadow copy is drawn one pixel right and down, much darker when the toggle is on. The text
    // colour is then drawn on top, at 0x4C alpha when off. Both copies share one size and one line
    // limit.
    g.setColour(juce::Colour(on ? 0xCC000000u : 0x26000000u));
    g.drawFittedText(button.getButtonText(), truncatedPx(6.5f, s), truncatedPx(5.5f, s), textW, textH,
                     juce::Justification::centred, lines);

    auto text = button.findColour(juce::ToggleButton::textColourId);
    if (! on)
        text = text.withAlpha((juce::uint8) 0x4C);
    g.setColour(text);
    g.drawFittedText(button.getButtonText(), truncatedPx(5.5f, s), truncatedPx(4.5f, s), textW, textH,
                     juce::Justification::centred, lines);
}

void LookAndFeelCustom::drawTickBox(juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                    bool ticked, bool isEnabled, bool, bool)
{
    // The box and tick are drawn in a 9 x 9 design space mapped onto (x, y, w, h); e.g. w = 18
    // doubles every x coordinate.
    const auto t = juce::AffineTransform::scale(w / 9.0f, h / 9.0f).translated(x, y);

    juce::Path box;
    box.addRoundedRectangle(0.0f, 2.0f, 6.0f, 6.0f, 1.0f);
    // Disabled boxes get a nearly transparent light fill and a grey tick.
    g.setColour(juce::Colour(isEnabled ? 0xFF555555u : 0x19D3D3D3u));
    g.fillPath(box, t);
    g.setColour(juce::Colour(0x99000000u));
    g.strokePath(box, juce::PathStrokeType(0.9f), t);

    if (ticked)
    {
        juce::Path tick;
        tick.startNewSubPath(1.5f, 3.0f);
        tick.lineTo(3.0f, 6.0f);
        tick.lineTo(6.0f, 0.0f);
        g.setColour(juce::Colour(isEnabled ? 0xFFFFFFFFu : 0xFF808080u));
        g.strokePath(tick, juce::PathStrokeType(2.5f), t);
    }
}

void LookAndFeelCustom::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! editor.isEnabled())
        return;
    g.setColour(editor.findColour(juce::TextEditor::outlineColourId));
    g.drawRect(0, 0, width, height, 1);
}

void LookAndFeelCustom::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.setColour(findColour(juce::PopupMenu::backgroundColourId));
    g.fillRect(0, 0, width, height);
    // A faint dark one-pixel frame is drawn first, then a faint light line along the top edge over
    // it.
    g.setColour(juce::Colour(0x33000000u));
    g.drawRect(0.0f, 0.0f, (float) width, (float) height, 1.0f);
    g.setColour(juce::Colour(0x19FFFFFFu));
    g.drawLine(0.0f, 0.0f, (float) width, 0.0f, 1.0f);
}

void LookAndFeelCustom::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                          bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                          const juce::String& text, const juce::String& shortcutKeyText,
                                          const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    // Passes a scaled 4.5 px icon inset to drawMenuItem, which does all the work.
    drawMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, shortcutKeyText, icon,
                 textColourToUse, truncatedPx(4.5f, scale));
}

void LookAndFeelCustom::drawMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable* icon, const juce::Colour* textColourToUse, int iconInset)
{
    const float s = scale;
    if (isSeparator)
    {
        juce::Rectangle<int> r(area.getX() + 5, area.getY(), std::max(0, area.getWidth() - 10), area.getHeight());
        // The lines start one pixel above the middle of the row: for a 10-high row, the dark line
        // sits at y + 4 and the lighter one at y + 5.
        r.removeFromTop(r.getHeight() / 2 - 1);
        g.setColour(juce::Colour(0x33000000u));
        g.fillRect(r.removeFromTop(1));
        g.setColour(juce::Colour(0x66FFFFFFu));
        g.fillRect(r.removeFromTop(1));
        return;
    }

    auto r = area.reduced(1);
    SharedPainting::beginMenuItem(*this, g, r, isActive, isHighlighted, textColourToUse);

    // Item text always uses the 14 px regular font times scale, with no cap from the row height.
    const juce::Font font = EmbeddedFonts::getRegularFont(14.0f * s);
    g.setFont(font);

    // The icon column is 5/4 of the row height, capped at the row width. The icon area is that
    // column inset by iconInset on each side, clamped at zero. For example, a 20-high row with
    // inset 4 gives a 25-wide column and a 17 x 12 icon area.
    const int iconW = std::min(r.getWidth(), r.getHeight() * 5 / 4);
    const juce::Rectangle<float> iconArea((float) (r.getX() + iconInset), (float) (r.getY() + iconInset),
                                          (float) std::max(0, iconW - 2 * iconInset),
                                          (float) std::max(0, r.getHeight() - 2 * iconInset));
    SharedPainting::drawMenuItemIcon(*this, g, iconArea, icon, isTicked);

    // remaining tracks the width to the right of the icon column. A submenu arrow takes up to 0.6
    // of the menu font's ascent from it at the right edge.
    int remaining = r.getWidth() - iconW;
    if (hasSubMenu)
    {
        const float arrowH = 0.6f * getPopupMenuFont().getAscent();
        const int aw = std::min((int) arrowH, remaining);
        SharedPainting::drawSubMenuArrow(g, (float) (r.getRight() - aw), (float) (r.getY() + r.getHeight() / 2),
                                         arrowH);
        remaining -= aw;
    }

    // The text area gives up 3 more pixels on the right when more than 2 are left, otherwise it
    // becomes zero wide; e.g. 100 remaining gives 97.
    const juce::Rectangle<int> textArea(r.getX() + iconW, r.getY(), remaining > 2 ? remaining - 3 : 0, r.getHeight());
    g.drawFittedText(text, textArea, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont(EmbeddedFonts::getRegularFont(11.0f * s));
        g.drawText(shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

juce::Font LookAndFeelCustom::getPopupMenuFont() { return EmbeddedFonts::getRegularFont(14.0f * scale); }

void LookAndFeelCustom::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                  int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    MenuItemSizing sizing;
    // Gives MenuItemSizing scaled separator sizes. The font passed in is the same 14 px regular
    // one used to draw the items.
    sizing.separatorWidth = truncatedPx(50.5f, scale);
    sizing.separatorHeight = truncatedPx(10.5f, scale);
    sizing.apply(EmbeddedFonts::getRegularFont(14.0f * scale), text, isSeparator, standardMenuItemHeight, idealWidth,
                 idealHeight);
}

void LookAndFeelCustom::drawMenuBarBackground(juce::Graphics& g, int, int, bool, juce::MenuBarComponent& menuBar)
{
    g.fillAll(menuBar.findColour(juce::PopupMenu::backgroundColourId));
}

void LookAndFeelCustom::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                     juce::ComboBox&)
{
    // The combo plate is drawn in three columns. Each cap is truncatedPx(10.5f, scale) wide at
    // 1:1, and the single pixel column at x = cap is stretched between them. All three stretch
    // vertically to the box height.
    const auto plate = ScaledArtwork::comboPlate(scale);
    const juce::Image image = juce::ImageCache::getFromMemory(plate.data, plate.size);
    const int iw = image.getWidth();
    const int ih = image.getHeight();
    const int cap = truncatedPx(10.5f, scale);

    g.drawImage(image, 0, 0, cap, height, 0, 0, cap, ih);
    g.drawImage(image, cap, 0, width - 2 * cap, height, cap, 0, 1, ih);
    g.drawImage(image, width - cap, 0, cap, height, iw - cap, 0, cap, ih);
}

juce::Font LookAndFeelCustom::getComboBoxFont(juce::ComboBox&) { return EmbeddedFonts::getRegularFont(14.0f * scale); }

juce::Label* LookAndFeelCustom::createComboBoxTextBox(juce::ComboBox&)
{
    return new juce::Label(juce::String(), juce::String());
}

void LookAndFeelCustom::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    label.setBounds(1, 1, box.getWidth() - 2, box.getHeight() - 2);
    // The label is set to the semi-bold font, while getComboBoxFont returns the regular one.
    label.setFont(EmbeddedFonts::getSemiBoldFont(14.0f * scale));
}

void LookAndFeelCustom::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // Only text is painted, with no background or outline, and disabled labels use half alpha. The
    // text fits on one line inside the label's border, shrinking horizontally as far as the
    // label's minimum scale allows.
    const float f = label.isEnabled() ? 1.0f : 0.5f;
    g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(f));
    g.setFont(EmbeddedFonts::getRegularFont(14.0f * scale));
    const auto area = label.getBorderSize().subtractedFrom(label.getLocalBounds());
    g.drawFittedText(label.getText(), area, label.getJustificationType(), 1, label.getMinimumHorizontalScale());
}

juce::Font LookAndFeelCustom::getLabelFont(juce::Label&) { return EmbeddedFonts::getRegularFont(14.0f * scale); }

void LookAndFeelCustom::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    // The slider's background colour fills the whole component first; the two bar styles draw
    // nothing after it.
    g.fillAll(slider.findColour(juce::Slider::backgroundColourId));
    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
        return;
    drawLinearSliderBackground(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void LookAndFeelCustom::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                         juce::Slider& slider)
{
    // The position and angle arguments are not used; drawRotaryKnob works from the slider itself
    // and the scale.
    drawRotaryKnob(g, x, y, width, height, slider, scale);
}

// A fixed 8 px thumb radius, not multiplied by scale.
int LookAndFeelCustom::getSliderThumbRadius(juce::Slider&) { return 8; }

juce::Label* LookAndFeelCustom::createSliderTextBox(juce::Slider& slider)
{
    // The slider takes ownership of the returned text box.
    auto* label = new juce::Label(juce::String(), juce::String());
    label->setFont(EmbeddedFonts::getRegularFont(14.0f * scale));
    label->setJustificationType(juce::Justification::centred);

    // For the LinearBar style, the label background is transparent and the editor background is
    // 179 of 255 opaque, so the bar shows through. Other styles use the opaque text-box colour.
    const bool bar = slider.getSliderStyle() == juce::Slider::LinearBar;
    const auto textBoxBackground = slider.findColour(juce::Slider::textBoxBackgroundColourId);
    label->setColour(juce::Label::textColourId, slider.findColour(juce::Label::textColourId));
    label->setColour(juce::Label::backgroundColourId, bar ? juce::Colour(0x00000000u) : textBoxBackground);
    label->setColour(juce::Label::outlineColourId, slider.findColour(juce::Slider::textBoxOutlineColourId));
    label->setColour(juce::TextEditor::textColourId, slider.findColour(juce::Slider::textBoxTextColourId));
    label->setColour(juce::TextEditor::backgroundColourId, textBoxBackground.withAlpha((juce::uint8)(bar ? 179 : 255)));
    label->setColour(juce::TextEditor::outlineColourId, slider.findColour(juce::Slider::textBoxOutlineColourId));
    label->setSize(truncatedPx(50.5f, scale), truncatedPx(20.5f, scale));
    return label;
}

// Defined with an empty body, so tab buttons using this look-and-feel show no text.
void LookAndFeelCustom::drawTabButtonText(juce::TabBarButton&, juce::Graphics&, bool, bool) {}
} // namespace orv
