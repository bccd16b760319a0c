/*
 * Tests the settings overlay on a virtual display. The fixture builds a test processor and its
 * editor and clears the saved settings file, the cached product settings and the static page
 * index, so each test starts from defaults. Platform calls such as opened URLs, message boxes and
 * requests go to a recording services object. Overlays are built for a given wrapper type and
 * scale, and a listener captures the action strings they broadcast. The tests cover pixel layout
 * at three scales, which page is remembered, how settings map to controls and back, the latency
 * and about texts, and the update-status logic, including the static describeUpdateStatus, which
 * needs no window.
 */
#include "common/TestEnvironment.h"
#include "params/GlobalParamList.h"
#include "params/ProductSettingsCache.h"
#include "ui/DesktopEvents.h"
#include "ui/frame/TestEditor.h"
#include "ui/frame/platform/RecordingPlatformServices.h"
#include "ui/frame/settings/SettingsOverlay.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

namespace
{
using orv::SettingsOverlay;
// The AAX wrapper gets an extra host page and its legacy-ID toggle; under any other wrapper type,
// such as VST3, the tests expect that page's button and toggle to have empty bounds.
constexpr auto kAax = juce::AudioProcessor::wrapperType_AAX;
constexpr auto kVst3 = juce::AudioProcessor::wrapperType_VST3;

// Keeps every action string the overlay broadcasts, in delivery order; click() clears it before
// each interaction so a result holds only that click's messages.
struct RecordingActions : juce::ActionListener
{
    void actionListenerCallback(const juce::String& message) override { messages.add(message); }
    juce::StringArray messages;
};

class SettingsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orvtest::prepareVirtualDisplay();
        // Deleting the file and then releasing the cache makes the next read start with no stored
        // values, so a setting written by one test cannot leak into the next.
        orvtest::settingsFolder().getChildFile(orv::OrvanelAudioProcessor::kSettingsFileName).deleteFile();
        orv::ProductSettingsCache::get().release();
        // settingsPageIndex is static and shared by every overlay, so it is reset here and in
        // TearDown; otherwise a page chosen in one test would become the start page of the next.
        SettingsOverlay::settingsPageIndex = 0;
        processor = std::make_unique<orvtest::EditorTestProcessor>();
        editor.reset(processor->openEditor());
        editor->stopClock();
    }

    void TearDown() override
    {
        // The editor is destroyed before the processor that opened it.
        editor.reset();
        processor.reset();
        SettingsOverlay::settingsPageIndex = 0;
    }

    // The overlay is bound to the processor's parameter controller and to the editor, but it is
    // not shown. setScale re-lays out every control, as FrameLayoutAtTheThreeScales checks. The
    // listener is registered so click() can collect what the overlay sends.
    std::unique_ptr<SettingsOverlay> make(juce::AudioProcessor::WrapperType type, float scale = 1.0f)
    {
        auto o = std::make_unique<SettingsOverlay>("SETTINGS", type, &processor->getParamController(), editor.get());
        o->setScale(scale);
        o->addActionListener(&actions);
        return o;
    }

    // "<missing>" lets a test tell an absent setting apart from one stored as an empty string.
    juce::String setting(const juce::String& element, const juce::String& attribute)
    {
        juce::String value;
        if (! processor->getParamController().getSetting(element, attribute, {}, value))
            return "<missing>";
        return value;
    }

    // A click as the user makes it (the framework toggles and notifies), then the delivery of
    // the action strings it sent.
    juce::StringArray click(juce::Button& b)
    {
        actions.messages.clear();
        // triggerClick posts its click through the message loop, and action broadcasts are
        // delivered asynchronously as well. The predicate never becomes true, so the loop runs for
        // the full limit of 60 and both the click and its messages are delivered before the list
        // is returned.
        b.triggerClick();
        orvtest::pumpUntil([&] { return false; }, 60);
        return actions.messages;
    }

    orvtest::RecordingPlatformServices services;
    // Declared after services, so the override is destroyed first and never points at a destroyed
    // recorder.
    orv::PlatformServices::ScopedOverride useServices{ services };
    std::unique_ptr<orvtest::EditorTestProcessor> processor;
    std::unique_ptr<orvtest::TestEditor> editor;
    RecordingActions actions;
};

