// Draws the embedded images of the plug-in window: control plates, knob textures, window and
// panel backgrounds, band-shape buttons, stereo frames and the phi icon, each at the three UI
// scales where the window needs them. The pixel sizes are fixed by the drawing code that uses the
// images; the artwork is ours.
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Image;

struct ScaleVariant
{
    const char* suffix;
    float scale;
};

constexpr ScaleVariant kScales[] = { { "", 1.0f }, { "125", 1.25f }, { "150", 1.5f } };

Image makeImage(int w, int h) { return Image(Image::ARGB, w, h, true); }

bool save(const Image& image, const juce::File& folder, const juce::String& name)
{
    const auto file = folder.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream(image, out))
    {
        std::fprintf(stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}

void verticalGradient(Graphics& g, Colour top, Colour bottom, juce::Rectangle<float> area)
{
    g.setGradientFill(juce::ColourGradient(top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillRect(area);
}

// Blue toggle plate: shaded face, light top row, dark bottom row, faint black frame.
Image togglePlate(int w, int h)
{
    auto image = makeImage(w, h);
    Graphics g(image);
    verticalGradient(g, Colour(0xff2e5892), Colour(0xff22426e), { 1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f });
    g.setColour(Colour(0xff607ea7));
    g.fillRect(1, 1, w - 2, 1);
    g.setColour(Colour(0xff1a3354));
    g.fillRect(1, h - 2, w - 2, 1);
    g.setColour(Colour(0x37000000));
    g.fillRect(0, 0, w, 1);
    g.setColour(Colour(0x2a000000));
    g.fillRect(0, 1, 1, h - 2);
    g.fillRect(w - 1, 1, 1, h - 2);
    g.setColour(Colour(0x1e000000));
    g.fillRect(0, h - 1, w, 1);
    return image;
}

// Black combo plate: glossy upper half, flat lower half, near-black frame, faint grey edge and
// transparent corner pixels.
Image comboPlate(int w, int h)
{
    auto image = makeImage(w, h);
    Graphics g(image);
    g.setColour(Colour(0x40808080));
    g.fillRect(0, 0, w, h);
    g.setColour(Colour(0xff050505));
    g.fillRect(1, 1, w - 2, h - 2);
    const int half = h / 2;
    verticalGradient(g, Colour(0xff222222), Colour(0xff2d2d2d), { 2.0f, 2.0f, (float) w - 4.0f, (float) half - 2.0f });
    g.setColour(Colour(0xff141414));
    g.fillRect(2, half, w - 4, h - half - 2);
    for (auto [cx, cy] : { std::pair<int, int>{ 0, 0 }, { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 } })
        image.setPixelAt(cx, cy, Colour(0x00000000));
    return image;
}

// Spun-metal cap: fine concentric rings read from the image's centre.
Image knobCap()
{
    auto image = makeImage(200, 200);
    juce::Random random(0x0c0ffee);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const float r = std::hypot((float) x - 99.5f, (float) y - 99.5f);
            const float ring = 0.5f + 0.5f * std::sin(r * 2.1f);
            const float v = 0.35f + 0.3f * ring + 0.1f * random.nextFloat();
            const auto level = (juce::uint8) juce::jlimit(0, 255, (int) (v * 255.0f));
            image.setPixelAt(x, y, Colour(level, level, level, (juce::uint8) 0x60));
        }
    return image;
}

// Brushed surface noise: streaks that show the knob turning when drawn at low opacity.
Image knobSurface()
{
    auto image = makeImage(800, 800);
    juce::Random random(0x5eed);
    for (int y = 0; y < 800; ++y)
    {
        float streak = random.nextFloat();
        for (int x = 0; x < 800; ++x)
        {
            streak = 0.92f * streak + 0.08f * random.nextFloat();
            const auto level = (juce::uint8) juce::jlimit(0, 255, (int) (streak * 255.0f));
            image.setPixelAt(x, y, Colour(level, level, level, (juce::uint8) 0xff));
        }
    }
    return image;
}

void panel(Graphics& g, juce::Rectangle<float> area, float s)
{
    g.setColour(Colour(0x40000000));
    g.fillRoundedRectangle(area.translated(0.0f, s), 4.0f * s);
    verticalGradient(g, Colour(0xff303338), Colour(0xff25272b), area);
    g.setColour(Colour(0x18ffffff));
    g.drawRoundedRectangle(area.reduced(0.5f), 4.0f * s, 1.0f);
}

// Window background: dark body, the display well at the top and the control sections below.
Image windowBackground(float s)
{
    const int w = (int) std::lround(920.0 * s);
    const int h = (int) std::lround(598.0 * s);
    auto image = makeImage(w, h);
    Graphics g(image);
    verticalGradient(g, Colour(0xff2b2d31), Colour(0xff1b1c1f), { 0.0f, 0.0f, (float) w, (float) h });

    const juce::Rectangle<float> well(12.0f * s, 17.0f * s, 896.0f * s, 246.0f * s);
    g.setColour(Colour(0xff0e0f11));
    g.fillRoundedRectangle(well, 5.0f * s);
    g.setColour(Colour(0x30ffffff));
    g.drawRoundedRectangle(well.reduced(0.5f), 5.0f * s, 1.0f);

    panel(g, { 12.0f * s, 285.0f * s, 100.0f * s, 300.0f * s }, s);
    panel(g, { 120.0f * s, 285.0f * s, 290.0f * s, 300.0f * s }, s);
    panel(g, { 540.0f * s, 285.0f * s, 290.0f * s, 300.0f * s }, s);
    panel(g, { 418.0f * s, 285.0f * s, 114.0f * s, 300.0f * s }, s);
    panel(g, { 836.0f * s, 285.0f * s, 72.0f * s, 300.0f * s }, s);
    return image;
}

Image smartPanelBackground(float s)
{
    const int w = (int) std::lround(368.0 * s);
    const int h = (int) std::lround(178.0 * s);
    auto image = makeImage(w, h);
    Graphics g(image);
    verticalGradient(g, Colour(0xff2e3035), Colour(0xff202226), { 0.0f, 0.0f, (float) w, (float) h });

    // The panel lays this picture out at (7, 3) under its header and its plot at (20, 15),
    // 340 x 152, each length truncated to pixels at the scale. The dark window frames exactly
    // that plot with a small margin, so the curves, the 0 dB line and the range markers, which
    // span the plot's full height, never leave it.
    const auto px = [s](float v) { return (float) (int) (v * s); };
    const juce::Rectangle<float> plot(px(20.0f) - px(7.0f), px(15.0f) - px(3.0f), px(340.0f), px(152.0f));
    const auto window = plot.expanded(3.0f * s);
    g.setColour(Colour(0xff0e0f11));
    g.fillRoundedRectangle(window, 4.0f * s);
    // A faint rim just outside the window, so the window itself stays one flat colour.
    g.setColour(Colour(0x1affffff));
    g.drawRoundedRectangle(window.expanded(0.5f), 4.0f * s + 0.5f, 1.0f);

    g.setColour(Colour(0x30ffffff));
    g.drawRect(0.0f, 0.0f, (float) w, (float) h, 1.0f);
    return image;
}

enum class Shape
{
    bell,
    lowShelf,
    highShelf
};

// Band-shape button: a rounded blue face with the filter shape drawn on it.
Image shapeButton(int w, int h, Shape shape, bool on)
{
    auto image = makeImage(w, h);
    Graphics g(image);
    const float s = (float) h / 21.0f;
    const juce::Rectangle<float> face(0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f);
    g.setGradientFill(juce::ColourGradient(Colour(on ? 0xff3a6cb0 : 0xff2e5892), 0.0f, 0.0f,
                                           Colour(on ? 0xff2a5088 : 0xff22426e), 0.0f, (float) h, false));
    g.fillRoundedRectangle(face, 3.0f * s);
    g.setColour(Colour(0x40000000));
    g.drawRoundedRectangle(face, 3.0f * s, 1.0f);

    const float left = (float) w * 0.2f, right = (float) w * 0.8f;
    const float top = (float) h * 0.3f, bottom = (float) h * 0.7f, mid = (float) w * 0.5f;
    juce::Path p;
    switch (shape)
    {
        case Shape::bell:
            p.startNewSubPath(left, bottom);
            p.cubicTo(mid - 3.0f * s, bottom, mid - 2.0f * s, top, mid, top);
            p.cubicTo(mid + 2.0f * s, top, mid + 3.0f * s, bottom, right, bottom);
            break;
        case Shape::lowShelf:
            p.startNewSubPath(left, top);
            p.lineTo(mid - 2.0f * s, top);
            p.cubicTo(mid, top, mid, bottom, mid + 2.0f * s, bottom);
            p.lineTo(right, bottom);
            break;
        case Shape::highShelf:
            p.startNewSubPath(left, bottom);
            p.lineTo(mid - 2.0f * s, bottom);
            p.cubicTo(mid, bottom, mid, top, mid + 2.0f * s, top);
            p.lineTo(right, top);
            break;
    }
    g.setColour(Colour(on ? 0xffffffff : 0xff9a9a9a));
    g.strokePath(p, juce::PathStrokeType(1.4f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}

// Frame around a stereo pad.
Image stereoFrame(int w, int h)
{
    auto image = makeImage(w, h);
    Graphics g(image);
    const float s = (float) w / 55.0f;
    const juce::Rectangle<float> area(1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f);
    g.setColour(Colour(0xff111214));
    g.fillRoundedRectangle(area, 4.0f * s);
    g.setColour(Colour(0x38ffffff));
    g.drawRoundedRectangle(area, 4.0f * s, 1.0f);
    return image;
}

// A white Greek phi: a ring crossed by a vertical stem.
Image phiIcon(int side)
{
    auto image = makeImage(side, side);
    Graphics g(image);
    const float n = (float) side;
    g.setColour(Colour(0xffffffff));
    g.drawEllipse(n * 0.2f, n * 0.3f, n * 0.6f, n * 0.45f, n * 0.1f);
    g.fillRect(n * 0.45f, n * 0.1f, n * 0.1f, n * 0.8f);
    return image;
}

bool generate(const juce::File& folder)
{
    bool ok = folder.createDirectory().wasOk();
    const int toggleSizes[3][2] = { { 54, 22 }, { 68, 26 }, { 80, 31 } };
    const int comboSizes[3][2] = { { 55, 21 }, { 68, 26 }, { 82, 31 } };
    const int shapeSizes[3][2] = { { 27, 21 }, { 33, 26 }, { 40, 31 } };
    const int frameSizes[3][2] = { { 55, 59 }, { 68, 79 }, { 80, 93 } };
    const int phiSizes[3] = { 16, 20, 24 };

    for (int i = 0; i < 3; ++i)
    {
        const juce::String suffix(kScales[i].suffix);
        const float s = kScales[i].scale;
        ok = save(togglePlate(toggleSizes[i][0], toggleSizes[i][1]), folder, "togglePlate" + suffix) && ok;
        ok = save(comboPlate(comboSizes[i][0], comboSizes[i][1]), folder, "comboPlate" + suffix) && ok;
        ok = save(windowBackground(s), folder, "background" + suffix) && ok;
        ok = save(smartPanelBackground(s), folder, "smartPanel" + suffix) && ok;
        ok = save(stereoFrame(frameSizes[i][0], frameSizes[i][1]), folder, "stereoFrame" + suffix) && ok;
        ok = save(phiIcon(phiSizes[i]), folder, "phi" + suffix) && ok;

        const int w = shapeSizes[i][0], h = shapeSizes[i][1];
        const std::pair<const char*, Shape> shapes[] = { { "shapeBell", Shape::bell },
                                                         { "shapeLowShelf", Shape::lowShelf },
                                                         { "shapeHighShelf", Shape::highShelf } };
        for (const auto& [name, shape] : shapes)
        {
            ok = save(shapeButton(w, h, shape, false), folder, juce::String(name) + suffix) && ok;
            ok = save(shapeButton(w, h, shape, true), folder, juce::String(name) + "On" + suffix) && ok;
        }
    }
    ok = save(knobCap(), folder, "knobCap") && ok;
    ok = save(knobSurface(), folder, "knobSurface") && ok;
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    return generate(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1])) ? 0 : 1;
}
