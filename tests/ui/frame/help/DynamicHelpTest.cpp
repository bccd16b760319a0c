#include "common/TestEnvironment.h"
#include "params/ProductSettingsCache.h"
#include "ui/frame/TestEditor.h"
#include "ui/frame/help/DynamicHelpOverlay.h"
#include "ui/frame/help/HelpTipPlacement.h"
#include "ui/frame/platform/RecordingPlatformServices.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <string>

namespace
{
using orv::DynamicHelpOverlay;
using orv::HelpTexts;
using orv::HelpTipPlacement;

struct UserHelpFile
{
    explicit UserHelpFile(const juce::String& content)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText(content);
    }
    UserHelpFile() = default;
    ~UserHelpFile() { file.deleteRecursively(); }

    juce::File file = HelpTexts::getUserHelpFile();
};

std::pair<juce::String, juce::String> lookUp(const HelpTexts& texts, const juce::String& key)
{
    juce::String title, text;
    texts.lookup(key, title, text);
    return { title, text };
}

//==============================================================================
TEST(HelpTexts, EveryKeyOfBothFilesHasATitleAndAText)
{
    HelpTexts texts;
    texts.load(HelpTexts::getUserHelpFile());
    const char* keys[] = { "wfEdition",
                           "fullEdition",
                           "abStates",
                           "help",
                           "presetManagement",
                           "settings",
                           "undoRedo",
                           "bandActive",
                           "bandShape",
                           "bandQ",
                           "bandFreq",
                           "bandStereoWidth",
                           "bandStereoBalance",
                           "bandStereoControl",
                           "bandGainLF",
                           "bandGainHF",
                           "display",
                           "analyzer",
                           "analyzerStereo",
                           "leftRuler",
                           "rightRuler",
                           "centerFilterActive",
                           "centerFilterGain",
                           "centerFilterType",
                           "hpActive",
                           "hpFreq",
                           "hpSlope",
                           "hpElliptical",
                           "hpEllipticalFreq",
                           "lpActive",
                           "lpFreq",
                           "lpSlope",
                           "lfSatActive",
                           "lfSatAmount",
                           "hfSatActive",
                           "hfSatAmount",
                           "lfExciterActive",
                           "lfExciterAmount",
                           "lfExciterFreq",
                           "hfExciterActive",
                           "hfExciterAmount",
                           "hfExciterFreq",
                           "flatButton",
                           "freqMagnitudeButton",
                           "autoGain",
                           "bypass",
                           "outGain",
                           "outWidth",
                           "outBalance",
                           "outStereo",
                           "processMode",
                           "qualityMode",
                           "learn",
                           "parameterRange",
                           "SOlockedArea",
                           "SOLearnButton",
                           "SOLearnAllButton",
                           "SOApplyButton",
                           "SOCancelButton",
                           "SOReferenceButton",
                           "SOSaveReferenceButton",
                           "SOOperationButton",
                           "SORangeFrom",
                           "SORangeTo",
                           "SOAmount",
                           "SOMatchLoudness",
                           "SOBands" };
    for (const auto* key : keys)
    {
        const auto [title, text] = lookUp(texts, key);
        EXPECT_TRUE(title.isNotEmpty()) << key;
        EXPECT_TRUE(text.isNotEmpty()) << key;
        EXPECT_NE(title, "Warning: Missing headline") << key;
    }
    ASSERT_NE(texts.productHelp, nullptr);
    ASSERT_NE(texts.commonHelp, nullptr);
    EXPECT_EQ(texts.productHelp->getNumChildElements(), 60);
    EXPECT_EQ(texts.commonHelp->getNumChildElements(), 7);
}

TEST(HelpTexts, LookupOfTheBuiltInTopics)
{
    HelpTexts texts;
    texts.load(HelpTexts::getUserHelpFile());
    struct Case
    {
        const char* key;
        const char* title;
        const char* textStart;
    };
    for (const Case c : { Case{ "bandActive", "Band On/Off", "Turns the filter band on and off." },
                          Case{ "bypass", "Bypass", "" }, Case{ "SOlockedArea", "Blocked Area", "" },
                          Case{ "help", "Dynamic help mode", "Shows detailed information tooltips" },
                          Case{ "abStates", "A/B States", "A/B allows to switch" },
                          // Letter case does not matter for the files' topics.
                          Case{ "UNDOREDO", "Undo/Redo", "" }, Case{ "bandactive", "Band On/Off", "" },
                          Case{ "noSuchTopic", "", "" }, Case{ "", "", "" } })
    {
        const auto [title, text] = lookUp(texts, c.key);
        EXPECT_EQ(title, c.title) << c.key;
        EXPECT_TRUE(text.startsWith(c.textStart)) << c.key;
    }
    // Paragraphs survive as an empty line.
    EXPECT_TRUE(lookUp(texts, "help").second.contains("\r\n\r\nHover the mouse"));
}

