// Where the dynamic help finds the window's controls: one region per control, rebuilt from the
// current layout every time the help layer asks.
#include "ui/frame/help/DynamicHelpOverlay.h"
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

#include "params/EqualiserParameters.h"

namespace orv
{
namespace
{
// Tip placements of the help layer.
constexpr int kBelow = 0;
constexpr int kLeft = 1;
constexpr int kAbove = 2;
constexpr int kRight = 3;
} // namespace

void OrvanelTessalyMAudioProcessorEditor::collectHelpRegions(DynamicHelpOverlay& overlay)
{
    OrvanelEditor::collectHelpRegions(overlay);

    // Window coordinates of a control, wherever its container sits.
    const auto area = [this](juce::Component& c) { return boundsInWindow(c); };
    const auto add = [&overlay](juce::Rectangle<int> r, const char* key, int placement, int extra) {
        overlay.addHelpRegion(r, key, placement, extra);
    };

    if (! isSmartOpsOpen())
    {
        for (int k = 1; k <= kBands; ++k)
        {
            const auto b = (size_t) (k - 1);
            const int p = k <= 3 ? kLeft : kRight;
            add(area(bandOnButton[b]), "bandActive", p, -1);
            // An empty rectangle would swallow the other in a union.
            const auto shelf = area(bandShelfButton[b]);
            const auto bell = area(bandBellButton[b]);
            add(shelf.isEmpty() ? bell : (bell.isEmpty() ? shelf : shelf.getUnion(bell)), "bandShape", p, -1);
            add(area(bandQCombo[b]), "bandQ", p, -1);
            add(area(bandFreqSlider[b]), "bandFreq", p, -1);
            add(area(bandWidthSlider[b]), "bandStereoWidth", p, -1);
            add(area(bandBalanceSlider[b]), "bandStereoBalance", p, -1);
            add(area(bandStereoPad[b]), "bandStereoControl", p, -1);
            add(area(bandGainSlider[b]), k <= 3 ? "bandGainLF" : "bandGainHF", p, -1);
        }

        add(area(centerFilterOnButton), "centerFilterActive", kRight, -1);
        add(area(centerFilterAmountSlider), "centerFilterGain", kRight, -1);
        add(area(centerFilterTypeCombo), "centerFilterType", kRight, -1);
        add(area(hpOnButton), "hpActive", kLeft, -1);
        add(area(hpFreqSlider), "hpFreq", kLeft, -1);
        add(area(hpSlopeCombo), "hpSlope", kLeft, -1);
        add(area(ellipticalButton), "hpElliptical", kLeft, -1);
        add(area(ellipticalFreqSlider), "hpEllipticalFreq", kLeft, -1);
        add(area(lpOnButton), "lpActive", kRight, -1);
        add(area(lpFreqSlider), "lpFreq", kRight, -1);
        add(area(lpSlopeCombo), "lpSlope", kRight, -1);

        // The saturation and the exciter controls share their places; the mode says which show.
        if (! parameterAt(EqParam::newNonlinearity).getBoolValue())
        {
            add(area(lfSatButton), "lfSatActive", kLeft, -1);
            add(area(lfSatAmountSlider), "lfSatAmount", kLeft, -1);
            add(area(hfSatButton), "hfSatActive", kRight, -1);
            add(area(hfSatAmountSlider), "hfSatAmount", kRight, -1);
        }
        else
        {
            add(area(lfExciterButton), "lfExciterActive", kLeft, -1);
            add(area(lfExciterAmountSlider), "lfExciterAmount", kLeft, -1);
            add(area(lfExciterFreqSlider), "lfExciterFreq", kLeft, -1);
            add(area(hfExciterButton), "hfExciterActive", kRight, -1);
            add(area(hfExciterAmountSlider), "hfExciterAmount", kRight, -1);
            add(area(hfExciterFreqSlider), "hfExciterFreq", kRight, -1);
        }

        add(area(outGainSlider), "outGain", kRight, -1);
        add(area(outWidthSlider), "outWidth", kRight, -1);
        add(area(outBalanceSlider), "outBalance", kRight, -1);
        add(area(outputStereoPad), "outStereo", kRight, -1);
        add(area(displayButton), "freqMagnitudeButton", kBelow, -1);
        add(area(flatButton), "flatButton", kBelow, -1);
        add(area(eqRangeSlider), "parameterRange", kLeft, -1);

        // The display's regions follow the button, which shows what the window shows now.
        if (displayButton.getToggleState())
        {
            const int grow = scaledPixels(4.0);
            const auto grown = [grow](juce::Rectangle<int> r) {
                return juce::Rectangle<int>(r.getX() - grow, r.getY() - grow, juce::jmax(0, r.getWidth() + 2 * grow),
                                            juce::jmax(0, r.getHeight() + 2 * grow));
            };
            // Added before the plot so they win where they overlap its right edge.
            add(grown(area(analyzerSourceCombo)), "analyzer", kRight, 0);
            add(grown(area(analyzerStereoCombo)), "analyzerStereo", kRight, 0);

            const auto d = area(display);
            const int ruler = scaledPixels(30.0);
            const int rightTop = scaledPixels(70.0);
            add({ d.getX(), d.getY(), ruler, d.getHeight() }, "leftRuler", kLeft, 0);
            add({ d.getRight() - ruler, d.getY() + rightTop, ruler, juce::jmax(0, d.getHeight() - rightTop) },
                "rightRuler", kRight, 0);
            add({ d.getX() + ruler, d.getY(), juce::jmax(0, d.getWidth() - 2 * ruler), d.getHeight() }, "display",
                kBelow, -1);
        }
    }
    else
    {
        auto& panel = smartActionPanel;
        add(area(darknessLayer), "SOlockedArea", kLeft, 0);
        add(area(panel.learnButton), "SOLearnButton", kRight, 0);
        add(area(panel.learnTargetButton), "SOLearnAllButton", kRight, 0);
        add(area(panel.applyButton), "SOApplyButton", kAbove, 0);
        add(area(panel.cancelButton), "SOCancelButton", kAbove, 0);
        add(area(panel.referenceButton), "SOReferenceButton", kAbove, 0);
        add(area(panel.saveReferenceButton), "SOSaveReferenceButton", kAbove, 0);
        add(area(panel.operationButton), "SOOperationButton", kAbove, 0);
        if (panel.fromSlider.isShowing())
            add(area(panel.fromSlider), "SORangeFrom", kAbove, 0);
        if (panel.toSlider.isShowing())
            add(area(panel.toSlider), "SORangeTo", kAbove, 0);
        if (panel.amountSlider.isShowing())
            add(area(panel.amountSlider), "SOAmount", kAbove, 0);
        if (panel.matchLoudnessButton.isShowing())
            add(area(panel.matchLoudnessButton), "SOMatchLoudness", kAbove, 0);
        if (! panel.targetToggles.isEmpty() && panel.targetToggles.getFirst()->isShowing())
            add(area(*panel.targetToggles.getFirst()).getUnion(area(*panel.targetToggles.getLast())), "SOBands", kAbove,
                0);
    }

    add(area(bypassButton), "bypass", kBelow, -1);
    add(area(eqGainButton), "autoGain", kBelow, -1);
    add(area(smartOpsButton), "learn", kBelow, -1);
    add(area(channelModeCombo), "processMode", kBelow, -1);
    add(area(qualityButton), "qualityMode", kBelow, -1);
}
} // namespace orv
