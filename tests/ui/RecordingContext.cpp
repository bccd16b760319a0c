/*
 * Records drawing calls as DrawOps instead of pixels. Each call is stamped with the fill, opacity
 * and font on top of a state stack, and its geometry is mapped into device space by that entry's
 * accumulated transform. saveState copies the top entry and restoreState drops it, and both are
 * also logged as ops so tests can check nesting and order. The free helpers build on record():
 * fittedTextGlyphs gets reference glyph placements from the framework's own text fitting,
 * containsGlyphRun searches a recording for them, and coordinateImagePng makes test images whose
 * pixels give their own position.
 */
#include "ui/RecordingContext.h"

#include <cmath>

namespace orvtest
{
// The stack starts with one default entry so state.back() is always valid, and restoreState never
// pops below it.
RecordingContext::RecordingContext() { state.push_back({}); }

// Copies matching ops in recorded order; the result is empty when none match.
std::vector<DrawOp> RecordingContext::ofKind(DrawOp::Kind kind) const
{
    std::vector<DrawOp> result;
    for (const auto& op : ops)
        if (op.kind == kind)
            result.push_back(op);
    return result;
}

// Only the state snapshot is filled here; each caller adds its own geometry.
DrawOp RecordingContext::makeOp(DrawOp::Kind kind) const
{
    DrawOp op;
    op.kind = kind;
    op.fill = state.back().fill;
    // Opacity is read back from the fill because setOpacity stores it there.
    op.opacity = state.back().fill.getOpacity();
    op.fontHeight = state.back().font.getHeight();
    op.typefaceName = state.back().font.getTypefaceName();
    return op;
}

// The offset is applied before the existing transform, so it is in current user coordinates: with
// an existing translation of (10, 0), setOrigin(5, 5) sends (0, 0) to (15, 5).
void RecordingContext::setOrigin(juce::Point<int> o)
{
    state.back().transform =
        juce::AffineTransform::translation((float) o.x, (float) o.y).followedBy(state.back().transform);
}

// Same ordering as setOrigin: t acts first, then the transform already in place.
void RecordingContext::addTransform(const juce::AffineTransform& t)
{
    state.back().transform = t.followedBy(state.back().transform);
}

// The path is copied, then mapped by the call's own transform followed by the context's, so
// op.area holds device-space bounds.
void RecordingContext::pushPathOp(DrawOp::Kind kind, const juce::Path& p, const juce::AffineTransform& t)
{
    auto op = makeOp(kind);
    op.path = p;
    op.path.applyTransform(t.followedBy(state.back().transform));
    op.area = op.path.getBounds();
    ops.push_back(op);
}

// The clip is only logged; the clip queries in the header ignore it, so later ops are never
// trimmed.
void RecordingContext::clipToPath(const juce::Path& p, const juce::AffineTransform& t)
{
    pushPathOp(DrawOp::clipPath, p, t);
}

// Duplicating the top entry means anything changed after a save is dropped by the matching
// restore.
void RecordingContext::saveState()
{
    state.push_back(state.back());
    ops.push_back(makeOp(DrawOp::saveState));
}

// An unbalanced restore keeps the base entry but is still logged, so the op count still shows
// every call.
void RecordingContext::restoreState()
{
    if (state.size() > 1)
        state.pop_back();
    ops.push_back(makeOp(DrawOp::restoreState));
}

void RecordingContext::fillRect(const juce::Rectangle<float>& r)
{
    auto op = makeOp(DrawOp::fillRect);
    // transformedBy gives the bounding box of the transformed corners, so a rotated rectangle is
    // recorded as its enclosing box.
    op.area = r.transformedBy(state.back().transform);
    ops.push_back(op);
}

// Each rectangle becomes its own fillRect op, in list order.
void RecordingContext::fillRectList(const juce::RectangleList<float>& list)
{
    for (const auto& r : list)
        fillRect(r);
}

void RecordingContext::fillPath(const juce::Path& p, const juce::AffineTransform& t)
{
    pushPathOp(DrawOp::fillPath, p, t);
}

void RecordingContext::drawImage(const juce::Image& image, const juce::AffineTransform& t)
{
    auto op = makeOp(DrawOp::drawImage);
    op.image = image;
    // op.transform holds the full image-to-device mapping, and area is the image's bounds through
    // it.
    op.transform = t.followedBy(state.back().transform);
    op.area = image.getBounds().toFloat().transformedBy(op.transform);
    ops.push_back(op);
}

void RecordingContext::drawLine(const juce::Line<float>& line)
{
    auto op = makeOp(DrawOp::drawLine);
    const auto a = line.getStart().transformedBy(state.back().transform);
    const auto b = line.getEnd().transformedBy(state.back().transform);
    // The line is kept only as the box spanned by its transformed ends, so a horizontal line has
    // zero height.
    op.area = juce::Rectangle<float>(a, b);
    ops.push_back(op);
}

void RecordingContext::drawGlyph(int glyphNumber, const juce::AffineTransform& t)
{
    auto op = makeOp(DrawOp::drawGlyph);
    op.glyph = glyphNumber;
    op.transform = t.followedBy(state.back().transform);
    // A glyph's position lives only in its transform; area stays empty.
    ops.push_back(op);
}

std::vector<DrawOp> fittedTextGlyphs(const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                                     juce::Justification justification, int maxLines, float minScale)
{
    // Drawing through a real Graphics lets the framework do the fitting, so the result is what a
    // look-and-feel calling drawFittedText would produce.
    return record([&](juce::Graphics& g) {
               g.setFont(font);
               g.drawFittedText(text, area, justification, maxLines, minScale);
           })
        .glyphs();
}

bool containsGlyphRun(const std::vector<DrawOp>& glyphs, const std::vector<DrawOp>& expected)
{
    // An empty expected run is refused so a test cannot pass on nothing.
    if (expected.empty())
        return false;
    // Written as start + size <= total so the loop simply does not run when expected is longer
    // than glyphs, with no unsigned underflow.
    for (size_t start = 0; start + expected.size() <= glyphs.size(); ++start)
    {
        bool same = true;
        for (size_t i = 0; i < expected.size() && same; ++i)
        {
            const auto& a = glyphs[start + i];
            const auto& b = expected[i];
            // Only glyph number, translation and font height are compared, within 1e-3 pixels and
            // 1e-4 in height; scale, rotation and typeface are ignored.
            same = a.glyph == b.glyph && std::abs(a.transform.getTranslationX() - b.transform.getTranslationX()) < 1e-3f
                   && std::abs(a.transform.getTranslationY() - b.transform.getTranslationY()) < 1e-3f
                   && std::abs(a.fontHeight - b.fontHeight) < 1e-4f;
        }
        if (same)
            return true;
    }
    return false;
}

juce::MemoryBlock coordinateImagePng(int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, false);
    // Coordinates are cast to uint8, so they wrap above 255: x = 300 gives red 44.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt(x, y, juce::Colour((juce::uint8) x, (juce::uint8) y, (juce::uint8) 0x80));
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    // The image cache is keyed by the data's address, which a new block may reuse.
    juce::ImageCache::releaseUnusedImages();
    return out.getMemoryBlock();
}
} // namespace orvtest