//==============================================================================
TEST_F(SettingsWindow, FrameLayoutAtTheThreeScales)
{
    // In each row every scaled size is rounded on its own rather than derived from the scaled
    // step. For example, at 1.25 the button step is 23×1.25=28.75→29 and the height
    // 22×1.25=27.5→28. The page area's width equals the window width minus its x and the margin:
    // 460−120−15=325 and 690−180−23=487.
    struct Case
    {
        float scale;
        int w, h, buttonX, buttonW, buttonH, step;
        juce::Rectangle<int> pageArea;
        int markerX, markerSide;
    };
    for (const Case c : { Case{ 1.0f, 460, 360, 15, 100, 22, 23, { 120, 15, 325, 340 }, 66, 10 },
                          Case{ 1.25f, 575, 450, 19, 125, 28, 29, { 150, 19, 406, 425 }, 83, 13 },
                          Case{ 1.5f, 690, 540, 23, 150, 33, 35, { 180, 23, 487, 510 }, 99, 15 } })
    {
        auto o = make(kAax, c.scale);
        EXPECT_EQ(o->getWidth(), c.w);
        EXPECT_EQ(o->getHeight(), c.h);
        EXPECT_EQ(o->pageArea.getBounds(), c.pageArea) << c.scale;
        // Buttons form one column starting at the margin. At 1.25, button 2 sits at y=19+2×29=77.
        for (int k = 0; k < SettingsOverlay::numPages; ++k)
            EXPECT_EQ(o->pageButtons[k].getBounds(),
                      juce::Rectangle<int>(c.buttonX, c.buttonX + k * c.step, c.buttonW, c.buttonH))
                << k << " at " << c.scale;
        EXPECT_EQ(o->updateMarker.getX(), c.markerX);
        EXPECT_EQ(o->updateMarker.getWidth(), c.markerSide);
        // Each page fills the page area from its own origin, so control bounds elsewhere are
        // relative to the page.
        EXPECT_EQ(o->pages[0].getBounds(), juce::Rectangle<int>(0, 0, c.pageArea.getWidth(), c.pageArea.getHeight()));
    }

    // Outside that host the column closes up: "Local Data" right below "Processing".
    auto o = make(kVst3);
    // Under VST3 the host page's button collapses and later rows move up by one. The local-data
    // page, which is index 4, takes row 3, and the about page, index 7, takes row 6.
    EXPECT_TRUE(o->pageButtons[SettingsOverlay::aaxPage].getBounds().isEmpty());
    EXPECT_EQ(o->pageButtons[SettingsOverlay::localDataPage].getY(), 15 + 3 * 23);
    EXPECT_EQ(o->pageButtons[SettingsOverlay::aboutPage].getY(), 15 + 6 * 23);
    EXPECT_TRUE(o->legacyIdToggle.getBounds().isEmpty());
    EXPECT_EQ(o->pageButtons[SettingsOverlay::slidersPage].getButtonText(), "Sliders");
    EXPECT_EQ(o->pageButtons[SettingsOverlay::localDataPage].getButtonText(), "Local Data");
}

TEST_F(SettingsWindow, PageControlsAreWhereTheyBelong)
{
    auto o = make(kAax);
    // Each control must have exactly these bounds and be parented to the page with this index.
    // This row set treats the AAX host page as index 3 and the local-data page as index 4.
    // steppedModeToggle is expected on page 3 with empty bounds.
    struct Case
    {
        juce::Component* control;
        juce::Rectangle<int> bounds;
        int page;
    };
    for (const Case c :
         { Case{ &o->velocityDragToggle, { 0, 34, 110, 22 }, 0 }, Case{ &o->linearDragToggle, { 110, 34, 64, 22 }, 0 },
           Case{ &o->dragSensitivitySlider, { 0, 102, 60, 18 }, 0 },
           Case{ &o->mouseButtonToggle, { 0, 204, 192, 56 }, 0 }, Case{ &o->scale150Toggle, { 0, 90, 325, 22 }, 1 },
           Case{ &o->frameRateSlider, { 0, 168, 60, 22 }, 1 }, Case{ &o->highestQualityToggle, { 0, 89, 325, 22 }, 2 },
           Case{ &o->legacyIdToggle, { 0, 126, 325, 22 }, 3 }, Case{ &o->steppedModeToggle, {}, 3 },
           Case{ &o->deleteDataButton, { 269, 0, 26, 22 }, 4 }, Case{ &o->exportButton, { 0, 191, 225, 22 }, 4 },
           Case{ &o->importButton, { 0, 284, 325, 22 }, 4 }, Case{ &o->downloadButton, { 0, 103, 325, 22 }, 5 },
           Case{ &o->autoCheckToggle, { 0, 161, 325, 22 }, 5 }, Case{ &o->supportButton, { 0, 116, 325, 22 }, 6 },
           Case{ &o->twitterButton, { 297, 0, 26, 22 }, 7 }, Case{ &o->aboutText, { 0, 34, 325, 311 }, 7 } })
    {
        EXPECT_EQ(c.control->getBounds(), c.bounds) << c.control->getName() << " on page " << c.page;
        EXPECT_EQ(c.control->getParentComponent(), &o->pages[c.page]);
    }
}

