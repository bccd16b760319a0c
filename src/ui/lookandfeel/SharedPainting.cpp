#include "ui/lookandfeel/SharedPainting.h"

namespace orv
{
void SharedPainting::drawScrollArrow(const juce::LookAndFeel& look, juce::Graphics& g, int width, int height,
                                     bool isScrollUpArrow)
{
    const auto background = look.findColour(juce::PopupMenu::backgroundColourId);
    const float w = (float) width;
    const float h = (float) height;
    g.setGradientFill(juce::ColourGradient(background, 0.0f, h * 0.5f, background.withAlpha((juce::uint8) 0), 0.0f,
                                           isScrollUpArrow ? h : 0.0f, false));
    g.fillRect(1, 1, width - 2, height - 2);

    const float hw = w * 0.5f;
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
    juce::Colour colour = textColour != nullptr ? *textColour : look.findColour(juce::PopupMenu::textColourId);
    if (isHighlighted)
    {
        g.setColour(look.findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(row);
        colour = look.findColour(juce::PopupMenu::highlightedTextColourId);
    }
    g.setColour(colour);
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
    layout.createLayoutWithBalancedLineLengths(attributed, width);
    return layout;
}
} // namespace orv
