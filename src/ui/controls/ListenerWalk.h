#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

namespace orv
{
// The listener list of our controls. Listeners are told from the last registered to the first.
//
// A callback may remove listeners (itself or others), add new ones, or delete the component that
// notifies. A walk over the live list by index would then skip a listener or reach one twice, and
// could call one that was removed and freed: so the walk runs over a copy taken when it starts and
// calls an entry only while it is still registered, and it stops as soon as the notifying
// component is gone (the list is freed with it).
template <typename ListenerType> class ControlListenerList
{
public:
    // Adds the listener unless it is already there.
    void add(ListenerType* listener)
    {
        if (listener != nullptr && ! contains(listener))
            listeners.push_back(listener);
    }

    void remove(ListenerType* listener)
    {
        listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    }

    bool contains(ListenerType* listener) const
    {
        return std::find(listeners.begin(), listeners.end(), listener) != listeners.end();
    }

    int size() const { return (int) listeners.size(); }

    // Calls fn (listener&) for each listener, last first. Returns false when the component was
    // deleted by a callback (the caller must then touch nothing of itself).
    template <typename Callback> bool call(juce::Component& notifier, Callback&& fn)
    {
        juce::Component::BailOutChecker checker(&notifier);
        const std::vector<ListenerType*> snapshot(listeners);
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        {
            if (checker.shouldBailOut())
                return false;
            if (contains(*it))
                fn(**it);
        }
        return ! checker.shouldBailOut();
    }

private:
    std::vector<ListenerType*> listeners;
};
} // namespace orv