TEST(HelpTexts, TheUserFileOverridesWithExactKeysAndReportsWhatIsMissing)
{
    const UserHelpFile user(R"({"help": {
        "undoRedo": {"title": "Mine"},
        "bypass": {"description": "Only a text"},
        "settings": {"title": "*BLIND*", "description": ""},
        "BANDACTIVE": {"title": "Shouted", "description": "x"},
        "display": 5 }})");
    HelpTexts texts;
    texts.load(user.file);
    EXPECT_TRUE(texts.userFileError.isEmpty());
    EXPECT_EQ(lookUp(texts, "undoRedo"), std::make_pair(juce::String("Mine"), juce::String("Error: description")));
    EXPECT_EQ(lookUp(texts, "bypass"), std::make_pair(juce::String("Error: title"), juce::String("Only a text")));
    EXPECT_EQ(lookUp(texts, "settings").first, "*BLIND*");
    // A key in other letter case finds the file's topic but not the user's.
    EXPECT_EQ(lookUp(texts, "bandActive").first, "Band On/Off");
    // Something that is not a topic object is ignored.
    EXPECT_EQ(lookUp(texts, "display").first, "Frequency Display");
    // The display has no handles: its text sends the user to the band controls instead.
    EXPECT_FALSE(lookUp(texts, "display").second.containsIgnoreCase("drag"));
}

TEST(HelpTexts, ABrokenOrOddUserFileLeavesTheBuiltInTexts)
{
    {
        const UserHelpFile user("{ this is not json");
        HelpTexts texts;
        texts.load(user.file);
        EXPECT_TRUE(texts.userFileError.isNotEmpty());
        EXPECT_EQ(lookUp(texts, "undoRedo").first, "Undo/Redo");
    }
    {
        // Outside bytes the framework's JSON parser must never see: invalid UTF-8 and nesting
        // deep enough to exhaust its recursion.
        const char invalid[] = { '{', '"', 'a', '"', ':', '"', char(0xF0), '"', '}' };
        const juce::String deep = juce::String::repeatedString("[", 100000) + juce::String::repeatedString("]", 100000);
        for (int which = 0; which < 2; ++which)
        {
            SCOPED_TRACE(which);
            const UserHelpFile user;
            user.file.getParentDirectory().createDirectory();
            if (which == 0)
                ASSERT_TRUE(user.file.replaceWithData(invalid, sizeof(invalid)));
            else
                ASSERT_TRUE(user.file.replaceWithText(deep));
            HelpTexts texts;
            texts.load(user.file);
            EXPECT_TRUE(texts.userFileError.isNotEmpty());
            EXPECT_EQ(lookUp(texts, "undoRedo").first, "Undo/Redo");
        }
    }
    {
        // A folder of that name is not a help file.
        const UserHelpFile folder;
        ASSERT_TRUE(folder.file.createDirectory());
        HelpTexts texts;
        texts.load(folder.file);
        EXPECT_TRUE(texts.userFileError.isEmpty());
        EXPECT_EQ(lookUp(texts, "undoRedo").first, "Undo/Redo");
    }
    {
        HelpTexts texts;
        texts.load(juce::File());
        EXPECT_TRUE(texts.userFileError.isEmpty());
        EXPECT_EQ(lookUp(texts, "settings").first, "Settings");
    }
}

