#pragma once

#include "ui/smartops/SmartActionLF.h"

namespace orv
{
// Borderless captions and the small status line: semi-bold text over a soft drop shadow.
class SmartActionNakedLF : public SmartActionLF
{
public:
    SmartActionNakedLF();
    ~SmartActionNakedLF() override;

    void drawLabel(juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont(juce::Label&) override;
};
} // namespace orv
