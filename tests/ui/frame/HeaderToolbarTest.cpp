/*
 * Tests the editor's header by building a fresh HeaderWindow per test and calling the editor's
 * handlers directly (buttonClicked, comboBoxChanged, keyPressed, menuItemChosen, applyStateText,
 * timerTick) rather than through real clicks. Results are read from three places: the
 * ParamController, the HostRecorder's list of calls, and the recording platform services'
 * clipboard and opened URLs. The Header fixture deletes the settings files before and after each
 * test, so settings written by one test are not read by the next. Tests that need real desktop
 * windows leave early when no display is present.
 */
#include "common/TestEnvironment.h"
#include "params/EqualiserParameters.h"
#include "ui/frame/HeaderTestSupport.h"
#include "ui/frame/StateText.h"
#include "ui/frame/help/DynamicHelpOverlay.h"

namespace
{
using namespace orvtest;

// The one parameter every edit here touches: the gain of band 2. All values are normalised, 0 to
// 1.
constexpr int kGain = orv::EqParam::bandIndex(2, orv::EqParam::bandGain);

// One edit as the window makes it: a gesture, so it is one undo step.
void editGain(orv::ParamController& controller, float normalised)
{
    controller.beginGesture(kGain);
    controller.setParameterNormalised(kGain, normalised);
    controller.endGesture(kGain);
}

// Reads back the normalised value, so it compares directly with the numbers passed to editGain.
float gainOf(orv::ParamController& controller)
{
    return controller.getManager().getParameter(kGain).getNormalisedValue();
}

//==============================================================================
TEST_F(Header, UndoRedoAndPresetSteppingTellTheHostOnlyWhenSomethingChanged)
{
    HeaderWindow w;
    auto& e = *w.editor;

    // Nothing to undo, no preset above the first: the host hears nothing.
    while (w.controller().undo())
    {
    }
    // Undoing everything must leave preset 0 current, so preset-up has no preset above it to move
    // to.
    ASSERT_EQ(w.controller().getManager().currentPreset, 0);
    // Pending parameter changes are flushed and the record cleared, so only calls caused by the
    // clicks below are counted.
    w.processor->sendChangedParametersToHost();
    w.host.calls.clear();
    for (auto* button : { &e.undoButton, &e.presetUpButton })
    {
        e.buttonClicked(button);
        EXPECT_TRUE(w.host.calls.empty()) << button->getButtonText();
    }

    // Gives the undo button something to undo. The flush and clear leave only the undo's own calls
    // in the record.
    editGain(w.controller(), 0.8f);
    w.processor->sendChangedParametersToHost();
    w.host.calls.clear();
    e.buttonClicked(&e.undoButton);
    ASSERT_FALSE(w.host.calls.empty());
    // Values first, then the display refresh, exactly once.
    EXPECT_EQ(w.host.calls.back(), "state");
    EXPECT_TRUE(w.host.sawParameters());
    EXPECT_EQ(w.host.stateCalls(), 1);

    w.host.calls.clear();
    e.buttonClicked(&e.redoButton);
    // Redo restores 0.8 and again ends with the display refresh.
    EXPECT_FLOAT_EQ(gainOf(w.controller()), 0.8f);
    EXPECT_EQ(w.host.calls.back(), "state");

    w.host.calls.clear();
    // Preset-down moves from index 0 to index 1, sending one refresh.
    e.buttonClicked(&e.presetDownButton);
    EXPECT_EQ(w.host.stateCalls(), 1);
    EXPECT_EQ(w.controller().getManager().currentPreset, 1);
}

TEST_F(Header, StateButtonsSwitchAndCopyWithoutEverRefreshingTheHostDisplay)
{
    HeaderWindow w;
    auto& e = *w.editor;
    auto& manager = w.controller().getManager();
    // The edit and the clear come before any switching, so every call counted below comes from the
    // state buttons.
    editGain(w.controller(), 0.7f);
    w.host.calls.clear();

    // Clicking stateAButton sets bActive; clicking stateBButton clears it, as the expectations
    // below show.
    e.buttonClicked(&e.stateAButton);
    EXPECT_TRUE(manager.bActive);
    editGain(w.controller(), 0.2f);
    e.buttonClicked(&e.copyBToAButton);
    e.buttonClicked(&e.stateBButton);
    EXPECT_FALSE(manager.bActive);
    // The 0.2 edit was made while bActive was set; after copyBToA and the switch with bActive
    // cleared, the gain still reads 0.2.
    EXPECT_FLOAT_EQ(gainOf(w.controller()), 0.2f) << "B was copied over A";
    e.buttonClicked(&e.copyAToBButton);

    // The switches and copies send values to the host but never a display refresh.
    EXPECT_TRUE(w.host.sawParameters());
    EXPECT_EQ(w.host.stateCalls(), 0);

    // The tick shows the button of the active state only.
    e.buttonClicked(&e.stateAButton);
    // Visibility is only updated by the tick. With bActive set, stateBButton and copyBToAButton
    // show while their A counterparts hide.
    e.timerTick();
    EXPECT_TRUE(e.stateBButton.isVisible());
    EXPECT_FALSE(e.stateAButton.isVisible());
    EXPECT_TRUE(e.copyBToAButton.isVisible());
    EXPECT_FALSE(e.copyAToBButton.isVisible());
}

TEST_F(Header, PresetBoxLoadsTheChosenPresetAndProductPageOpensInTheBrowser)
{
    HeaderWindow w;
    auto& e = *w.editor;
    // Combo id 3 loads preset index 2, so ids run one above the preset index.
    e.presetBox.setSelectedId(3, juce::dontSendNotification);
    e.comboBoxChanged(&e.presetBox);
    EXPECT_EQ(w.controller().getManager().currentPreset, 2);
    EXPECT_EQ(w.host.stateCalls(), 1);

    w.host.calls.clear();
    // Id 0 (no selection) and a combo box that is not the preset box must both leave the host
    // unheard.
    e.presetBox.setSelectedId(0, juce::dontSendNotification);
    e.comboBoxChanged(&e.presetBox);
    juce::ComboBox other;
    e.comboBoxChanged(&other);
    EXPECT_TRUE(w.host.calls.empty());

    // The page opens through the recording platform services, which log exactly one URL,
    // kProductPageUrl.
    e.buttonClicked(&e.productPageButton);
    ASSERT_EQ(w.desktop.openedUrls.size(), 1);
    EXPECT_EQ(w.desktop.openedUrls[0], orv::OrvanelEditor::kProductPageUrl);
}

TEST_F(Header, HelpButtonBuildsOneLayerAndRemovesItAgain)
{
    if (! haveDisplay())
        ORV_LEAVE_WITHOUT_DISPLAY("the help bubble is a desktop window");
    HeaderWindow w;
    auto& e = *w.editor;
    // The toggle is set without notification and the handler is then called directly, so
    // buttonClicked acts on the toggle state it reads.
    e.helpButton.setToggleState(true, juce::dontSendNotification);
    e.buttonClicked(&e.helpButton);
    // The layer must be a DynamicHelpOverlay that is a child of the editor and covers its whole
    // area, and the tooltip window is disabled while it is open.
    ASSERT_NE(dynamic_cast<orv::DynamicHelpOverlay*>(e.getHelpOverlay()), nullptr);
    EXPECT_EQ(e.getHelpOverlay()->getParentComponent(), &e);
    EXPECT_EQ(e.getHelpOverlay()->getBounds(), e.getLocalBounds());
    EXPECT_FALSE(e.tooltipWindow.isEnabled());

    e.helpButton.setToggleState(false, juce::dontSendNotification);
    e.buttonClicked(&e.helpButton);
    EXPECT_EQ(e.getHelpOverlay(), nullptr);
    EXPECT_TRUE(e.tooltipWindow.isEnabled());
    // helpLayersBuilt counts createHelpLayer calls. One open and one close must build exactly one
    // layer, not a second one on closing.
    EXPECT_EQ(e.helpLayersBuilt, 1);
}

// While the help is open its bubbles are the only tips: an ordinary tooltip on the screen goes
// as the help opens, none shows while it is open, and they come back when it closes.
TEST_F(Header, NoTooltipShowsWhileTheHelpIsOpen)
{
    if (! haveDisplay())
        ORV_LEAVE_WITHOUT_DISPLAY("tooltips are desktop windows");
    HeaderWindow w;
    auto& e = w.showOnScreen();
    e.toFront(true);
    // Waits until the window's peer exists and has focus before any pointer is moved.
    ASSERT_TRUE(pumpUntil([&] { return e.getPeer() != nullptr && e.getPeer()->isFocused(); }));
    for (int i = 0; i < 4; ++i)
        e.timerTick(); // the start-up curtain, which covers the buttons, lifts
    auto& desktop = juce::Desktop::getInstance();
    // Polls the message loop for up to ms milliseconds until the editor's tooltip window becomes
    // visible.
    const auto tooltipWithin = [&](int ms) { return pumpUntil([&] { return e.tooltipWindow.isVisible(); }, ms); };
    // The pointer comes to rest on a button, and the window hears of it as from the display.
    const auto rest = [&](juce::Button& b) {
        const auto centre = b.getScreenBounds().getCentre();
        desktop.setMousePosition(centre);
        // The screen centre is converted to editor coordinates, because the peer takes positions
        // local to the window.
        e.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                      e.getLocalPoint(nullptr, centre).toFloat(), {},
                                      juce::MouseInputSource::defaultPressure,
                                      juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        return tooltipWithin(2500);
    };
    ASSERT_FALSE(e.copyAToBButton.getTooltip().isEmpty());
    ASSERT_FALSE(e.copyBToAButton.getTooltip().isEmpty());
    // A tooltip must show first; otherwise the later checks that it hides would pass for nothing.
    ASSERT_TRUE(rest(e.copyAToBButton)) << "the window shows no tooltip to hide";

    e.helpButton.setToggleState(true, juce::dontSendNotification);
    e.buttonClicked(&e.helpButton);
    EXPECT_FALSE(e.tooltipWindow.isVisible()) << "the tooltip stays over the help";
    // In help mode neither button shows a tooltip within 2.5 seconds.
    EXPECT_FALSE(rest(e.copyBToAButton)) << "a tooltip shows in help mode";
    EXPECT_FALSE(rest(e.copyAToBButton)) << "a tooltip shows in help mode";

    e.helpButton.setToggleState(false, juce::dontSendNotification);
    e.buttonClicked(&e.helpButton);
    // After closing the help, tooltips show again on the other button.
    EXPECT_TRUE(rest(e.copyBToAButton)) << "the tooltips stay off after the help";
    e.removeFromDesktop();
}

TEST_F(Header, CommandCAndCommandVReachTheStateClipboard)
{
    HeaderWindow w;
    auto& e = *w.editor;
    using MK = juce::ModifierKeys;
    struct Case
    {
        int key;
        int mods;
        bool handled;
    };
    // Command-C is handled with or without shift, but not bare or with alt. Command-V is handled,
    // command-X is not.
    const Case cases[] = {
        { 'C', MK::commandModifier, true },
        { 'C', MK::commandModifier | MK::shiftModifier, true },
        { 'C', 0, false },
        { 'C', MK::altModifier, false },
        { 'V', MK::commandModifier, true },
        { 'X', MK::commandModifier, false },
    };
    for (const auto& c : cases)
    {
        // Reset before each key, so an unhandled C must leave text without the state prefix.
        w.desktop.clipboard = "untouched";
        const bool handled = e.keyPressed(juce::KeyPress(c.key, MK(c.mods), 0), &e);
        EXPECT_EQ(handled, c.handled) << (char) c.key << " " << c.mods;
        if (c.key == 'C')
        {
            // Only C writes the clipboard; V reads it, so the clipboard is checked for C alone.
            EXPECT_EQ(w.desktop.clipboard.startsWith("<ORVTessalyM "), c.handled);
        }
    }
}

//==============================================================================
struct MenuItem
{
    int id;
    juce::String text;
    bool enabled, ticked, header;
};

// Flattens a popup menu into a list, skipping separators and keeping section headers flagged.
std::vector<MenuItem> readMenu(const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;
        items.push_back({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader });
    }
    return items;
}

