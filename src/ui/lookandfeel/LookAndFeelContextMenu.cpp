/*
 * Paints light popup menus and the buttons, toggles, combo boxes and tooltips shown with them, in
 * the embedded typefaces. A menu item is laid out by cutting one working rectangle from the left
 * and right: first the icon column, then an optional submenu arrow, then a small gap, then the
 * text, with any shortcut right-aligned in the same area. Shared helpers paint the highlight, the
 * icon and the arrows. One tooltip layout function serves both for sizing and for drawing.
 */
#include "ui/lookandfeel/LookAndFeelContextMenu.h"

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
// Keeps width and height at zero or more without moving the rectangle's origin.
juce::Rectangle<int> nonNegative(juce::Rectangle<int> r)
{
    return r.withWidth(std::max(0, r.getWidth())).withHeight(std::max(0, r.getHeight()));
}
} // namespace

// Seeds the colours from the context-menu column, so the findColour lookups below return that
// table's values.
LookAndFeelContextMenu::LookAndFeelContextMenu() { ColourTable::apply(*this, ColourTable::contextMenu); }

LookAndFeelContextMenu::~LookAndFeelContextMenu() = default;

juce::Typeface::Ptr LookAndFeelContextMenu::getTypefaceForFont(const juce::Font&)
{
    return EmbeddedFonts::getInstance()->regular;
}

void LookAndFeelContextMenu::drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

juce::Font LookAndFeelContextMenu::getButtonTextFont(juce::TextButton&) { return EmbeddedFonts::getRegularFont(14.0f); }

void LookAndFeelContextMenu::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const juce::Font font = getButtonTextFont(button);
    g.setFont(font);
    const int w = button.getWidth();
    const int h = button.getHeight();
    const int yIndent = SharedPainting::buttonTextInset(h);
    const int cornerSize = std::min(w, h) / 2;
    const int fontHeight = juce::roundToInt(0.6f * font.getHeight());
    // Each side's indent is the smaller of 60% of the font height and 2 plus a quarter (connected
    // side) or half (free side) of the corner size. For example, a 100 x 24 button with the 14 px
    // font has corner 12 and fontHeight 8, so a free side's indent is min(8, 2 + 6) = 8.
    const int leftIndent = std::min(fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = std::min(fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = w - leftIndent - rightIndent;
    const int textHeight = h - 2 * yIndent;

    // A translucent black copy is drawn one pixel right and down, then the real text on top of it,
    // which gives the shadow. Both copies allow up to two lines.
    g.setColour(juce::Colour(0x55000000u));
    g.drawFittedText(button.getButtonText(), leftIndent + 1, yIndent + 1, textWidth, textHeight,
                     juce::Justification::centred, 2);
    const auto id = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour(button.findColour(id).withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText(button.getButtonText(), leftIndent, yIndent, textWidth, textHeight, juce::Justification::centred,
                     2);
}

void LookAndFeelContextMenu::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted,
                                              bool down)
{
    // The opacity applies to everything drawn after it in this context, box and text alike.
    if (! button.isEnabled())
        g.setOpacity(0.5f);
    // drawTickBox is empty in this class, so this call paints nothing unless a subclass overrides
    // it.
    drawTickBox(g, button, 4.0f, 4.0f, 20.0f, 20.0f, button.getToggleState(), button.isEnabled(), highlighted, down);
    g.setFont(13.0f);

    g.setColour(juce::Colour(0x55000000u));
    // The shadow copy is offset by one pixel, then the text is drawn at x 26. Both copies are 28
    // px narrower than the button and wrap to at most ten lines.
    g.drawFittedText(button.getButtonText(), 27, 1, button.getWidth() - 28, button.getHeight(),
                     juce::Justification::centredLeft, 10);
    g.setColour(button.findColour(juce::ToggleButton::textColourId));
    g.drawFittedText(button.getButtonText(), 26, 0, button.getWidth() - 28, button.getHeight(),
                     juce::Justification::centredLeft, 10);
}

void LookAndFeelContextMenu::changeToggleButtonWidthToFitText(juce::ToggleButton& button)
{
    // Measures with a font no taller than 13 px or 60% of the button height. It then adds the box
    // size (the height, at most 24) plus 8. For example, a 20-high button uses a 12 px font and
    // gets width = text width rounded up + 20 + 8.
    const juce::Font font(std::min(0.6f * (float) button.getHeight(), 13.0f));
    const int width =
        (int) std::ceil(font.getStringWidthFloat(button.getButtonText())) + std::min(button.getHeight(), 24) + 8;
    button.setBounds(button.getX(), button.getY(), width, button.getHeight());
}

void LookAndFeelContextMenu::drawTickBox(juce::Graphics&, juce::Component&, float, float, float, float, bool, bool,
                                         bool, bool)
{
}

void LookAndFeelContextMenu::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
}

