#include <gtest/gtest.h>

#include "ui/DesktopEvents.h"
#include "ui/frame/platform/PlatformServices.h"
#include "ui/lookandfeel/LookAndFeelOverlay.h"
#include "ui/product/ProductEditorFixture.h"

// In the standalone application the framework's own windows (its main window, its audio
// settings and its file choosers) share the framework's globals with ours: they keep the
// framework's look, and the product's windows look exactly as they do in a plug-in.
namespace
{
// Processors made meanwhile are of the given wrapper, as the framework's wrappers make theirs.
struct LoadedAs
{
    explicit LoadedAs(juce::AudioProcessor::WrapperType type) { juce::AudioProcessor::setTypeOfNextNewPlugin(type); }
    ~LoadedAs() { juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined); }
};

bool isOurLook(juce::LookAndFeel& look) { return dynamic_cast<orv::LookAndFeelOverlay*>(&look) != nullptr; }

// The product window as a new instance draws it, at a scale, in the given wrapper. Fonts are
// looked up afresh, since the framework caches the typefaces the default look chose.
juce::Image drawWindow(juce::AudioProcessor::WrapperType type, float scale)
{
    LoadedAs loaded(type);
    juce::Typeface::clearTypefaceCache();
    orvtest::ProductEditorFixture f;
    EXPECT_EQ(f.processor->wrapperType, type);
    auto& editor = f.openEditor();
    editor.setGuiScale(scale);
    for (int frame = 0; frame < 10; ++frame)
        editor.timerTick();
    if (type == juce::AudioProcessor::wrapperType_Standalone)
    {
        // Outside the product window the framework's own look still holds.
        EXPECT_FALSE(isOurLook(juce::LookAndFeel::getDefaultLookAndFeel()));
        EXPECT_NE(dynamic_cast<juce::LookAndFeel_V4*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
        juce::TextButton frameworkButton;
        EXPECT_FALSE(isOurLook(frameworkButton.getLookAndFeel()));
        EXPECT_TRUE(isOurLook(editor.getLookAndFeel()));
    }
    else
        EXPECT_TRUE(isOurLook(juce::LookAndFeel::getDefaultLookAndFeel()));
    auto image = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
    juce::Typeface::clearTypefaceCache();
    return image;
}

int countDifferingPixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return -1;
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return differing;
}
} // namespace

TEST(StandaloneLook, TheProductWindowLooksAsInAPlugInAtEveryScale)
{
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        SCOPED_TRACE(scale);
        const auto standalone = drawWindow(juce::AudioProcessor::wrapperType_Standalone, scale);
        const auto plugIn = drawWindow(juce::AudioProcessor::wrapperType_VST3, scale);
        ASSERT_TRUE(standalone.isValid());
        EXPECT_EQ(countDifferingPixels(standalone, plugIn), 0);
    }
    // With every window gone the framework's default look is its own again.
    EXPECT_FALSE(isOurLook(juce::LookAndFeel::getDefaultLookAndFeel()));
}

TEST(StandaloneLook, OurDialogsAndMessageBoxesKeepOurLook)
{
    LoadedAs loaded(juce::AudioProcessor::wrapperType_Standalone);
    orvtest::ProductEditorFixture f;
    auto& editor = f.openEditor();
    ASSERT_NE(orv::PlatformServices::getMessageBoxLook(), nullptr);
    EXPECT_TRUE(isOurLook(*orv::PlatformServices::getMessageBoxLook()));

    // A message box that belongs to no component of ours.
    const auto boxes = [] {
        juce::Array<juce::AlertWindow*> found;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
                found.add(box);
        return found;
    };
    ASSERT_TRUE(boxes().isEmpty());
    bool closed = false;
    orv::PlatformServices::get().showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, "Title", "Text", nullptr,
                                                     [&] { closed = true; });
    orvtest::pumpUntil([&] { return ! boxes().isEmpty(); }, 2000);
    ASSERT_EQ(boxes().size(), 1);
    auto* box = boxes().getFirst();
    EXPECT_TRUE(isOurLook(box->getLookAndFeel()));
    EXPECT_EQ(box->getNumButtons(), 1);
    box->exitModalState(0);
    EXPECT_TRUE(orvtest::pumpUntil([&] { return closed && boxes().isEmpty(); }, 2000));

    // Closing the last window takes our look's naming with it.
    f.editor.reset();
    EXPECT_EQ(orv::PlatformServices::getMessageBoxLook(), nullptr);
    (void) editor;
}
