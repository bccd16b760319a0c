/*
 * The constructor loads the bubble column of the colour table. The label text uses the embedded
 * regular font at 15 px times scale, and getLabelFont returns that same font, so measured text and
 * drawn text agree.
 */
#include "ui/lookandfeel/LfBubbleTextEditor.h"

#include "ui/lookandfeel/ColourTable.h"
#include "ui/lookandfeel/EmbeddedFonts.h"

#include <algorithm>

namespace orv
{
LfBubbleTextEditor::LfBubbleTextEditor() { ColourTable::apply(*this, ColourTable::bubbleTextEditor); }

LfBubbleTextEditor::~LfBubbleTextEditor() = default;

void LfBubbleTextEditor::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour(juce::Colour(0xffffffffu));
    g.fillRect(0, 0, width, height);
}

// Left empty, so the field gets no outline.
void LfBubbleTextEditor::drawTextEditorOutline(juce::Graphics&, int, int, juce::TextEditor&) {}

void LfBubbleTextEditor::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // The help text is always opaque black, whatever the label's colours or enabled state.
    drawLabelTextAndFrame(g, label, EmbeddedFonts::getRegularFont(15.0f * scale), juce::Colour(0xff000000u),
                          label.getMinimumHorizontalScale());
}

juce::Font LfBubbleTextEditor::getLabelFont(juce::Label&) { return EmbeddedFonts::getRegularFont(15.0f * scale); }
} // namespace orv
