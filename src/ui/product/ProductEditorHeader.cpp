// The window's own header controls: the quality menu, the flat reset, and the smart operations
// mode that its button opens.
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

#include <initializer_list>
#include <vector>

#include "analysis/juce/LearnController.h"
#include "base/ParameterNames.h"
#include "params/EqualiserParameters.h"
#include "ui/frame/help/DynamicHelpOverlay.h"

namespace orv
{
namespace
{
// Mixed phase only acts in the two linear-phase qualities.
bool isMixedPhaseAvailable(int quality)
{
    // Casts the raw int to Quality before comparing, so only the two named qualities return true.
    // Any other value, including one out of range, leaves the Mixed Phase submenu disabled.
    return (Quality) quality == kQualityPrecise || (Quality) quality == kQualityInsane;
}
} // namespace

// Rebuilds the quality popup from the live parameter values each time it opens, so ticks and
// enabled states match the moment of the click. Each quality item's id is its value + 1, which
// keeps id 0 free for JUCE's dismissed result; onQualityMenuResult subtracts 1 to get the value
// back.
juce::PopupMenu OrvanelTessalyMAudioProcessorEditor::buildQualityMenu()
{
    auto& quality = parameterAt(EqParam::qualityParam);
    auto& mixedPhase = parameterAt(EqParam::mixedPhaseParam);
    const int q = quality.getIntValue();
    const bool fixedLatency = parameterAt(EqParam::fixedLatencyParam).getBoolValue();
    const int m = mixedPhase.getIntValue();

    juce::PopupMenu menu;
    menu.setLookAndFeel(&lookAndFeelToolbar);
    // Items appear in kQualityMenuOrder rather than by value, but each keeps the id value + 1, so
    // the display order never changes what gets written.
    for (const int v : kQualityMenuOrder)
        menu.addItem(v + 1, quality.valueToText(v), true, q == v);
    menu.addSeparator();
    // Greyed out in the live quality, though its tick still shows the stored flag.
    menu.addItem(kMenuFixedLatency, "Fixed Latency Mode", q != kQualityLive, fixedLatency);
    menu.addSeparator();

    // Pan and width corrections need two channels that the engine treats as left and right.
    const bool stereo = runsStereoEngine();
    juce::PopupMenu mixed;
    mixed.setLookAndFeel(&lookAndFeelToolbar);
    mixed.addItem(kMenuMixedPhaseOff, mixedPhase.valueToText(0), true, m == 0);
    mixed.addSeparator();
    // Each correction is ticked by testing its own bit, so with m == 3 both Pan and Width show
    // ticked and Off does not.
    mixed.addItem(kMenuMixedPhasePan, mixedPhase.valueToText(1), stereo, (m & 1) != 0);
    mixed.addItem(kMenuMixedPhaseWidth, mixedPhase.valueToText(2), stereo, (m & 2) != 0);
    menu.addSubMenu("Mixed Phase", mixed, isMixedPhaseAvailable(q));
    return menu;
}

// Static callback for the async quality menu. JUCE's forComponent wrapper passes nullptr when the
// editor was deleted before the menu closed, and result 0 when the menu was dismissed; both write
// nothing. The ranges are tested in order, so kMenuFixedLatency and the mixed-phase ids must lie
// above quality.getIntMax() + 1, or they would be read as quality choices.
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
        // Flips whatever the parameter holds now, so picking the item twice turns the mode on and
        // back off.
        editor->writeParameter(EqParam::fixedLatencyParam, on ? 0.0f : 1.0f);
        return;
    }
    // Ids outside the mixed-phase range are ignored.
    if (result < kMenuMixedPhaseOff || result > kMenuMixedPhaseWidth)
        return;

    // Bit 0 is the pan correction, bit 1 the width correction; Shift picks both.
    const int m = editor->parameterAt(EqParam::mixedPhaseParam).getIntValue();
    const bool shift = juce::ModifierKeys::currentModifiers.isShiftDown();
    // Choosing Off leaves next at 0, which clears both bits. Example: with pan on (m = 1), picking
    // Width gives 1 ^ 2 = 3; picking Pan from 3 gives 3 ^ 1 = 2, width only; Shift with either
    // item gives 3.
    int next = 0;
    if (result == kMenuMixedPhasePan)
        next = shift ? 3 : m ^ 1;
    else if (result == kMenuMixedPhaseWidth)
        next = shift ? 3 : m ^ 2;
    editor->writeParameterValue(EqParam::mixedPhaseParam, next);
}

