#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// The window's choice box: dragging up or down steps through the items (one per 51 pixels), the
// wheel steps one item per notch, an alt-click selects the default item, and the item list opens
// on the release of a plain click rather than on the press. Changes reach the box's listeners
// asynchronously.
class ComboSlider : public juce::ComboBox
{
public:
    ComboSlider();
    ~ComboSlider() override;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override {}
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    static constexpr int kDragStepPixels = 51;

    juce::Point<int> dragAnchor;
    int defaultItemIndex = 0;
    bool dragStepped = false;
    bool popupShown = false;
    bool altClicked = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ComboSlider)
};
} // namespace orv
