#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

namespace orv
{
void OrvanelTessalyMAudioProcessorEditor::menuItemChosen(int id) { OrvanelEditor::menuItemChosen(id); }

void OrvanelTessalyMAudioProcessorEditor::xySliderValueChanged(XYSlider*) {}

void OrvanelTessalyMAudioProcessorEditor::contextButtonRightClicked(ContextComboButton*) {}

void OrvanelTessalyMAudioProcessorEditor::displayScaleClicked(FrequencyMagnitudeDisplay*) {}

void OrvanelTessalyMAudioProcessorEditor::displayScaleMenuRequested(FrequencyMagnitudeDisplay*, const juce::MouseEvent&)
{
}

void OrvanelTessalyMAudioProcessorEditor::analyzerScaleClicked(FrequencyMagnitudeDisplay*) {}

void OrvanelTessalyMAudioProcessorEditor::analyzerScaleMenuRequested(FrequencyMagnitudeDisplay*,
                                                                     const juce::MouseEvent&)
{
}

void OrvanelTessalyMAudioProcessorEditor::displayMenuRequested(FrequencyMagnitudeDisplay*, const juce::MouseEvent&) {}

void OrvanelTessalyMAudioProcessorEditor::smartActionPanelClosed(SmartActionComponent*) {}
} // namespace orv