TEST(HelpTexts, TheOverlayReportsABrokenUserFileEachTimeItOpens)
{
    orvtest::prepareVirtualDisplay();
    const UserHelpFile user("[1, 2");
    orvtest::RecordingPlatformServices services;
    orv::PlatformServices::ScopedOverride use(services);
    for (int i = 0; i < 2; ++i)
    {
        DynamicHelpOverlay overlay;
        EXPECT_EQ(lookUp(overlay.helpTexts, "help").first, "Dynamic help mode");
    }
    ASSERT_EQ(services.messageBoxes.size(), 2);
    EXPECT_TRUE(services.messageBoxes[0].startsWith("Help.json Error: "));
    EXPECT_EQ(services.messageBoxButtons[0], "Ok");
}

TEST(HelpTexts, HostileHelpFilesAreRefusedWhenTheHelpOpens)
{
    orvtest::prepareVirtualDisplay();
    const std::pair<const char*, const char*> cases[] = {
        { "helpfile-single-quote-hides-nesting-stack-overflow.json", "The file is nested too deeply." },
        { "helpfile-single-quote-hides-nesting-depth-check.json", "The file is nested too deeply." },
        { "helpfile-long-integer-signed-overflow.json", "The file holds a number too large to read." },
        { "helpfile-ideographic-space-hides-depth-utf8-locale.json", "The file is nested too deeply." },
    };
    // Hosts with windows run in a UTF-8 locale, where the framework's parser skips more white space.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string restore = previous != nullptr ? previous : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    for (const auto& [name, reason] : cases)
    {
        const UserHelpFile user;
        user.file.getParentDirectory().createDirectory();
        ASSERT_TRUE(
            juce::File(ORV_TEST_DATA_DIR).getChildFile("untrusted/window").getChildFile(name).copyFileTo(user.file))
            << name;
        orvtest::RecordingPlatformServices services;
        orv::PlatformServices::ScopedOverride use(services);
        DynamicHelpOverlay overlay;
        EXPECT_EQ(services.messageBoxes, juce::StringArray(juce::String("Help.json Error: ") + reason)) << name;
        EXPECT_EQ(lookUp(overlay.helpTexts, "undoRedo").first, "Undo/Redo") << name;
    }
    std::setlocale(LC_ALL, restore.c_str());
}

// A file of many keys is refused at once (the framework builds objects in time that grows with
// the square of their keys: minutes for a few hundred thousand). A file edited between two
// openings is read again at the second.
TEST(HelpTexts, AFileOfTooManyKeysIsRefusedQuicklyAndAnEditedFileIsReadAgain)
{
    juce::MemoryOutputStream many;
    many << "{\"help\": {";
    for (int i = 0; i < 200000; ++i)
        many << "\"k" << i << "\":1,";
    many << "\"last\":1}}";
    {
        const UserHelpFile user(many.toString());
        const auto start = juce::Time::getMillisecondCounterHiRes();
        HelpTexts texts;
        texts.load(user.file);
        EXPECT_EQ(texts.userFileError, "The file holds too many entries.");
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
    }

    const UserHelpFile user(R"({"help": {"undoRedo": {"title": "First", "description": "one"}}})");
    HelpTexts first;
    first.load(user.file);
    EXPECT_EQ(lookUp(first, "undoRedo").first, "First");
    // The same size, so only the file's time and identity tell the edit.
    ASSERT_TRUE(user.file.replaceWithText(R"({"help": {"undoRedo": {"title": "Later", "description": "two"}}})"));
    HelpTexts second;
    second.load(user.file);
    EXPECT_EQ(lookUp(second, "undoRedo").first, "Later");
}

// Bytes this process has read from files so far (the kernel's own count), or -1 where the system
// does not keep it.
long long bytesReadByThisProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// The help opens often (each click on its button): an unchanged user file is read and parsed once,
// not at every opening. Watched from outside: the bytes the process reads.
TEST(HelpTexts, AnUnchangedUserFileIsReadOnceForManyOpenings)
{
    if (bytesReadByThisProcess() < 0)
        GTEST_SKIP() << "this system does not count the bytes a process reads";
    const std::string padding(2 * 1024 * 1024, ' ');
    const UserHelpFile user(R"({"help": {"undoRedo": {"title": "Mine", "description": "kept"}})" + padding + "}");
    {
        HelpTexts first;
        first.load(user.file);
        ASSERT_EQ(lookUp(first, "undoRedo").first, "Mine") << first.userFileError;
    }
    const auto before = bytesReadByThisProcess();
    for (int opening = 0; opening < 10; ++opening)
    {
        HelpTexts texts;
        texts.load(user.file);
        EXPECT_EQ(lookUp(texts, "undoRedo").first, "Mine");
    }
    // Far less than one more reading of the file.
    EXPECT_LT(bytesReadByThisProcess() - before, (long long) padding.size() / 2);
}

