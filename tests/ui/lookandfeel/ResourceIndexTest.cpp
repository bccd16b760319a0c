/*
 * Checks the embedded resource lookup against the build's resource table and the files on disk.
 * Each table entry must be found by name with the same bytes as its source file. Null, empty,
 * unknown and wrongly cased names must give null and a size of zero. Text resources must open with
 * their format's tag, and each image must be an 8-bit RGBA PNG of the listed pixel size.
 */
#include "ui/lookandfeel/ResourceIndex.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

using namespace orv;

namespace
{
// Searches resources/images, then resources/presets, then resources/help under the source
// directory, and finally searches /usr/share/fonts recursively with the name as the match pattern.
// The first hit wins. When nothing matches it returns a default juce::File, so the caller's
// existsAsFile assertion fails and reports the name.
juce::File sourceFileFor(const juce::String& originalName)
{
    const juce::File images = juce::File(ORV_SOURCE_DIR).getChildFile("resources/images").getChildFile(originalName);
    if (images.existsAsFile())
        return images;
    for (const auto* sub : { "resources/presets", "resources/help" })
    {
        const auto f = juce::File(ORV_SOURCE_DIR).getChildFile(sub).getChildFile(originalName);
        if (f.existsAsFile())
            return f;
    }
    juce::Array<juce::File> found;
    juce::File("/usr/share/fonts").findChildFiles(found, juce::File::findFiles, true, originalName);
    return found.isEmpty() ? juce::File() : found.getFirst();
}

TEST(ResourceIndex, EveryEmbeddedFileIsFoundByNameWithItsBytes)
{
    ASSERT_GT(BinaryData::namedResourceListSize, 0);
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* name = BinaryData::namedResourceList[i];
        // Starts at -1 so a lookup that never writes the size cannot pass the length comparison
        // below by chance.
        int size = -1;
        const void* data = ResourceIndex::getNamedResource(name, size);
        ASSERT_NE(data, nullptr) << name;

        // The embedded bytes are the plain file contents.
        const auto file = sourceFileFor(BinaryData::originalFilenames[i]);
        ASSERT_TRUE(file.existsAsFile()) << BinaryData::originalFilenames[i];
        juce::MemoryBlock onDisk;
        ASSERT_TRUE(file.loadFileAsData(onDisk));
        // The size reported through the out parameter must equal the file's length, and the block
        // it spans must match the file byte for byte.
        EXPECT_EQ((size_t) size, onDisk.getSize()) << name;
        EXPECT_EQ(juce::MemoryBlock(data, (size_t) size), onDisk) << name;
    }
}

