#pragma once

#include "ui/lookandfeel/ScalableLookAndFeel.h"

namespace orv
{
// Large embossed titles; every colour it does not draw itself keeps the framework's default.
class LookAndFeelBigLabel : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelBigLabel();
    ~LookAndFeelBigLabel() override;

    void drawLabel(juce::Graphics&, juce::Label&) override;
};
} // namespace orv