//==============================================================================
TEST(HelpTipPlacement, FixedSidesAtEachScale)
{
    struct Case
    {
        int placement;
        float scale;
        juce::Rectangle<int> body;
    };
    // Area (400, 300, 100, 40), body 200 x 80, gap rnd(14 s): 14 at 1.0, 18 at 1.25, 21 at 1.5.
    for (const Case c : { Case{ 0, 1.0f, { 350, 354, 200, 80 } }, Case{ 1, 1.0f, { 186, 280, 200, 80 } },
                          Case{ 2, 1.0f, { 350, 207, 200, 80 } }, Case{ 3, 1.0f, { 514, 280, 200, 80 } },
                          Case{ 4, 1.0f, { 350, 334, 200, 80 } }, Case{ 9, 1.0f, { 0, 0, 200, 80 } },
                          Case{ 0, 1.25f, { 350, 358, 200, 80 } }, Case{ 3, 1.5f, { 521, 280, 200, 80 } } })
    {
        HelpTipPlacement::Input in;
        in.area = { 400, 300, 100, 40 };
        in.placement = c.placement;
        in.width = 200;
        in.height = 80;
        in.scale = c.scale;
        in.windowSize = { 900, 600 };
        in.areaInWindow = in.area;
        in.displays.add({ -5000, -5000, 10000, 10000 });
        const auto r = HelpTipPlacement::place(in);
        EXPECT_EQ(r.body, c.body) << c.placement << " at " << c.scale;
        EXPECT_EQ(r.pointerOffset, juce::Point<int>());
    }
}

TEST(HelpTipPlacement, AutomaticPointsAwayFromTheWindowsMiddle)
{
    struct Case
    {
        juce::Rectangle<int> area;
        int placement;
    };
    // Window 1000 x 600: 18 % is 180, 82 % is 820.
    for (const Case c :
         { Case{ { 10, 100, 50, 20 }, 1 }, Case{ { 179, 400, 50, 20 }, 1 }, Case{ { 821, 100, 50, 20 }, 3 },
           Case{ { 180, 300, 50, 20 }, 0 }, Case{ { 820, 299, 50, 20 }, 2 }, Case{ { 500, 10, 50, 20 }, 2 } })
        EXPECT_EQ(HelpTipPlacement::automaticPlacement(c.area, { 1000, 600 }), c.placement) << c.area.toString();
}

TEST(HelpTipPlacement, StaysOnScreenAndKeepsItsPointerOnTheArea)
{
    HelpTipPlacement::Input in;
    in.width = 200;
    in.height = 80;
    in.margin = 14; // the tip window's margin at 1.0
    in.windowSize = { 900, 600 };
    in.displays.add({ 0, 0, 1920, 1080 });
    in.layerOnScreen = { 100, 500 };

    // Near the bottom of the screen a tip below its area flips above it.
    in.area = { 400, 500, 100, 40 };
    in.placement = 0;
    auto r = HelpTipPlacement::place(in);
    EXPECT_EQ(r.placement, 2);
    EXPECT_EQ(r.body, juce::Rectangle<int>(350, 500 - 80 - 14 + 1, 200, 80));

    // Near the left edge the window is pushed right to the screen's edge, its body a margin
    // further, and the pointer shifted back by as much.
    in.layerOnScreen = { 0, 100 };
    in.area = { 10, 200, 40, 20 };
    r = HelpTipPlacement::place(in);
    EXPECT_EQ(r.placement, 0);
    EXPECT_EQ(r.pointerOffset, juce::Point<int>(84, 0));
    EXPECT_EQ(r.body.getX(), 14);
    EXPECT_EQ(r.body.getY(), 234);

    // A tip to the left of an area at the screen's left edge goes to its right.
    in.placement = 1;
    r = HelpTipPlacement::place(in);
    EXPECT_EQ(r.placement, 3);
    EXPECT_EQ(r.body.getX(), 10 + 40 + 14);
    EXPECT_EQ(r.pointerOffset, juce::Point<int>());

    // A tip above an area at the top of the screen goes right below the area.
    in.layerOnScreen = { 500, 0 };
    in.area = { 400, 5, 100, 20 };
    in.placement = 2;
    r = HelpTipPlacement::place(in);
    EXPECT_EQ(r.placement, 0);
    EXPECT_EQ(r.body, juce::Rectangle<int>(350, 5 + 20 + 14, 200, 80));

    // A body that just fits while its margin does not is moved all the same.
    in.layerOnScreen = { 0, 0 };
    in.area = { 60, 400, 100, 40 }; // the body at x = 10, its window at -11
    in.placement = 0;
    in.margin = 21;
    r = HelpTipPlacement::place(in);
    EXPECT_EQ(r.body.getX(), 21);
    EXPECT_EQ(r.pointerOffset, juce::Point<int>(11, 0));
}

