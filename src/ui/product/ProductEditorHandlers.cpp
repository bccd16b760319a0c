// The window's answers to its buttons, combo boxes and mouse gestures on its own surface.
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

#include <cmath>

#include "analysis/juce/DataChannelIds.h"
#include "analysis/juce/LearnController.h"
#include "params/EqualiserParameters.h"

namespace orv
{
// Rounds half up after scaling, so at guiScale 1.25 a value of 70 gives floor(87.5 + 0.5) = 88;
// every hotspot below is sized through this, so they grow with the window.
int OrvanelTessalyMAudioProcessorEditor::scaledPixels(double v) const { return (int) std::floor(v * guiScale + 0.5); }

// A control placed directly on the editor, or with no parent, already has window bounds; only
// nested controls need the area mapped up from their parent.
juce::Rectangle<int> OrvanelTessalyMAudioProcessorEditor::boundsInWindow(juce::Component& c)
{
    // The controls live in the content container, which moves aside while the smart operations
    // panel is open; gestures compare window positions.
    auto* parent = c.getParentComponent();
    return parent == nullptr || parent == this ? c.getBounds() : getLocalArea(parent, c.getBounds());
}

void OrvanelTessalyMAudioProcessorEditor::writeParameter(int index, float normalised)
{
    productProcessor.setParameterFromEditor(index, normalised);
}

void OrvanelTessalyMAudioProcessorEditor::writeParameterValue(int index, double value)
{
    // Takes a plain value (a choice index or mode number) and converts it through the parameter's
    // own range to the normalised form that writeParameter expects.
    writeParameter(index, parameterAt(index).valueToNormalised(value));
}

void OrvanelTessalyMAudioProcessorEditor::writeParameterGroup(const std::vector<std::pair<int, float>>& changes)
{
    // Sends all pairs in one call, so several parameters change as a single step rather than one
    // write per parameter.
    productProcessor.setParametersFromEditor(changes);
}

//==============================================================================
// Buttons

void OrvanelTessalyMAudioProcessorEditor::buttonClicked(juce::Button* button)
{
    // The base sees every click first, before the null check and before any of the handling below.
    OrvanelEditor::buttonClicked(button);
    if (button == nullptr)
        return;

    const auto mods = juce::ModifierKeys::currentModifiers;
    const float state = button->getToggleState() ? 1.0f : 0.0f;
    // Attached controls are written generically and stop here; only buttons with no attachment
    // reach the explicit branches below.
    if (writeFromAttachment(button))
        return;
    if (button == &hpOnButton)
        writeHighPass(button->getToggleState());
    else if (button == &bypassButton)
    {
        if (mods.isAltDown())
        {
            // The hidden flat reset: bypass itself stays as it was, and so does the button.
            resetFlat();
            // The click has already toggled the button, so flipping it back without a notification
            // restores its look without coming back into this handler.
            bypassButton.setToggleState(! bypassButton.getToggleState(), juce::dontSendNotification);
        }
        else
        {
            writeParameter(EqParam::bypassParam, state);
        }
    }
    else if (button == &flatButton)
    {
        // Alt turns the flat button into a stereo-only reset that leaves every other parameter
        // alone.
        if (mods.isAltDown())
            centreOutputsAndBands();
        else
            resetFlat();
    }
    else if (button == &smartOpsButton)
        enterSmartOps();
    else if (button == &darknessLayer)
        cancelSmartOps();
    else if (button == &qualityButton)
    {
        // The quality button acts only as a menu trigger, so it never stays latched; the choice
        // arrives later in onQualityMenuResult, tied to this component.
        qualityButton.setToggleState(false, juce::dontSendNotification);
        buildQualityMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&qualityButton),
                                         juce::ModalCallbackFunction::forComponent(&onQualityMenuResult, this));
    }
}

