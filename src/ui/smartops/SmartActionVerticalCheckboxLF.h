#pragma once

#include "ui/smartops/SmartActionLF.h"

namespace orv
{
// A toggle drawn as a narrow column: its caption on top, the tick box under it.
class SmartActionVerticalCheckboxLF : public SmartActionLF
{
public:
    SmartActionVerticalCheckboxLF();
    ~SmartActionVerticalCheckboxLF() override;

    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
};
} // namespace orv
