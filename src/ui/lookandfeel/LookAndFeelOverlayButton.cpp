/*
 * Draws overlay button, toggle and label text as embossed text with no box. Each string is painted
 * twice: first in white one pixel lower, then in a dark colour at its own place, in Open Sans
 * SemiBold sized by the scale. The constructor loads the overlay-button colour set. drawLabel
 * hands its work to the static drawEmbossedLabel, which is static so another look-and-feel can
 * call it with a fixed colour.
 */
#include "ui/lookandfeel/LookAndFeelOverlayButton.h"

#include "ui/lookandfeel/ColourTable.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/SharedPainting.h"

#include <algorithm>

namespace orv
{
LookAndFeelOverlayButton::LookAndFeelOverlayButton() { ColourTable::apply(*this, ColourTable::overlayButton); }

LookAndFeelOverlayButton::~LookAndFeelOverlayButton() = default;

// Paints nothing, so a button under this look-and-feel shows only its text.
void LookAndFeelOverlayButton::drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

juce::Font LookAndFeelOverlayButton::getButtonTextFont(juce::TextButton&)
{
    return EmbeddedFonts::getSemiBoldFont(14.0f * scale);
}

void LookAndFeelOverlayButton::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Uses the same 14 px size as getButtonTextFont but does not call it, so overriding
    // getButtonTextFont does not change what is drawn here.
    g.setFont(EmbeddedFonts::getSemiBoldFont(14.0f * scale));
    const auto area = SharedPainting::buttonTextArea(button);
    g.setColour(juce::Colour(0xffffffffu));
    // The white copy one pixel lower goes first and the dark copy is drawn over it, which leaves a
    // white edge below the glyphs; at most two lines.
    g.drawFittedText(button.getButtonText(), area.translated(0, 1), juce::Justification::centred, 2);
    g.setColour(juce::Colour(0xff111111u));
    g.drawFittedText(button.getButtonText(), area, juce::Justification::centred, 2);
}

void LookAndFeelOverlayButton::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    g.setFont(EmbeddedFonts::getSemiBoldFont(16.0f * scale));
    const int w = button.getWidth();
    const int h = button.getHeight();
    g.setColour(juce::Colour(0xffffffffu));
    g.drawFittedText(button.getButtonText(), 0, 1, w, h, juce::Justification::centredLeft, 10);
    // A ticked or hovered toggle is black and any other is grey; the down flag is ignored.
    const bool strong = button.getToggleState() || highlighted;
    g.setColour(juce::Colour(strong ? 0xff000000u : 0xff999999u));
    g.drawFittedText(button.getButtonText(), 0, 0, w, h, juce::Justification::centredLeft, 10);
}

void LookAndFeelOverlayButton::drawEmbossedLabel(juce::Graphics& g, juce::Label& label, const juce::Font& font,
                                                 const juce::Colour* fixedTextColour)
{
    g.fillAll(label.findColour(juce::Label::backgroundColourId));
    // While the label is being edited only the background is filled, since the editor sits on top.
    if (label.isBeingEdited())
        return;

    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    g.setFont(font);
    const auto border = label.getBorderSize();
    // The box is the label's size moved by the border's left and top insets; its right and
    // bottom are not pulled in.
    const juce::Rectangle<int> box(border.getLeft(), border.getTop(), label.getWidth(), label.getHeight());

    g.setColour(juce::Colour(0xffffffffu));
    // One line with a minimum horizontal scale of 1.0, so the text is never squeezed narrower to
    // fit.
    g.drawFittedText(label.getText(), box.translated(0, 1), label.getJustificationType(), 1, 1.0f);
    // A fixed colour is drawn at full alpha even when the label is disabled; only the label's own
    // colour is halved.
    g.setColour(fixedTextColour != nullptr ? *fixedTextColour
                                           : label.findColour(juce::Label::textColourId).withMultipliedAlpha(alpha));
    g.drawFittedText(label.getText(), box, label.getJustificationType(), 1, 1.0f);
}

void LookAndFeelOverlayButton::drawLabel(juce::Graphics& g, juce::Label& label)
{
    drawEmbossedLabel(g, label, EmbeddedFonts::getSemiBoldFont(16.0f * scale), nullptr);
}
} // namespace orv
