/*
 * Computes every rectangle of the window from a scale and two flags: whether the display is hidden
 * and whether the side panel is open. The constructor fixes the metrics once, and every other
 * method derives its rectangles from them and from the two flags, so nothing here changes after
 * construction. The row origin and the content bounds feed the band strips, the sections and the
 * display area. places() gathers all of them, with the header chain, in one call.
 */
#include "ui/product/ProductLayout.h"

#include "ui/lookandfeel/ScaledPixels.h"

namespace orv
{
namespace
{
using Rect = juce::Rectangle<int>;
} // namespace

// A different scale or flag needs a new layout, since the metrics and flags are set only here.
ProductLayout::ProductLayout(float scale, bool hidden, bool open)
    : m(metricsFor(scale)), displayHidden(hidden), panelOpen(open)
{
}

// Only an exact 1.25 or 1.5 passes. Anything else, such as 1.3, 2.0 or NaN, falls back to 1.0, so
// the table in metricsFor always has a matching row.
float ProductLayout::normaliseScale(float scale)
{
    if (scale == 1.25f || scale == 1.5f)
        return scale;
    return 1.0f;
}

int ProductLayout::scaled(float v, float scale) { return roundedPx(v, scale); }

// The display band, panel width and band spacing are computed from their 1.0 sizes. The remaining
// fields come from the table below at 1.25 and 1.5; at 1.0 they keep the values a fresh Metrics
// holds.
ProductLayout::Metrics ProductLayout::metricsFor(float requested)
{
    const float s = normaliseScale(requested);
    Metrics r;
    r.scale = s;
    r.displayBand = scaled(267.0f, s);
    r.panelWidth = scaled(383.0f, s);
    r.bandSpacing = scaled(92.0f, s);
    // The artwork's sizes: not quite the scale times the 1.0 sizes, so taken from a table.
    if (s == 1.25f)
    {
        r.header = 35;
        r.backgroundWidth = 1150;
        r.backgroundHeight = 748;
        r.knobWidth = 88;
        r.knobHeight = 118;
        r.wideBox = 70;
        r.narrowBox = 68;
        r.shapeWidth = 33;
        r.rowHeight = 26;
    }
    else if (s == 1.5f)
    {
        r.header = 42;
        r.backgroundWidth = 1380;
        r.backgroundHeight = 897;
        r.knobWidth = 105;
        r.knobHeight = 143;
        r.wideBox = 80;
        r.narrowBox = 80;
        r.shapeWidth = 40;
        r.rowHeight = 31;
    }
    return r;
}

int ProductLayout::windowWidth() const { return m.backgroundWidth + (panelOpen ? m.panelWidth : 0); }

// At 1.25 with the display hidden and the panel closed, the height is 35 + 748 minus the display
// band computed from 267 at that scale.
int ProductLayout::windowHeight() const { return m.header + m.backgroundHeight - cut(); }

// Only a closed panel lets the window shrink. With the panel open the content keeps its full
// height, which the panel's height follows.
int ProductLayout::cut() const { return displayHidden && ! panelOpen ? m.displayBand : 0; }

// Subtracting the cut moves every control row up with the window when the display band is removed.
int ProductLayout::rowOrigin() const { return m.header + px(16) - cut(); }

// Bands outside 1 to 6 are clamped. Band 5 is traced as px(120) plus the spacing for bands 2 and
// 3, px(236) for band 4, and the spacing again for band 5.
int ProductLayout::bandColumn(int band) const
{
    band = juce::jlimit(1, 6, band);
    int x = px(120);
    for (int b = 2; b <= band; ++b)
        x += b == 4 ? px(236) : m.bandSpacing; // the centre section sits between bands 3 and 4
    return x;
}

// With the panel open the content is shifted right by the panel width and keeps its full height;
// otherwise it fills the window.
Rect ProductLayout::contentBounds() const
{
    if (panelOpen)
        return { m.panelWidth, 0, m.backgroundWidth, m.header + m.backgroundHeight };
    return { 0, 0, windowWidth(), windowHeight() };
}

Rect ProductLayout::panelBounds() const { return { 0, 0, m.panelWidth, contentBounds().getHeight() }; }

// The darkness covers the content below the header. jmax keeps the height from going negative.
Rect ProductLayout::darknessBounds() const
{
    const Rect c = contentBounds();
    return { c.getX(), m.header, c.getWidth(), juce::jmax(0, c.getHeight() - m.header) };
}

// Each rectangle is offset from the band's column and the row origin, so a band moves as one
// strip.
ProductLayout::BandStrip ProductLayout::bandStrip(int band) const
{
    const int x = bandColumn(band);
    const int y0 = rowOrigin();
    const int rh = m.rowHeight;
    const bool high = band >= 4;
    BandStrip r;
    r.on = { x + px(9), y0 + px(270), m.narrowBox, rh };
    // Low bands show the shelf left of the bell, high bands right of it: the glyphs face out.
    r.shelf = { x + (high ? px(36) : px(9)), y0 + px(293), m.shapeWidth, rh };
    r.bell = { x + (high ? px(9) : px(36)), y0 + px(293), m.shapeWidth, rh };
    r.q = { x + px(8), y0 + px(316), m.wideBox, rh };
    r.freq = { x + px(8), y0 + px(338), m.wideBox, rh };
    r.gain = { x + px(2), y0 + px(397), m.knobWidth, m.knobHeight };
    r.width = { x + px(8), y0 + px(505), m.wideBox, rh - 1 };
    // The pad sits inside the width row, 20 scaled pixels below the width box's line.
    r.pad = { x + px(9), y0 + px(502) + px(20), px(54), px(22) };
    r.balance = { x + px(8), y0 + px(542), m.wideBox, rh - 1 };
    return r;
}

ProductLayout::Sections ProductLayout::sections() const
{
    const int y0 = rowOrigin();
    const int rh = m.rowHeight, nw = m.narrowBox, bw = m.wideBox;
    Sections r;
    r.hpOn = { px(26), y0 + px(270), nw, rh };
    r.hpSlope = { px(25), y0 + px(316), bw, rh };
    r.hpFreq = { px(25), y0 + px(338), bw, rh };
    r.lfSat = { px(26), y0 + px(373), nw, rh };
    r.lfSatAmount = { px(25), y0 + px(398), bw, rh };
    r.lfExciterFreq = { px(25), y0 + px(421), bw, rh };
    r.eqRange = { px(25), y0 + px(471), bw, rh };
    r.elliptical = { px(26), y0 + px(512), nw, rh };
    r.ellipticalFreq = { px(25), y0 + px(536), bw, rh };
    r.centerOn = { px(423), y0 + px(353), px(72), rh };
    r.centerType = { px(422), y0 + px(376), px(73), rh };
    r.centerAmount = { px(422), y0 + px(420), px(76), px(99) };
    r.lpOn = { px(840), y0 + px(270), nw, rh };
    r.lpSlope = { px(838), y0 + px(316), bw, rh };
    r.lpFreq = { px(838), y0 + px(338), bw, rh };
    r.hfSat = { px(839), y0 + px(373), nw, rh };
    r.hfSatAmount = { px(838), y0 + px(398), bw, rh };
    r.hfExciterFreq = { px(838), y0 + px(421), bw, rh };
    r.outGain = { px(838), y0 + px(471), bw, rh };
    r.outWidth = { px(838), y0 + px(505), bw, rh };
    r.outPad = { px(838), y0 + px(502) + px(20), px(54), px(22) };
    r.outBalance = { px(838), y0 + px(542), bw, rh };
    return r;
}

ProductLayout::DisplayArea ProductLayout::displayArea() const
{
    const int h = m.header;
    const int x = contentBounds().getWidth() - px(51);
    const int w = px(36), ht = px(16);
    DisplayArea r;
    r.curves = { px(16), h + px(21), px(888), px(248) };
    r.sourceLabel = { x, h + px(17), w, ht };
    r.sourceCombo = { x, h + px(33), w, ht };
    r.stereoLabel = { x, h + px(53), w, ht };
    r.stereoCombo = { x, h + px(69), w, ht };
    return r;
}

// The buttons are chained left to right from the A/B group's right edge, each starting one pixel
// or one gap after the previous one. Resizing any button therefore shifts every button after it.
ProductLayout::HeaderChain ProductLayout::headerChain(int abGroupRight, int helpButtonY) const
{
    const int y = px(3), ht = px(22), gap = px(13), w = px(54);
    HeaderChain r;
    r.smartOps = { abGroupRight + gap, y, px(64), ht };
    // The display button sits on the frame's help button's row. The frame rounds its header
    // row to the nearest pixel as this layout does, so that row is [3] (3, 4, 5 at the three
    // scales), the row of every other control here: one row for the whole header.
    r.displayToggle = { r.smartOps.getRight() + gap, helpButtonY, w, ht };
    r.flat = { r.displayToggle.getRight() + 1, y, w, ht };
    r.quality = { r.flat.getRight() + 1, y, w, ht };
    r.channelMode = { r.quality.getRight() + 1, y, w, ht };
    r.bypass = { r.channelMode.getRight() + gap, y, m.narrowBox, px(23) };
    r.eqGain = { r.bypass.getRight() + 1, y, m.narrowBox, px(23) };
    return r;
}

// Bands 1 to 6 are stored at indices 0 to 5.
ProductLayout::Places ProductLayout::places(int abGroupRight, int helpButtonY) const
{
    Places r;
    for (int b = 1; b <= 6; ++b)
        r.bands[(size_t) (b - 1)] = bandStrip(b);
    r.sections = sections();
    r.displayArea = displayArea();
    r.header = headerChain(abGroupRight, helpButtonY);
    return r;
}
} // namespace orv
