// Which controls look active: a control whose section is off, whose setting the current quality
// or channel configuration ignores, or which is bypassed, is drawn at 30 % opacity.
//
// Only opacities are set here, every frame, from the buttons as the user sees them and the
// audio side's latest reports. Which of the two nonlinear sections (saturation or exciters) is
// on screen is decided by the frame refresh from its parameter; both sets get their opacities
// here whether shown or not, so switching sets never shows a stale look.

#include <cmath>
#include <initializer_list>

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

void OrvanelTessalyMAudioProcessorEditor::dimAllWhen(std::initializer_list<juce::Component*> components, bool dimmed)
{
    for (juce::Component* c : components)
        dimWhen(*c, dimmed);
}

void OrvanelTessalyMAudioProcessorEditor::updateControlAppearance()
{
    const int quality = parameterAt(EqParam::qualityParam).getIntValue();

    const bool bypassed = bypassButton.getToggleState() || processingBypassed;
    const bool stereoIncapable = ! runsStereoEngine();
    const bool eco = quality == 2;
    const bool ecoOrLive = quality == 2 || quality == 3;

    updateBandAppearance(bypassed, stereoIncapable, eco);

    dimWhen(hpOnButton, bypassed);
    dimAllWhen({ &lpOnButton, &centerFilterOnButton, &outGainSlider, &eqRangeSlider }, bypassed);
    dimWhen(ellipticalFreqSlider, bypassed || stereoIncapable || ! ellipticalButton.getToggleState());
    dimAllWhen({ &outWidthSlider, &outBalanceSlider, &outputStereoPad, &ellipticalButton },
               bypassed || stereoIncapable);
    dimAllWhen({ &hpFreqSlider, &hpSlopeCombo }, bypassed || ! hpOnButton.getToggleState());
    dimAllWhen({ &lpFreqSlider, &lpSlopeCombo }, bypassed || ! lpOnButton.getToggleState());
    // Eco runs without the low nonlinear stage; Eco and Live without the high one.
    dimAllWhen({ &lfSatButton, &lfExciterButton }, bypassed || eco);
    dimAllWhen({ &hfSatButton, &hfExciterButton }, bypassed || ecoOrLive);
    dimWhen(lfSatAmountSlider, bypassed || eco || ! lfSatButton.getToggleState());
    dimWhen(hfSatAmountSlider, bypassed || ecoOrLive || ! hfSatButton.getToggleState());
    dimAllWhen({ &lfExciterAmountSlider, &lfExciterFreqSlider }, bypassed || eco || ! lfExciterButton.getToggleState());
    dimAllWhen({ &hfExciterAmountSlider, &hfExciterFreqSlider },
               bypassed || ecoOrLive || ! hfExciterButton.getToggleState());
    dimAllWhen({ &centerFilterTypeCombo, &centerFilterAmountSlider },
               bypassed || ! centerFilterOnButton.getToggleState());
    dimWhen(channelModeCombo, monoInput);
}

bool OrvanelTessalyMAudioProcessorEditor::runsStereoEngine()
{
    const int channel = parameterAt(EqParam::channelParam).getIntValue();
    return ! monoInput && (channel == 1 || channel == 6);
}

void OrvanelTessalyMAudioProcessorEditor::updateBandAppearance(bool bypassed, bool stereoIncapable, bool eco)
{
    for (size_t k = 0; k < (size_t) kBands; ++k)
    {
        const bool bandOff = ! bandOnButton[k].getToggleState();
        dimWhen(bandOnButton[k], bypassed);
        dimAllWhen({ &bandGainSlider[k], &bandFreqSlider[k], &bandQCombo[k], &bandShelfButton[k], &bandBellButton[k] },
                   bypassed || bandOff);
        // Eco ignores the bands' width and balance, and so does every mono configuration.
        dimAllWhen({ &bandWidthSlider[k], &bandBalanceSlider[k], &bandStereoPad[k] },
                   bypassed || bandOff || eco || stereoIncapable);
    }
}
} // namespace orv