TEST_F(SettingsWindow, PagesScaleWithTheWindow)
{
    struct Case
    {
        float scale;
        // Controls are reached through captureless lambdas because a fresh overlay is built inside
        // the loop for each case and none exists when the table is written.
        juce::Component& (*control)(SettingsOverlay&);
        juce::Rectangle<int> bounds;
    };
    using O = SettingsOverlay;
    // Checks the same rounding rule on individual controls. For example, deleteDataButton at 1.25
    // becomes x 269×1.25=336.25→336 and width 26×1.25=32.5→33.
    const Case cases[] = {
        { 1.25f, [](O& o) -> juce::Component& { return o.localDataText; }, { 0, 43, 406, 106 } },
        { 1.25f, [](O& o) -> juce::Component& { return o.exportLabel; }, { 0, 166, 300, 28 } },
        { 1.25f, [](O& o) -> juce::Component& { return o.importButton; }, { 0, 357, 406, 28 } },
        { 1.25f, [](O& o) -> juce::Component& { return o.deleteDataButton; }, { 336, 0, 33, 28 } },
        { 1.25f, [](O& o) -> juce::Component& { return o.autoCheckToggle; }, { 0, 202, 406, 28 } },
        { 1.25f, [](O& o) -> juce::Component& { return o.linearDragToggle; }, { 138, 43, 80, 28 } },
        { 1.5f, [](O& o) -> juce::Component& { return o.logoButton; }, { 0, 0, 39, 38 } },
        { 1.5f, [](O& o) -> juce::Component& { return o.aboutTitleLabel; }, { 48, 1, 361, 33 } },
        { 1.5f, [](O& o) -> juce::Component& { return o.twitterButton; }, { 445, 0, 39, 33 } },
        { 1.5f, [](O& o) -> juce::Component& { return o.aboutText; }, { 0, 51, 487, 464 } },
        { 1.5f, [](O& o) -> juce::Component& { return o.supportButton; }, { 0, 174, 487, 33 } },
        { 1.5f, [](O& o) -> juce::Component& { return o.mouseButtonToggle; }, { 0, 306, 288, 84 } },
        { 1.5f, [](O& o) -> juce::Component& { return o.browseDataButton; }, { 445, 0, 39, 33 } },
    };
    for (const auto& c : cases)
    {
        auto o = make(kAax, c.scale);
        EXPECT_EQ(c.control(*o).getBounds(), c.bounds) << c.scale << " " << c.bounds.toString();
    }
}

TEST_F(SettingsWindow, TheLastPageIsRememberedAndAnUnknownOneFallsBack)
{
    {
        auto o = make(kVst3);
        EXPECT_TRUE(o->isPageShown(SettingsOverlay::slidersPage));
        // Clicking a page button stores its index in the static settingsPageIndex, which the next
        // overlay's constructor reads.
        click(o->pageButtons[SettingsOverlay::helpPage]);
        EXPECT_TRUE(o->isPageShown(SettingsOverlay::helpPage));
        EXPECT_TRUE(o->pageButtons[SettingsOverlay::helpPage].getToggleState());
        EXPECT_FALSE(o->pageButtons[SettingsOverlay::slidersPage].getToggleState());
        // Only the shown page is a child of the page area, so switching pages removes the previous
        // one.
        EXPECT_EQ(o->pageArea.getNumChildComponents(), 1);
    }
    EXPECT_TRUE(make(kVst3)->isPageShown(SettingsOverlay::helpPage));

    // A page another host's window saved, which this one has no button for.
    SettingsOverlay::settingsPageIndex = SettingsOverlay::aaxPage;
    // The AAX page index has no button under VST3, so that window falls back to the sliders page.
    // The AAX window honours the same index, and an out-of-range index such as 42 falls back as
    // well.
    EXPECT_TRUE(make(kVst3)->isPageShown(SettingsOverlay::slidersPage));
    SettingsOverlay::settingsPageIndex = SettingsOverlay::aaxPage;
    EXPECT_TRUE(make(kAax)->isPageShown(SettingsOverlay::aaxPage));
    SettingsOverlay::settingsPageIndex = 42;
    EXPECT_TRUE(make(kAax)->isPageShown(SettingsOverlay::slidersPage));
}