// Handles the header's smart operations and quality buttons and returns true for them. Any other
// button returns false with nothing done.
bool OrvanelTessalyMAudioProcessorEditor::headerButtonClicked(juce::Button* button)
{
    if (button == &smartOpsButton)
    {
        enterSmartOps();
        return true;
    }
    if (button == &qualityButton)
    {
        // Drops the toggle state the click may have set, without notifying listeners.
        qualityButton.setToggleState(false, juce::dontSendNotification);
        // The menu is asynchronous: this returns at once, and onQualityMenuResult runs when the
        // user picks an item or dismisses the menu.
        buildQualityMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&qualityButton),
                                         juce::ModalCallbackFunction::forComponent(&onQualityMenuResult, this));
        return true;
    }
    return false;
}

// Sets the quality button's label from the parameter's text. With mixed phase at 2 in one of the
// two qualities that isMixedPhaseAvailable accepts, the text gains a trailing star. In any other
// quality the star is left off, whatever the mixed-phase parameter holds.
void OrvanelTessalyMAudioProcessorEditor::refreshQualityText()
{
    const Parameter& quality = parameterAt(EqParam::qualityParam);
    const int q = quality.getIntValue();
    // The star says mixed phase is on where it acts.
    const bool mixed = isMixedPhaseAvailable(q) && parameterAt(EqParam::mixedPhaseParam).getIntValue() != 0;
    const juce::String text = quality.getText() + (mixed ? "*" : "");
    // The text is set only when it differs, so repeated refreshes leave an unchanged label alone.
    if (qualityButton.getButtonText() != text)
        qualityButton.setButtonText(text);
    qualityButton.setToggleState(false, juce::dontSendNotification);
}

// Returns only the parameters carrying the flatReset flag to their defaults. Each default is
// converted to its normalised form, and the whole list goes out in one writeParameterGroup call;
// parameters without the flag keep their values.
void OrvanelTessalyMAudioProcessorEditor::resetFlat()
{
    auto& manager = paramController->getManager();
    std::vector<std::pair<int, float>> changes;
    for (int i = 0; i < manager.getNumParameters(); ++i)
    {
        auto& p = manager.getParameter(i);
        if ((p.getFlags() & ParamFlags::flatReset) != 0)
            changes.emplace_back(i, p.valueToNormalised(p.getDefault()));
    }
    writeParameterGroup(changes);
}

void OrvanelTessalyMAudioProcessorEditor::captureOpeningState()
{
    // A record only ever takes as many values as it was made for, and the panel's starts empty:
    // give it room for every parameter first, or the snapshot that a cancel puts back would be
    // empty and the cancel would restore nothing.
    PresetRecord& record = smartActionPanel.openingState;
    const int n = paramController->getManager().getNumParameters();
    // The record only ever grows. New slots start at 0, false and 0, and a record already large
    // enough keeps its size.
    if (record.count < n)
    {
        record.values.resize((size_t) n, 0.0);
        record.setMask.resize((size_t) n, false);
        record.defaults.resize((size_t) n, 0.0);
        record.count = n;
    }
    paramController->captureState(record);
}

// Opens smart operations mode. smartOpsOpenFlag is shared state: when the pointer is null or the
// value is nonzero, the call only unlights the button and returns. The opening state is captured
// before the panel starts its preview. updateEditorSize runs last, after the flag is set, so the
// layout takes the open-panel shape.
void OrvanelTessalyMAudioProcessorEditor::enterSmartOps()
{
    smartOpsButton.setToggleState(false, juce::dontSendNotification);
    if (smartOpsOpenFlag == nullptr || *smartOpsOpenFlag != 0)
        return;
    *smartOpsOpenFlag = 1;

    // These are disabled here and re-enabled only by smartActionPanelClosed.
    setHeaderControlsEnabled(false);
    smartActionPanel.setVisible(true);
    darknessLayer.setVisible(true);
    setLabelsDimmed(true);

    // The panel previews its operation on the live parameters; cancel puts this state back, and
    // nothing the preview does belongs in the history.
    captureOpeningState();
    paramController->undoEnabled = false;
    // The learn controller may be absent; the curve update is requested only when it exists.
    if (smartActionPanel.learnController != nullptr)
        smartActionPanel.learnController->requestEqCurveUpdate();
    smartActionPanel.saveStateAndRequestOperation();
    updateEditorSize();
}

