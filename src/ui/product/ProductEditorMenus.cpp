// The window's popup menus, their results, and what the stereo pads, the display, the context
// buttons and the smart operations panel report.
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

#include "analysis/juce/DataChannelIds.h"
#include "analysis/juce/LearnController.h"
#include "params/EqualiserParameters.h"

namespace orv
{
namespace
{
// Takes the raw parameter value: only 0 and 1 enable the Mixed Phase submenu.
bool isMixedPhaseAvailable(int quality) { return quality == 0 || quality == 1; }
} // namespace

//==============================================================================
// Quality menu

juce::PopupMenu OrvanelTessalyMAudioProcessorEditor::buildQualityMenu()
{
    // Rebuilt on every open from the live parameters. Each quality item's id is its value + 1, so
    // id 0 stays free for JUCE's dismissed result and onQualityMenuResult subtracts 1 to get the
    // value back.
    auto& quality = parameterAt(EqParam::qualityParam);
    auto& mixedPhase = parameterAt(EqParam::mixedPhaseParam);
    const int q = quality.getIntValue();
    const bool fixedLatency = parameterAt(EqParam::fixedLatencyParam).getBoolValue();
    const int m = mixedPhase.getIntValue();

    juce::PopupMenu menu;
    menu.setLookAndFeel(&lookAndFeelToolbar);
    // The everyday qualities first, the offline ones after them.
    for (const int v : { 2, 3, 0, 1 })
        menu.addItem(v + 1, quality.valueToText(v), true, q == v);
    menu.addSeparator();
    // Enabled for every quality value except 3.
    menu.addItem(kMenuFixedLatency, "Fixed Latency Mode", q != 3, fixedLatency);
    menu.addSeparator();

    // Pan and width corrections need two channels that the engine treats as left and right.
    const bool stereo = runsStereoEngine();
    juce::PopupMenu mixed;
    mixed.setLookAndFeel(&lookAndFeelToolbar);
    mixed.addItem(kMenuMixedPhaseOff, mixedPhase.valueToText(0), true, m == 0);
    mixed.addSeparator();
    // The ticks test single bits, so m == 3 ticks both Pan and Width. Without two stereo channels,
    // both items are greyed out.
    mixed.addItem(kMenuMixedPhasePan, mixedPhase.valueToText(1), stereo, (m & 1) != 0);
    mixed.addItem(kMenuMixedPhaseWidth, mixedPhase.valueToText(2), stereo, (m & 2) != 0);
    menu.addSubMenu("Mixed Phase", mixed, isMixedPhaseAvailable(q));
    return menu;
}

// Callback of the async quality menu. JUCE passes nullptr when the editor is gone and 0 when
// nothing was picked. Ids up to getIntMax() + 1 are taken as quality choices, so the other menu
// ids must lie above that.
void OrvanelTessalyMAudioProcessorEditor::onQualityMenuResult(int result, OrvanelTessalyMAudioProcessorEditor* editor)
{
    if (editor == nullptr || result <= 0)
        return;
    auto& quality = editor->parameterAt(EqParam::qualityParam);
    if (result <= quality.getIntMax() + 1)
    {
        editor->writeParameterValue(EqParam::qualityParam, result - 1);
        return;
    }
    if (result == kMenuFixedLatency)
    {
        const bool on = editor->parameterAt(EqParam::fixedLatencyParam).getBoolValue();
        // Toggles from the value held now, not from the menu's tick.
        editor->writeParameter(EqParam::fixedLatencyParam, on ? 0.0f : 1.0f);
        return;
    }
    if (result < kMenuMixedPhaseOff || result > kMenuMixedPhaseWidth)
        return;

    // Bit 0 is the pan correction, bit 1 the width correction; Shift picks both.
    const int m = editor->parameterAt(EqParam::mixedPhaseParam).getIntValue();
    const bool shift = juce::ModifierKeys::currentModifiers.isShiftDown();
    // kMenuMixedPhaseOff falls through with next = 0, clearing both bits. Example: with m = 2, Pan
    // gives 2 ^ 1 = 3, then Width gives 3 ^ 2 = 1; Shift with either item gives 3.
    int next = 0;
    if (result == kMenuMixedPhasePan)
        next = shift ? 3 : m ^ 1;
    else if (result == kMenuMixedPhaseWidth)
        next = shift ? 3 : m ^ 2;
    editor->writeParameterValue(EqParam::mixedPhaseParam, next);
}

//==============================================================================
// Display scale strips

void OrvanelTessalyMAudioProcessorEditor::displayScaleClicked(FrequencyMagnitudeDisplay*)
{
    // Each click steps to the next value and wraps to 0 after the maximum. With a maximum of 4,
    // value 4 goes to (4 + 1) % 5 = 0.
    auto& p = parameterAt(EqParam::displayScaleParam);
    writeParameterValue(EqParam::displayScaleParam, (p.getIntValue() + 1) % (p.getIntMax() + 1));
}

void OrvanelTessalyMAudioProcessorEditor::analyzerScaleClicked(FrequencyMagnitudeDisplay*)
{
    // The same wrapping step, applied to the analyzer's scale.
    auto& p = parameterAt(EqParam::analyzerScaleParam);
    writeParameterValue(EqParam::analyzerScaleParam, (p.getIntValue() + 1) % (p.getIntMax() + 1));
}

// Lists every value from the parameter's minimum to its maximum with id value + 1 and ticks the
// current one. The scale callbacks subtract 1 to recover the value.
juce::PopupMenu OrvanelTessalyMAudioProcessorEditor::buildScaleMenu(int paramIndex)
{
    auto& p = parameterAt(paramIndex);
    const int current = p.getIntValue();
    juce::PopupMenu menu;
    menu.setLookAndFeel(&lookAndFeelContextMenu);
    for (int v = p.getIntMin(); v <= p.getIntMax(); ++v)
        menu.addItem(v + 1, p.valueToText(v), true, v == current);
    return menu;
}

void OrvanelTessalyMAudioProcessorEditor::displayScaleMenuRequested(FrequencyMagnitudeDisplay*,
                                                                    const juce::MouseEvent& e)
{
    const int current = parameterAt(EqParam::displayScaleParam).getIntValue();
    // The menu opens at a 1x1 area under the mouse and scrolls so the ticked item, whose id is
    // current + 1, is in view.
    const auto at = e.getScreenPosition();
    buildScaleMenu(EqParam::displayScaleParam)
        .showMenuAsync(juce::PopupMenu::Options()
                           .withTargetScreenArea({ at.x, at.y, 1, 1 })
                           .withItemThatMustBeVisible(current + 1),
                       juce::ModalCallbackFunction::forComponent(&onDisplayScaleMenuResult, this));
}

void OrvanelTessalyMAudioProcessorEditor::analyzerScaleMenuRequested(FrequencyMagnitudeDisplay*,
                                                                     const juce::MouseEvent& e)
{
    const int current = parameterAt(EqParam::analyzerScaleParam).getIntValue();
    const auto at = e.getScreenPosition();
    buildScaleMenu(EqParam::analyzerScaleParam)
        .showMenuAsync(juce::PopupMenu::Options()
                           .withTargetScreenArea({ at.x, at.y, 1, 1 })
                           .withItemThatMustBeVisible(current + 1),
                       juce::ModalCallbackFunction::forComponent(&onAnalyzerScaleMenuResult, this));
}

void OrvanelTessalyMAudioProcessorEditor::onDisplayScaleMenuResult(int result,
                                                                   OrvanelTessalyMAudioProcessorEditor* editor)
{
    // Result 0 means the menu was dismissed, and a null editor means it was deleted meanwhile;
    // either way nothing is written.
    if (editor != nullptr && result >= 1)
        editor->writeParameterValue(EqParam::displayScaleParam, result - 1);
}

void OrvanelTessalyMAudioProcessorEditor::onAnalyzerScaleMenuResult(int result,
                                                                    OrvanelTessalyMAudioProcessorEditor* editor)
{
    if (editor != nullptr && result >= 1)
        editor->writeParameterValue(EqParam::analyzerScaleParam, result - 1);
}

//==============================================================================
// Saturation or exciters: one mode shared by the four buttons

juce::PopupMenu OrvanelTessalyMAudioProcessorEditor::buildNonlinearityMenu()
{
    // One parameter drives all four saturation and exciter buttons, so the menu is the same
    // whichever button opened it.
    auto& p = parameterAt(EqParam::newNonlinearity);
    const int current = p.getIntValue();
    juce::PopupMenu menu;
    menu.setLookAndFeel(&lookAndFeelCustom);
    for (int v = p.getIntMin(); v <= p.getIntMax(); ++v)
        menu.addItem(v + 1, p.valueToText(v), true, v == current);
    return menu;
}

void OrvanelTessalyMAudioProcessorEditor::contextButtonRightClicked(ContextComboButton* button)
{
    // Right-clicks on any other context button are ignored here.
    if (button != &lfSatButton && button != &lfExciterButton && button != &hfSatButton && button != &hfExciterButton)
        return;
    // The menu is at least as wide as the clicked button.
    buildNonlinearityMenu().showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(button).withMinimumWidth(button->getWidth()),
        juce::ModalCallbackFunction::forComponent(&onNonlinearityMenuResult, this));
}

