#pragma once

#include "ui/controls/ParamManagerComponent.h"
#include "ui/controls/RotaryRuler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace orv
{
// The slider through which the user sets a parameter. Its value is the parameter's normalised
// value; range, step, texts, default and snap points come from the parameter. It never writes the
// parameter itself: its Slider::Listener does (drag start and end become gestures and undo steps,
// and every wheel step is one complete gesture of its own).
class BetterSlider : public juce::Slider, public ParamManagerComponent
{
public:
    explicit BetterSlider(const juce::String& name);
    ~BetterSlider() override;

    void setParameter(Parameter* newParameter, int index) override;

    void mouseEnter(const juce::MouseEvent&) override {}
    void mouseExit(const juce::MouseEvent&) override {}
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override {}
    void paint(juce::Graphics&) override {}
    void paintOverChildren(juce::Graphics&) override;
    void modifierKeysChanged(const juce::ModifierKeys&) override {}
    void resized() override;

    double getValueFromText(const juce::String& text) override;
    juce::String getTextFromValue(double value) override;
    double snapValue(double attemptedValue, DragMode dragMode) override;

    // The snap candidates: 0, each snap point normalised in list order, then 1.
    std::vector<double> getSnapCandidates() const;
    // Index of the candidate nearest to v; on a tie the earlier candidate wins.
    static int findNearestCandidate(const std::vector<double>& candidates, double v);

    RotaryRuler ruler;
    float scale = 1.0f;
    double wheelStep = 0.05;
    bool snapMode = false;
    bool mouseIsDown = false;
    juce::ModifierKeys pressModifiers;

private:
    bool hasSnapPoints() const;
    bool isInverted() const;
    double wheelTarget(const juce::MouseEvent&, const juce::MouseWheelDetails&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BetterSlider)
};
} // namespace orv
