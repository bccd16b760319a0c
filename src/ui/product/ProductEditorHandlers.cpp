#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

namespace orv
{
void OrvanelTessalyMAudioProcessorEditor::buttonClicked(juce::Button* button) { OrvanelEditor::buttonClicked(button); }

void OrvanelTessalyMAudioProcessorEditor::comboBoxChanged(juce::ComboBox* box) { OrvanelEditor::comboBoxChanged(box); }

void OrvanelTessalyMAudioProcessorEditor::mouseDown(const juce::MouseEvent& e) { OrvanelEditor::mouseDown(e); }

void OrvanelTessalyMAudioProcessorEditor::mouseDoubleClick(const juce::MouseEvent&) {}

void OrvanelTessalyMAudioProcessorEditor::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
} // namespace orv