void OrvanelTessalyMAudioProcessorEditor::onNonlinearityMenuResult(int result,
                                                                   OrvanelTessalyMAudioProcessorEditor* editor)
{
    if (editor != nullptr && result >= 1)
        editor->writeParameterValue(EqParam::newNonlinearity, result - 1);
}

//==============================================================================
// The display's context menu

juce::PopupMenu OrvanelTessalyMAudioProcessorEditor::buildDisplayMenu()
{
    // These four values set the ticks. menuItemChosen turns each chosen id back into a value by
    // subtracting its group's Off, 48 or Auto id.
    const int source = parameterAt(EqParam::analyzerSourceParam).getIntValue();
    const int stereo = parameterAt(EqParam::analyzerStereoMode).getIntValue();
    const int analyzerRange = parameterAt(EqParam::analyzerScaleParam).getIntValue();
    const int eqRange = parameterAt(EqParam::displayScaleParam).getIntValue();

    juce::PopupMenu menu;
    menu.addSectionHeader("Analyzer");

    juce::PopupMenu sourceMenu;
    // The ticks compare raw values: Input 1, Output 2, Off 0. menuItemChosen writes id -
    // kMenuAnalyzerSourceOff, so the Input and Output ids must sit 1 and 2 above the Off id for
    // the written value to match the tick.
    sourceMenu.addItem(kMenuAnalyzerSourceIn, "Input", true, source == 1);
    sourceMenu.addItem(kMenuAnalyzerSourceOut, "Output", true, source == 2);
    sourceMenu.addItem(kMenuAnalyzerSourceOff, "Off", true, source == 0);
    menu.addSubMenu("Source", sourceMenu);

    juce::PopupMenu stereoMenu;
    // Same pattern as the source menu: Width 1 and Balance 2, both counted from
    // kMenuAnalyzerStereoOff.
    stereoMenu.addItem(kMenuAnalyzerStereoWidth, "Width", true, stereo == 1);
    stereoMenu.addItem(kMenuAnalyzerStereoBalance, "Balance", true, stereo == 2);
    stereoMenu.addItem(kMenuAnalyzerStereoOff, "Off", true, stereo == 0);
    menu.addSubMenu("Stereo", stereoMenu);

    juce::PopupMenu analyzerRangeMenu;
    // 48 dB is value 0 and 96 dB is value 1, both counted from kMenuAnalyzerRange48.
    analyzerRangeMenu.addItem(kMenuAnalyzerRange48, "48 dB", true, analyzerRange == 0);
    analyzerRangeMenu.addItem(kMenuAnalyzerRange96, "96 dB", true, analyzerRange == 1);
    menu.addSubMenu("Range", analyzerRangeMenu);

    menu.addSeparator();
    menu.addSectionHeader("EQ Filter Magnitude");
    juce::PopupMenu eqRangeMenu;
    const char* const eqRangeTexts[] = { "Auto", "+- 2 dB", "+- 4 dB", "+- 9 dB", "+- 18 dB" };
    // Five items with ids kMenuEqRangeAuto + v, so a choice comes back as value id -
    // kMenuEqRangeAuto; for example, "+- 9 dB" is value 3.
    for (int v = 0; v < 5; ++v)
        eqRangeMenu.addItem(kMenuEqRangeAuto + v, eqRangeTexts[v], true, eqRange == v);
    menu.addSubMenu("Range", eqRangeMenu);

    menu.addSeparator();
    // The tick shows the panel's flag, not a parameter, and choosing the item flips that flag
    // through toggleReferenceOnDisplay.
    menu.addItem(kMenuReferenceCurve, "Show Smart Ops Reference Curve", true,
                 smartActionPanel.showReferenceOnMainDisplay);
    menu.addSeparator();
    return menu;
}

