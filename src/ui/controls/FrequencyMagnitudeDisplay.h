#pragma once

#include "ui/controls/ListenerWalk.h"
#include "ui/controls/PlotLayer.h"
#include "ui/controls/ScalableComponent.h"
#include "ui/lookandfeel/ScaledPixels.h"

namespace orv
{
// The display's backdrop: the window's background under the display, the frequency and dB
// labels and the grid. It repaints only when the span, the analyser floor or state, or the scale
// change; otherwise its cached image is reused.
class FrequencyMagnitudeBackground : public ScalableComponent
{
public:
    FrequencyMagnitudeBackground();
    ~FrequencyMagnitudeBackground() override;

    void paint(juce::Graphics&) override;
    void resized() override {}

    virtual void drawLabel(juce::Graphics&, const juce::String& text, int x, int y, int width, int height,
                           juce::Justification, juce::Colour, float fontHeight);

    // Column of a frequency relative to the plot's left edge, for a plot W pixels wide.
    static int frequencyColumn(float frequency, float plotWidth);

    double magnitudeSpan = 9.0;
    double analyzerFloor = 0.0;
    bool analyzerOn = false;
};

// The equaliser window's graph: nine curve layers in one plot over the background. Clicks on the
// two scale strips and on the plot go to the listeners; it computes nothing from audio itself.
class FrequencyMagnitudeDisplay : public ScalableComponent, public juce::ChangeBroadcaster
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void displayMenuRequested(FrequencyMagnitudeDisplay*, const juce::MouseEvent&) = 0;
        virtual void displayScaleClicked(FrequencyMagnitudeDisplay*) = 0;
        virtual void displayScaleMenuRequested(FrequencyMagnitudeDisplay*, const juce::MouseEvent&) = 0;
        virtual void analyzerScaleClicked(FrequencyMagnitudeDisplay*) = 0;
        virtual void analyzerScaleMenuRequested(FrequencyMagnitudeDisplay*, const juce::MouseEvent&) = 0;
    };

    static constexpr int kNumLayers = 9;

    FrequencyMagnitudeDisplay();
    ~FrequencyMagnitudeDisplay() override;

    void paint(juce::Graphics&) override {}
    void mouseUp(const juce::MouseEvent&) override;
    void resized() override;

    void updateColours();
    void setMagnitudeRange(double span);
    void addListener(Listener* l) { listeners.add(l); }
    void removeListener(Listener* l) { listeners.remove(l); }

    double magnitudeSpan = 1.0;
    int displayScaleChoice = 0, analyzerScaleChoice = 0, stereoModeChoice = 0;
    bool bypassFlag = false;
    juce::Colour curveColourA{ 0xff0582ff };
    juce::Colour curveColourB{ 0xffffd000 };
    juce::Colour bandColourA{ 0x4c0582ff };
    juce::Colour bandColourB{ 0x4cffd000 };
    PlotLayer plotLayers[kNumLayers];
    Plot plot;
    FrequencyMagnitudeBackground background;

private:
    int scaled(float k) const { return truncatedPx(k, scale); }
    void setLine(PlotLayer& layer, bool on, float thickness, juce::Colour colour);
    void setFill(PlotLayer& layer, bool on, juce::Colour colour);

    ControlListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FrequencyMagnitudeDisplay)
};
} // namespace orv