TEST_F(SettingsWindow, ControlsShowTheSettings)
{
    auto& globals = processor->getGlobalParams();
    struct Case
    {
        int sliderMode;
        int sensitivity;
        int checkForUpdate;
        int incrementMode;
        float scale;
        const char* legacyId;
        const char* fps;
        bool linear, velocity, mouse, invert, s100, s125, s150, legacy;
        double frameRate;
    };
    // Rows trace how stored values map to control states. sliderMode 1 selects linear and 0
    // selects velocity. Any nonzero increment mode, even −3, selects the inverted mouse buttons.
    // Only exact scales of 1.0, 1.25 and 1.5 tick a box, so 1.1 ticks none. Only the legacy ID
    // value "1" ticks its toggle; "true" and "yes" do not. fps is clamped to 1..100, so 250→100, 0
    // and −5→1, and " 45fps" reads as 45.
    for (const Case c :
         { Case{ 0, 100, 0, 0, 1.0f, "1", "250", false, true, true, false, true, false, false, true, 100 },
           Case{ 1, 37, 1, 1, 1.25f, "true", "0", true, false, false, true, false, true, false, false, 1 },
           Case{ 1, 200, 0, -3, 1.5f, "yes", "-5", true, false, false, true, false, false, true, false, 1 },
           Case{ 0, 1, 1, 0, 1.1f, "0", "30", false, true, true, false, false, false, false, false, 30 },
           Case{ 0, 1, 1, 0, 1.0f, "", " 45fps", false, true, true, false, true, false, false, false, 45 } })
    {
        globals.getParameter(orv::GlobalParamList::sliderMode).setValue(c.sliderMode, true);
        globals.getParameter(orv::GlobalParamList::mouseSensitivity).setValue(c.sensitivity, true);
        globals.getParameter(orv::GlobalParamList::checkForUpdate).setValue(c.checkForUpdate, true);
        processor->getParamController().setSetting("on_load", "AAX_useLegacyPluginID", c.legacyId);
        processor->getParamController().setSetting("refreshRate", "fps", c.fps);

        auto o = make(kAax);
        // Scale and increment mode come from the caller rather than from stored settings; the
        // remaining states are read from the processor and its controller.
        o->loadInitialStates(*processor, c.scale, c.incrementMode);
        EXPECT_EQ(o->linearDragToggle.getToggleState(), c.linear) << c.sliderMode;
        EXPECT_EQ(o->velocityDragToggle.getToggleState(), c.velocity) << c.sliderMode;
        EXPECT_EQ(o->dragSensitivitySlider.getValue(), c.sensitivity);
        EXPECT_EQ(o->autoCheckToggle.getToggleState(), c.checkForUpdate == 1);
        EXPECT_EQ(o->mouseButtonToggle.getToggleState(), c.mouse) << c.incrementMode;
        EXPECT_EQ(o->invertMouseButtonsToggle.getToggleState(), c.invert) << c.incrementMode;
        EXPECT_EQ(o->scale100Toggle.getToggleState(), c.s100) << c.scale;
        EXPECT_EQ(o->scale125Toggle.getToggleState(), c.s125) << c.scale;
        EXPECT_EQ(o->scale150Toggle.getToggleState(), c.s150) << c.scale;
        EXPECT_EQ(o->legacyIdToggle.getToggleState(), c.legacy) << c.legacyId;
        EXPECT_EQ(o->frameRateSlider.getValue(), c.frameRate) << c.fps;
        // The frame-rate slider shows whole numbers followed by " FPS".
        EXPECT_EQ(o->frameRateSlider.getTextFromValue(o->frameRateSlider.getValue()),
                  juce::String((int) c.frameRate) + " FPS");
        EXPECT_EQ(o->highestQualityToggle.getToggleState(), processor->getAlwaysHighestQuality());
        // Nothing was sent or written by showing the states.
        orvtest::pumpBriefly();
        // loadInitialStates must set states without notifications; otherwise loading would echo
        // change requests back to the editor.
        EXPECT_TRUE(actions.messages.isEmpty());
    }
    // Reading the malformed fps text does not rewrite it; the stored value remains as written.
    EXPECT_EQ(setting("refreshRate", "fps"), " 45fps");
}

