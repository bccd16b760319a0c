#pragma once

// Drives real desktop windows on the virtual display: pumps the message loop and feeds mouse and
// key events in through a window's peer, the way the windowing system would.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvtest
{
// Runs the message loop in short slices until done() holds or the time runs out; returns done().
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 2000);

// Lets already posted messages (repaints, async clicks, window mapping) run.
void pumpBriefly();

// A left-button press at from, a drag to to and the release there, in the component's own
// coordinates, delivered through the peer of its top-level window.
void dragWithMouse(juce::Component& component, juce::Point<float> from, juce::Point<float> to);

inline void clickWithMouse(juce::Component& component, juce::Point<float> at) { dragWithMouse(component, at, at); }

// A key press as the windowing system reports it, to whatever holds the keyboard focus.
bool pressKey(juce::Component& component, const juce::KeyPress& key);

// Keys typed on the virtual display's keyboard (X key names separated by spaces: "Escape",
// "a b Return"): the display sends them to the window that has the input focus, whichever that
// is, as it does for a user's keyboard. False when the keys could not be typed.
bool typeOnDesktop(const juce::String& keyNames);
// True when the framework sees a display to open windows on.
inline bool haveDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }
} // namespace orvtest