void OrvanelTessalyMAudioProcessorEditor::displayMenuRequested(FrequencyMagnitudeDisplay*, const juce::MouseEvent& e)
{
    auto menu = buildDisplayMenu();
    showContextMenu(e, menu);
}

void OrvanelTessalyMAudioProcessorEditor::menuItemChosen(int id)
{
    // The frame's handler sees every id first, and ids below 1001 are left to it. Above that, each
    // thousand selects one group: 1001 to 1999 source, the 2000s stereo, the 3000s analyzer range,
    // the 4000s EQ range, and the 5000s the reference toggle. Each group's ids must stay inside
    // their band, and ids of 6000 and up do nothing here.
    OrvanelEditor::menuItemChosen(id);
    if (id < 1001)
        return;
    if (id < 2000)
        writeParameterValue(EqParam::analyzerSourceParam, id - kMenuAnalyzerSourceOff);
    else if (id < 3000)
        writeParameterValue(EqParam::analyzerStereoMode, id - kMenuAnalyzerStereoOff);
    else if (id < 4000)
        writeParameterValue(EqParam::analyzerScaleParam, id - kMenuAnalyzerRange48);
    else if (id < 5000)
        writeParameterValue(EqParam::displayScaleParam, id - kMenuEqRangeAuto);
    else if (id < 6000)
        toggleReferenceOnDisplay();
}

