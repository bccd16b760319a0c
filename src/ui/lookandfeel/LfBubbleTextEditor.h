#pragma once

#include "ui/lookandfeel/LookAndFeelOverlay.h"

namespace orv
{
// Text boxes of the help bubble: a white field without outline and black label text.
class LfBubbleTextEditor : public LookAndFeelOverlay
{
public:
    LfBubbleTextEditor();
    ~LfBubbleTextEditor() override;

    void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel(juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont(juce::Label&) override;
};
} // namespace orv
