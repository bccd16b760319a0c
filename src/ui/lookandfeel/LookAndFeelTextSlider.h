#pragma once

#include "ui/lookandfeel/LookAndFeelCustom.h"

namespace orv
{
// Value label of a slider drawn over the black box image. The value editor that opens on the
// label is transparent, so the box image shows through it.
class LookAndFeelTextSlider : public LookAndFeelCustom
{
public:
    LookAndFeelTextSlider();
    ~LookAndFeelTextSlider() override;

    void drawLabel(juce::Graphics&, juce::Label&) override;

    // The label drawing shared by the text-slider look-and-feels; withImage false leaves out the box.
    static void drawTextSliderLabel(juce::Graphics&, juce::Label&, float scale, bool withImage);
};
} // namespace orv
