/*
 * Drives ComboSlider, PresetComboBox and BetterTextEditor with synthetic mouse, wheel and key
 * events, then checks the selected item, whether a popup is open, what the management menu offers
 * and which listener calls arrive. Most tests call a control's handlers directly on a component
 * that is never shown. Tests that need a real window first ask haveDisplay and leave through
 * ORV_LEAVE_WITHOUT_DISPLAY when there is none. Effects that arrive later, such as listener calls,
 * menu results and focus callbacks, are awaited with orvtest::pumpUntil before they are checked.
 */
#include "common/TestEnvironment.h"
#include "ui/DesktopEvents.h"
#include "ui/controls/SyntheticMouse.h"
#include "ui/controls/BetterTextEditor.h"
#include "ui/controls/ComboSlider.h"
#include "ui/controls/PresetComboBox.h"

#include <gtest/gtest.h>

namespace
{
using orv::ComboSlider;
using orv::PresetComboBox;
using orvtest::mouseEventAt;

using orvtest::haveDisplay;

// Fixture: a combo of three items with ids 1 to 3 and the middle one selected, so a test can step
// both up and down from the start.
struct ThreeItemCombo
{
    ThreeItemCombo()
    {
        combo.addItemList({ "one", "two", "three" }, 1);
        combo.setBounds(0, 0, 80, 20);
        // Selecting without notification keeps a change message from being queued before a test
        // adds its listener; the listener test expects zero calls until its own wheel step.
        combo.setSelectedId(2, juce::dontSendNotification);
    }

    // Builds an event at x 10 and the given y with (10, 10) as the trailing point; with the press
    // at y 10, a drag to y 61 is 51 pixels below it, the first distance that steps.
    juce::MouseEvent at(float y, juce::ModifierKeys mods = orvtest::leftButton(), bool dragged = false)
    {
        return mouseEventAt(combo, { 10.0f, y }, mods, 1, dragged, { 10.0f, 10.0f });
    }