// A window at the left or right edge of the screen at 150 %: wherever its control sits, a tip
// that has to change sides lands next to its control, within its gap, and on the screen.
TEST(HelpTipPlacement, AFlippedTipStaysNextToItsArea)
{
    const float scale = 1.5f;
    const int gap = 21;    // rnd(14 s)
    const int margin = 21; // the tip window's margin around the body
    const juce::Rectangle<int> display(0, 0, 1920, 1080);
    const juce::Point<int> window(1380, 563);
    struct Case
    {
        const char* name;
        juce::Point<int> layerOnScreen;
        juce::Point<int> bodySize;
    };
    const Case cases[] = { { "window at the left edge", { 0, 300 }, { 450, 180 } },
                           { "window at the right edge", { 1920 - 1380, 300 }, { 450, 180 } },
                           { "window at the left edge, narrow tip", { 0, 300 }, { 240, 90 } },
                           { "window at the right edge, narrow tip", { 1920 - 1380, 300 }, { 240, 90 } } };
    for (const auto& c : cases)
        for (const int placement : { 1, 3, -1 })
            for (int x = 0; x + 60 <= window.x; x += 20)
            {
                HelpTipPlacement::Input in;
                in.area = { x, 200, 60, 30 };
                in.placement = placement;
                in.width = c.bodySize.x;
                in.height = c.bodySize.y;
                in.margin = margin;
                in.scale = scale;
                in.layerOnScreen = c.layerOnScreen;
                in.areaInWindow = in.area;
                in.windowSize = window;
                in.displays.add(display);
                const auto r = HelpTipPlacement::place(in);
                const auto& b = r.body;
                const auto& a = in.area;
                const int apart = juce::jmax(0, a.getX() - b.getRight(), b.getX() - a.getRight(),
                                             juce::jmax(a.getY() - b.getBottom(), b.getY() - a.getBottom()));
                SCOPED_TRACE(testing::Message() << c.name << ", side " << placement << ", area at " << x << ", body "
                                                << b.toString() << ", side taken " << r.placement);
                EXPECT_LE(apart, gap);
                EXPECT_TRUE(display.contains(b.expanded(margin) + c.layerOnScreen))
                    << "the tip window leaves the screen";
                // Beside its area the body never slides sideways, so the pointer keeps to its middle.
                if (r.placement == 1 || r.placement == 3)
                {
                    EXPECT_EQ(r.pointerOffset.x, 0);
                }
            }
}

//==============================================================================
class HelpLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orvtest::prepareVirtualDisplay();
        overlay = std::make_unique<DynamicHelpOverlay>();
        overlay->stopTimer();
        overlay->setBounds(0, 0, 900, 600);
        overlay->displayAreasOverride.add({ -5000, -5000, 10000, 10000 });
        overlay->addHelpRegion({ 0, 0, 100, 100 }, "bypass", 0, -1);
        overlay->addHelpRegion({ 50, 50, 100, 100 }, "undoRedo", 0, -1); // overlaps the first
        overlay->addHelpRegion({ 300, 0, 100, 100 }, "noSuchTopic", 0, -1);
        overlay->addHelpRegion({ 500, 0, 100, 100 }, "help", 0, -1);
    }

    // One tick with the mouse at p; clicks and wheel moves add to the desktop's counters.
    void tick(juce::Point<int> p, bool click = false, bool held = false, bool focus = true)
    {
        if (click)
            ++clicks;
        overlay->tick({ focus, clicks, 0, p, held });
    }

    // Ticks with the mouse resting at p until the tip shows; the number of ticks, or -1.
    int ticksUntilShown(juce::Point<int> p, int limit = 20)
    {
        for (int i = 1; i <= limit; ++i)
        {
            tick(p);
            if (overlay->tip.isVisible())
                return i;
        }
        return -1;
    }

    std::unique_ptr<DynamicHelpOverlay> overlay;
    int clicks = 0;
};

