#include "ui/lookandfeel/LfBubbleTextEditor.h"

#include "ui/lookandfeel/ColourTable.h"
#include "ui/lookandfeel/EmbeddedFonts.h"

#include <algorithm>

LfBubbleTextEditor::LfBubbleTextEditor()
{
    orv::ColourTable::apply (*this, orv::ColourTable::bubbleTextEditor);
}

LfBubbleTextEditor::~LfBubbleTextEditor() = default;

void LfBubbleTextEditor::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (0xffffffffu));
    g.fillRect (0, 0, width, height);
}

void LfBubbleTextEditor::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

void LfBubbleTextEditor::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The help text is always opaque black, whatever the label's colours or enabled state.
    if (! label.isBeingEdited())
    {
        const juce::Font font = EmbeddedFonts::getRegularFont (15.0f * scale);
        g.setFont (font);
        g.setColour (juce::Colour (0xff000000u));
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

juce::Font LfBubbleTextEditor::getLabelFont (juce::Label&)
{
    return EmbeddedFonts::getRegularFont (15.0f * scale);
}
