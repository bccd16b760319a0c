#pragma once

#include "ui/smartops/SmartActionNakedLF.h"

namespace orv
{
// The big status line: larger semi-bold text on one line inside the label's border, never squeezed.
class SmartActionNakedBigLF : public SmartActionNakedLF
{
public:
    SmartActionNakedBigLF();
    ~SmartActionNakedBigLF() override;

    void drawLabel(juce::Graphics&, juce::Label&) override;
};
} // namespace orv
