#include "ui/controls/ComboSlider.h"

namespace orv
{
ComboSlider::ComboSlider() : juce::ComboBox(juce::String())
{
    setRepaintsOnMouseActivity(false);
    setPaintingIsUnclipped(true);
    setBufferedToImage(false);
}

ComboSlider::~ComboSlider() = default;

void ComboSlider::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isAltDown())
    {
        setSelectedId(getItemId(defaultItemIndex), juce::sendNotificationAsync);
        altClicked = true;
    }
    popupShown = false;
    dragStepped = false;
    dragAnchor = e.getEventRelativeTo(this).getPosition();
}

void ComboSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    const auto position = e.getEventRelativeTo(this).getPosition();
    const int dy = position.y - dragAnchor.y;
    const int index = getSelectedItemIndex();
    bool stepped = false;
    if (dy >= kDragStepPixels)
    {
        if (index + 1 < getNumItems())
        {
            setSelectedItemIndex(index + 1, juce::sendNotificationAsync);
            stepped = true;
        }
    }
    else if (dy <= -kDragStepPixels)
    {
        if (index >= 1)
        {
            setSelectedItemIndex(index - 1, juce::sendNotificationAsync);
            stepped = true;
        }
    }
    if (stepped)
    {
        dragAnchor = position;
        dragStepped = true;
    }
}

void ComboSlider::mouseUp(const juce::MouseEvent& e)
{
    // The release that closes an open list must not reopen it, nor may the end of a drag or an
    // alt-click open it.
    if (! dragStepped && ! popupShown && ! altClicked)
    {
        juce::ComboBox::mouseDown(e);
        popupShown = true;
    }
    else
    {
        popupShown = false;
    }
    altClicked = false;
}

void ComboSlider::mouseExit(const juce::MouseEvent&)
{
    if (! hasKeyboardFocus(true))
        popupShown = false;
}

void ComboSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The framework hands a wheel over the text label to us twice: once as the label's mouse
    // listener and once passed up from the label. Only the one that reached the box counts.
    if (! isEnabled() || wheel.deltaY == 0.0f || e.eventComponent != this)
        return;
    int direction = wheel.isSmooth ? 0 : (wheel.deltaY < 0.0f ? 1 : -1);
    if (wheel.isReversed)
        direction = -direction;
    if (direction == 0)
        return;
    const int target = getSelectedItemIndex() + direction;
    if (target >= 0 && target < getNumItems())
        setSelectedItemIndex(target, juce::sendNotificationAsync);
}
} // namespace orv