TEST_F(Header, ContextMenuOffersScaleInstanceAndClipboardAfterTheProductItems)
{
    HeaderWindow w;
    auto& e = *w.editor;
    // The instance name shows as item 99, "Instance: Bass (2)".
    w.processor->setInstanceName("Bass (2)", false);
    // A scale of 1.25 must tick item 21 and no other.
    e.setGuiScale(1.25f);

    juce::PopupMenu productItems;
    productItems.addItem(300, "Product item");
    const auto items = readMenu(e.buildContextMenu(productItems));
    // Expected order: the product's own items first, then the scale header (id 0), scales 20–22
    // for 100%, 125% and 150%, the instance item 99, then clipboard items 5, 6 and 7.
    const std::vector<std::tuple<int, const char*, bool>> expected = {
        { 300, "Product item", false },
        { 0, "User Interface Scale", false },
        { 20, "100%", false },
        { 21, "125%", true },
        { 22, "150%", false },
        { 99, "Instance: Bass (2)", false },
        { 5, "Copy State (Cmd+C)", false },
        { 6, "Paste State (Cmd+V)", false },
        { 7, "Share State...", false },
    };
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ(items[i].id, std::get<0>(expected[i])) << i;
        EXPECT_EQ(items[i].text, std::get<1>(expected[i])) << i;
        EXPECT_EQ(items[i].ticked, std::get<2>(expected[i])) << i;
        // Every item but a section header must be enabled.
        EXPECT_TRUE(items[i].enabled || items[i].header) << i;
    }

    // Id 22 sets the scale to 1.5, and a rebuilt menu then ticks only id 22.
    e.menuItemChosen(22);
    EXPECT_EQ(e.getGuiScale(), 1.5f);
    for (const auto& item : readMenu(e.buildContextMenu({})))
        EXPECT_EQ(item.ticked, item.id == 22) << item.text;

    // A dismissed menu or an unknown id does nothing.
    for (int id : { 0, 10, 23, 98 })
        e.menuItemChosen(id);
    // Ids 0, 10, 23 and 98 sit beside the known ones. None of them changes the scale or opens a
    // dialog.
    EXPECT_EQ(e.getGuiScale(), 1.5f);
    EXPECT_EQ(e.getDialog(), nullptr);
}