TEST_F(HelpLayer, ATipWaitsThenStaysUntilAClick)
{
    EXPECT_FALSE(overlay->tip.isVisible());
    // With no tip for a while, a newly entered region waits six ticks before its tip shows.
    for (int i = 0; i < 3; ++i)
        tick({ 0, 300 });
    EXPECT_EQ(ticksUntilShown({ 10, 10 }), 7);
    EXPECT_EQ(overlay->tip.title, "Bypass");
    EXPECT_EQ(overlay->tip.getAlpha(), 1.0f);

    for (int i = 0; i < 20; ++i)
        tick({ 10, 10 });
    EXPECT_TRUE(overlay->tip.isVisible());

    // A click hides it; it stays hidden while the mouse stays in that region.
    tick({ 10, 10 }, true);
    EXPECT_FALSE(overlay->tip.isVisible());
    EXPECT_EQ(ticksUntilShown({ 12, 12 }), -1);

    // Another region brings it back at once.
    EXPECT_EQ(ticksUntilShown({ 520, 20 }), 1);
    EXPECT_EQ(overlay->tip.title, "Dynamic help mode");
}

TEST_F(HelpLayer, MovingOnWhileATipIsUpSwitchesAtOnce)
{
    ASSERT_GT(ticksUntilShown({ 10, 10 }), 0);
    tick({ 520, 20 });
    EXPECT_TRUE(overlay->tip.isVisible());
    EXPECT_EQ(overlay->tip.title, "Dynamic help mode");

    // The first region added wins where two overlap.
    tick({ 60, 60 });
    EXPECT_EQ(overlay->tip.title, "Bypass");
}

TEST_F(HelpLayer, NoTipForUnknownKeysHeldButtonsOrAnUnfocusedWindow)
{
    EXPECT_EQ(ticksUntilShown({ 310, 10 }), -1);

    tick({ 0, 300 });
    tick({ 10, 10 }, false, true);
    EXPECT_EQ(ticksUntilShown({ 10, 10 }), -1);

    tick({ 520, 20 });
    ASSERT_GT(ticksUntilShown({ 520, 20 }), 0);
    tick({ 520, 20 }, false, false, false);
    EXPECT_FALSE(overlay->tip.isVisible());
    EXPECT_EQ(overlay->hoveredRegion, -1);
    // With the focus back the tip returns.
    EXPECT_GT(ticksUntilShown({ 521, 21 }), 0);
}

TEST_F(HelpLayer, ABlindTitleShowsAnInvisibleTip)
{
    overlay->regions.clear();
    overlay->addHelpRegion({ 0, 0, 100, 100 }, "muted", 0, -1);
    overlay->helpTexts.userHelpJson =
        juce::JSON::parse(R"({"help": {"muted": {"title": "*BLIND*", "description": ""}}})");
    ASSERT_GT(ticksUntilShown({ 10, 10 }), 0);
    EXPECT_EQ(overlay->tip.getAlpha(), 0.0f);
    const auto shown = overlay->shownRegion;
    tick({ 20, 20 });
    EXPECT_EQ(overlay->shownRegion, shown);
}

