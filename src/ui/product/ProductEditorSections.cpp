// The filter, saturation and range sections: the high-pass modes, the linked nonlinear buttons
// with their shared mode menu, and the double-clicks on the sections' labels.
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

#include "params/EqualiserParameters.h"

namespace orv
{
void OrvanelTessalyMAudioProcessorEditor::writeHighPass(bool buttonOn)
{
    // "Off", "On (Phi)", "On": Shift+Command reaches the second mode, a plain click the first.
    const auto mods = juce::ModifierKeys::currentModifiers;
    double value = buttonOn ? 2.0 : 0.0;
    if (mods.isShiftDown() && mods.isCommandDown())
        value = parameterAt(EqParam::highPassOn).getIntValue() == 1 ? 2.0 : 1.0;
    writeParameterValue(EqParam::highPassOn, value);
}

void OrvanelTessalyMAudioProcessorEditor::writeLinkedPair(bool on, int first, int second)
{
    const float state = on ? 1.0f : 0.0f;
    if (juce::ModifierKeys::currentModifiers.isAltDown())
        writeParameterGroup({ { first, state }, { second, state } });
    else
        writeParameter(first, state);
}

juce::PopupMenu OrvanelTessalyMAudioProcessorEditor::buildNonlinearityMenu()
{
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
    if (button != &lfSatButton && button != &lfExciterButton && button != &hfSatButton && button != &hfExciterButton)
        return;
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

juce::Rectangle<int> OrvanelTessalyMAudioProcessorEditor::rangeLabelArea() const
{
    // The label is drawn right above the range slider, as tall as the slider.
    const auto b = eqRangeSlider.getBounds();
    return b.withY(b.getY() - b.getHeight());
}

void OrvanelTessalyMAudioProcessorEditor::mouseDoubleClick(const juce::MouseEvent& e)
{
    const auto at = e.getEventRelativeTo(this).getPosition();

    if (getLocalArea(&contentComponent, rangeLabelArea()).contains(at))
    {
        const bool bandsOnly = parameterAt(EqParam::eqRangeMode).getIntValue() == 0;
        writeParameterValue(EqParam::eqRangeMode, bandsOnly ? 1.0 : 0.0);
    }

    const auto centre = boundsInWindow(centerFilterOnButton);
    const int side = scaledPixels(20.0);
    const int above = scaledPixels(16.0);
    const juce::Rectangle<int> centringArea(centre.getX() - side, centre.getY() - scaledPixels(70.0) - above,
                                            juce::jmax(0, centre.getWidth() + 2 * side),
                                            juce::jmax(0, centre.getHeight() + 2 * above));
    if (centringArea.contains(at))
        centreStereoRandomly();

    // The base opens the context menu for a popup click on an enabled window.
    OrvanelEditor::mouseDown(e);
}
} // namespace orv