    ComboSlider combo;
};

TEST(ComboSlider, DraggingStepsOneItemPer51PixelsAndTheReleaseOpensNothing)
{
    ThreeItemCombo c;
    c.combo.mouseDown(c.at(10));
    c.combo.mouseDrag(c.at(60, orvtest::leftButton(), true));
    EXPECT_EQ(c.combo.getSelectedId(), 2) << "50 pixels are not a step";
    // 51 pixels below the press: one step, from id 2 to id 3.
    c.combo.mouseDrag(c.at(61, orvtest::leftButton(), true));
    EXPECT_EQ(c.combo.getSelectedId(), 3);
    // Already on the last item, so no further step happens; the step reference stays at y 61,
    // where the last step was taken.
    c.combo.mouseDrag(c.at(130, orvtest::leftButton(), true));
    EXPECT_EQ(c.combo.getSelectedId(), 3) << "the last item is the end";
    // Back up 51 pixels from the point of the last step.
    c.combo.mouseDrag(c.at(11, orvtest::leftButton(), true));
    EXPECT_EQ(c.combo.getSelectedId(), 3);
    // From y 61 up to y 10 is 51 pixels: one step back to id 2.
    c.combo.mouseDrag(c.at(10, orvtest::leftButton(), true));
    EXPECT_EQ(c.combo.getSelectedId(), 2);
    // Releasing after a drag opens no list, unlike the plain click in the later test.
    c.combo.mouseUp(c.at(10, juce::ModifierKeys(), true));
    EXPECT_FALSE(c.combo.isPopupActive());
}

TEST(ComboSlider, DragDownFromNothingSelectsTheFirstItem)
{
    ThreeItemCombo c;
    // Id 0 means nothing is selected; a 51-pixel drag down from there lands on id 1.
    c.combo.setSelectedId(0, juce::dontSendNotification);
    c.combo.mouseDown(c.at(10));
    c.combo.mouseDrag(c.at(61, orvtest::leftButton(), true));
    EXPECT_EQ(c.combo.getSelectedId(), 1);
}

TEST(ComboSlider, AltClickSelectsTheDefaultItemAndOpensNothing)
{
    ThreeItemCombo c;
    // A fourth item makes index 2 an inner item, so the test tells a zero-based index from a
    // one-based id: index 2 is "three", which has id 3.
    c.combo.addItem("four", 4);
    c.combo.defaultItemIndex = 2;
    const auto alt = orvtest::leftButton(juce::ModifierKeys::altModifier);
    c.combo.mouseDown(c.at(10, alt));
    EXPECT_EQ(c.combo.getSelectedId(), 3) << "the item at index 2";
    c.combo.mouseUp(c.at(10, juce::ModifierKeys(juce::ModifierKeys::altModifier)));
    EXPECT_FALSE(c.combo.isPopupActive());

    // Index 9 is past the four items, so the alt-click leaves the box with no selection (id 0).
    c.combo.defaultItemIndex = 9;
    c.combo.mouseDown(c.at(10, alt));
    EXPECT_EQ(c.combo.getSelectedId(), 0) << "an index out of range deselects";
}

TEST(ComboSlider, PlainClickOpensTheListOnReleaseAndTheClosingClickDoesNotReopenIt)
{
    ThreeItemCombo c;
    c.combo.mouseDown(c.at(10));
    EXPECT_FALSE(c.combo.isPopupActive()) << "not on the press";
    c.combo.mouseUp(c.at(10, juce::ModifierKeys()));
    EXPECT_TRUE(c.combo.isPopupActive());
    EXPECT_TRUE(c.combo.popupShown);
    c.combo.hidePopup();

    // The click that closed the list: its release must not open it again.
    c.combo.mouseDown(c.at(10));
    // Sets the flag by hand as if this press had closed a shown list; the release must then clear
    // the flag instead of opening the list.
    c.combo.popupShown = true;
    c.combo.mouseUp(c.at(10, juce::ModifierKeys()));
    EXPECT_FALSE(c.combo.isPopupActive());
    EXPECT_FALSE(c.combo.popupShown);

    // A right click's release runs the framework's press handling, which opens nothing for it.
    c.combo.mouseDown(c.at(10, orvtest::rightButton()));
    c.combo.mouseUp(c.at(10, orvtest::rightButton()));
    EXPECT_FALSE(c.combo.isPopupActive());
}

TEST(ComboSlider, WheelStepsOneItemWithoutWrappingAndTrackpadDoesNothing)
{
    ThreeItemCombo c;
    // Sends one wheel event at y 10: a dy below zero is a notch down, smooth marks a trackpad
    // gesture and reversed flips the direction.
    auto wheel = [&](float dy, bool smooth = false, bool reversed = false) {
        c.combo.mouseWheelMove(c.at(10, juce::ModifierKeys()), orvtest::wheelNotch(dy, smooth, reversed));
    };
    wheel(-1.0f);
    EXPECT_EQ(c.combo.getSelectedId(), 3) << "a notch down selects the next item";
    // A second notch down stays on id 3: the end does not wrap round to id 1.
    wheel(-1.0f);
    EXPECT_EQ(c.combo.getSelectedId(), 3);
    wheel(0.5f, true);
    EXPECT_EQ(c.combo.getSelectedId(), 3) << "trackpad";
    wheel(1.0f);
    EXPECT_EQ(c.combo.getSelectedId(), 2);
    // dy 1 with the reversed flag counts as a notch down, so the box moves from id 2 back to id 3.
    wheel(1.0f, false, true);
    EXPECT_EQ(c.combo.getSelectedId(), 3) << "reversed wheel";

    // The copy the framework hands over as the text label's listener does not count.
    juce::Label label;
    // The event's component is the label, not the combo, so the wheel step is ignored and id 3
    // stays.
    const auto fromLabel = mouseEventAt(label, { 1, 1 }, juce::ModifierKeys());
    c.combo.mouseWheelMove(fromLabel, orvtest::wheelNotch(1.0f));
    EXPECT_EQ(c.combo.getSelectedId(), 3);

    c.combo.setEnabled(false);
    wheel(1.0f);
    EXPECT_EQ(c.combo.getSelectedId(), 3) << "disabled";
}

TEST(ComboSlider, ListenersHearOfChangesAsynchronously)
{
    struct Listener : juce::ComboBox::Listener
    {
        int calls = 0;
        void comboBoxChanged(juce::ComboBox*) override { ++calls; }
    } listener;
    ThreeItemCombo c;
    c.combo.addListener(&listener);
    c.combo.mouseWheelMove(c.at(10, juce::ModifierKeys()), orvtest::wheelNotch(-1.0f));
    // The wheel changed the selection at once, but the listener has not been called yet; only
    // pumping the message loop delivers its single call.
    EXPECT_EQ(listener.calls, 0);
    EXPECT_TRUE(orvtest::pumpUntil([&] { return listener.calls == 1; }));
    c.combo.removeListener(&listener);
}

//==============================================================================
struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled;
    bool separator;
};

