#pragma once

#include "ui/lookandfeel/LookAndFeelCustom.h"

namespace orv
{
// The text-slider label without its box image.
class LookAndFeelTextNakedSlider : public LookAndFeelCustom
{
public:
    LookAndFeelTextNakedSlider();
    ~LookAndFeelTextNakedSlider() override;

    void drawLabel(juce::Graphics&, juce::Label&) override;
};
} // namespace orv
