/*
 * Paints a rotary knob in layers: shadowed body discs, a ring of tick wedges with a white pointer,
 * a star-shaped skirt, a fixed cap with an embedded texture, and a faint surface image. One angle,
 * theta, taken from the slider's position, turns the ticks, pointer, skirt and surface, while the
 * body and cap stay put. The knob's unscaled width picks a SizeClass for the detail counts and cap
 * insets, and graphics state is saved around each clipped step so that its clip and opacity end
 * there.
 */
#include "ui/lookandfeel/RotaryKnob.h"

#include <BinaryData.h>
#include <algorithm>

namespace orv
{
namespace
{
// Detail for each knob size: the number of tick wedges, the pointer half-width in radians, the
// skirt's star points, and the cap rim and face insets as fractions of the knob diameter.
struct SizeClass
{
    int tickWedges;
    float pointerHalfWidth;
    int starPoints;
    float rimInset;
    float faceInset;
};

// Smaller knobs get fewer, wider wedges and fewer skirt points so that the detail stays legible.
SizeClass sizeClassFor(float unscaledWidth)
{
    // A 90-pixel knob at scale 1.5 is 60 pixels unscaled and takes this class.
    if (unscaledWidth < 67.0f)
        return { 43, 0.042f, 13, 0.25439408f, 0.26746574f };
    if (unscaledWidth < 77.0f)
        return { 63, 0.028f, 17, 0.23913044f, 0.25141779f };
    if (unscaledWidth < 88.0f)
        return { 71, 0.028f, 21, 0.22774328f, 0.23944552f };
    return { 83, 0.028f, 17, 0.22774328f, 0.23944552f };
}

juce::ColourGradient linear(juce::uint32 c1, float x1, float y1, juce::uint32 c2, float x2, float y2)
{
    return juce::ColourGradient(juce::Colour(c1), x1, y1, juce::Colour(c2), x2, y2, false);
}

// The star is centred on the origin so that the transform can rotate it by theta before moving it
// to the knob centre.
juce::Path star(int points, float innerRadius, float outerRadius)
{
    juce::Path p;
    p.addStar({ 0.0f, 0.0f }, points, innerRadius, outerRadius, 0.0f);
    return p;
}
} // namespace

void drawRotaryKnob(juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider, float scale)
{
    const float s = scale;
    const double start = slider.getMinimum();
    const double end = slider.getMaximum();
    const float p = (float) (slider.getValue() - start) / (float) (end - start);
    // Radians from -132 to 132 degrees: p 0 gives -132, 0.5 gives 0 (straight up), and 1 gives
    // 132.
    const float theta = 2.0f * ((p * 264.0f - 132.0f) / 360.0f * 3.1415927f);

    const SizeClass k = sizeClassFor((float) width / s);

    int side = width;
    int left = x;
    if (width > height)
    {
        side = height;
        // A width of 100 and a height of 60 centre a 60-pixel square at x + 20.
        left = x + (int) (((float) width + 0.5f - (float) height) * 0.5f);
    }

    // A side of 66 at scale 1 gives m = 5 and d = 66 - 2 - 10 = 54; d never drops below 0.
    const float m = (float) side / 13.2f;
    const float d = std::max(std::max((float) side - 2.0f * s, 0.0f) - 2.0f * m, 0.0f);
    const float x0 = (float) left + s + m;
    const float y0 = (float) y + s + m;
    const float r = d / 2.0f;
    const float cx = x0 + r;
    const float cy = y0 + r;

    auto disc = [&g](float a, float b, float diameter) { g.fillEllipse(a, b, diameter, diameter); };

    // Halo and drop shadow.
    g.setColour(juce::Colour(0x10000000u));
    disc(x0 - s, y0 - s, std::max(d + 2.0f * s, 0.0f));
    g.setColour(juce::Colour(0x25000000u));
    disc(x0 + 3.0f * s, y0 + 3.0f * s, std::max(d - 2.0f * s, 0.0f));
    disc(x0 + s, y0 + s, std::max(d + 2.0f * s, 0.0f));
    disc(x0 + s, y0 + s, d);

    // Rim, bevel and body.
    g.setGradientFill(linear(0xFFA0A0A0u, x0, y0, 0xFF080808u, x0 + 0.6f * d, y0 + 0.6f * d));
    disc(x0, y0, d);
    g.setGradientFill(linear(0xFFCACACAu, x0, y0, 0xFF1E1E1Eu, x0 + d / 2.0f, y0 + d / 2.0f));
    disc(x0 + s / 2.0f, y0 + s / 2.0f, std::max(d - s, 0.0f));
    {
        auto body = linear(0xFF7E7E7Eu, x0, y0, 0xFF262626u, x0 + d, y0 + d);
        body.addColour(0.5, juce::Colour(0xFF262626u));
        body.addColour(0.8, juce::Colour(0xFF060606u));
        g.setGradientFill(body);
        disc(x0 + 1.2f * s, y0 + 1.2f * s, std::max(d - 2.4f * s, 0.0f));
    }

    // Restored after the cap so that the cap's clip region does not cut the surface texture.
    g.saveState();

    // Tick ring with a gap around the pointer.
    const float step = 6.2831855f / (float) k.tickWedges;
    const float x1 = x0 + 1.5f * s;
    const float y1 = y0 + 1.5f * s;
    const float d1 = std::max(d - 3.0f * s, 0.0f);
    {
        juce::Path ring;
        // Wedge j runs from theta + (j + 0.24) steps to theta + (j + 0.6) steps, so each wedge
        // covers 0.36 of a step and the whole ring turns with theta.
        for (int j = 0; j < k.tickWedges; ++j)
            ring.addPieSegment(x1, y1, d1, d1, theta + step * 0.64f + step * (float) j - step * 0.4f,
                               theta + step * (float) (j + 1) - step * 0.4f, 0.4f);
        g.setGradientFill(linear(0x84101010u, x1, y1, 0x84000000u, x1 + d1, y1 + d1));
        g.fillPath(ring);
    }
    {
        juce::Path pointer;
        pointer.addPieSegment(x1, y1, d1, d1, theta - k.pointerHalfWidth, theta + k.pointerHalfWidth, 0.4f);
        g.setColour(juce::Colour(0xFFFFFFFFu));
        g.fillPath(pointer);
    }

    // Knurled skirt: four star layers turning with the value.
    const auto t = juce::AffineTransform::rotation(theta).translated(cx, cy);
    // The inner and outer radii are 0.605 and 0.64 of the knob radius; the two dark copies offset
    // by s and 3s form its shadow.
    const juce::Path s1 = star(k.starPoints, 0.605f * r, 0.64f * r);
    g.setColour(juce::Colour(0x25000000u));
    g.fillPath(s1, t.translated(s, s));
    g.fillPath(s1, t.translated(3.0f * s, 3.0f * s));

    // x2, y2 and d2 only anchor the gradients of the skirt and the cap rim; q is 0.189 of d.
    const float q = d * 0.36f * 1.05f * 0.5f;
    const float x2 = x0 + q;
    const float y2 = y0 + q;
    const float d2 = std::max(d - 2.0f * q, 0.0f);

    g.setGradientFill(linear(0xFF999999u, x2, y2, 0xFF101010u, 0.8f * (x2 + d2), 0.8f * (y2 + d2)));
    g.fillPath(s1, t);
    g.setGradientFill(linear(0xFFFFFFFFu, x2, y2, 0x00FFFFFFu, 0.5f * (x2 + d2), 0.5f * (y2 + d2)));
    g.fillPath(s1, t);

    g.setGradientFill(linear(0xFFDDDDDDu, x2, y2, 0xFF222222u, 0.9f * (x2 + d2 / 2.0f), 0.9f * (y2 + d2 / 2.0f)));
    g.fillPath(star(k.starPoints, 0.605f * r * 0.99f, 0.64f * r * 0.94f), t);

    g.setGradientFill(linear(0xFF303030u, x2 + 0.45f * d2, y2 + 0.45f * d2, 0xFF292929u, x2 + d2, y2 + d2));
    g.fillPath(star(k.starPoints, 0.605f * r * 0.92f * 1.02f, 0.64f * r * 0.92f), t);

    g.setGradientFill(linear(0x99141414u, x2 + 0.6f * d2, y2 + 0.65f * d2, 0x99FFFFFFu, x2 + d2, y2 + d2));
    g.fillPath(star(k.starPoints, 0.605f * r * 0.92f * 1.01f * 0.935f, 0.64f * r * 0.92f * 0.935f), t);

    // Cap: rim, grey face and texture; the cap does not turn.
    g.setGradientFill(linear(0xFF000000u, x2, y2, 0xFFB3B3B3u, x2 + d2, y2 + d2));
    // The face's larger inset leaves a thin ring of this rim gradient showing around it.
    disc(x0 + k.rimInset * d, y0 + k.rimInset * d, std::max(d - 2.0f * k.rimInset * d, 0.0f));

    const float capX = x0 + k.faceInset * d;
    const float capY = y0 + k.faceInset * d;
    const float capD = std::max(d - 2.0f * k.faceInset * d, 0.0f);
    g.setColour(juce::Colour(0xFF808080u));
    disc(capX, capY, capD);
    {
        juce::Path capClip;
        capClip.addEllipse(capX, capY, capD, capD);
        g.reduceClipRegion(capClip);
        const juce::Image cap = juce::ImageCache::getFromMemory(BinaryData::knobCap_png, BinaryData::knobCap_pngSize);
        const int destSide = (int) std::max(capD + 6.0f * s, 0.0f);
        // Reads a capD square centred on (100, 100) of the image, so a capD of 40 reads 80..120;
        // it is stretched 3s wider on each side, and the round clip trims it to the face.
        const int sourceOffset = (int) ((200.0f - capD) * 0.5f);
        g.drawImage(cap, (int) (capX - 3.0f * s), (int) (capY - 3.0f * s), destSide, destSide, sourceOffset,
                    sourceOffset, (int) capD, (int) capD);
    }
    g.restoreState();
    g.saveState();

    // Faint surface texture over the whole knob, turning with the value.
    {
        juce::Path knobClip;
        knobClip.addEllipse(x0, y0, d, d);
        g.reduceClipRegion(knobClip);
        g.setOpacity(0.14f);
        const juce::Image surface =
            juce::ImageCache::getFromMemory(BinaryData::knobSurface_png, BinaryData::knobSurface_pngSize);
        // The texture's top-left square, 10s wider than the knob, turns about the knob centre at
        // 14 % opacity; a missing image skips this layer.
        const int side2 = (int) (10.0f * s + d);
        if (surface.isValid())
            g.drawImageTransformed(surface.getClippedImage({ 0, 0, side2, side2 }),
                                   juce::AffineTransform::rotation(theta, cx, cy));
    }
    g.restoreState();
}
} // namespace orv
