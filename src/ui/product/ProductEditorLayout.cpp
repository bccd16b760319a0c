#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

namespace orv
{
void OrvanelTessalyMAudioProcessorEditor::paint(juce::Graphics& g) { OrvanelEditor::paint(g); }

void OrvanelTessalyMAudioProcessorEditor::resized() { OrvanelEditor::resized(); }

void OrvanelTessalyMAudioProcessorEditor::setGuiScale(float scale)
{
    OrvanelEditor::setGuiScale(scale);
    setSize(juce::roundToInt((float) baseWidth * guiScale), juce::roundToInt((float) baseHeight * guiScale));
}

void OrvanelTessalyMAudioProcessorEditor::loadScaledImages() { OrvanelEditor::loadScaledImages(); }
} // namespace orv
