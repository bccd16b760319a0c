// Which controls look active: a control whose section is off, whose setting the current quality
// or channel configuration ignores, or which is bypassed, is drawn at 30 % opacity.
//
// Only opacities are set here, every frame, from the buttons as the user sees them and the
// audio side's latest reports. Which of the two nonlinear sections (saturation or exciters) is
// on screen is decided by the frame refresh from its parameter; both sets get their opacities
// here whether shown or not, so switching sets never shows a stale look.

#include <cmath>

#include "params/EqualiserParameters.h"
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

namespace orv
{
namespace
{
constexpr float kFull = 1.0f;
constexpr float kDimmed = 0.3f;
} // namespace

void OrvanelTessalyMAudioProcessorEditor::dimWhen(juce::Component& c, bool dimmed)
{
    const float alpha = dimmed ? kDimmed : kFull;
    // Alpha is kept as a byte: compare with a tolerance wider than its rounding, so an
    // unchanged frame repaints nothing.
    if (std::abs(c.getAlpha() - alpha) > 0.01f)
        c.setAlpha(alpha);
}

void OrvanelTessalyMAudioProcessorEditor::updateControlAppearance()
{
    using Row = ProductControl;
    const int quality = parameterAt(EqParam::qualityParam).getIntValue();
    // Eco runs without the low nonlinear stage and ignores the bands' width and balance; Eco and
    // Live run without the high nonlinear stage.
    unsigned active = 0;
    if (bypassButton.getToggleState() || processingBypassed)
        active |= Row::whenBypassed;
    if (quality == 2)
        active |= Row::whenEco;
    if (quality == 2 || quality == 3)
        active |= Row::whenEcoOrLive;
    if (! runsStereoEngine())
        active |= Row::whenStereoIncapable;
    if (monoInput)
        active |= Row::whenMonoInput;

    ProductControl::forEach([this, active](const Row& row, int band) {
        if (row.dim.when == 0 && row.dim.switchedOffBy == nullptr)
            return;
        bool dimmed = (row.dim.when & active) != 0;
        if (! dimmed && row.dim.switchedOffBy != nullptr)
            dimmed = ! static_cast<juce::Button&>(row.dim.switchedOffBy(*this, band)).getToggleState();
        dimWhen(row.control(*this, band), dimmed);
    });
}

bool OrvanelTessalyMAudioProcessorEditor::runsStereoEngine()
{
    const int channel = parameterAt(EqParam::channelParam).getIntValue();
    return ! monoInput && (channel == 1 || channel == 6);
}
} // namespace orv