TEST_F(SettingsWindow, ProcessingAndAboutTexts)
{
    // The milliseconds are samples/rate×1000 shown to three decimals: 128/48000 gives 2.667 and
    // 4096/96000 gives 42.667. A whole-number rate prints without a fraction, while 44100.5 keeps
    // its fraction.
    EXPECT_EQ(SettingsOverlay::makeLatencyText(128, 48000.0),
              "Plugin Latency: 128 samples (2.667 ms)\n\nI/O Sample-Rate: 48000 Hz");
    EXPECT_EQ(SettingsOverlay::makeLatencyText(0, 44100.5),
              "Plugin Latency: 0 samples (0.000 ms)\n\nI/O Sample-Rate: 44100.5 Hz");
    EXPECT_EQ(SettingsOverlay::makeLatencyText(4096, 96000.0),
              "Plugin Latency: 4096 samples (42.667 ms)\n\nI/O Sample-Rate: 96000 Hz");
    // A host may switch the C library to a locale with a decimal comma; the page keeps its point.
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
        {
            EXPECT_EQ(SettingsOverlay::makeLatencyText(0, 44100.5),
                      "Plugin Latency: 0 samples (0.000 ms)\n\nI/O Sample-Rate: 44100.5 Hz")
                << name;
            break;
        }
    // The C locale is restored so that later tests format numbers with a point.
    std::setlocale(LC_NUMERIC, "C");

    const auto about = SettingsOverlay::makeAboutText(kAax);
    EXPECT_TRUE(about.startsWith("Version: 2.0.6\nBuild date: "));
    const auto lines = juce::StringArray::fromLines(about);
#if defined(__x86_64__)
    // Checked only on x86-64 builds because this line names the architecture.
    EXPECT_EQ(lines[2], "Format:  AAX 64bit (Intel)");
#endif
    EXPECT_TRUE(SettingsOverlay::makeAboutText(kVst3).contains("Format:  VST3"));
    EXPECT_TRUE(SettingsOverlay::makeAboutText(juce::AudioProcessor::wrapperType_LV2).contains("Format:  LV2"));

    // createFor fills the latency, about and title texts from the editor's processor, unlike
    // make(), which leaves them to the caller.
    auto o = SettingsOverlay::createFor(*editor);
    EXPECT_TRUE(o->processingInfoText.getText().startsWith("Plugin Latency: "));
    EXPECT_TRUE(o->aboutText.getText().startsWith("Version: 2.0.6"));
    EXPECT_EQ(o->aboutTitleLabel.getText(), "ORV Tessaly M");
}