TEST_F(HelpLayer, TheTipSitsBelowItsAreaWithTheTextInside)
{
    overlay->tip.maxWidth = 300;
    ASSERT_GT(ticksUntilShown({ 520, 20 }), 0);
    const auto& tipWindow = overlay->tip;
    EXPECT_EQ(tipWindow.textBox.getPosition(), juce::Point<int>(23, 52));
    EXPECT_EQ(tipWindow.textBox.getWidth(), 282);
    const auto body = tipWindow.getScreenBounds().reduced(14);
    const auto area = overlay->localAreaToGlobal(juce::Rectangle<int>(500, 0, 100, 100));
    EXPECT_EQ(body.getY(), area.getBottom() + 14);
    EXPECT_EQ(body.getCentreX(), area.getCentreX());
    EXPECT_GE(body.getWidth(), 180);
    EXPECT_LE(body.getWidth(), 300);
    // The pointer rises from the body's top edge to the tip window's top.
    const auto path = tipWindow.makeBubblePath(tipWindow.getWidth(), tipWindow.getHeight());
    EXPECT_FLOAT_EQ(path.getBounds().getY(), 0.0f);
    EXPECT_LT(path.getBounds().getBottom(), (float) tipWindow.getHeight() - 13.0f);

    // Drawn: a white body with its title, clear around it where the desktop can show that, and
    // a plain opaque box where it cannot (clear pixels would show black there).
    for (const bool opaque : { false, true })
    {
        SCOPED_TRACE(opaque ? "opaque" : "see-through");
        overlay->tip.drawOpaque = opaque;
        juce::Image image(juce::Image::ARGB, tipWindow.getWidth(), tipWindow.getHeight(), true);
        {
            juce::Graphics g(image);
            overlay->tip.paint(g);
        }
        EXPECT_EQ(image.getPixelAt(tipWindow.getWidth() / 2, tipWindow.getHeight() - 20).getARGB(), 0xffffffffu);
        if (opaque)
        {
            for (int y = 0; y < tipWindow.getHeight(); ++y)
                for (int x = 0; x < tipWindow.getWidth(); ++x)
                    ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 255) << x << "," << y;
            EXPECT_EQ(image.getPixelAt(7, tipWindow.getHeight() / 2).getARGB(), 0xffffffffu);
            EXPECT_LT(image.getPixelAt(0, tipWindow.getHeight() / 2).getBrightness(), 0.8f);
        }
        else
            EXPECT_EQ(image.getPixelAt(2, tipWindow.getHeight() - 2).getAlpha(), 0);
        int dark = 0;
        for (int x = 24; x < tipWindow.getWidth() - 24; ++x)
            for (int y = 22; y < 42; ++y)
                dark += image.getPixelAt(x, y).getBrightness() < 0.5f ? 1 : 0;
        EXPECT_GT(dark, 20);
    }
}

// The tip's window, margin and all, stays on the screen at every scale when its control sits at
// the screen's left edge, and its pointer still points at the control.
TEST_F(HelpLayer, TheTipsWindowStaysOnTheScreenAtEveryScale)
{
    const juce::Rectangle<int> screen(0, 0, 1920, 1080);
    overlay->displayAreasOverride.clearQuick();
    overlay->displayAreasOverride.add(screen);
    overlay->regions.clear();
    overlay->addHelpRegion({ 2, 2, 30, 20 }, "undoRedo", 0, -1);
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        SCOPED_TRACE(scale);
        overlay->setScale(scale);
        overlay->setBounds(0, 0, 900, 600);
        ASSERT_GT(ticksUntilShown({ 10, 10 }), 0);
        const auto window = overlay->tip.getBounds(); // a desktop window: screen coordinates
        EXPECT_TRUE(screen.contains(window)) << window.toString();
        EXPECT_EQ(window.getX(), 0) << "pushed just onto the screen";
        // The pointer rises from the body's top at the window's middle less the push.
        const auto path = overlay->tip.makeBubblePath(window.getWidth(), window.getHeight());
        EXPECT_FLOAT_EQ(path.getBounds().getY(), 0.0f);
        const float apexX =
            (float) window.getX() + (float) window.getWidth() / 2.0f - (float) overlay->tip.pointerOffset.x;
        EXPECT_NEAR(apexX, 2.0f + 15.0f, 1.0f) << "the pointer leaves its control";
        tick({ 10, 10 }, true);
        tick({ 0, 300 });
    }
}

TEST_F(HelpLayer, TheTipIsOpaqueWhereTheDesktopCannotShowSeeThroughWindows)
{
    const bool seeThrough = juce::Desktop::canUseSemiTransparentWindows();
    EXPECT_EQ(overlay->tip.drawOpaque, ! seeThrough);
    EXPECT_EQ(overlay->tip.isOpaque(), ! seeThrough);
    if (auto* peer = overlay->tip.getPeer())
    {
        EXPECT_EQ((peer->getStyleFlags() & juce::ComponentPeer::windowIsSemiTransparent) != 0, seeThrough);
    }
}

