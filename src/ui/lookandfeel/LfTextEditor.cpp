#include "ui/lookandfeel/LfTextEditor.h"

#include "ui/lookandfeel/ColourTable.h"
#include "ui/lookandfeel/EmbeddedFonts.h"

#include <algorithm>

LfTextEditor::LfTextEditor()
{
    orv::ColourTable::apply (*this, orv::ColourTable::textEditor);
}

LfTextEditor::~LfTextEditor() = default;

void LfTextEditor::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (0xffeeeeeeu));
    g.fillRect (0, 0, width, height);
}

void LfTextEditor::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

void LfTextEditor::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        const juce::Font font = getLabelFont (label);
        g.setFont (font);
        g.setColour (disabledAlpha (label.findColour (juce::Label::textColourId), label));
        g.drawFittedText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), label.getJustificationType(),
                          std::max (1, (int) ((float) label.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
        g.setColour (juce::Colour (0xff000000u));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    g.drawRect (0, 0, label.getWidth(), label.getHeight(), 1);
}

juce::Font LfTextEditor::getLabelFont (juce::Label&)
{
    return EmbeddedFonts::getRegularFont (15.0f * scale);
}