// Returns true when the control has an attachment whose kind is not none; each cast below depends
// on the attachment kind matching the real control type.
bool OrvanelTessalyMAudioProcessorEditor::writeFromAttachment(const juce::Component* control)
{
    const ControlAttachment* a = attachmentOf(control);
    if (a == nullptr)
        return false;
    const int index = a->parameterIndex;
    switch (a->write)
    {
        case ControlWrite::buttonState:
            writeParameter(index, static_cast<const juce::Button*>(control)->getToggleState() ? 1.0f : 0.0f);
            return true;
        case ControlWrite::flipParameter:
            // Ignores the button's own state and inverts whatever the parameter holds now, so
            // button and parameter cannot drift apart.
            writeParameter(index, parameterAt(index).getBoolValue() ? 0.0f : 1.0f);
            return true;
        case ControlWrite::linkedPair:
            writeLinkedPair(static_cast<const juce::Button*>(control)->getToggleState(), index,
                            a->secondParameterIndex);
            return true;
        case ControlWrite::comboChoice:
        {
            // Nothing selected (id 0) is no choice.
            const int id = static_cast<const juce::ComboBox*>(control)->getSelectedId();
            // Combo ids start at 1, so id 3 writes choice value 2.
            if (id > 0)
                writeParameterValue(index, id - 1);
            // Still reports the box as handled when nothing is selected, so callers do not treat
            // it as unattached.
            return true;
        }
        case ControlWrite::stereoPad:
        {
            const auto* pad = static_cast<const XYSlider*>(control);
            // Both axes are written together, with the pad's x and y used directly as normalised
            // values.
            writeParameterGroup({ { index, (float) pad->x }, { a->secondParameterIndex, (float) pad->y } });
            return true;
        }
        case ControlWrite::none: break;
    }
    return false;
}

void OrvanelTessalyMAudioProcessorEditor::writeHighPass(bool buttonOn)
{
    // "Off", "On (Phi)", "On": Shift+Command reaches the second mode, a plain click the first.
    const auto mods = juce::ModifierKeys::currentModifiers;
    // A plain click maps the button state straight onto the outer modes: off writes 0, on writes
    // 2.
    double value = buttonOn ? 2.0 : 0.0;
    if (mods.isShiftDown() && mods.isCommandDown())
        value = parameterAt(EqParam::highPassOn).getIntValue() == 1 ? 2.0 : 1.0;
    writeParameterValue(EqParam::highPassOn, value);
}

void OrvanelTessalyMAudioProcessorEditor::writeLinkedPair(bool on, int first, int second)
{
    const float state = on ? 1.0f : 0.0f;
    // With Alt held, the second parameter is set to the same state as the first in one step.
    if (juce::ModifierKeys::currentModifiers.isAltDown())
        writeParameterGroup({ { first, state }, { second, state } });
    else
        writeParameter(first, state);
}

// Collects every parameter flagged for flat reset and returns it to its default, converted to
// normalised, in a single group write; with no flagged parameters the group is empty.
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

void OrvanelTessalyMAudioProcessorEditor::centreOutputsAndBands()
{
    std::vector<std::pair<int, float>> changes;
    for (int k = 1; k <= kBands; ++k)
    {
        // 0.5 is the normalised midpoint, so each band's width and balance, followed by the output
        // pair, land mid-range in one write.
        changes.emplace_back(EqParam::bandIndex(k, EqParam::bandStereoWidth), 0.5f);
        changes.emplace_back(EqParam::bandIndex(k, EqParam::bandStereoBalance), 0.5f);
    }
    changes.emplace_back(EqParam::outWidthParam, 0.5f);
    changes.emplace_back(EqParam::outBalanceParam, 0.5f);
    writeParameterGroup(changes);
}

//==============================================================================
// Smart Operations mode

void OrvanelTessalyMAudioProcessorEditor::setHeaderControlsEnabled(bool enabled)
{
    // The smart operations button is in this list too, so it cannot be pressed again while the
    // panel is open.
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &undoButton, &redoButton, &presetBox, &presetUpButton, &presetDownButton, &copyAToBButton, &copyBToAButton,
             &stateAButton, &stateBButton, &smartOpsButton })
        c->setEnabled(enabled);
}

void OrvanelTessalyMAudioProcessorEditor::setLabelsDimmed(bool dimmed)
{
    // Repaints only when the dimmed state actually changes.
    if (editorLabels.dimmed == dimmed)
        return;
    editorLabels.dimmed = dimmed;
    editorLabels.repaint();
}

