/*
 * The constructor seeds the colours from the text-editor column of the colour table. Labels are
 * drawn with the label's own background and text colours through the base class's text-and-frame
 * helper, in the font that getLabelFont returns.
 */
#include "ui/lookandfeel/LfTextEditor.h"

#include "ui/lookandfeel/ColourTable.h"
#include "ui/lookandfeel/EmbeddedFonts.h"

#include <algorithm>

namespace orv
{
LfTextEditor::LfTextEditor() { ColourTable::apply(*this, ColourTable::textEditor); }

LfTextEditor::~LfTextEditor() = default;

void LfTextEditor::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour(juce::Colour(0xffeeeeeeu));
    g.fillRect(0, 0, width, height);
}

void LfTextEditor::drawTextEditorOutline(juce::Graphics&, int, int, juce::TextEditor&) {}

void LfTextEditor::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // The label's background colour is filled over the whole area first, so the text lands on top
    // of it.
    g.fillAll(label.findColour(juce::Label::backgroundColourId));

    drawLabelTextAndFrame(g, label, getLabelFont(label),
                          disabledAlpha(label.findColour(juce::Label::textColourId), label),
                          label.getMinimumHorizontalScale());
}

juce::Font LfTextEditor::getLabelFont(juce::Label&) { return EmbeddedFonts::getRegularFont(15.0f * scale); }
} // namespace orv
