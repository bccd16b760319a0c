#pragma once

#include "ui/lookandfeel/LookAndFeelCustom.h"

namespace orv
{
// The text-slider label drawing with the plain control colours (an opaque value editor).
class LookAndFeelTextSliderGlow : public LookAndFeelCustom
{
public:
    LookAndFeelTextSliderGlow();
    ~LookAndFeelTextSliderGlow() override;

    void drawLabel(juce::Graphics&, juce::Label&) override;
};
} // namespace orv