TEST_F(SettingsWindow, EachControlSendsItsActionAndWritesItsOwnSettings)
{
    auto o = make(kAax);
    o->loadInitialStates(*processor, 1.0f, 0);
    o->showPage(SettingsOverlay::slidersPage);

    struct Case
    {
        juce::Button* button;
        const char* action;
    };
    // Each of these buttons sends exactly one action. The check-updates button also puts
    // "Searching..." in the status text.
    for (const Case c : { Case{ &o->highestQualityToggle, "changeSettings_useHighestQualityRendering" },
                          Case{ &o->autoCheckToggle, "changeSettings_checkForUpdate" },
                          Case{ &o->checkUpdatesButton, "infoOverlay_checkForUpdate" } })
    {
        const auto sent = click(*c.button);
        ASSERT_EQ(sent.size(), 1) << c.action;
        EXPECT_EQ(sent[0], c.action);
    }
    EXPECT_EQ(o->updateStatusText.getText(), "Searching...");
    // Radio groups report the button turned off too; each report is the same request.
    for (auto* b : { &o->linearDragToggle, &o->velocityDragToggle })
    {
        const auto sent = click(*b);
        ASSERT_FALSE(sent.isEmpty());
        for (const auto& s : sent)
            EXPECT_EQ(s, "changeSettings_sliderMode");
    }
    // Each scale button must end up ticked after its own click, whatever was ticked before.
    for (auto* b : { &o->scale125Toggle, &o->scale150Toggle, &o->scale100Toggle })
    {
        const auto sent = click(*b);
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_TRUE(b->getToggleState());
        for (const auto& s : sent)
            EXPECT_EQ(s, "changeSettings_scale");
    }

    // The two mouse-button controls always disagree.
    for (auto* b :
         { static_cast<juce::Button*>(&o->mouseButtonToggle), static_cast<juce::Button*>(&o->invertMouseButtonsToggle),
           static_cast<juce::Button*>(&o->invertMouseButtonsToggle) })
    {
        EXPECT_EQ(click(*b), juce::StringArray("changeSettings_sliderIncrementMode"));
        EXPECT_NE(o->mouseButtonToggle.getToggleState(), o->invertMouseButtonsToggle.getToggleState());
    }

    actions.messages.clear();
    // The slider notifies synchronously, but the action arrives through the message loop, so the
    // test pumps until it appears, with a limit of 500.
    o->dragSensitivitySlider.setValue(150.0, juce::sendNotificationSync);
    orvtest::pumpUntil([&] { return ! actions.messages.isEmpty(); }, 500);
    EXPECT_EQ(actions.messages, juce::StringArray("changeSettings_mouseSensitivity"));

    for (const auto& [value, text] :
         { std::make_pair(3.0, "3"), std::make_pair(64.0, "64"), std::make_pair(100.0, "100") })
    {
        actions.messages.clear();
        o->frameRateSlider.setValue(value, juce::sendNotificationSync);
        // The setting is written before any pumping, as the integer text "3" rather than "3.0".
        EXPECT_EQ(setting("refreshRate", "fps"), text);
        orvtest::pumpUntil([&] { return ! actions.messages.isEmpty(); }, 500);
        EXPECT_EQ(actions.messages, juce::StringArray("changeSettings_framerate"));
    }
    // A double-click's return value is a change like any other.
    EXPECT_EQ(o->frameRateSlider.getDoubleClickReturnValue(), 25.0);
    EXPECT_EQ(o->dragSensitivitySlider.getDoubleClickReturnValue(), 100.0);
}

TEST_F(SettingsWindow, TheHostOptionsAreWrittenAndAnnounced)
{
    auto o = make(kAax);
    o->showPage(SettingsOverlay::aaxPage);
    struct Case
    {
        juce::ToggleButton* toggle;
        const char* attribute;
        const char* value;
        const char* box;
    };
    // The rows run in order on the same overlay. The first click on the legacy toggle writes "1"
    // and the second writes "0", so the second row depends on the first. These clicks broadcast
    // nothing; they write an on_load attribute and show one message box.
    for (const Case c : { Case{ &o->legacyIdToggle, "AAX_useLegacyPluginID", "1",
                                "Flag updated: Legacy Plugin ID support is now active. Please restart Pro Tools and "
                                "reload the affected session." },
                          Case{ &o->legacyIdToggle, "AAX_useLegacyPluginID", "0",
                                "Flag updated: Legacy Plugin ID support is now inactive. Please restart Pro Tools "
                                "and reload the affected session." },
                          Case{ &o->steppedModeToggle, "AAX_stepped_force_old_behavior", "1",
                                "Flag updated: Old step mode is now active. Please reload the affected session." } })
    {
        services.messageBoxes.clear();
        EXPECT_TRUE(click(*c.toggle).isEmpty());
        EXPECT_EQ(setting("on_load", c.attribute), c.value);
        EXPECT_EQ(services.messageBoxes, juce::StringArray(c.box));
    }
}

TEST_F(SettingsWindow, LinksOpenTheirPagesAndTheMailDraft)
{
    auto o = make(kVst3);
    // Each link button opens exactly one https address and sends no action, so links never reach
    // the editor's action handling.
    for (auto* b : { &o->manualButton, &o->videoTutorialButton, &o->bugReportButton, &o->downloadButton,
                     &o->websiteButton, &o->facebookButton, &o->twitterButton })
    {
        services.openedUrls.clear();
        EXPECT_TRUE(click(*b).isEmpty());
        ASSERT_EQ(services.openedUrls.size(), 1) << b->getButtonText();
        EXPECT_TRUE(services.openedUrls[0].startsWith("https://")) << services.openedUrls[0];
        EXPECT_TRUE(services.openedUrls[0].contains(".invalid/")) << services.openedUrls[0];
    }
    services.openedUrls.clear();
    click(o->supportButton);
    // The support address is a mailto draft whose subject has spaces percent-encoded as %20.
    EXPECT_EQ(
        services.openedUrls,
        juce::StringArray("mailto:support@orvanel.invalid?subject=Technical%20support%20for%20ORV%20Tessaly%20M"));

    // The emblem does nothing.
    services.openedUrls.clear();
    EXPECT_TRUE(click(o->logoButton).isEmpty());
    EXPECT_TRUE(services.openedUrls.isEmpty());
}

