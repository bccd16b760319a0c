#pragma once

#include "ui/controls/ListenerWalk.h"
#include "ui/controls/ScalableComponent.h"

namespace orv
{
// A control holding two values, x and y (0 to 1), with defaults that a double-click or an
// alt-click restores. It reports presses, releases and value changes to its listeners.
class XYSlider : public ScalableComp, public juce::ChangeBroadcaster
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void xySliderValueChanged(XYSlider*) = 0;
        virtual void xySliderDragStarted(XYSlider*) = 0;
        virtual void xySliderDragEnded(XYSlider*) = 0;
    };

    XYSlider();
    ~XYSlider() override;

    // Store and repaint; no listener is told.
    virtual void setValueX(float v);
    virtual void setValueY(float v);

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;

    void addListener(Listener* l) { listeners.add(l); }
    void removeListener(Listener* l) { listeners.remove(l); }

    double x = 0.0, y = 0.0;
    double defaultX = 0.0, defaultY = 0.0;

private:
    // Returns false when a listener deleted the control.
    bool resetToDefaults();

    ControlListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(XYSlider)
};

// The stereo pad: draws the stereo image of a balance (x) and a width (y) and resets both to
// their defaults on a double-click or alt-click. Dragging does not move it.
class StereoControl : public XYSlider
{
public:
    StereoControl();
    ~StereoControl() override;

    // Scales the drawing only; the pad's size is its owner's business.
    void setScale(float newScale) override;
    void paint(juce::Graphics&) override;

    // The two rays (first and second) in the pad's coordinates, and the filled sector.
    juce::Path makeSectorPath() const;
    juce::Path makeRayPath(bool second) const;

    static constexpr juce::uint32 kSectorColour = 0x590582ff;
    static constexpr juce::uint32 kRayColour = 0xf30582ff;
    static constexpr juce::uint32 kBalanceRayColour = 0xffffc300;

    float padScale = 1.0f;

private:
    juce::AffineTransform padTransform() const;
};
} // namespace orv