TEST_F(HelpLayer, AnEndlessTopicIsCutToWholeLinesWithinTheWindow)
{
    overlay->regions.clear();
    overlay->addHelpRegion({ 0, 0, 100, 100 }, "endless", 0, -1);
    juce::String text;
    for (int i = 0; i < 2000; ++i)
        text << "word" << i << ' ';
    auto topic = std::make_unique<juce::DynamicObject>();
    topic->setProperty("title", "Endless");
    topic->setProperty("description", text);
    auto help = std::make_unique<juce::DynamicObject>();
    help->setProperty("endless", juce::var(topic.release()));
    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty("help", juce::var(help.release()));
    overlay->helpTexts.userHelpJson = juce::var(root.release());

    for (const float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE(scale);
        overlay->setScale(scale);
        overlay->setBounds(0, 0, 900, 600);
        ASSERT_GT(ticksUntilShown({ 10, 10 }), 0);
        ASSERT_EQ(overlay->tip.title, "Endless");
        const auto& box = overlay->tip.textBox;
        const int margin = (int) (14.5f * scale);
        const int body = overlay->tip.getHeight() - 2 * margin;
        EXPECT_LE(body, 600);
        EXPECT_GT(body, 500) << "the room is used";
        EXPECT_LT(box.getHeight(), box.getTextHeight());
        const int line = (int) std::ceil(box.getFont().getHeight());
        EXPECT_EQ(box.getHeight() % line, 0) << "no half line at the bottom";
        tick({ 10, 10 }, true);
        tick({ 0, 300 });
    }
}

TEST_F(HelpLayer, TheTipIsADesktopWindowThatIgnoresTheMouse)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        ORV_LEAVE_WITHOUT_DISPLAY("no display");
    ASSERT_GT(ticksUntilShown({ 10, 10 }), 0);
    auto* peer = overlay->tip.getPeer();
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(overlay->tip.isOnDesktop());
    EXPECT_TRUE(overlay->tip.isAlwaysOnTop());
    EXPECT_NE(peer->getStyleFlags() & juce::ComponentPeer::windowIgnoresMouseClicks, 0);
    EXPECT_TRUE(overlay->tip.isShowing());
    bool self = true, children = true;
    overlay->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
}

//==============================================================================
TEST(HelpRegions, TheHeadersSixRegionsCollectedTwice)
{
    orvtest::prepareVirtualDisplay();
    orv::ProductSettingsCache::get().release();
    orvtest::EditorTestProcessor processor;
    std::unique_ptr<orvtest::TestEditor> editor(processor.openEditor());
    editor->stopClock();
    DynamicHelpOverlay overlay;
    overlay.stopTimer();

    for (int round = 0; round < 2; ++round)
    {
        editor->collectHelpRegions(overlay);
        const auto& r = overlay.getRegions();
        ASSERT_EQ(r.size(), 6);
        const char* keys[] = { "undoRedo", "presetManagement", "abStates", "settings", "wfEdition", "help" };
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ(r[i].key, keys[i]);
            EXPECT_EQ(r[i].placement, 0);
            EXPECT_EQ(r[i].extra, -1);
            EXPECT_TRUE(r[i].extraText.isEmpty());
        }
        EXPECT_EQ(r[0].area, editor->undoButton.getBounds().getUnion(editor->redoButton.getBounds()));
        EXPECT_EQ(r[1].area, editor->presetBox.getBounds()
                                 .getUnion(editor->presetUpButton.getBounds())
                                 .getUnion(editor->presetDownButton.getBounds()));
        EXPECT_EQ(r[3].area, editor->settingsButton.getBounds());
        EXPECT_EQ(r[5].area, editor->helpButton.getBounds());
    }

    // A button of no size does not stretch its region.
    editor->redoButton.setBounds({});
    editor->collectHelpRegions(overlay);
    EXPECT_EQ(overlay.getRegions()[0].area, editor->undoButton.getBounds());

    // The editor's tick refreshes a help layer it holds.
    auto help = std::make_unique<DynamicHelpOverlay>();
    auto* held = help.get();
    editor->setHelpOverlay(std::move(help));
    EXPECT_EQ(held->getRegions().size(), 6);
    held->addHelpRegion({}, "extra", 0, 0);
    editor->timerTick();
    EXPECT_EQ(held->getRegions().size(), 6);
}
} // namespace
