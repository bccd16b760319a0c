#pragma once

// A graphics context that records what the drawing code asks for, so tests can check exact
// rectangles, colours, images and their order without reading pixels.
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace orvtest
{
struct DrawOp
{
    enum Kind
    {
        fillRect,
        fillPath,
        drawImage,
        drawLine,
        drawGlyph,
        clipPath,
        saveState,
        restoreState
    };

    Kind kind;
    juce::Rectangle<float> area;     // filled rectangle, path bounds, image destination bounds or line bounds
    juce::Path path;                 // filled or clipping path, transformed
    juce::FillType fill;             // the fill in use (colour or gradient)
    float opacity = 1.0f;            // the opacity of the fill at the time
    juce::Image image;               // drawn image (a clipped sub-image for sliced drawing)
    juce::AffineTransform transform; // image or glyph transform
    int glyph = 0;
    float fontHeight = 0.0f;
    juce::String typefaceName;

    juce::Colour colour() const { return fill.colour; }
    bool isGradient() const { return fill.isGradient(); }
};

class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    RecordingContext();

    std::vector<DrawOp> ops;

    std::vector<DrawOp> ofKind(DrawOp::Kind kind) const;
    // Glyph ops only, as (glyph, x, y, font height) for comparing text placement.
    std::vector<DrawOp> glyphs() const { return ofKind(DrawOp::drawGlyph); }

    bool isVectorDevice() const override { return false; }
    void setOrigin(juce::Point<int> o) override;
    void addTransform(const juce::AffineTransform& t) override;
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    bool clipToRectangle(const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList(const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle(const juce::Rectangle<int>&) override {}
    void clipToPath(const juce::Path&, const juce::AffineTransform&) override;
    void clipToImageAlpha(const juce::Image&, const juce::AffineTransform&) override {}
    // Like a real context: nothing empty intersects the clip.
    bool clipRegionIntersects(const juce::Rectangle<int>& r) override { return ! r.isEmpty(); }
    juce::Rectangle<int> getClipBounds() const override { return { -10000, -10000, 20000, 20000 }; }
    bool isClipEmpty() const override { return false; }
    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer(float) override {}
    void endTransparencyLayer() override {}
    // As in the software renderer, a new fill replaces the opacity that setOpacity gave the old one.
    void setFill(const juce::FillType& f) override { state.back().fill = f; }
    void setOpacity(float o) override { state.back().fill.setOpacity(o); }
    void setInterpolationQuality(juce::Graphics::ResamplingQuality) override {}
    void fillRect(const juce::Rectangle<int>& r, bool) override { fillRect(r.toFloat()); }
    void fillRect(const juce::Rectangle<float>& r) override;
    void fillRectList(const juce::RectangleList<float>& list) override;
    void fillPath(const juce::Path&, const juce::AffineTransform&) override;
    void drawImage(const juce::Image&, const juce::AffineTransform&) override;
    void drawLine(const juce::Line<float>&) override;
    void setFont(const juce::Font& f) override { state.back().font = f; }
    const juce::Font& getFont() override { return state.back().font; }
    void drawGlyph(int glyphNumber, const juce::AffineTransform&) override;

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::FillType fill;
        juce::Font font;
    };
    std::vector<State> state;

    DrawOp makeOp(DrawOp::Kind kind) const;
    // Records a path operation: the path in device space and its bounds.
    void pushPathOp(DrawOp::Kind kind, const juce::Path& p, const juce::AffineTransform& t);
};

// Records one drawing call: runs draw on a Graphics made on a fresh recorder.
template <typename Fn> RecordingContext record(Fn&& draw)
{
    RecordingContext context;
    {
        juce::Graphics g(context);
        draw(g);
    }
    return context;
}

// The glyphs that drawFittedText puts down for the text in the rectangle with the font: the
// oracle for checking where a look-and-feel places its texts.
std::vector<DrawOp> fittedTextGlyphs(const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                                     juce::Justification justification, int maxLines, float minScale = 0.0f);

// True when the recorded glyph run contains exactly the expected run, in order and position.
bool containsGlyphRun(const std::vector<DrawOp>& glyphs, const std::vector<DrawOp>& expected);

// An image whose every pixel encodes its own coordinates (red = x, green = y, opaque), as PNG data.
juce::MemoryBlock coordinateImagePng(int width, int height);
} // namespace orvtest
