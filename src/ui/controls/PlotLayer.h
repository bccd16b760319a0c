#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace orv
{
// A curve layer over a logarithmic frequency axis: value range and frequency range, and how
// values become pixel rows.
class PlotLayerBase : public juce::Component
{
public:
    PlotLayerBase();
    ~PlotLayerBase() override;

    virtual void setRanges(float newYMin, float newYMax, float newXMin, float newXMax);
    virtual void rebuild() {}
    virtual void clear(bool repaintNow);
    virtual void setMirrored(bool m) { mirrored = m; }
    virtual void setYOffset(float o) { yOffset = o; }
    virtual void setInverted(bool i) { inverted = i; }
    // Stored for owners; the drawing does not dim.
    virtual void setDimmed(bool d)
    {
        dimmed = d;
        dimmedAlpha = d ? 0.3f : 1.0f;
    }

    void paint(juce::Graphics&) override {}
    void resized() override {}

    float yMin = -12.0f, yMax = 12.0f;
    float xMin = 9.0f, xMax = 44000.0f;
    float lnXMin = 0.0f, lnXMax = 0.0f;
    bool inverted = true;
    float yOffset = 0.0f;
    bool mirrored = true;
    bool dimmed = false;
    float dimmedAlpha = 1.0f;
};

// One curve, or the band between two curves (series 0 and 1), interpolated to one y per pixel
// column, drawn as a stroked (optionally dashed) line and/or a filled area with alpha fades at the
// edges, repainting only the vertical strips in which the curve moved.
//
// Everything a rebuild needs is reserved at construction, so feeding a layer at the frame rate
// allocates nothing (up to kMaxColumns columns and kMaxPoints points per series; larger layers
// and series still work, their first rebuild growing the storage once).
class PlotLayer : public PlotLayerBase
{
public:
    static constexpr int kMaxColumns = 2048;
    static constexpr int kMaxPoints = 512;
    static constexpr int kMaxStrips = 32;
    static constexpr int kSegments = 5;

    PlotLayer();
    ~PlotLayer() override;

    void setData(const double* x, const double* y, int count, int series, bool noRebuild);
    void setEdgeFades(int fadeIn, int fadeOut, int third, int start);
    void clear(bool repaintNow) override;
    void rebuild() override;
    void paint(juce::Graphics&) override;

    // The line gradient of paint for a width (edge fades and highlight applied).
    juce::ColourGradient makeLineGradient(int width) const;
    juce::ColourGradient makeFillGradient(int width) const;
    // Column value of a series at log-frequency lx, using segment k.
    double valueAt(int series, int k, double lx) const;

    int fadeInLength = 0, fadeOutLength = 0;
    int fadeInStart = 0, fadeOutEnd = 0;
    int fadeThird = 0;
    bool repaintAll = false, repaintAllHighlight = false;
    bool highlightOn = false;
    juce::Colour highlightColour{ 0x00000000 };
    int highlightStart = 0, highlightEndInset = 0;
    int highlightFadeIn = 0, highlightFadeOut = 0;
    std::array<juce::Path, kSegments> lineSegments;
    std::array<juce::Path, kSegments> areaSegments;
    std::vector<float> pixelY0, pixelY1;
    std::vector<float> previousY0, previousY1;
    bool hold = true;
    bool dashed = false;
    bool hasSeries1 = false;
    bool fill = false;
    juce::Colour fillColour{ 0xff008000 };
    bool line = true;
    juce::Colour lineColour{ 0xffff0000 };
    float lineThickness = 2.0f;
    float edgeValue = -200.0f;
    float straightTolerance = 0.0001f;
    int seriesCount[2] = { 0, 0 };
    const double* seriesY[2] = { nullptr, nullptr };
    const double* seriesX[2] = { nullptr, nullptr };
    std::vector<double> logX[2], values[2], slopes[2];
    int slopeMode = 0;
    bool interpolate = true; // columns by cubic interpolation (the only kind drawn)
    int repaintStrips = 8;
    std::array<juce::Rectangle<int>, kMaxStrips> stripRects;

protected:
    // Every partial repaint goes through here.
    virtual void repaintRegion(juce::Rectangle<int> area) { repaint(area); }

private:
    void computeSlopes(int series);
    void buildPath(juce::Path& path, const std::vector<float>& p, int a, int b, bool reverse, bool continuePath) const;
    void repaintChangedStrips(int w, int h);

    // Size of the layer at the last rebuild: a layer resized since draws that data stretched.
    int builtWidth = 0, builtHeight = 0;
    juce::Path strokeScratch;
};

// Stacks layers over each other; later layers lie on top. The layers belong to the plot's owner.
class Plot : public juce::Component
{
public:
    Plot();
    ~Plot() override;

    // Adds the layer hidden: it shows with its first accepted data.
    void addLayer(PlotLayer* layer);
    void resized() override;
    void paint(juce::Graphics&) override {}

    juce::Array<PlotLayer*> layers;
};
} // namespace orv
