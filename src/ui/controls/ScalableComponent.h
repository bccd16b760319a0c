#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// A component that carries the GUI scale; its owner or subclass writes it.
class ScalableComponent : public juce::Component
{
public:
    float scale = 1.0f;
};

// A component with a scale that lays itself out again when the scale changes.
class ScalableComp : public juce::Component
{
public:
    virtual void setScale(float newScale)
    {
        if (newScale != scale)
        {
            scale = newScale;
            resized();
        }
    }

    virtual void setScaleForced(float newScale, bool force)
    {
        if (newScale != scale || force)
        {
            scale = newScale;
            resized();
        }
    }

    float scale = 1.0f;
};
} // namespace orv