TEST(ResourceIndex, UnknownNullEmptyAndMiscasedNamesGiveNothing)
{
    // None of these is a table name. The first three are not embedded and the empty string names
    // nothing. The last two differ from background_png only in case or by the missing suffix, so
    // the lookup must match exactly.
    for (const char* name : { "help_json", "defaultHelp_json", "authors_txt", "", "Background_png", "background" })
    {
        // A non-zero start shows that a failed lookup resets the size to 0 rather than leaving it
        // alone; the null case below starts at 5 for the same reason.
        int size = 123;
        EXPECT_EQ(ResourceIndex::getNamedResource(name, size), nullptr) << name;
        EXPECT_EQ(size, 0) << name;
    }
    int size = 5;
    EXPECT_EQ(ResourceIndex::getNamedResource(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(ResourceIndex, TextResourcesStartAsTheirFormatsDo)
{
    struct Case
    {
        const char* name;
        const char* start;
    };
    // Every text resource this build carries; a missing one is a fault, not a skip. The help
    // texts join this table with the help files.
    for (const Case c : { Case{ "presets_xml", "<presets>" } })
    {
        int size = 0;
        const auto* data = static_cast<const char*>(ResourceIndex::getNamedResource(c.name, size));
        ASSERT_NE(data, nullptr) << c.name;
        ASSERT_GT(size, 0) << c.name;
        // Decodes at most the first 64 bytes, so a shorter resource is never read past its end,
        // and only the opening tag is compared.
        EXPECT_TRUE(juce::String::fromUTF8(data, std::min(size, 64)).startsWith(c.start)) << c.name;
    }
}

TEST(ResourceIndex, ImagesAreEightBitRgbaAtTheirPixelSizes)
{
    struct Case
    {
        const char* name;
        int width, height;
    };
    const Case cases[] = {
        { "background_png", 920, 598 },
        { "background125_png", 1150, 748 },
        { "background150_png", 1380, 897 },
        { "knobCap_png", 200, 200 },
        { "knobSurface_png", 800, 800 },
        { "smartPanel_png", 368, 178 },
        { "smartPanel125_png", 460, 223 },
        { "smartPanel150_png", 552, 267 },
        { "comboPlate_png", 55, 21 },
        { "comboPlate125_png", 68, 26 },
        { "comboPlate150_png", 82, 31 },
        { "togglePlate_png", 54, 22 },
        { "togglePlate125_png", 68, 26 },
        { "togglePlate150_png", 80, 31 },
        { "stereoFrame_png", 55, 59 },
        { "stereoFrame125_png", 68, 79 },
        { "stereoFrame150_png", 80, 93 },
        { "phi_png", 16, 16 },
        { "phi125_png", 20, 20 },
        { "phi150_png", 24, 24 },
        { "shapeBell_png", 27, 21 },
        { "shapeBellOn_png", 27, 21 },
        { "shapeLowShelf_png", 27, 21 },
        { "shapeLowShelfOn_png", 27, 21 },
        { "shapeHighShelf_png", 27, 21 },
        { "shapeHighShelfOn_png", 27, 21 },
        { "shapeBell125_png", 33, 26 },
        { "shapeBellOn125_png", 33, 26 },
        { "shapeLowShelf125_png", 33, 26 },
        { "shapeLowShelfOn125_png", 33, 26 },
        { "shapeHighShelf125_png", 33, 26 },
        { "shapeHighShelfOn125_png", 33, 26 },
        { "shapeBell150_png", 40, 31 },
        { "shapeBellOn150_png", 40, 31 },
        { "shapeLowShelf150_png", 40, 31 },
        { "shapeLowShelfOn150_png", 40, 31 },
        { "shapeHighShelf150_png", 40, 31 },
        { "shapeHighShelfOn150_png", 40, 31 },
    };
    for (const auto& c : cases)
    {
        int size = 0;
        const auto* data = static_cast<const juce::uint8*>(ResourceIndex::getNamedResource(c.name, size));
        ASSERT_NE(data, nullptr) << c.name;
        // More than 26 bytes keeps indices 24 and 25 inside the buffer before they are read.
        ASSERT_GT(size, 26);
        // IHDR: bit depth at byte 24, colour type 6 (RGBA) at byte 25.
        EXPECT_EQ(data[24], 8) << c.name;
        EXPECT_EQ(data[25], 6) << c.name;
        // Full decoding gives the real pixel size. The larger variants follow their scale; for
        // example, background at 920 wide gives 920 × 1.25 = 1150 and 920 × 1.5 = 1380.
        const auto image = juce::ImageFileFormat::loadFrom(data, (size_t) size);
        EXPECT_EQ(image.getWidth(), c.width) << c.name;
        EXPECT_EQ(image.getHeight(), c.height) << c.name;
    }

    // The combo plate's corners are see-through; the toggle plate is solid.
    int size = 0;
    const auto* combo = ResourceIndex::getNamedResource("comboPlate_png", size);
    const auto comboImage = juce::ImageFileFormat::loadFrom(combo, (size_t) size);
    // The plate is 55 × 21, so (0, 0) and (54, 20) are its top-left and bottom-right corners.
    EXPECT_EQ(comboImage.getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_EQ(comboImage.getPixelAt(54, 20).getAlpha(), 0);
    const auto* toggle = ResourceIndex::getNamedResource("togglePlate_png", size);
    // The toggle plate is 54 × 22, so (27, 11) is its centre, which must be fully opaque.
    EXPECT_EQ(juce::ImageFileFormat::loadFrom(toggle, (size_t) size).getPixelAt(27, 11).getAlpha(), 255);
}
} // namespace
