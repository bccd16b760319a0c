#include "ui/lookandfeel/ScaledArtwork.h"

#include <gtest/gtest.h>

using namespace orv;

namespace
{
// Every image the window picks by scale comes in the three sizes, each about its scale times the
// 100 % one; a scale the window does not offer takes the 100 % image.
TEST(ScaledArtwork, EachImageIsPickedInTheSizeOfItsScale)
{
    for (const char* base :
         { "background", "smartPanel", "comboPlate", "togglePlate", "phi", "shapeBell", "shapeLowShelfOn" })
    {
        SCOPED_TRACE(base);
        const auto full = ScaledArtwork::get(base, 1.0f);
        ASSERT_TRUE(full.isValid());
        for (float scale : { 1.25f, 1.5f })
        {
            const auto image = ScaledArtwork::get(base, scale);
            ASSERT_TRUE(image.isValid()) << scale;
            // The drawings are not all exact multiples, but each is far nearer its own scale than
            // the next one, 0.25 away.
            EXPECT_NEAR((float) image.getWidth() / (float) full.getWidth(), scale, 0.1f) << scale;
            EXPECT_NEAR((float) image.getHeight() / (float) full.getHeight(), scale, 0.1f) << scale;

            // The raw data the sliced plates draw from is the same picture.
            const auto data = ScaledArtwork::embedded(base, scale);
            ASSERT_NE(data.data, nullptr);
            EXPECT_EQ(juce::ImageCache::getFromMemory(data.data, data.size), image) << scale;
        }
        for (float other : { 0.0f, 1.1f, 1.2499f, 2.0f })
            EXPECT_EQ(ScaledArtwork::get(base, other), full) << other;
    }
}

TEST(ScaledArtwork, AnUnknownImageGivesNothing)
{
    const auto data = ScaledArtwork::embedded("noSuchImage", 1.25f);
    EXPECT_EQ(data.data, nullptr);
    EXPECT_EQ(data.size, 0);
    EXPECT_FALSE(ScaledArtwork::get("noSuchImage", 1.0f).isValid());
}
} // namespace