std::vector<MenuEntry> entriesOf(const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    // Walks the menu's items in order; separators come through as entries with their separator
    // flag set.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back({ item.itemID, item.text, item.isEnabled, item.isSeparator });
        // No entry in the management menu carries a tick.
        EXPECT_FALSE(item.isTicked);
    }
    return entries;
}

TEST(PresetComboBox, ManagementMenuFollowsTheFiveFlags)
{
    // A fresh box: a factory preset, unchanged, no user preset saved, no saved default.
    PresetComboBox box;
    const auto factory = entriesOf(box.createManagementMenu());
    // Ids 1 to 9 are the menu's actions and separators have id 0; in a fresh box, reset, the two
    // user-slot items and reverting the default are disabled.
    const std::vector<MenuEntry> expected = {
        { 1, "Reset to Original State", false, false },
        { 0, "", true, true },
        { 2, "Save As New Global User Preset...", true, false },
        { 3, "Overwrite/Rename Selected User Preset...", false, false },
        { 4, "Delete Selected User Preset", false, false },
        { 0, "", true, true },
        { 8, "Save As Default State", true, false },
        { 9, "Revert Default State To Factory Setting", false, false },
        { 0, "", true, true },
        { 5, "Copy State (Cmd+C)", true, false },
        { 6, "Paste State (Cmd+V)", true, false },
        { 7, "Share State...", true, false },
    };
    ASSERT_EQ(factory.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(factory[i].separator, expected[i].separator);
        // Separators are compared by their flag only; their id and text carry nothing.
        if (! expected[i].separator)
        {
            EXPECT_EQ(factory[i].id, expected[i].id);
            EXPECT_EQ(factory[i].text, expected[i].text);
            EXPECT_EQ(factory[i].enabled, expected[i].enabled);
        }
    }

    // Each flag enables exactly one item; one flag is raised at a time and lowered again, so every
    // case starts from the fresh state.
    struct Case
    {
        const char* what;
        bool* flag;
        int id;
    };
    const Case cases[] = {
        { "changed", &box.canReset, 1 },
        { "user slot", &box.userSlotSelected, 3 },
        { "filled user slot", &box.canDeleteUserPreset, 4 },
        { "saved default", &box.canRevertDefault, 9 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        *c.flag = true;
        for (const auto& e : entriesOf(box.createManagementMenu()))
            if (e.id == c.id)
            {
                EXPECT_TRUE(e.enabled);
            }
        *c.flag = false;
    }

    // Saving is offered whatever the user-slot flag says: a fresh install must save its first.
    for (const bool slots : { false, true })
    {
        box.hasUserSlots = slots;
        const auto entries = entriesOf(box.createManagementMenu());
        ASSERT_EQ(entries.size(), expected.size());
        // Position 2 in the list, after reset and a separator, is the save item with id 2.
        EXPECT_EQ(entries[2].id, 2);
        EXPECT_TRUE(entries[2].enabled);
    }
}

TEST(PresetComboBox, ScaleReachesTheMenuLookOnLayout)
{
    PresetComboBox box;
    box.setBounds(0, 0, 100, 20);
    // The scale is set after the bounds; the test checks that it reaches the look-and-feel the
    // context menu uses.
    box.setScale(1.5f);
    EXPECT_FLOAT_EQ(box.contextMenuLookAndFeel.scale, 1.5f);
}

// The result function the editor base would install: records what it was given.
int lastMenuResult = -1;
// Parent component passed with the last result; it is null until a menu has finished.
juce::Component* lastMenuParent = nullptr;
void recordMenuResult(int result, juce::Component* parent)
{
    lastMenuResult = result;
    lastMenuParent = parent;
}

TEST(PresetComboBox, RightClickShowsTheMenuAndItsResultGoesToTheOwnersFunction)
{
    if (! haveDisplay())
        ORV_LEAVE_WITHOUT_DISPLAY("no display");
    juce::Component window;
    window.setBounds(80, 80, 300, 100);
    PresetComboBox box;
    box.addItem("Default", 1);
    box.setBounds(20, 20, 200, 24);
    box.setMenuResultFunction(&recordMenuResult);
    window.addAndMakeVisible(box);
    // The box sits in a window on the desktop, so the menu has a top-level parent to report.
    window.addToDesktop(0);
    window.setVisible(true);
    orvtest::pumpBriefly();

    lastMenuResult = -1;
    lastMenuParent = nullptr;
    // A right press shows the management menu, not the preset list, and the menu appears only
    // after the message loop runs.
    box.mouseDown(mouseEventAt(box, { 10, 10 }, orvtest::rightButton()));
    EXPECT_FALSE(box.isPopupActive()) << "no preset list on a right click";
    // dismissAllActiveMenus returns true only once a menu was showing and has been dismissed, so
    // this waits for the menu and closes it in one step.
    EXPECT_TRUE(orvtest::pumpUntil([] { return juce::PopupMenu::dismissAllActiveMenus(); }));
    // A dismissed menu hands result 0 to the recorded function.
    EXPECT_TRUE(orvtest::pumpUntil([] { return lastMenuResult == 0; }));
    // The parent given is the top-level window, not the box itself.
    EXPECT_EQ(lastMenuParent, &window);

    // In the menu a fresh box shows, the first item that can be chosen is saving a new user
    // preset (resetting is off while nothing changed).
    lastMenuResult = -1;
    box.mouseDown(mouseEventAt(box, { 10, 10 }, orvtest::rightButton()));
    auto& modal = *juce::ModalComponentManager::getInstance();
    // The shown menu registers as a modal component; waiting for it lets the key presses below
    // reach the menu.
    ASSERT_TRUE(orvtest::pumpUntil([&] { return modal.getNumModalComponents() > 0; }));
    auto* shownMenu = modal.getModalComponent(0);
    ASSERT_NE(shownMenu, nullptr);
    // Down highlights the first enabled item and return chooses it; the result arrives through the
    // message loop.
    shownMenu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    shownMenu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(orvtest::pumpUntil([] { return lastMenuResult != -1; }));
    EXPECT_EQ(lastMenuResult, (int) PresetComboBox::saveAsNewUserPreset);
    juce::PopupMenu::dismissAllActiveMenus();
    orvtest::pumpBriefly();

    // On this platform ctrl-click is no popup-menu click: it opens the preset list instead.
    lastMenuResult = -1;
    box.mouseDown(mouseEventAt(box, { 10, 10 }, orvtest::leftButton(juce::ModifierKeys::ctrlModifier)));
    EXPECT_TRUE(box.isPopupActive());
    box.hidePopup();
    orvtest::pumpBriefly();
    juce::PopupMenu::dismissAllActiveMenus();
    orvtest::pumpBriefly();
    // The ctrl-click produced no management-menu result.
    EXPECT_EQ(lastMenuResult, -1);
}

//==============================================================================
TEST(BetterTextEditor, FocusDoesNotSelectAndEveryFocusChangeReachesListeners)
{
    if (! haveDisplay())
        ORV_LEAVE_WITHOUT_DISPLAY("no display");
    // Counts textEditorFocusLost calls; this editor sends the callback on gaining the focus as
    // well as on losing it, which the two waits below check.
    struct Listener : juce::TextEditor::Listener
    {
        int focusLost = 0;
        void textEditorFocusLost(juce::TextEditor&) override { ++focusLost; }
    } listener;

    juce::Component window;
    window.setBounds(80, 80, 300, 100);
    orv::BetterTextEditor editor;
    editor.setBounds(10, 10, 200, 24);
    editor.setText("Preset name", false);
    // Select-all on focus is turned on, so the test shows that a click still leaves the text
    // unselected.
    editor.setSelectAllWhenFocused(true);
    editor.addListener(&listener);
    juce::TextEditor other;
    other.setBounds(10, 50, 200, 24);
    window.addAndMakeVisible(editor);
    window.addAndMakeVisible(other);
    window.addToDesktop(0);
    window.setVisible(true);
    orvtest::pumpBriefly();

    orvtest::clickWithMouse(editor, { 100, 12 });
    orvtest::pumpBriefly();
    ASSERT_TRUE(editor.hasKeyboardFocus(false));
    EXPECT_TRUE(editor.getHighlightedRegion().isEmpty());
    // The first call comes on gaining the focus.
    EXPECT_TRUE(orvtest::pumpUntil([&] { return listener.focusLost == 1; })) << "on gaining the focus";

    // Moving the focus to the other editor brings the second call.
    other.grabKeyboardFocus();
    EXPECT_TRUE(orvtest::pumpUntil([&] { return listener.focusLost == 2; })) << "on losing it";
    editor.removeListener(&listener);
}
} // namespace