void OrvanelTessalyMAudioProcessorEditor::cancelSmartOps()
{
    // Does nothing when the mode isn't open.
    if (! isSmartOpsOpen())
        return;
    setLabelsDimmed(false);
    // The panel restores the state and then reports that it closed.
    smartActionPanel.cancelOperation();
}

void OrvanelTessalyMAudioProcessorEditor::setHeaderControlsEnabled(bool enabled)
{
    // The quality, flat and display buttons are not in this list, so they stay usable while the
    // panel is open.
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &undoButton, &redoButton, &presetBox, &presetUpButton, &presetDownButton, &copyAToBButton, &copyBToAButton,
             &stateAButton, &stateBButton, &smartOpsButton })
        c->setEnabled(enabled);
}

void OrvanelTessalyMAudioProcessorEditor::setLabelsDimmed(bool dimmed)
{
    // Skips the repaint when the state is unchanged, since several paths call this with the same
    // value.
    if (editorLabels.dimmed == dimmed)
        return;
    editorLabels.dimmed = dimmed;
    editorLabels.repaint();
}

// Puts the window into the open-panel look without setting smartOpsOpenFlag, capturing state,
// disabling undo or resizing. It also hides the learned input curve, which enterSmartOps does not.
void OrvanelTessalyMAudioProcessorEditor::showSmartOpsLook()
{
    setHeaderControlsEnabled(false);
    setLabelsDimmed(true);
    smartActionPanel.setVisible(true);
    darknessLayer.setVisible(true);
    hideLearnedInput();
}

// Runs when a panel reports that it closed. Reports from any other panel, or arriving when the
// mode isn't open, are ignored, so a second report does nothing. The learned input is fetched
// again only when a reference exists and showing it on the main display is on. The flag is cleared
// before updateEditorSize so the layout returns to the closed shape.
void OrvanelTessalyMAudioProcessorEditor::smartActionPanelClosed(SmartActionComponent* panel)
{
    if (panel != &smartActionPanel || ! isSmartOpsOpen())
        return;

    smartActionPanel.setVisible(false);
    setHeaderControlsEnabled(true);
    darknessLayer.setVisible(false);
    setLabelsDimmed(false);
    auto* learn = smartActionPanel.learnController;
    if (learn != nullptr && learn->hasReference() && smartActionPanel.showReferenceOnMainDisplay)
        fetchLearnedInputForDisplay();

    *smartOpsOpenFlag = 0;
    updateEditorSize();
}

// Adds one help region per visible panel control in window coordinates, passing 0 as the last
// argument for each. The sliders and the loudness button are added only while showing. The band
// toggles share a single region covering the rectangle that joins the first and last toggle.
void OrvanelTessalyMAudioProcessorEditor::addSmartOpsHelpRegions(DynamicHelpOverlay& overlay)
{
    const auto area = [this](juce::Component& c) { return boundsInWindow(c); };
    const auto add = [&overlay](juce::Rectangle<int> r, const char* key, int placement) {
        overlay.addHelpRegion(r, key, placement, 0);
    };
    auto& panel = smartActionPanel;
    // The darkened area over the locked content gets its own tip, placed to the left.
    add(area(darknessLayer), "SOlockedArea", kTipLeft);
    add(area(panel.learnButton), "SOLearnButton", kTipRight);
    add(area(panel.learnTargetButton), "SOLearnAllButton", kTipRight);
    add(area(panel.applyButton), "SOApplyButton", kTipAbove);
    add(area(panel.cancelButton), "SOCancelButton", kTipAbove);
    add(area(panel.referenceButton), "SOReferenceButton", kTipAbove);
    add(area(panel.saveReferenceButton), "SOSaveReferenceButton", kTipAbove);
    add(area(panel.operationButton), "SOOperationButton", kTipAbove);
    if (panel.fromSlider.isShowing())
        add(area(panel.fromSlider), "SORangeFrom", kTipAbove);
    if (panel.toSlider.isShowing())
        add(area(panel.toSlider), "SORangeTo", kTipAbove);
    if (panel.amountSlider.isShowing())
        add(area(panel.amountSlider), "SOAmount", kTipAbove);
    if (panel.matchLoudnessButton.isShowing())
        add(area(panel.matchLoudnessButton), "SOMatchLoudness", kTipAbove);
    if (! panel.targetToggles.isEmpty() && panel.targetToggles.getFirst()->isShowing())
        add(area(*panel.targetToggles.getFirst()).getUnion(area(*panel.targetToggles.getLast())), "SOBands", kTipAbove);
}
} // namespace orv
