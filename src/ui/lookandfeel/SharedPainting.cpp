/*
 * Implements the painting helpers that several looks share for popup menus, buttons and tooltips.
 * drawDarkMenuItem builds on the smaller steps: beginMenuItem sets the row's fill and text colour,
 * then the icon, sub-menu arrow and text are drawn in that colour, each in its own slice of the
 * row. Colours come from the passed look's PopupMenu colour IDs, and the dark item's lengths are
 * scaled from their scale-1 design through truncatedPx.
 */
#include "ui/lookandfeel/SharedPainting.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/ScaledPixels.h"

#include <algorithm>

namespace orv
{
void SharedPainting::drawScrollArrow(const juce::LookAndFeel& look, juce::Graphics& g, int width, int height,
                                     bool isScrollUpArrow)
{
    const auto background = look.findColour(juce::PopupMenu::backgroundColourId);
    const float w = (float) width;
    const float h = (float) height;
    // The strip is opaque at half height and fades to clear toward the bottom edge for the up
    // arrow, and toward the top edge for the down arrow.
    g.setGradientFill(juce::ColourGradient(background, 0.0f, h * 0.5f, background.withAlpha((juce::uint8) 0), 0.0f,
                                           isScrollUpArrow ? h : 0.0f, false));
    g.fillRect(1, 1, width - 2, height - 2);

    const float hw = w * 0.5f;
    // For a 20-pixel strip the triangle is 12 pixels wide; the up arrow rises from y 12 to y 6,
    // and the down arrow falls from 6 to 12.
    const float arrowW = h * 0.3f;
    const float y1 = h * (isScrollUpArrow ? 0.6f : 0.3f);
    const float y2 = h * (isScrollUpArrow ? 0.3f : 0.6f);
    juce::Path arrow;
    arrow.addTriangle(hw - arrowW, y1, hw + arrowW, y1, hw, y2);
    g.setColour(look.findColour(juce::PopupMenu::textColourId).withAlpha((juce::uint8) 0x7f));
    g.fillPath(arrow);
}

void SharedPainting::beginMenuItem(const juce::LookAndFeel& look, juce::Graphics& g, juce::Rectangle<int> row,
                                   bool isActive, bool isHighlighted, const juce::Colour* textColour)
{
    // A caller's colour takes precedence over the look's text colour, but a highlighted row always
    // uses the highlighted text colour.
    juce::Colour colour = textColour != nullptr ? *textColour : look.findColour(juce::PopupMenu::textColourId);
    if (isHighlighted)
    {
        g.setColour(look.findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(row);
        colour = look.findColour(juce::PopupMenu::highlightedTextColourId);
    }
    g.setColour(colour);
    // setOpacity must come after setColour, because setting a colour replaces the fill whose
    // opacity it changes; inactive items are then painted at 30 %.
    if (! isActive)
        g.setOpacity(0.3f);
}

void SharedPainting::drawMenuItemIcon(juce::LookAndFeel_V4& look, juce::Graphics& g, juce::Rectangle<float> iconArea,
                                      const juce::Drawable* icon, bool isTicked)
{
    if (icon != nullptr)
        icon->drawWithin(g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
    else if (isTicked)
    {
        const auto tick = look.getTickShape(1.0f);
        g.fillPath(tick, tick.getTransformToScaleToFit(iconArea, true));
    }
}

void SharedPainting::drawSubMenuArrow(juce::Graphics& g, float x, float centreY, float size)
{
    juce::Path arrow;
    // The arrow's width is 0.6 of its height: a size of 10 spans x to x + 6 and centreY ± 5.
    arrow.addTriangle(x, centreY - size / 2.0f, x, centreY + size / 2.0f, x + 0.6f * size, centreY);
    g.fillPath(arrow);
}

juce::TextLayout SharedPainting::layoutWrappedText(const juce::String& text, const juce::Font& font,
                                                   juce::Colour colour, juce::Justification justification, float width)
{
    juce::AttributedString attributed;
    attributed.setJustification(justification);
    attributed.setWordWrap(juce::AttributedString::byWord);
    attributed.append(text, font, colour);

    juce::TextLayout layout;
    // Balancing gives lines of similar length rather than a long first line followed by a short
    // last one.
    layout.createLayoutWithBalancedLineLengths(attributed, width);
    return layout;
}
void SharedPainting::drawDarkMenuBackground(const juce::LookAndFeel& look, juce::Graphics& g, int width, int height)
{
    g.setColour(look.findColour(juce::PopupMenu::backgroundColourId));
    g.fillRect(0, 0, width, height);
    g.setColour(juce::Colour(0x33000000u));
    g.drawRect(0, 0, width, height, 1);
    g.setColour(juce::Colour(0x33ffffffu));
    g.drawLine(0.0f, 0.0f, (float) width, 0.0f, 1.0f);
    g.drawLine(0.0f, 1.0f, 0.0f, (float) height - 1.0f, 1.0f);
}

void SharedPainting::drawDarkMenuItem(juce::LookAndFeel_V4& look, juce::Graphics& g, const juce::Rectangle<int>& area,
                                      float scale, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                      bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                      const juce::Drawable* icon, const juce::Colour* textColour)
{
    const float s = scale;
    if (isSeparator)
    {
        // 15 pixels at scale 1, 19 at 1.25 and 23 at 1.5.
        const int inset = truncatedPx(15.5f, s);
        juce::Rectangle<int> r(area.getX() + inset, area.getY(), std::max(0, area.getWidth() - 2 * inset),
                               std::max(0, area.getHeight()));
        // Never a negative cut: on a one-pixel separator that would grow the rectangle upwards.
        r.removeFromTop(std::max(0, std::min(r.getHeight() / 2 - 1, r.getHeight())));
        // A 10-pixel row skips 4 rows, which puts the dark line at +4 and the light line at +5.
        g.setColour(juce::Colour(0x33000000u));
        g.fillRect(r.removeFromTop(1));
        g.setColour(juce::Colour(0x22ffffffu));
        g.fillRect(r.removeFromTop(1));
        return;
    }

    auto r = area.reduced(1);
    r.setSize(std::max(0, r.getWidth()), std::max(0, r.getHeight()));
    beginMenuItem(look, g, r, isActive, isHighlighted, textColour);
    g.setFont(EmbeddedFonts::getRegularFont(14.0f * s));

    // The icon column is 5/4 of the row height but no wider than the row: a 22-pixel row gives 27.
    const int iconW = std::min(r.getWidth(), r.getHeight() * 5 / 4);
    // 4 pixels at scale 1, 5 at 1.25 and 6 at 1.5.
    const int iconInset = truncatedPx(4.5f, s);
    const juce::Rectangle<float> iconArea((float) (r.getX() + iconInset), (float) (r.getY() + iconInset),
                                          (float) std::max(0, iconW - 2 * iconInset),
                                          (float) std::max(0, r.getHeight() - 2 * iconInset));
    drawMenuItemIcon(look, g, iconArea, icon, isTicked);

    int rest = r.getWidth() - iconW;
    if (hasSubMenu)
    {
        // The arrow's height comes from the look's popup-menu font ascent, not from the font set
        // above. The arrow reserves a width equal to that height, capped by whatever remains after
        // the icon column.
        const float arrowH = 0.6f * look.getPopupMenuFont().getAscent();
        const int aw = std::min((int) arrowH, rest);
        drawSubMenuArrow(g, (float) (r.getRight() - aw), (float) (r.getY() + r.getHeight() / 2), arrowH);
        rest -= aw;
    }

    g.setFont(EmbeddedFonts::getRegularFont(14.0f * s));
    // The text gets the width left after the icon and the arrow, less 3 pixels at scale 1 (3.5 cut
    // to whole pixels).
    const int tw = std::max(0, rest - truncatedPx(3.5f, s));
    const juce::Rectangle<int> textArea(r.getX() + iconW, r.getY(), tw, r.getHeight());
    g.drawFittedText(text, textArea, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont(EmbeddedFonts::getRegularFont(11.0f * s));
        // The shortcut shares the text's area, right-aligned in a smaller font.
        g.drawText(shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

// A height of 10 gives 3; any height from 13 up gives 4.
int SharedPainting::buttonTextInset(int buttonHeight) { return std::min(4, juce::roundToInt(0.3 * buttonHeight)); }

juce::Rectangle<int> SharedPainting::buttonTextArea(const juce::Component& button)
{
    const int inset = buttonTextInset(button.getHeight());
    // A 60 x 24 button gives { 1, 4, 58, 16 }.
    return { 1, inset, button.getWidth() - 2, button.getHeight() - 2 * inset };
}
} // namespace orv
