/*
 * Turns sampled curves into pixel columns and draws them. setData caches the logarithms of the x
 * values, copies the y values and computes a tangent at each point. rebuild evaluates a cubic
 * Hermite curve for every pixel column into pixelY0/pixelY1, then asks for repaints only of the
 * strips whose rows moved, measured against previousY0/previousY1. paint turns those arrays into
 * five path pieces per kind. It fills them with an edge-faded gradient and strokes them with a
 * gradient that carries the fades and the optional highlight. The hold flag blocks both rebuild
 * and paint until the first data is accepted. Plot keeps every layer at its own full size.
 */
#include "ui/controls/PlotLayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv
{
// The defaults match the base's xMin and xMax, so a layer that never gets setRanges still maps
// columns over 9 to 44000.
PlotLayerBase::PlotLayerBase() : lnXMin(std::log(9.0f)), lnXMax(std::log(44000.0f)) {}

PlotLayerBase::~PlotLayerBase() = default;

void PlotLayerBase::setRanges(float newYMin, float newYMax, float newXMin, float newXMax)
{
    yMin = newYMin;
    yMax = newYMax;
    xMin = newXMin;
    xMax = newXMax;
    // The column mapping works in log space, so both logarithms must be cached before the rebuild
    // uses them.
    lnXMin = std::log(xMin);
    lnXMax = std::log(xMax);
    rebuild();
}

void PlotLayerBase::clear(bool repaintNow)
{
    // PlotLayerBase::rebuild does nothing, so for the base class this only repaints; PlotLayer
    // overrides both methods.
    rebuild();
    if (repaintNow)
        repaint();
}

//==============================================================================
PlotLayer::PlotLayer()
{
    inverted = true;
    for (auto* v : { &pixelY0, &pixelY1, &previousY0, &previousY1 })
        v->reserve(kMaxColumns);
    for (int s = 0; s < 2; ++s)
        for (auto* v : { &logX[s], &values[s], &slopes[s] })
            v->reserve(kMaxPoints);
    // Each of the five paths holds at most a fifth of the columns plus the closing corners.
    for (auto& p : lineSegments)
        p.preallocateSpace(3 * (kMaxColumns / kSegments + 8));
    for (auto& p : areaSegments)
        p.preallocateSpace(6 * (kMaxColumns / kSegments + 8));
    strokeScratch.preallocateSpace(16 * (kMaxColumns / kSegments + 8));
    // The layer stays hidden until setData accepts its first change. Buffering to an image lets a
    // layer whose data did not move be recomposited without being painted again.
    setVisible(false);
    setBufferedToImage(true);
}

PlotLayer::~PlotLayer() = default;

void PlotLayer::computeSlopes(int s)
{
    const auto& lx = logX[s];
    const auto& v = values[s];
    auto& m = slopes[s];
    const int n = (int) v.size();
    if (n < 2)
    {
        // A series of zero or one point has no segment, so every slope is flat and valueAt returns
        // 0.
        std::fill(m.begin(), m.end(), 0.0);
        return;
    }
    // This is the secant slope of segment i, measured per unit of natural-log frequency rather
    // than per hertz.
    auto d = [&](int i) { return (v[(size_t) i + 1] - v[(size_t) i]) / (lx[(size_t) i + 1] - lx[(size_t) i]); };

    // End points take the one-sided slope of their only neighbouring segment.
    m[0] = d(0);
    m[(size_t) n - 1] = d(n - 2);
    if (slopeMode == 4)
    {
        // Monotone tangents: no overshoot between points, plateaus stay flat.
        for (int i = 1; i < n - 1; ++i)
        {
            const double a = d(i - 1), b = d(i);
            // Where the two neighbouring secants differ in sign the point is a local peak or dip,
            // so its tangent is zeroed to keep the curve from overshooting it.
            m[(size_t) i] = a * b < 0.0 ? 0.0 : (a + b) / 2.0;
        }
        for (int i = 0; i < n - 1; ++i)
        {
            const double di = d(i);
            if (di == 0.0)
            {
                m[(size_t) i] = 0.0;
                m[(size_t) i + 1] = 0.0;
                continue;
            }
            const double a = m[(size_t) i] / di, b = m[(size_t) i + 1] / di;
            const double r = a * a + b * b;
            // Tangents are capped so the pair, in units of the secant, lies within a circle of
            // radius 3. For example, with di=1 and both tangents 3, r=18 and t≈0.707, so each
            // tangent becomes about 2.12.
            if (r > 9.0)
            {
                const double t = 3.0 / std::sqrt(r);
                m[(size_t) i] = t * a * di;
                m[(size_t) i + 1] = t * b * di;
            }
        }
    }
    else
    {
        // In the other modes an inner point takes the central difference across both neighbours,
        // without any monotonicity limit.
        for (int i = 1; i < n - 1; ++i)
            m[(size_t) i] = (v[(size_t) i + 1] - v[(size_t) i - 1]) / (lx[(size_t) i + 1] - lx[(size_t) i - 1]);
    }
}

void PlotLayer::setData(const double* x, const double* y, int count, int s, bool noRebuild)
{
    if (s < 0 || s > 1 || x == nullptr || y == nullptr || count < 0)
        return;
    // The logarithms are cached by the x pointer and count. The caller must therefore keep the
    // values behind the same pointer unchanged, or they will not be recomputed.
    if (x != seriesX[s] || count != seriesCount[s])
    {
        logX[s].resize((size_t) count);
        values[s].resize((size_t) count);
        slopes[s].resize((size_t) count);
        for (int i = 0; i < count; ++i)
            logX[s][(size_t) i] = std::log(x[i]);
    }
    if (s == 1)
        hasSeries1 = true;
    seriesY[s] = y;
    seriesX[s] = x;
    seriesCount[s] = count;

    // A sample of magnitude 100000 or more rejects the whole update. The stored values stay and no
    // rebuild runs, although the series pointers and count above are already replaced.
    for (int i = 0; i < count; ++i)
        if (std::abs(x[i]) >= 100000.0 || std::abs(y[i]) >= 100000.0)
            return;

    // While hold is set the comparison is skipped, so the first data is always taken. After that,
    // an update identical element by element costs no slope work.
    bool same = ! hold;
    for (int i = 0; same && i < count; ++i)
        same = values[s][(size_t) i] == y[i];
    if (! same)
    {
        std::copy(y, y + count, values[s].begin());
        computeSlopes(s);
        hold = false;
        setVisible(true);
    }
    // noRebuild lets an owner feed both series and then rebuild once.
    if (! noRebuild)
        rebuild();
}

double PlotLayer::valueAt(int s, int k, double lx) const
{
    const int n = (int) values[s].size();
    if (n < 2)
        return 0.0;
    // Clamping k means points before the first sample and after the last are extrapolated along
    // the end segment's cubic.
    k = juce::jlimit(0, n - 2, k);
    const auto& v = values[s];
    const auto& m = slopes[s];
    const double x0 = logX[s][(size_t) k];
    const double hk = logX[s][(size_t) k + 1] - x0;
    const double dv = v[(size_t) k + 1] - v[(size_t) k];
    const double t = lx - x0;
    const double mk = m[(size_t) k], mk1 = m[(size_t) k + 1];
    // This is the cubic Hermite in expanded form, so t=0 gives v[k] and t=hk gives v[k+1]. For
    // example, with v 0→6, hk=1, flat tangents and t=0.5, it gives 0.25·12 = 3, the midpoint.
    return v[(size_t) k]
           + t * (mk + (t / (hk * hk)) * (3.0 * dv + t * (mk + mk1 - 2.0 * dv / hk) - hk * (2.0 * mk + mk1)));
}

void PlotLayer::rebuild()
{
    if (hold)
        return;
    const int w = getWidth();
    const int h = getHeight();
    if (w <= 0)
        return;

    if ((int) pixelY0.size() != w)
    {
        pixelY0.resize((size_t) w);
        pixelY1.resize((size_t) w);
    }
    // The previous rows are set to h and 0, which no new curve matches exactly, so the first strip
    // pass after a width change counts every strip as changed.
    if ((int) previousY0.size() != w)
    {
        // New columns count as changed.
        previousY0.assign((size_t) w, (float) h);
        previousY1.assign((size_t) w, 0.0f);
    }

    const int n0 = (int) values[0].size();
    const double range = (double) yMax - (double) yMin;
    // With h=200, yMin=-12 and yMax=12, a value of 6 gives 50. Mirroring gives 100−50=50, the
    // offset step gives 51, and inverted flips that to −51.
    auto toPixel = [&](double value) {
        double p = value * h / range;
        if (mirrored)
            p = h / 2.0 - p;
        p = p + yOffset + 1.0;
        if (inverted)
            p = -p;
        return (float) p;
    };

    int k = 0;
    for (int i = 0; i < w; ++i)
    {
        // Columns step evenly in log frequency with width w. With w=100, column 50 is the
        // geometric midpoint and column 99 stays one step short of xMax.
        const double lx = (double) lnXMin + (double) i * ((double) lnXMax - (double) lnXMin) / (double) w;
        // Columns only move right, so the segment search continues from the previous column's.
        while (k < n0 - 2 && lx >= logX[0][(size_t) k + 1])
            ++k;
        pixelY0[(size_t) i] = toPixel(valueAt(0, k, lx));
        if (hasSeries1)
            pixelY1[(size_t) i] = toPixel(valueAt(1, juce::jmin(k, (int) values[1].size() - 2), lx));
    }
    builtWidth = w;
    builtHeight = h;

    if (repaintStrips > 0)
        repaintChangedStrips(w, h);

    // The new rows become the reference for the next strip comparison, and the forced-repaint
    // flags last exactly one rebuild.
    std::copy(pixelY0.begin(), pixelY0.end(), previousY0.begin());
    std::copy(pixelY1.begin(), pixelY1.end(), previousY1.begin());
    repaintAll = false;
    repaintAllHighlight = false;
}

void PlotLayer::repaintChangedStrips(int w, int h)
{
    const int strips = juce::jmin(repaintStrips, kMaxStrips);
    // With w=803 and 8 strips, q=100: strip j covers columns 100j through 100j+100, and each strip
    // shares one column with the next.
    const int q = w / strips;
    const bool fillUnder = fill && ! hasSeries1;
    const bool forced = repaintAll || repaintAllHighlight;

    for (int j = 0; j < strips; ++j)
    {
        const int first = j * q;
        const int last = juce::jmin((j + 1) * q, w - 1);
        if (first > last)
            continue;
        if (fillUnder)
            for (int i = first; i <= last; ++i)
                pixelY1[(size_t) i] = (float) (h + 1);

        bool changed = false;
        float top = std::numeric_limits<float>::max();
        float bottom = std::numeric_limits<float>::lowest();
        auto extend = [&](float v) {
            top = juce::jmin(top, v);
            bottom = juce::jmax(bottom, v);
        };
        float widen = lineThickness;

        for (int i = first; i <= last; ++i)
        {
            const size_t c = (size_t) i;
            const float move0 = std::abs(pixelY0[c] - previousY0[c]);
            const float move1 = std::abs(pixelY1[c] - previousY1[c]);
            if (fillUnder)
            {
                // An area under one curve always repaints. Its bounds span only the old and new
                // curve rows, since the fill below both is unchanged.
                changed = true;
                extend(previousY0[c]);
                extend(pixelY0[c]);
            }
            else if (hasSeries1 && ! line)
            {
                changed = changed || move0 > 0.0f || move1 > 0.0f;
                extend(pixelY0[c]);
                extend(pixelY1[c]);
                // A band without a line has no stroke to cover, so its rectangle is not widened by
                // the line thickness.
                widen = 0.0f;
            }
            else if (hasSeries1)
            {
                // Line moves of 0.05 pixel or less are ignored, so rounding noise does not repaint
                // a strip.
                changed = changed || move0 > 0.05f || move1 > 0.05f;
                extend(pixelY0[c]);
                extend(pixelY1[c]);
            }
            else
            {
                changed = changed || move0 > 0.05f;
                extend(pixelY0[c]);
            }
        }
        if (hasSeries1 && ! line && ! fillUnder)
            changed = changed || repaintAll;
        else if (! fillUnder)
            changed = changed || forced;

        const int y0 = (int) std::floor(top - widen);
        const int y1 = (int) std::ceil(bottom + widen);
        juce::Rectangle<int> region(first, y0, last - first, y1 - y0);
        // One column of margin sideways and three rows of margin vertically cover the anti-aliased
        // edge of the stroke.
        region = { region.getX() - 1, region.getY() - 3, region.getWidth() + 2, region.getHeight() + 6 };

        auto& stored = stripRects[(size_t) j];
        if (changed && (! region.isEmpty() || ! stored.isEmpty()))
        {
            repaintRegion(region);
            // The rectangle the strip painted last time is repainted too, so the old curve is
            // erased where the new one no longer reaches.
            if (stored != region)
                repaintRegion(stored);
            stored = region.withTop(region.getY() - 1).withBottom(region.getBottom() + 1);
        }
    }
}

void PlotLayer::buildPath(juce::Path& path, const std::vector<float>& p, int a, int b, bool reverse,
                          bool continuePath) const
{
    // Columns on a straight run add nothing to the shape, so they are left out; the ends of the
    // range always stay because their missing neighbour is far away.
    auto at = [&](int i) { return (i < a || i >= b) ? edgeValue : p[(size_t) i]; };
    bool started = continuePath;
    for (int step = 0; step < b - a; ++step)
    {
        const int i = reverse ? b - 1 - step : a + step;
        const float curvature = std::abs((at(i - 1) - at(i)) - (at(i) - at(i + 1)));
        if (step != 0 && curvature <= straightTolerance)
            continue;
        // The 1 subtracted here is the row offset that toPixel adds.
        const float px = (float) i, py = p[(size_t) i] - 1.0f;
        if (! started)
        {
            path.startNewSubPath(px, py);
            started = true;
        }
        else
            path.lineTo(px, py);
    }
}

juce::ColourGradient PlotLayer::makeFillGradient(int width) const
{
    const float w = (float) width;
    // The fill is transparent at fadeInStart and at w−fadeOutEnd. It is opaque from the end of the
    // fade-in to the start of the fade-out. For example, with w=400, start 0 and fadeIn 40, it is
    // opaque from 0.1.
    juce::ColourGradient gradient(fillColour.withAlpha((juce::uint8) 0), (float) fadeInStart, 0.0f,
                                  fillColour.withAlpha((juce::uint8) 0), w - (float) fadeOutEnd, 0.0f, false);
    gradient.addColour(juce::jlimit(0.0, 1.0, (double) (fadeInStart + fadeInLength) / w), fillColour);
    gradient.addColour(juce::jlimit(0.0, 1.0, (double) (w - fadeOutEnd - fadeOutLength) / w), fillColour);
    return gradient;
}

juce::ColourGradient PlotLayer::makeLineGradient(int width) const
{
    const double w = (double) width;
    juce::ColourGradient gradient(lineColour, 0.0f, 0.0f, lineColour, (float) width, 0.0f, false);

    auto addInside = [&gradient](double position, juce::Colour colour) {
        if (position > 0.0 && position < 1.0)
            gradient.addColour(position, colour);
    };

    if (highlightOn)
    {
        const double hs = highlightStart / w;
        const double he = (w - highlightEndInset) / w;
        if (hs <= 1.0 && he >= 0.0 && fadeInStart < width - fadeOutEnd)
        {
            const double p1 = (highlightStart + highlightFadeIn) / w;
            const double p2 = (w - highlightEndInset - highlightFadeOut) / w;
            // The highlight blends start and end from the base colour at those points. Its inner
            // stops take the highlight colour with the alpha the base gradient has there.
            const auto atStart = gradient.getColourAtPosition(juce::jlimit(0.0, 1.0, hs));
            const auto atEnd = gradient.getColourAtPosition(juce::jlimit(0.0, 1.0, he));
            const auto c1 =
                highlightColour.withAlpha(gradient.getColourAtPosition(juce::jlimit(0.0, 1.0, p1)).getAlpha());
            const auto c2 =
                highlightColour.withAlpha(gradient.getColourAtPosition(juce::jlimit(0.0, 1.0, p2)).getAlpha());
            addInside(hs, atStart);
            addInside(p1, c1);
            addInside(p2, c2);
            addInside(he, atEnd);
        }
    }

    const double a = fadeInStart / w;
    const double b = (fadeInStart + fadeInLength) / w;
    const double c = (w - fadeOutEnd - fadeOutLength) / w;
    const double e = (w - fadeOutEnd) / w;
    auto colourAt = [&gradient](double p) { return gradient.getColourAtPosition(juce::jlimit(0.0, 1.0, p)); };
    // These colours are sampled before any stop changes, so the highlight colours survive into the
    // faded edges.
    const auto ca = colourAt(a), cb = colourAt(b), cc = colourAt(c), ce = colourAt(e);
    // An edge without a fade (zero length) keeps its colour: making its end stop transparent
    // would fade the line all the way to the next stop instead.
    const bool fadeLeft = b > a, fadeRight = e > c;
    const auto transparentA = ca.withAlpha((juce::uint8) 0);
    if (fadeLeft)
        gradient.setColour(0, transparentA);
    if (fadeRight)
        gradient.setColour(gradient.getNumColours() - 1, transparentA);
    auto add = [&gradient](double p, juce::Colour colour) { gradient.addColour(juce::jlimit(0.0, 1.0, p), colour); };
    if (fadeLeft)
    {
        add(b, cb);
        add(a, ca.withAlpha((juce::uint8) 0));
    }
    if (fadeRight)
    {
        add(c, cc);
        add(e, ce.withAlpha((juce::uint8) 0));
    }

    // The 255.996 factor makes a fraction of 1 reach 255, and floor never exceeds it. For example,
    // a=0, b=0.1 and p=0.05 give a fraction of 0.5, which is alpha 127.
    auto ramp = [](double fraction) { return (juce::uint8) juce::jlimit(0.0, 255.0, std::floor(fraction * 255.996)); };
    for (int i = 0; i < gradient.getNumColours(); ++i)
    {
        const double p = gradient.getColourPosition(i);
        const auto colour = gradient.getColour(i);
        if (p < a || p > e)
            gradient.setColour(i, colour.withAlpha((juce::uint8) 0));
        else if (p >= a && p < b && b > a)
            gradient.setColour(i, colour.withAlpha(ramp((p - a) / (b - a))));
        else if (p > c && p <= e && e > c)
            gradient.setColour(i, colour.withAlpha(ramp((e - p) / (e - c))));
    }
    return gradient;
}

void PlotLayer::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int columns = (int) pixelY0.size();
    // A rebuild at a different width leaves the columns unequal to builtWidth, and then nothing is
    // drawn until the columns match again.
    if (! isVisible() || hold || columns == 0 || columns != builtWidth || w <= 0)
        return;

    // A layer resized since its last rebuild shows that data stretched to the new size rather
    // than nothing, until its owner rebuilds it.
    juce::AffineTransform stretch;
    if (columns != w || (builtHeight != getHeight() && builtHeight > 0))
        stretch = juce::AffineTransform::scale((float) w / (float) columns,
                                               builtHeight > 0 ? (float) getHeight() / (float) builtHeight : 1.0f);

    const int n = columns / kSegments;
    const int starts[kSegments] = { 0, n, 2 * n, 3 * n, 4 * n };
    // Each piece but the last runs one column into the next so the pieces join. With 500 columns,
    // the pieces start at 0, 100, 200, 300 and 400. The last ends at 500 for the fill and at 499
    // for the line.
    auto rangeEnd = [&](int seg, bool forLine) {
        if (seg < kSegments - 1)
            return (seg + 1) * n + 1;
        return forLine ? columns - 1 : columns;
    };

    if (fill)
    {
        const float bottom = (float) builtHeight;
        for (int seg = 0; seg < kSegments; ++seg)
        {
            auto& path = areaSegments[(size_t) seg];
            path.clear();
            const int a = starts[seg], b = rangeEnd(seg, false);
            if (b - a < 1)
                continue;
            buildPath(path, pixelY0, a, b, false, false);
            if (hasSeries1)
                buildPath(path, pixelY1, a, b, true, true);
            else
            {
                path.lineTo((float) (b - 1), bottom);
                path.lineTo((float) a, bottom);
            }
            path.closeSubPath();
        }
        g.setGradientFill(makeFillGradient(w));
        for (auto& path : areaSegments)
            if (! path.isEmpty())
                g.fillPath(path, stretch);
    }

    if (line)
    {
        g.setGradientFill(makeLineGradient(w));
        const juce::PathStrokeType stroke(lineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        for (int seg = 0; seg < kSegments; ++seg)
        {
            auto& path = lineSegments[(size_t) seg];
            path.clear();
            const int a = starts[seg], b = rangeEnd(seg, true);
            if (b - a < 1)
                continue;
            buildPath(path, pixelY0, a, b, false, false);
            // The line is stretched before it is stroked, so its thickness stays unscaled; fill
            // paths are stretched when filled.
            path.applyTransform(stretch);
            if (dashed)
            {
                // Dashes and gaps are each one line thickness long.
                const float dashes[] = { lineThickness, lineThickness };
                stroke.createDashedStroke(strokeScratch, path, dashes, 2);
            }
            else
                stroke.createStrokedPath(strokeScratch, path);
            g.fillPath(strokeScratch);
        }
    }
}

void PlotLayer::clear(bool repaintNow)
{
    // Forget what was drawn, so every strip counts as changed.
    std::fill(previousY0.begin(), previousY0.end(), (float) getHeight());
    // These are the same reset values rebuild uses for new columns.
    std::fill(previousY1.begin(), previousY1.end(), 0.0f);
    rebuild();
    if (repaintNow)
        repaint();
}

void PlotLayer::setEdgeFades(int fadeIn, int fadeOut, int third, int start)
{
    if (fadeIn == fadeInLength && fadeOut == fadeOutLength && third == fadeThird && start == fadeInStart)
        return;
    const int w = getWidth();
    fadeInLength = juce::jmax(fadeIn, 0);
    fadeOutLength = juce::jmax(fadeOut, 0);
    fadeThird = third;
    fadeInStart = start;
    fadeOutEnd = 0;
    // On a layer narrower than start, both edges move to w−start/2. For example, with w=100 and
    // start=160, each edge moves to 20.
    if (w < start)
    {
        fadeInStart = w - start / 2;
        fadeOutEnd = w - start / 2;
    }
    if (highlightOn)
    {
        // The highlight's blends shrink on a layer too narrow for them.
        const int s = juce::jmin(0, w - (highlightStart + highlightEndInset + highlightFadeIn + highlightFadeOut));
        // Each blend gives up half of the shortfall. For example, with w=300, start 100, inset 100
        // and both blends 80, s=−60 and each blend drops to 50.
        highlightFadeIn = juce::jmax(0, highlightFadeIn + s / 2);
        highlightFadeOut = juce::jmax(0, highlightFadeOut + s / 2);
        repaintAllHighlight = true;
    }
    repaintAll = true;
    rebuild();
}

//==============================================================================
Plot::Plot() = default;
Plot::~Plot() = default;

void Plot::addLayer(PlotLayer* layer)
{
    if (layer == nullptr)
        return;
    // The array holds raw pointers, and the layers are not deleted with the plot.
    layers.add(layer);
    addChildComponent(layer);
    layer->setVisible(false);
}

void Plot::resized()
{
    for (auto* layer : layers)
        layer->setBounds(0, 0, getWidth(), getHeight());
}
} // namespace orv