TEST_F(Header, ChoosingAScaleReachesASecondOpenWindowOnItsNextTick)
{
    HeaderWindow first, second;
    // The first window's choice must not reach the second at once, only when the second runs its
    // own timerTick.
    first.editor->menuItemChosen(22);
    EXPECT_EQ(second.editor->getGuiScale(), 1.0f);
    second.editor->timerTick();
    EXPECT_EQ(second.editor->getGuiScale(), 1.5f);
    // At scale 1.5 the second window's header is 42 high.
    EXPECT_EQ(second.editor->getHeaderHeight(), 42);
}

//==============================================================================
TEST_F(Header, CopiedStateIsOneLineThatPastesBackAsOneUndoStep)
{
    HeaderWindow w;
    auto& e = *w.editor;
    editGain(w.controller(), 0.75f);
    // Preset to other text, so the check below sees copy (id 5) overwrite it.
    w.desktop.clipboard = "<something else/>";
    e.menuItemChosen(5);

    const auto text = w.desktop.clipboard;
    // The copied state is one self-closing element with no line breaks and no XML declaration.
    EXPECT_TRUE(text.startsWith("<ORVTessalyM ")) << text;
    EXPECT_TRUE(text.endsWith("/>"));
    EXPECT_FALSE(text.containsAnyOf("\r\n"));
    EXPECT_FALSE(text.contains("<?xml"));
    // Read back by an independent reader: one element, the gain as its text.
    auto parsed = juce::parseXML(text);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->getNumChildElements(), 0);
    const auto gainId = w.controller().getManager().getParameter(kGain).getId();
    EXPECT_TRUE(parsed->hasAttribute(gainId));

    editGain(w.controller(), 0.1f);
    const int undoBefore = w.controller().getHistoryTexts().undoCount;
    w.host.calls.clear();
    // Paste (id 6) brings back 0.75 as exactly one new undo entry, ends with a display refresh,
    // and a single undo returns the gain to 0.1.
    e.menuItemChosen(6);
    EXPECT_FLOAT_EQ(gainOf(w.controller()), 0.75f);
    EXPECT_EQ(w.controller().getHistoryTexts().undoCount, undoBefore + 1);
    EXPECT_EQ(w.host.calls.back(), "state");
    w.controller().undo();
    EXPECT_FLOAT_EQ(gainOf(w.controller()), 0.1f);
}

