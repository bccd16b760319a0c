/*
 * Builds mouse events and wheel details by hand so tests can call a control's handlers without a
 * real pointer.
 */
#pragma once

// Mouse events made by hand from the framework's main mouse source, for calling a control's
// handlers directly with chosen modifiers, positions and click counts.
#include <juce_gui_basics/juce_gui_basics.h>

namespace orvtest
{
inline juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                                     int clicks = 1, bool dragged = false, juce::Point<float> downPosition = {})
{
    // One timestamp serves as both the event time and the press time. The component is passed as
    // both the event and the originating component, and downPosition defaults to (0, 0).
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now,
                            clicks, dragged);
}

inline juce::ModifierKeys leftButton(int extra = 0)
{
    return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | extra);
}

inline juce::ModifierKeys rightButton(int extra = 0)
{
    return juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier | extra);
}

// A vertical wheel step with no horizontal part and no inertia; smooth and reversed stay off
// unless asked for.
inline juce::MouseWheelDetails wheelNotch(float deltaY, bool smooth = false, bool reversed = false)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaX = 0.0f;
    wheel.deltaY = deltaY;
    wheel.isReversed = reversed;
    wheel.isSmooth = smooth;
    wheel.isInertial = false;
    return wheel;
}
} // namespace orvtest
