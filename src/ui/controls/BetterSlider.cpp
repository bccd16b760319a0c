/*
 * Binds a JUCE slider to a parameter in normalised units. setParameter copies the range, step,
 * double-click default and ruler marks from the parameter, and the text hooks convert through the
 * parameter's unit text. mouseDown and mouseDrag store the modifiers and a held-button flag, which
 * snapValue reads to decide whether to pull a drag onto the nearest snap point. A wheel event gets
 * its target from wheelTarget, which does its own snapping and stepping. The target is clamped and
 * then set between a base press and release, so the listener sees one complete gesture.
 */
#include "ui/controls/BetterSlider.h"

#include <algorithm>
#include <cmath>

namespace orv
{
BetterSlider::BetterSlider(const juce::String& name) : juce::Slider(name)
{
    // The ruler takes no clicks, so presses over it reach the slider.
    ruler.setInterceptsMouseClicks(false, false);
    ruler.setBufferedToImage(true);
    setRepaintsOnMouseActivity(false);
    setOpaque(false);
    setBufferedToImage(true);
}

BetterSlider::~BetterSlider() = default;

void BetterSlider::setParameter(Parameter* newParameter, int index)
{
    // The base call stores the parameter in `parameter`; a null one returns here and leaves the
    // previous range, value and default in place.
    ParamManagerComponent::setParameter(newParameter, index);
    if (parameter == nullptr)
        return;

    double lo = parameter->valueToNormalised(parameter->getRestrictedMin());
    double hi = parameter->valueToNormalised(parameter->getRestrictedMax());
    // For an inverted parameter the ends are swapped before both the ruler marks and setRange
    // receive them.
    if ((parameter->getFlags() & ParamFlags::inverted) != 0)
        std::swap(lo, hi);
    ruler.setMarkRange((float) lo, (float) hi);

    const int steps = parameter->getNumSteps();
    // N steps give N-1 intervals over 0..1, so 5 steps give 0.25; zero or one step gives 0, a
    // continuous slider.
    const double interval = steps >= 2 ? 1.0 / (double) (steps - 1) : 0.0;
    setRange(lo, hi, interval);
    // dontSendNotification keeps this sync from reaching the listener as a change made by the
    // user.
    setValue(parameter->getNormalisedValue(), juce::dontSendNotification);
    wheelStep = parameter->getNiceNormalisedInterval(true);

    // The declared default, not one a loaded state may have changed since.
    setDoubleClickReturnValue(true, parameter->valueToNormalised(parameter->getDeclaredDefault()),
                              juce::ModifierKeys::altModifier);
    // Only a parameter reporting zero steps makes the text box editable; other counts leave the
    // box's setting as it was.
    if (steps == 0)
        setTextBoxIsEditable(true);
}

void BetterSlider::mouseDown(const juce::MouseEvent& e)
{
    mouseIsDown = true;
    // Stored before the base call, so any value change it makes is snapped with this press's
    // modifiers.
    pressModifiers = e.mods;
    juce::Slider::mouseDown(e);
}

void BetterSlider::mouseDrag(const juce::MouseEvent& e)
{
    // Taking the modifiers of every drag event lets ctrl switch snapping on and off mid-drag.
    mouseIsDown = true;
    pressModifiers = e.mods;
    // A disabled slider still records the modifiers but does not move.
    if (isEnabled())
        juce::Slider::mouseDrag(e);
}

void BetterSlider::mouseUp(const juce::MouseEvent& e)
{
    // The flag is cleared only after the base release, so a value set during the release is still
    // snapped.
    juce::Slider::mouseUp(e);
    mouseIsDown = false;
}

void BetterSlider::paintOverChildren(juce::Graphics& g)
{
    // Drawn over the children so the knob lies on top of the ruler and the value box.
    juce::Slider::paint(g);
}

void BetterSlider::resized()
{
    juce::Slider::resized();
    // The ruler covers the slider above the text box; the height is clamped at zero when the
    // slider is shorter than the box.
    ruler.setBounds(0, 0, getWidth(), juce::jmax(0, getHeight() - getTextBoxHeight()));
}

double BetterSlider::getValueFromText(const juce::String& text)
{
    float normalised = 0.0f;
    if (parameter != nullptr && parameter->textWithUnitToNormalised(text, normalised))
        return normalised;
    // Text the parameter cannot parse, or text entered with no parameter, leaves the value where
    // it is.
    return getValue();
}

juce::String BetterSlider::getTextFromValue(double value)
{
    if (parameter != nullptr)
        return parameter->getTextWithUnitForNormalised((float) value);
    return juce::String(value, 2);
}

bool BetterSlider::hasSnapPoints() const { return parameter != nullptr && ! parameter->getSnapPoints().empty(); }

bool BetterSlider::isInverted() const
{
    return parameter != nullptr && (parameter->getFlags() & ParamFlags::inverted) != 0;
}

std::vector<double> BetterSlider::getSnapCandidates() const
{
    // The ends 0 and 1 are always candidates, so points at normalised 0.3 and 0.7 give {0, 0.3,
    // 0.7, 1}.
    std::vector<double> candidates{ 0.0 };
    if (parameter != nullptr)
        for (double point : parameter->getSnapPoints())
            candidates.push_back(parameter->valueToNormalised(point));
    candidates.push_back(1.0);
    return candidates;
}

int BetterSlider::findNearestCandidate(const std::vector<double>& candidates, double v)
{
    // Strict < keeps the first of equal distances: with {0, 0.5, 1} and v = 0.25, index 0 wins.
    // Candidates from getSnapCandidates are never empty.
    int best = 0;
    double bestDistance = std::abs(candidates[0] - v);
    for (int i = 1; i < (int) candidates.size(); ++i)
    {
        const double d = std::abs(candidates[(size_t) i] - v);
        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

double BetterSlider::snapValue(double attemptedValue, DragMode)
{
    // While no button is held, the value passes through unchanged; this also covers
    // mouseWheelMove, whose base press does not set the flag.
    if (! hasSnapPoints() || ! mouseIsDown)
        return attemptedValue;
    const bool modifierHeld = pressModifiers.isCtrlDown() || pressModifiers.isRightButtonDown();
    // The modifier flips snapMode: with snapMode off, ctrl or the right button snaps; with it on,
    // they free the value.
    if (modifierHeld == snapMode)
        return attemptedValue;
    const auto candidates = getSnapCandidates();
    return candidates[(size_t) findNearestCandidate(candidates, attemptedValue)];
}

double BetterSlider::wheelTarget(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) const
{
    const double current = getValue();

    // Ctrl flips snapMode for this notch, as it does for drags.
    if (snapMode != e.mods.isCtrlDown() && hasSnapPoints())
    {
        const auto& points = parameter->getSnapPoints();
        const int count = (int) points.size();
        const auto candidates = getSnapCandidates();
        const int nearest = findNearestCandidate(candidates, current);
        // Candidates 0 and 1 are the ends of the range; they count as a snap point only when
        // one of the points normalises to them.
        int i = nearest - 1;
        // Candidate k+1 is snap point k. When the nearest candidate is an end, i starts at the
        // last point for values at or above 0.5 and at the first point otherwise, unless a point
        // normalises exactly to that end.
        if (nearest == 0 || nearest == (int) candidates.size() - 1)
        {
            const double c = candidates[(size_t) nearest];
            i = current >= 0.5 ? count - 1 : 0;
            for (int k = 0; k < count; ++k)
                if ((double) parameter->valueToNormalised(points[(size_t) k]) == c)
                {
                    i = k;
                    break;
                }
        }

        // A smooth event gives direction 0, which lands on the current point without stepping.
        int direction = wheel.isSmooth ? 0 : (wheel.deltaY > 0.0f ? 1 : -1);
        if (isInverted() && snapMode)
            direction = -direction;
        if (wheel.isReversed)
            direction = -direction;

        // i moves only when the value is already at or past the current point in the wheel's
        // direction. With points at 0.2, 0.5 and 0.8, a value of 0.45 and an upward notch, the
        // nearest point is 0.5; 0.45 is below it, so the target is 0.5.
        const double point = parameter->valueToNormalised(points[(size_t) i]);
        if (direction > 0 && current >= point)
            ++i;
        else if (direction < 0 && current <= point)
            --i;
        // Stepping past the first or last point stays on it.
        i = juce::jlimit(0, count - 1, i);
        return parameter->valueToNormalised(points[(size_t) i]);
    }

    double step = 0.0;
    if (getInterval() == 0.0)
    {
        // A smooth delta moves 25.6 × wheelStep × deltaY, so wheelStep 0.05 and deltaY 0.1 give
        // 0.128; a notch moves one wheelStep. Shift without command takes a tenth.
        step = wheelStep * (wheel.isSmooth ? (double) wheel.deltaY * 25.6 : (wheel.deltaY > 0.0f ? 1.0 : -1.0));
        if (e.mods.isShiftDown() && ! e.mods.isCommandDown())
            step *= 0.1;
    }
    else if (! wheel.isSmooth)
    {
        // A trackpad does not move a stepped slider.
        step = wheel.deltaY > 0.0f ? getInterval() : -getInterval();
    }
    // With snapMode on, an inverted parameter reverses the wheel here, as it does in the snap
    // branch.
    if (isInverted() && snapMode)
        step = -step;
    if (wheel.isReversed)
        step = -step;
    return current + step;
}

void BetterSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A purely horizontal scroll does nothing.
    if (wheel.deltaY == 0.0f)
        return;
    const double target = juce::jlimit(getMinimum(), getMaximum(), wheelTarget(e, wheel));

    // One complete gesture per wheel step, so each can be undone like a drag.
    juce::Component::SafePointer<BetterSlider> self(this);
    // The base press and the synchronous notification both reach listeners that may delete this
    // slider, so each later step first checks the SafePointer.
    juce::Slider::mouseDown(e);
    if (self == nullptr)
        return;
    // A synchronous notification lets the listener record the value inside the gesture opened
    // above, before the release closes it.
    setValue(snapValue(target, notDragging), juce::sendNotificationSync);
    if (self == nullptr)
        return;
    juce::Slider::mouseUp(e);
}
} // namespace orv