TEST_F(Header, PastedTextThatIsNoStateChangesNothing)
{
    HeaderWindow w;
    auto& e = *w.editor;
    editGain(w.controller(), 0.3f);
    const auto gainId = w.controller().getManager().getParameter(kGain).getId();
    // The texts are: empty, prose, a truncated tag, another product's tag, a tag with no
    // attributes, one with only an unknown attribute, a DTD-defined entity, a child element, and a
    // 300 KiB number.
    const juce::String texts[] = {
        "",
        "just some prose",
        "<ORVTessalyM",
        "<OtherProduct " + gainId + "=\"0\"/>",
        "<ORVTessalyM/>",
        "<ORVTessalyM unknown=\"1\"/>",
        "<!DOCTYPE x [<!ENTITY e \"0\">]><ORVTessalyM " + gainId + "=\"&e;\"/>",
        "<ORVTessalyM " + gainId + "=\"1\"><child/></ORVTessalyM>",
        "<ORVTessalyM " + gainId + "=\"" + juce::String::repeatedString("9", 300 * 1024) + "\"/>",
    };
    const int undoBefore = w.controller().getHistoryTexts().undoCount;
    const int presetBefore = w.controller().getManager().currentPreset;
    w.host.calls.clear();
    for (const auto& text : texts)
    {
        w.desktop.clipboard = text;
        // The key reports handled even when the paste changes nothing.
        EXPECT_TRUE(e.keyPressed(juce::KeyPress('V', juce::ModifierKeys::commandModifier, 0), &e));
        EXPECT_FLOAT_EQ(gainOf(w.controller()), 0.3f) << text.substring(0, 80);
    }
    // Rejected pastes add no undo entry, change no preset and send the host nothing.
    EXPECT_EQ(w.controller().getHistoryTexts().undoCount, undoBefore);
    EXPECT_EQ(w.controller().getManager().currentPreset, presetBefore);
    EXPECT_TRUE(w.host.calls.empty());
}

