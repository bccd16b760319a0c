/*
 * Draws check boxes as the overlay's grey button box and, when ticked, adds a check-mark glyph
 * from the icon font over a faint shadow copy. Box and glyph are both moved 3 px below the given
 * tick-box position.
 */
#include "ui/lookandfeel/LookAndFeelOverlayCheckbox.h"

#include "ui/lookandfeel/ColourTable.h"
#include "ui/lookandfeel/IconGlyphs.h"

#include <algorithm>

namespace orv
{
LookAndFeelOverlayCheckbox::LookAndFeelOverlayCheckbox() { ColourTable::apply(*this, ColourTable::overlayCheckbox); }

LookAndFeelOverlayCheckbox::~LookAndFeelOverlayCheckbox() = default;

void LookAndFeelOverlayCheckbox::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w,
                                             float h, bool ticked, bool, bool highlighted, bool down)
{
    // The box moves 3 px down, and the glyph box below uses the same offset so the mark stays over
    // it.
    drawButtonBox(g, highlighted, down, component.isEnabled(), x, y + 3.0f, w, h);

    if (! ticked)
        return;

    constexpr juce::juce_wchar checkMark = 0xF00C;
    const float d = 10.0f * scale;
    // The glyph box grows by d on every side: at scale 1, a 16 px box becomes 36 px. A negative
    // size is clamped to zero.
    const juce::Rectangle<float> glyphBox(x - d, y + 3.0f - d, std::max(0.0f, w + 2.0f * d),
                                          std::max(0.0f, h + 2.0f * d));
    g.setColour(juce::Colour(0x22000000u));
    // The faint copy sits one pixel right of and one pixel lower than the black mark.
    drawIconGlyph(g, checkMark, 13.0f * scale, glyphBox.translated(2.0f, -1.0f));
    g.setColour(juce::Colour(0xff000000u));
    drawIconGlyph(g, checkMark, 13.0f * scale, glyphBox.translated(1.0f, -2.0f));
}
} // namespace orv
