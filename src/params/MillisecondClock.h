#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace orv
{
// A 32-bit millisecond counter that never runs backwards. The undo history stamps its entries
// with it; tests hand in a fake one so merge windows can be checked without sleeping.
using MillisecondClock = std::function<juce::uint32()>;

inline MillisecondClock systemMillisecondClock()
{
    return [] { return juce::Time::getMillisecondCounter(); };
}
} // namespace orv