TEST_F(Header, PastedBytesThatAreNoUtf8ChangeNothing)
{
    HeaderWindow w;
    auto& e = *w.editor;
    editGain(w.controller(), 0.3f);
    const auto gainId = w.controller().getManager().getParameter(kGain).getId();
    // The clipboard hands over its bytes unchecked, as the framework's own clipboard does.
    juce::MemoryBlock fixture;
    ASSERT_TRUE(juce::File(ORV_TEST_DATA_DIR)
                    .getChildFile("untrusted/window/clipboard-lone-utf8-lead-byte.txt")
                    .loadFileAsData(fixture));
    // A valid state that would set the gain to 0.9.
    const auto state = "<ORVTessalyM " + gainId + "=\"0.9\"/>";
    // Each byte count adds 2: one for the space and one for the stray byte placed after or before
    // the state.
    const juce::String texts[] = {
        juce::String::fromUTF8(static_cast<const char*>(fixture.getData()), int(fixture.getSize())),
        juce::String::fromUTF8((state + " \xcc").toRawUTF8(), int(state.getNumBytesAsUTF8()) + 2),
        juce::String::fromUTF8(("\xf0 " + state).toRawUTF8(), int(state.getNumBytesAsUTF8()) + 2),
    };
    const int undoBefore = w.controller().getHistoryTexts().undoCount;
    w.host.calls.clear();
    for (const auto& text : texts)
    {
        w.desktop.clipboard = text;
        EXPECT_TRUE(e.keyPressed(juce::KeyPress('V', juce::ModifierKeys::commandModifier, 0), &e));
        EXPECT_FLOAT_EQ(gainOf(w.controller()), 0.3f);
    }
    EXPECT_EQ(w.controller().getHistoryTexts().undoCount, undoBefore);
    EXPECT_TRUE(w.host.calls.empty());

    // The same state as clean text is applied.
    w.desktop.clipboard = state;
    e.keyPressed(juce::KeyPress('V', juce::ModifierKeys::commandModifier, 0), &e);
    // The same state, with nothing added, moves the gain away from 0.3.
    EXPECT_NE(gainOf(w.controller()), 0.3f);
}

