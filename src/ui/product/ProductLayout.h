#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace orv
{
// Where everything of the product window goes, as pure arithmetic on the GUI scale and the
// window's shape, so the layout can be checked, and driven from outside, without a window.
//
// The window has three scales (1.0, 1.25, 1.5) and three shapes: display shown, display
// hidden (the window loses the display's band and gets shorter) and smart operations panel
// open (the panel sits left of the content, which keeps the display's band). Lengths written
// [v] below are v times the scale rounded to the nearest pixel, in single precision, each term
// of a sum rounded on its own; boxes, knobs, rows and shape buttons take fixed sizes per scale
// because their artwork comes in three fixed sizes.
//
// The band, section and display rectangles are in the content's coordinates (the content
// starts at the panel's width while the panel is open, else at the window's origin); the header
// chain is in window coordinates.
class ProductLayout
{
public:
    struct Metrics
    {
        float scale = 1.0f;
        int header = 28;           // header height
        int backgroundWidth = 920; // background image, the content's size
        int backgroundHeight = 598;
        int displayBand = 267; // what hiding the display takes off the height
        int panelWidth = 383;  // smart operations panel
        int knobWidth = 70, knobHeight = 95;
        int wideBox = 56, narrowBox = 54;
        int shapeWidth = 27; // shape buttons
        int rowHeight = 21;
        int bandSpacing = 92;
    };

    struct BandStrip
    {
        juce::Rectangle<int> on, shelf, bell, q, freq, gain, width, pad, balance;
    };

    // The saturation and exciter controls of a side share their places; which of the two sets
    // shows follows the saturation mode (the periodic refresh decides, on the mode's change).
    struct Sections
    {
        juce::Rectangle<int> hpOn, hpSlope, hpFreq, lfSat, lfSatAmount, lfExciterFreq, eqRange, elliptical,
            ellipticalFreq, centerOn, centerType, centerAmount, lpOn, lpSlope, lpFreq, hfSat, hfSatAmount,
            hfExciterFreq, outGain, outWidth, outPad, outBalance;
    };

    // These do not move when the display is hidden: they hide with it.
    struct DisplayArea
    {
        juce::Rectangle<int> curves, sourceLabel, sourceCombo, stereoLabel, stereoCombo;
    };

    // The product's header controls, chained after the frame's A/B group.
    struct HeaderChain
    {
        juce::Rectangle<int> smartOps, displayToggle, flat, quality, channelMode, bypass, eqGain;
    };

    // Everything above at once, as the window's control table reads it.
    struct Places
    {
        std::array<BandStrip, 6> bands; // band 1 first
        Sections sections;
        DisplayArea displayArea;
        HeaderChain header;
    };

    ProductLayout(float scale, bool displayHidden, bool panelOpen);

    // 1.25 and 1.5 stay; anything else is 1.0.
    static float normaliseScale(float scale);
    static Metrics metricsFor(float scale);
    // [v] at the given scale.
    static int scaled(float v, float scale);

    const Metrics& metrics() const { return m; }
    float getScale() const { return m.scale; }
    bool isDisplayHidden() const { return displayHidden; }
    bool isPanelOpen() const { return panelOpen; }
    int px(float v) const { return scaled(v, m.scale); }

    // The window's size for this shape.
    int windowWidth() const;
    int windowHeight() const;
    // What the hidden display takes off every row: the display band, unless the panel is open.
    int cut() const;
    // The y of the control rows' origin.
    int rowOrigin() const;
    // x of band b's column (1 to 6).
    int bandColumn(int band) const;

    // In window coordinates.
    juce::Rectangle<int> contentBounds() const;
    juce::Rectangle<int> panelBounds() const;
    juce::Rectangle<int> darknessBounds() const;
    // In the content's coordinates.
    BandStrip bandStrip(int band) const;
    Sections sections() const;
    DisplayArea displayArea() const;
    // abGroupRight: the right edge of the frame's A/B group; helpButtonY: the frame's help
    // button's y. Both in window coordinates.
    HeaderChain headerChain(int abGroupRight, int helpButtonY) const;

    // abGroupRight, helpButtonY: as for headerChain.
    Places places(int abGroupRight, int helpButtonY) const;

private:
    Metrics m;
    bool displayHidden = false;
    bool panelOpen = false;
};
} // namespace orv