void LookAndFeelContextMenu::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                               bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                               const juce::String& text, const juce::String& shortcutKeyText,
                                               const juce::Drawable* icon, const juce::Colour* textColour)
{
    // A separator is a dark one-pixel line with a faint light line below it, inset 4 px at each
    // side.
    if (isSeparator)
    {
        juce::Rectangle<int> r(area.getX() + 4, area.getY(), std::max(0, area.getWidth() - 8), area.getHeight());
        // For rows lower than two pixels this amount is -1 and the row grows upward by one pixel.
        const int skip = std::min(r.getHeight(), r.getHeight() / 2 - 1);
        // For a 10-high row, skip is 4, so the dark line sits at y + 4 and the light one at y + 5.
        // Each line is drawn only if the remaining height has room for it.
        r.setTop(r.getY() + skip);
        if (r.getHeight() >= 1)
        {
            g.setColour(juce::Colour(0x20000000u));
            g.fillRect(r.getX(), r.getY(), r.getWidth(), 1);
        }
        if (r.getHeight() >= 2)
        {
            g.setColour(juce::Colour(0x10ffffffu));
            g.fillRect(r.getX(), r.getY() + 1, r.getWidth(), 1);
        }
        return;
    }

    // The item is inset by one pixel all round. This working rectangle is handed to beginMenuItem
    // and is then cut up by the steps below.
    auto r = nonNegative(area.reduced(1));
    SharedPainting::beginMenuItem(*this, g, r, isActive, isHighlighted, textColour);

    juce::Font font = getPopupMenuFont();
    // The font may shrink but never grow: its height is capped at the row height divided by 1.3,
    // e.g. 20 px for a 26 px row.
    const float maxFontHeight = (float) area.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight(maxFontHeight);
    g.setFont(font);

    // The icon column is 5/4 of the row height wide but never wider than the row. For example, a
    // 22-high, 150-wide working area gives a 27 px column.
    const int columnWidth = std::min(r.getWidth(), r.getHeight() * 5 / 4);
    const auto column = r.removeFromLeft(columnWidth);
    const auto iconArea = nonNegative(column.reduced(truncatedPx(4.5f, scale))).toFloat();

    SharedPainting::drawMenuItemIcon(*this, g, iconArea, icon, isTicked);

    if (hasSubMenu)
    {
        // The arrow strip is 0.6 of the unshrunk menu font's ascent wide. It is cut from the right
        // so the text area ends before it, and the arrow is centred vertically.
        const float arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto strip = r.removeFromRight(std::min(r.getWidth(), (int) arrowH));
        SharedPainting::drawSubMenuArrow(g, (float) strip.getX(), (float) (r.getY() + r.getHeight() / 2), arrowH);
    }

    // A gap of up to 3 px keeps the text off the right edge or the arrow; on a narrower rectangle
    // the gap takes whatever width is left.
    r.removeFromRight(std::min(3, r.getWidth()));
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut is drawn right-aligned over the same area as the item text, at 75% of the
        // item font's height and 95% of its width.
        juce::Font shortcutFont = font;
        shortcutFont.setHeight(font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale(0.95f);
        g.setFont(shortcutFont);
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void LookAndFeelContextMenu::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                        const juce::String& sectionName)
{
    // Section headers use the scaled semi-bold font, are inset about 4.5 scaled pixels at the
    // left, and sit at the bottom of the top 80% of the area.
    g.setFont(EmbeddedFonts::getSemiBoldFont(14.0f * scale));
    g.setColour(findColour(juce::PopupMenu::headerTextColourId));
    g.drawFittedText(sectionName, area.getX() + truncatedPx(4.5f, scale), area.getY(),
                     area.getWidth() - truncatedPx(8.5f, scale), (int) (0.8f * (float) area.getHeight()),
                     juce::Justification::bottomLeft, 1);
}

juce::Font LookAndFeelContextMenu::getPopupMenuFont() { return EmbeddedFonts::getRegularFont(14.0f * scale); }

void LookAndFeelContextMenu::drawPopupMenuUpDownArrow(juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    SharedPainting::drawScrollArrow(*this, g, width, height, isScrollUpArrow);
}

void LookAndFeelContextMenu::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                       int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    MenuItemSizing sizing;
    // Only fitFontToStandardHeight is changed from the MenuItemSizing defaults.
    sizing.fitFontToStandardHeight = true;
    sizing.apply(getPopupMenuFont(), text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

void LookAndFeelContextMenu::drawComboBox(juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) {}

juce::Font LookAndFeelContextMenu::getComboBoxFont(juce::ComboBox& box)
{
    // The font height is 85% of the box height, capped at 15. For example, boxes 18 or more high
    // get 15, and a 16-high box gets 13.6.
    return EmbeddedFonts::getRegularFont(std::min(0.85f * (float) box.getHeight(), 15.0f));
}

juce::Label* LookAndFeelContextMenu::createComboBoxTextBox(juce::ComboBox&)
{
    // The combo box takes ownership of this empty label.
    return new juce::Label(juce::String(), juce::String());
}

void LookAndFeelContextMenu::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // Leaves a one-pixel margin all round, and gives the label the same font that getComboBoxFont
    // returns for this box.
    label.setBounds(1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

void LookAndFeelContextMenu::drawLabel(juce::Graphics&, juce::Label&) {}

juce::Font LookAndFeelContextMenu::getLabelFont(juce::Label&) { return EmbeddedFonts::getRegularFont(14.0f); }

juce::TextLayout LookAndFeelContextMenu::layoutTooltipText(const juce::String& text, juce::Colour colour)
{
    // The text is wrapped at 200 px and centred, in the 14 px regular font without scaling.
    return SharedPainting::layoutWrappedText(text, EmbeddedFonts::getRegularFont(14.0f), colour,
                                             juce::Justification::centred, 200.0f);
}

juce::Rectangle<int> LookAndFeelContextMenu::getTooltipBounds(const juce::String& tipText, juce::Point<int>,
                                                              juce::Rectangle<int>)
{
    // The colour does not change the size, so black is used only for measuring. Six pixels are
    // added to each dimension, and since the position arguments are unused, the rectangle starts
    // at 0, 0.
    const auto layout = layoutTooltipText(tipText, juce::Colour(0xff000000u));
    return { 0, 0, (int) (layout.getWidth() + 6.0f), (int) (layout.getHeight() + 6.0f) };
}

void LookAndFeelContextMenu::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll(findColour(juce::TooltipWindow::backgroundColourId));
    layoutTooltipText(text, findColour(juce::TooltipWindow::textColourId))
        .draw(g, juce::Rectangle<float>((float) width, (float) height));
}
} // namespace orv