void OrvanelTessalyMAudioProcessorEditor::enterSmartOps()
{
    // The button never stays latched; it only triggers the panel.
    smartOpsButton.setToggleState(false, juce::dontSendNotification);
    // The shared flag guards entry: a missing flag never opens the panel, and a nonzero flag means
    // it is already open.
    if (smartOpsOpenFlag == nullptr || *smartOpsOpenFlag != 0)
        return;
    *smartOpsOpenFlag = 1;

    setHeaderControlsEnabled(false);
    smartActionPanel.setVisible(true);
    darknessLayer.setVisible(true);
    setLabelsDimmed(true);

    // The panel previews its operation on the live parameters; cancel puts this state back, and
    // nothing the preview does belongs in the history.
    captureOpeningState();
    // The opening state is captured before undo is switched off and before the panel saves its own
    // state, so both work from the untouched parameters.
    paramController->undoEnabled = false;
    if (smartActionPanel.learnController != nullptr)
        smartActionPanel.learnController->requestEqCurveUpdate();
    smartActionPanel.saveStateAndRequestOperation();
    // Runs last, once the panel and overlay are visible, so the new size takes them into account.
    updateEditorSize();
}

void OrvanelTessalyMAudioProcessorEditor::cancelSmartOps()
{
    // Cancelling does nothing unless the panel is open.
    if (! isSmartOpsOpen())
        return;
    setLabelsDimmed(false);
    // The panel restores the state and then reports that it closed.
    smartActionPanel.cancelOperation();
}

//==============================================================================
// Combo boxes

void OrvanelTessalyMAudioProcessorEditor::comboBoxChanged(juce::ComboBox* box)
{
    if (box == nullptr)
        return;
    if (box == &presetBox)
    {
        // Id 0 means no preset is selected; otherwise the preset index is id - 1.
        const int id = presetBox.getSelectedId();
        if (id == 0)
            return;
        paramController->selectPreset(id - 1);
        // After a preset load the host is told about both the changed parameters and the new
        // state.
        productProcessor.sendChangedParametersToHost();
        productProcessor.notifyHostOfStateChange();
        return;
    }

    // Any other box goes through its attachment; a box without one changes nothing.
    writeFromAttachment(box);
}

//==============================================================================
// Mouse gestures on the window

void OrvanelTessalyMAudioProcessorEditor::mouseDown(const juce::MouseEvent& e)
{
    // Converted to editor coordinates so it can be compared with boundsInWindow results and the
    // scaled hotspots.
    const auto at = e.getEventRelativeTo(this).getPosition();

    // A hidden display keeps its old bounds, where the band controls now stand.
    if (display.isVisible() && parameterAt(EqParam::analyzerSourceParam).getBoolValue()
        && boundsInWindow(display).contains(at))
        productProcessor.sendCommand(DataCommand::ResetLearnStatistics, juce::var());

    // The clean-up hotspot is 100 by 50 at (400, 280) before scaling; at guiScale 1.5 it becomes
    // 150 by 75 at (600, 420).
    const int top = scaledPixels(280.0);
    const juce::Rectangle<int> cleanUpArea(scaledPixels(400.0), top, scaledPixels(100.0),
                                           scaledPixels(50.0));
    if (juce::ModifierKeys::currentModifiers.isAltDown() && parameterAt(EqParam::showFreqMagnitudeParam).getBoolValue()
        && cleanUpArea.contains(at))
        cleanUpUnusedBands();

    // The base still receives the press, whether or not either gesture above fired.
    OrvanelEditor::mouseDown(e);
}

void OrvanelTessalyMAudioProcessorEditor::cleanUpUnusedBands()
{
    // Bands that change nothing are switched off, all in one step.
    std::vector<std::pair<int, float>> changes;
    for (int k = 1; k <= kBands; ++k)
    {
        // A band counts as unused only when its gain, width and balance plain values are all
        // exactly 0.0.
        if (parameterAt(EqParam::bandIndex(k, EqParam::bandGain)).getValue() == 0.0
            && parameterAt(EqParam::bandIndex(k, EqParam::bandStereoWidth)).getValue() == 0.0
            && parameterAt(EqParam::bandIndex(k, EqParam::bandStereoBalance)).getValue() == 0.0)
            changes.emplace_back(EqParam::bandIndex(k, EqParam::bandOn), 0.0f);
    }
    // When no band qualifies, nothing is written.
    if (! changes.empty())
        writeParameterGroup(changes);
}