//==============================================================================
TEST(UpdateStatus, TextsAndButtons)
{
    // describeUpdateStatus is a pure function, tested without a window. It takes the last error,
    // the latest version, the stored time text, the available flag and the current time, and
    // returns the text plus whether and how the buttons change.
    const juce::int64 t = 1700000000000;
    struct Case
    {
        const char* error;
        const char* version;
        juce::String time;
        bool available;
        juce::int64 elapsed;
        const char* text;
        bool changes, check, download;
    };
    const auto T = juce::String(t);
    // An error wins even when an update is known. An empty version leaves the text empty and the
    // buttons unchanged. An empty time gives "Haven't searched". Elapsed time is rounded to the
    // nearest unit: 499 ms is "a moment", 500 ms is 1 second, and 3599000 ms is 59 minutes. A
    // negative elapsed time reads as "a moment", and days keep counting past a month. Download is
    // enabled only after an error or when an update is available.
    for (const Case& c : { Case{ "http error status: 404", "2.0.6", T, true, 0,
                                 "Can't check update, http error status: 404\n", true, true, true },
                           Case{ "", "", T, false, 0, "", false, true, true },
                           Case{ "", "2.0.6", "", false, 0, "Haven't searched for updates yet", true, true, false },
                           Case{ "", "2.0.7", T, true, 86400000LL * 40,
                                 "A product update is available!\nPlease download version 2.0.7", true, true, true },
                           Case{ "", "2.0.6", T, false, 499,
                                 "Product is up to date.\nSearched for updates just a moment ago.", true, true, false },
                           Case{ "", "2.0.6", T, false, 500,
                                 "Product is up to date.\nSearched for updates 1 second(s) ago.", true, true, false },
                           Case{ "", "2.0.6", T, false, -5000,
                                 "Product is up to date.\nSearched for updates just a moment ago.", true, true, false },
                           Case{ "", "2.0.6", T, false, 3599000,
                                 "Product is up to date.\nSearched for updates 59 minute(s) ago.", true, true, false },
                           Case{ "", "2.0.6", T, false, 3600000,
                                 "Product is up to date.\nSearched for updates 1 hour(s) ago.", true, true, false },
                           Case{ "", "2.0.6", T, false, 86400000LL * 31,
                                 "Product is up to date.\nSearched for updates 31 day(s) ago.", true, true, false } })
    {
        const auto s = SettingsOverlay::describeUpdateStatus(c.error, c.version, c.time, c.available, t + c.elapsed);
        EXPECT_EQ(s.text, c.text) << c.elapsed;
        EXPECT_EQ(s.changesButtons, c.changes) << c.text;
        // Button flags are checked only when the status says it changes the buttons.
        if (c.changes)
        {
            EXPECT_EQ(s.checkEnabled, c.check) << c.text;
            EXPECT_EQ(s.downloadEnabled, c.download) << c.text;
        }
    }
    // A time that is no number counts from 1970.
    EXPECT_TRUE(SettingsOverlay::describeUpdateStatus("", "2.0.6", "soon", false, t).text.contains(" day(s) ago."));
}

TEST_F(SettingsWindow, StoredCheckTimesNoClockCouldWriteStaySane)
{
    auto o = make(kVst3);
    constexpr juce::int64 now = 1700000000000;
    // currentTimeMs is injected so that the elapsed time is fixed.
    o->currentTimeMs = [] { return now; };
    auto& c = processor->getParamController();
    c.setSetting("last_update_check", "version", "2.0.6");
    // Far in the past counts from 1970, as a time that is no number does; far in the future is
    // "just a moment ago", as any time after the clock is.
    const auto sinceEpoch = "Product is up to date.\nSearched for updates "
                            + juce::String((int) ((float) now / 86400000.0f)) + " day(s) ago.";
    const juce::String justNow = "Product is up to date.\nSearched for updates just a moment ago.";
    // Negative or underflowing times read as 0 and so count from 1970. Times that are too large
    // are clamped to a latest stored time after now, which reads as "just a moment ago".
    const std::pair<const char*, juce::String> cases[] = {
        { "-9223372036854775808", sinceEpoch },     { "-1000000000000000000", sinceEpoch },
        { "-99999999999999999999999", sinceEpoch }, { "9223372036854775807", justNow },
        { "1000000000000000000", justNow },         { "99999999999999999999999", justNow },
    };
    for (const auto& [time, text] : cases)
    {
        c.setSetting("last_update_check", "time", time);
        o->showUpdateStatus({});
        EXPECT_EQ(o->updateStatusText.getText(), text) << time;
    }
    // Nor does a clock gone wrong itself.
    for (const auto clock : { std::numeric_limits<juce::int64>::min(), std::numeric_limits<juce::int64>::max() })
        EXPECT_TRUE(SettingsOverlay::describeUpdateStatus("", "2.0.6", "1700000000000", false, clock)
                        .text.startsWith("Product is up to date.\nSearched for updates "));
}

