/*
 * Loads PNG data through the framework's image cache and draws it in slices. Fixed-size corners or
 * caps keep their pixels, while the parts between them stretch to fill the target size.
 */
#include "ui/lookandfeel/ImageSlicing.h"

#include <algorithm>

namespace orv
{
void drawImageNineSlice(juce::Graphics& g, const void* pngData, int pngSize, int x, int y, int width, int height,
                        int leftInset, int topInset, int rightInset, int bottomInset)
{
    const juce::Image image = juce::ImageCache::getFromMemory(pngData, pngSize);
    const int iw = image.getWidth();
    const int ih = image.getHeight();

    struct Span
    {
        int dest, destSize, source, sourceSize;
    };
    // Each span pairs a destination range with a source range. For example, a 40-wide image drawn
    // 100 wide at x 0 with insets 8 and 8 gives columns 0+8 from 0+8, 8+84 from 8+24, and 92+8
    // from 32+8.
    const Span columns[3] = { { x, leftInset, 0, leftInset },
                              { x + leftInset, width - leftInset - rightInset, leftInset, iw - leftInset - rightInset },
                              { x + width - rightInset, rightInset, iw - rightInset, rightInset } };
    // The middle row's destination height is kept at zero or more when the two insets exceed the
    // height.
    const Span rows[3] = { { y, topInset, 0, topInset },
                           { y + topInset, std::max(0, height - topInset - bottomInset), topInset,
                             ih - topInset - bottomInset },
                           { y + height - bottomInset, bottomInset, ih - bottomInset, bottomInset } };

    for (const auto& row : rows)
        for (const auto& column : columns)
            g.drawImage(image, column.dest, row.dest, column.destSize, row.destSize, column.source, row.source,
                        column.sourceSize, row.sourceSize);
}

void drawImageThreeSlice(juce::Graphics& g, const void* pngData, int pngSize, int x, int y, int width, int leftCap,
                         int rightCap, bool stretchCentreColumn)
{
    const juce::Image image = juce::ImageCache::getFromMemory(pngData, pngSize);
    const int iw = image.getWidth();
    const int ih = image.getHeight();

    g.drawImage(image, x, y, leftCap, ih, 0, 0, leftCap, ih);
    // With stretchCentreColumn, the source is the one pixel column at iw / 2 (column 20 of a
    // 40-wide image), spread across the whole middle.
    if (stretchCentreColumn)
        g.drawImage(image, x + leftCap, y, width - leftCap - rightCap, ih, iw / 2, 0, 1, ih);
    else
        g.drawImage(image, x + leftCap, y, width - leftCap - rightCap, ih, leftCap, 0, iw - leftCap - rightCap, ih);
    g.drawImage(image, x + width - rightCap, y, rightCap, ih, iw - rightCap, 0, rightCap, ih);
}
} // namespace orv
