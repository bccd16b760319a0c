#pragma once

#include "ui/controls/ScalableButton.h"

namespace orv
{
// Covers the equaliser while the smart operations panel is open: it darkens the area's edges, and
// a click anywhere on it reaches its button listener, which cancels the operation.
class DarknessLayer : public ScalableButton
{
public:
    DarknessLayer();
    ~DarknessLayer() override;

    void resized() override {}
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
} // namespace orv
