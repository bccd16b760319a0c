#pragma once

#include "ui/lookandfeel/LookAndFeelOverlay.h"

namespace orv
{
// Flat light-grey text fields without outline or bevel, and labels in 15 px text.
class LfTextEditor : public LookAndFeelOverlay
{
public:
    LfTextEditor();
    ~LfTextEditor() override;

    void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel(juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont(juce::Label&) override;
};
} // namespace orv