TEST_F(SettingsWindow, TheUpdatesPageFollowsTheSavedCheck)
{
    auto o = make(kVst3);
    // The status stays empty until showUpdateStatus is called.
    EXPECT_TRUE(o->updateStatusText.getText().isEmpty());
    // 7200000 ms is two hours after the stored check time, which gives "2 hour(s)".
    o->currentTimeMs = [] { return (juce::int64) 1700000000000 + 7200000; };
    auto& c = processor->getParamController();
    c.setSetting("last_update_check", "version", "2.0.6");
    c.setSetting("last_update_check", "time", "1700000000000");
    o->showUpdateStatus({});
    EXPECT_EQ(o->updateStatusText.getText(), "Product is up to date.\nSearched for updates 2 hour(s) ago.");
    EXPECT_TRUE(o->checkUpdatesButton.isEnabled());
    EXPECT_FALSE(o->downloadButton.isEnabled());

    // The editor's failure and success reports reach the open window.
    editor->showOverlayDialog(o.release());
    auto* shown = dynamic_cast<SettingsOverlay*>(editor->getDialogOverlay());
    ASSERT_NE(shown, nullptr);
    shown->currentTimeMs = [] { return (juce::int64) 1700000000000 + 7200000; };
    // The status code is set before urlFailed because the failure text quotes the fetch's code.
    editor->getUpdateFetch().statusCode = 503;
    editor->urlFailed(&editor->getUpdateFetch(), "503");
    EXPECT_EQ(shown->updateStatusText.getText(), "Can't check update, http error status: 503\n");
    EXPECT_TRUE(shown->downloadButton.isEnabled());
    // 9.0.0 is newer than the built-in version, so the status changes to an available update.
    editor->urlLoaded(&editor->getUpdateFetch(), "9.0.0");
    EXPECT_EQ(shown->updateStatusText.getText(), "A product update is available!\nPlease download version 9.0.0");
}

TEST_F(SettingsWindow, AnUpdateAddressThatIsNotAskedEndsTheSearchAsFailed)
{
    // Addresses that are not http or https must never be requested. The search ends with status
    // code 0, the check button is enabled again, and no fetch thread runs.
    for (const char* address : { "ftp://updates.example.invalid/", "javascript:alert(1)//" })
    {
        processor->getParamController().setSetting("update_server", "url", address);
        editor->showOverlayDialog(SettingsOverlay::createFor(*editor).release());
        auto* shown = dynamic_cast<SettingsOverlay*>(editor->getDialogOverlay());
        ASSERT_NE(shown, nullptr);
        shown->checkUpdatesButton.triggerClick();
        // The click shows "Searching..."; the refusal must replace it.
        const juce::String failed = "Can't check update, http error status: 0\n";
        // The refusal arrives after "Searching...", so the test pumps until the failure text
        // replaces it.
        EXPECT_TRUE(orvtest::pumpUntil([&] { return shown->updateStatusText.getText() == failed; })) << address;
        EXPECT_TRUE(shown->checkUpdatesButton.isEnabled());
        EXPECT_TRUE(services.requestedUrls.isEmpty());
        EXPECT_FALSE(editor->getUpdateFetch().isThreadRunning());
    }
}

TEST_F(SettingsWindow, TheUpdateMarkerFollowsTheEditorsFlag)
{
    // The marker's visibility is decided when the overlay is created, from whether the stored
    // latest version is newer than the built-in 2.0.6.
    processor->getParamController().setSetting("last_update_check", "version", "99.0.0");
    EXPECT_TRUE(SettingsOverlay::createFor(*editor)->updateMarker.isVisible());
    processor->getParamController().setSetting("last_update_check", "version", "2.0.6");
    EXPECT_FALSE(SettingsOverlay::createFor(*editor)->updateMarker.isVisible());
}
} // namespace
