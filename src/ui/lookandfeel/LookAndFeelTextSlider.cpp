/*
 * Draws a slider's value label over a three-slice box image. It also holds the static routine that
 * the naked and glow variants call with their own scale. The text is 14 px regular in the label's
 * text colour, with its alpha halved when the label is disabled.
 */
#include "ui/lookandfeel/LookAndFeelTextSlider.h"

#include "ui/lookandfeel/ColourTable.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/ImageSlicing.h"
#include "ui/lookandfeel/ScaledArtwork.h"
#include "ui/lookandfeel/ScaledPixels.h"

namespace orv
{
LookAndFeelTextSlider::LookAndFeelTextSlider() { ColourTable::apply(*this, ColourTable::textSlider); }

LookAndFeelTextSlider::~LookAndFeelTextSlider() = default;

void LookAndFeelTextSlider::drawLabel(juce::Graphics& g, juce::Label& label)
{
    drawTextSliderLabel(g, label, scale, true);
}

void LookAndFeelTextSlider::drawTextSliderLabel(juce::Graphics& g, juce::Label& label, float scale, bool withImage)
{
    if (withImage)
    {
        const auto plate = ScaledArtwork::comboPlate(scale);
        int cap = truncatedPx(10.5f, scale);
        // Scale 1.25 and scale 1.5 use fixed cap widths of 13 and 15 px; every other scale gets
        // its cap from truncatedPx. The comparison is exact, so only those exact float values
        // match.
        if (scale == 1.25f)
            cap = 13;
        else if (scale == 1.5f)
            cap = 15;
        // The image spans the label's full width from the origin and does not take the label's
        // border into account.
        drawImageThreeSlice(g, plate.data, plate.size, 0, 0, label.getWidth(), cap, cap, false);
    }

    g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(label.isEnabled() ? 1.0f : 0.5f));
    g.setFont(EmbeddedFonts::getRegularFont(14.0f * scale));
    const auto border = label.getBorderSize();
    // The text box starts one pixel down whatever the border's top, so that the text sits on
    // the box image's optical centre.
    g.drawFittedText(label.getText(), border.getLeft(), 1, label.getWidth() - border.getLeftAndRight(),
                     label.getHeight() - border.getTopAndBottom(), label.getJustificationType(), 1, 1.0f);
}
} // namespace orv