TEST_F(Header, APresetNameInPastedTextCreatesAPresetOnlyUnderTheNameRules)
{
    HeaderWindow w;
    auto& e = *w.editor;
    editGain(w.controller(), 0.6f);
    const auto state = orv::StateText::make(w.controller());
    const auto factoryName = w.controller().getPresetName(1);
    const auto withName = [&](const juce::String& name) {
        // Inserts _preset_name right after the tag name: fromFirstOccurrenceOf keeps the text from
        // the first space onward, space included. For example, "<ORVTessalyM a=\"1\"/>" becomes
        // "<ORVTessalyM _preset_name=\"X\" a=\"1\"/>".
        return "<ORVTessalyM _preset_name=\"" + name + "\"" + state.fromFirstOccurrenceOf(" ", true, false);
    };

    struct Case
    {
        juce::String name;
        bool creates;
    };
    // Rejected names: a trimmed repeat, a factory name in other case, empty, blank, one with a
    // slash, and 33 characters. A 32-character name is accepted.
    const Case cases[] = {
        { "Shared Mix", true },
        { "  Shared Mix  ", false },          // the same name again, once trimmed
        { factoryName.toUpperCase(), false }, // a factory name in other letter case
        { "", false },
        { "   ", false },
        { "Slash/Name", false },
        { juce::String::repeatedString("a", 33), false },
        { juce::String::repeatedString("b", 32), true },
    };
    for (const auto& c : cases)
    {
        const bool existedBefore = w.controller().presetNameExists(c.name.trim(), true);
        e.applyStateText(withName(c.name));
        // The state is applied whether or not a preset is created.
        EXPECT_FLOAT_EQ(gainOf(w.controller()), 0.6f) << "the state is applied either way";
        if (c.creates)
        {
            EXPECT_FALSE(existedBefore);
            EXPECT_TRUE(w.controller().presetNameExists(c.name.trim(), false)) << c.name;
            // A created preset becomes the current one, stored under the trimmed name.
            const int current = w.controller().getManager().currentPreset;
            EXPECT_EQ(w.controller().getPresetName(current), c.name.trim());
        }
    }
    // Only the two good names became presets.
    int userPresets = 0;
    auto& manager = w.controller().getManager();
    // Slots from factoryPresetCount upward are the user slots. Two are loaded: "Shared Mix" and
    // the 32 b's.
    for (int i = manager.factoryPresetCount; i < (int) manager.presetSlots.size(); ++i)
        userPresets += manager.presetSlots[(size_t) i].loaded ? 1 : 0;
    EXPECT_EQ(userPresets, 2);
}
} // namespace
