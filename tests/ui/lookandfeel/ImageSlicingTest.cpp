/*
 * Checks the image-slicing drawers by recording their draw calls and recovering, for each image
 * draw, where it went and which part of a coordinate image it came from. The PNG from
 * orvtest::coordinateImagePng is decoded and sliced by drawImageNineSlice or drawImageThreeSlice.
 * patches() then turns the recorded drawImage operations into destination/source pairs. The tests
 * compare those pairs, or rendered pixels, against hand-derived layouts, including short
 * destinations and data that fails to decode.
 */
#include "ui/RecordingContext.h"
#include "ui/lookandfeel/ImageSlicing.h"

#include <gtest/gtest.h>

using namespace orv;

namespace
{
using orvtest::DrawOp;

// One recorded image draw: where it landed in the context and which rectangle of the coordinate
// image it shows.
struct Patch
{
    juce::Rectangle<int> dest;
    juce::Rectangle<int> source;
};

// Recovers destination and source rectangles from the recorded image draws: the image drawn is
// a sub-image of the coordinate image, so its first pixel names its source corner.
std::vector<Patch> patches(const orvtest::RecordingContext& context)
{
    std::vector<Patch> result;
    for (const auto& op : context.ofKind(DrawOp::drawImage))
    {
        const auto corner = op.image.getPixelAt(0, 0);
        // The destination is rounded to whole pixels. The source size is the drawn sub-image's own
        // size, so a stretched patch shows a small source against a large destination.
        result.push_back({ op.area.toNearestInt(),
                           { corner.getRed(), corner.getGreen(), op.image.getWidth(), op.image.getHeight() } });
    }
    return result;
}

TEST(ImageSlicing, NineSliceKeepsCornersAndStretchesEdges)
{
    const auto png = orvtest::coordinateImagePng(54, 22);
    const auto context = orvtest::record([&](juce::Graphics& g) {
        // With a 54x22 image and insets of 10, 4, 10, 4, the source columns are 0-10, 10-44 and
        // 44-54, and the rows are 0-4, 4-18 and 18-22. On a 120x40 destination the columns become
        // 10, 100 and 10 wide, and the rows 4, 32 and 4 high.
        drawImageNineSlice(g, png.getData(), (int) png.getSize(), 0, 0, 120, 40, 10, 4, 10, 4);
    });
    const auto p = patches(context);
    ASSERT_EQ(p.size(), 9u);
    // Patches are expected row by row, top-left first, so index 4 is the stretched centre.
    const Patch expected[9] = {
        { { 0, 0, 10, 4 }, { 0, 0, 10, 4 } },      { { 10, 0, 100, 4 }, { 10, 0, 34, 4 } },
        { { 110, 0, 10, 4 }, { 44, 0, 10, 4 } },   { { 0, 4, 10, 32 }, { 0, 4, 10, 14 } },
        { { 10, 4, 100, 32 }, { 10, 4, 34, 14 } }, { { 110, 4, 10, 32 }, { 44, 4, 10, 14 } },
        { { 0, 36, 10, 4 }, { 0, 18, 10, 4 } },    { { 10, 36, 100, 4 }, { 10, 18, 34, 4 } },
        { { 110, 36, 10, 4 }, { 44, 18, 10, 4 } },
    };
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(p[(size_t) i].dest, expected[i].dest) << "patch " << i;
        EXPECT_EQ(p[(size_t) i].source, expected[i].source) << "patch " << i;
    }
}

// At the image's own size every patch is copied one to one, so each target pixel must equal the
// decoded source pixel.
TEST(ImageSlicing, NineSliceAtImageSizeReproducesTheImage)
{
    const auto png = orvtest::coordinateImagePng(54, 22);
    juce::Image target(juce::Image::ARGB, 54, 22, true);
    {
        juce::Graphics g(target);
        drawImageNineSlice(g, png.getData(), (int) png.getSize(), 0, 0, 54, 22, 10, 4, 10, 4);
    }
    const auto source = juce::ImageCache::getFromMemory(png.getData(), (int) png.getSize());
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 54; ++x)
            ASSERT_EQ(target.getPixelAt(x, y), source.getPixelAt(x, y)) << x << "," << y;
}

TEST(ImageSlicing, UnequalInsetsAndShortDestinations)
{
    const auto png = orvtest::coordinateImagePng(54, 22);
    const auto p = patches(orvtest::record([&](juce::Graphics& g) {
        // Destination at 5,7, 100 wide and only 6 high, with 8 pixels of top and bottom border.
        drawImageNineSlice(g, png.getData(), (int) png.getSize(), 5, 7, 100, 6, 6, 4, 12, 4);
    }));
    // The middle row of a destination lower than the two borders is empty and is not drawn;
    // the right column sits at x + w - 12 with the middle w - 18 wide in every row.
    ASSERT_EQ(p.size(), 6u);
    for (const auto& patch : p)
    {
        // The three column edges are 5, 5 + 6 = 11 and 5 + 100 - 12 = 93. Heights are not checked.
        EXPECT_TRUE(patch.dest.getX() == 5 || patch.dest.getX() == 11 || patch.dest.getX() == 93);
        if (patch.dest.getX() == 11)
        {
            EXPECT_EQ(patch.dest.getWidth(), 82);
        }
        if (patch.dest.getX() == 93)
        {
            EXPECT_EQ(patch.dest.getWidth(), 12);
        }
    }
}

TEST(ImageSlicing, ThreeSliceSourcesTheMiddleByMode)
{
    // A 55-wide image with 10-pixel caps leaves source columns 10-45 for the middle. The right
    // cap's source starts at 55 - 10 = 45.
    const auto png = orvtest::coordinateImagePng(55, 21);
    for (bool stretchCentre : { true, false })
    {
        const auto p = patches(orvtest::record([&](juce::Graphics& g) {
            // Drawn at the image's own height even though the caller's area is taller.
            drawImageThreeSlice(g, png.getData(), (int) png.getSize(), 0, 0, 200, 10, 10, stretchCentre);
        }));
        ASSERT_EQ(p.size(), 3u);
        EXPECT_EQ(p[0].dest, juce::Rectangle<int>(0, 0, 10, 21));
        EXPECT_EQ(p[1].dest, juce::Rectangle<int>(10, 0, 180, 21));
        EXPECT_EQ(p[2].dest, juce::Rectangle<int>(190, 0, 10, 21));
        EXPECT_EQ(p[2].source, juce::Rectangle<int>(45, 0, 10, 21));
        // In stretch mode the middle is one source column at 27, which is 55 / 2 rounded down,
        // stretched across 180 pixels. Otherwise the whole 35-wide middle is drawn into the same
        // 180-pixel width.
        EXPECT_EQ(p[1].source,
                  stretchCentre ? juce::Rectangle<int>(27, 0, 1, 21) : juce::Rectangle<int>(10, 0, 35, 21));
    }
}

TEST(ImageSlicing, UndecodableDataDrawsNothing)
{
    const char junk[] = "not a png";
    const auto context = orvtest::record([&](juce::Graphics& g) {
        // sizeof counts the terminating null, so ten bytes are passed. Neither drawer may draw
        // anything from data that does not decode.
        drawImageNineSlice(g, junk, (int) sizeof(junk), 0, 0, 50, 20, 4, 4, 4, 4);
        drawImageThreeSlice(g, junk, (int) sizeof(junk), 0, 0, 50, 4, 4, true);
    });
    EXPECT_TRUE(context.ofKind(DrawOp::drawImage).empty());
}
} // namespace