void OrvanelTessalyMAudioProcessorEditor::toggleReferenceOnDisplay()
{
    auto& panel = smartActionPanel;
    // The panel's flag is flipped first; everything below follows its new value.
    panel.showReferenceOnMainDisplay = ! panel.showReferenceOnMainDisplay;
    if (! panel.showReferenceOnMainDisplay)
    {
        // The learned input is drawn against the reference and goes with it.
        display.plotLayers[referenceLayer].setVisible(false);
        display.plotLayers[learnedInputLayer].setVisible(false);
        // fetchLearnedInputForDisplay clears this mark when it copies a new curve.
        learnedInputStale = true;
        return;
    }
    // Flags the reference curve as changed, then fetches the learned input.
    panel.referenceCurveChanged = true;
    fetchLearnedInputForDisplay();
}

void OrvanelTessalyMAudioProcessorEditor::fetchLearnedInputForDisplay()
{
    auto* learn = smartActionPanel.learnController;
    // Returns with everything unchanged, the stale mark included, when there is no learn
    // controller, no learned input, or the input was too low.
    if (learn == nullptr || ! learn->hasLearnedInput() || learn->isInputTooLow())
        return;
    learn->getLearnedInputCurve(learnedInputCurve.data());
    learnedInputStale = false;
    // The learned input is drawn with the equaliser applied: ask for the matching curve.
    productProcessor.sendCommand(DataCommand::RequestEqCurve, juce::var());
}

//==============================================================================
// Stereo pads

void OrvanelTessalyMAudioProcessorEditor::xySliderValueChanged(XYSlider* slider)
{
    // Every stereo pad, band or output, forwards its change through its attachment.
    writeFromAttachment(slider);
}

//==============================================================================
// Leaving Smart Operations mode

void OrvanelTessalyMAudioProcessorEditor::smartActionPanelClosed(SmartActionComponent* panel)
{
    // Reports from other panels, or arriving when the mode is already closed, are ignored, so the
    // teardown runs once per opening.
    if (panel != &smartActionPanel || ! isSmartOpsOpen())
        return;

    smartActionPanel.setVisible(false);
    setHeaderControlsEnabled(true);
    darknessLayer.setVisible(false);
    setLabelsDimmed(false);
    // The learned input returns to the main display only when a reference exists and the display
    // option is on.
    auto* learn = smartActionPanel.learnController;
    if (learn != nullptr && learn->hasReference() && smartActionPanel.showReferenceOnMainDisplay)
        fetchLearnedInputForDisplay();

    *smartOpsOpenFlag = 0;
    // Runs after the flag is cleared, so the layout takes the closed-panel shape.
    updateEditorSize();
}

} // namespace orv