void OrvanelTessalyMAudioProcessorEditor::mouseDoubleClick(const juce::MouseEvent& e)
{
    const auto at = e.getEventRelativeTo(this).getPosition();

    // The range label is drawn right above the range slider.
    const auto range = boundsInWindow(eqRangeSlider);
    // The label area is the slider's rectangle moved up by its own height.
    if (range.translated(0, -range.getHeight()).contains(at))
    {
        // Toggles between 0 and 1; any mode other than 0 becomes 0.
        const bool bandsOnly = parameterAt(EqParam::eqRangeMode).getIntValue() == 0;
        writeParameterValue(EqParam::eqRangeMode, bandsOnly ? 1.0 : 0.0);
    }

    const auto centre = boundsInWindow(centerFilterOnButton);
    const int side = scaledPixels(20.0);
    const int above = scaledPixels(16.0);
    // With the button at (100, 200), 30 by 20 and scale 1, the area is x 80, y 114 (200 - 70 -
    // 16), 70 wide and 52 high, so it lies above the button itself.
    const juce::Rectangle<int> centringArea(centre.getX() - side, centre.getY() - scaledPixels(70.0) - above,
                                            juce::jmax(0, centre.getWidth() + 2 * side),
                                            juce::jmax(0, centre.getHeight() + 2 * above));
    if (centringArea.contains(at))
        centreStereoRandomly();

    // The base opens the context menu for a popup click on an enabled window.
    OrvanelEditor::mouseDown(e);
}

void OrvanelTessalyMAudioProcessorEditor::centreStereoRandomly()
{
    // Each width and balance moves towards the centre by a random amount, mostly small (the mean
    // of two draws), and a centred one by that amount either way.
    std::vector<std::pair<int, float>> changes;
    for (int k = 1; k <= kBands; ++k)
    {
        for (const auto offset : { EqParam::bandStereoWidth, EqParam::bandStereoBalance })
        {
            const int index = EqParam::bandIndex(k, offset);
            auto& p = parameterAt(index);
            const double v = p.getValue();
            // Without a random source both draws are 0.5, so d is 0 and only the halving below
            // changes anything.
            const double u1 = centringRandom ? centringRandom() : 0.5;
            const double u2 = centringRandom ? centringRandom() : 0.5;
            // The mean of two uniform draws lies in [0, 1] and clusters near 0.5, so d lies in
            // [-0.5, 0.5] and is usually small.
            double d = (u1 + u2) / 2.0 - 0.5;
            // The sign is forced towards zero, so v = 0.3 with draws 0.2 and 0.4 gives d = -0.2
            // and next = 0.1; a large d can carry a value past zero to the other side.
            if (v < 0.0)
                d = std::abs(d);
            else if (v > 0.0)
                d = -std::abs(d);
            double next = v + d;
            // For bands 1 to 3, the balance result is halved after the move.
            if (offset == EqParam::bandStereoBalance && k <= 3)
                next /= 2.0;
            changes.emplace_back(index, p.valueToNormalised(next));
        }
    }
    writeParameterGroup(changes);
}

void OrvanelTessalyMAudioProcessorEditor::mouseWheelMove(const juce::MouseEvent& e,
                                                         const juce::MouseWheelDetails& wheel)
{
    const auto at = e.getEventRelativeTo(this).getPosition();
    const auto area = boundsInWindow(display);
    // Scales of a hidden display are not the user's to step; its old bounds now hold the bands.
    if (! display.isVisible() || ! area.contains(at) || wheel.deltaY == 0.0f)
        return;
    // Positive deltaY steps forward unless the wheel reports reversed scrolling, in which case the
    // direction flips.
    const bool forward = (wheel.deltaY > 0.0f) != wheel.isReversed;

    // The leftmost 40 scaled pixels of the display step the display scale; the rest of the display
    // steps the analyzer scale.
    const bool leftStrip = at.x - area.getX() < juce::jmax(0, scaledPixels(40.0));
    const int index = leftStrip ? (int) EqParam::displayScaleParam : (int) EqParam::analyzerScaleParam;
    auto& p = parameterAt(index);
    const int v = p.getIntValue();
    // The wheel never lands on the automatic EQ scale: only a click or the menu chooses it.
    const int lowest = leftStrip ? 1 : 0;
    int next = v;
    // Stepping stops at the parameter's maximum going up and at the lowest allowed value going
    // down; it never wraps around.
    if (forward && v + 1 <= (int) p.getMax())
        next = v + 1;
    else if (! forward && v - 1 >= lowest)
        next = v - 1;
    // A write happens only when the value moved, so a wheel turn at either limit writes nothing.
    if (next != v)
        writeParameterValue(index, next);
}
} // namespace orv
