/*
 * Tests the preset and instance name dialogs, the confirmation dialogs and the share dialog on
 * their own, then through real key presses in an open window. Dialogs are built against a
 * HeaderWindow's controller or processor and heard through DialogEar, which records each action
 * string, plus "close" on any change broadcast. Cases check which typed names enable the confirm
 * button, and that Return confirms exactly when the button would. They also check the
 * action-then-close order, filtering to 32 allowed characters, sizes at 150 % and the share code's
 * name attribute. The keyboard tests leave early without a display.
 */
#include "common/TestEnvironment.h"
#include "processor/ProcessorInstanceRegistry.h"
#include "ui/controls/PresetComboBox.h"
#include "ui/frame/HeaderTestSupport.h"
#include "ui/frame/StateText.h"
#include "ui/frame/overlays/AddUserPresetOverlay.h"
#include "ui/frame/overlays/EditInstanceNameOverlay.h"
#include "ui/frame/overlays/OverwriteUserPresetOverlay.h"
#include "ui/frame/overlays/PresetConfirmationOverlays.h"
#include "ui/frame/overlays/SharePresetOverlay.h"
#include "ui/frame/overlays/TextEntryOverlay.h"

#include <functional>

namespace
{
using namespace orvtest;

// Listens to a dialog the way the editor does.
struct DialogEar : juce::ActionListener, juce::ChangeListener
{
    // Registers for both broadcasts on construction and removes itself in the destructor, so the
    // dialog must outlive the ear; each test declares the ear after its dialog, so the ear is
    // destroyed first.
    explicit DialogEar(orv::AbstractOverlay& o) : overlay(o)
    {
        overlay.addActionListener(this);
        overlay.addChangeListener(this);
    }
    ~DialogEar() override
    {
        overlay.removeActionListener(this);
        overlay.removeChangeListener(this);
    }
    void actionListenerCallback(const juce::String& a) override { heard.add(a); }
    // Any change broadcast is recorded as the dialog closing.
    void changeListenerCallback(juce::ChangeBroadcaster*) override { heard.add("close"); }
    juce::StringArray collect()
    {
        // Waits up to 500 ms for the close and returns what was heard either way, so a dialog that
        // sends nothing yields an empty list after the wait.
        pumpUntil([this] { return heard.contains("close"); }, 500);
        return heard;
    }
    orv::AbstractOverlay& overlay;
    juce::StringArray heard;
};

// Types as a user does: through the field's input filter, each keystroke notifying.
void typeInto(juce::TextEditor& editor, const juce::String& text, bool replace = true)
{
    // Typing over the selection, as a user replaces a field's text.
    if (replace)
        editor.selectAll();
    else
        editor.setCaretPosition(editor.getTotalNumChars());
    // insertTextAtCaret passes through the field's input filter, unlike setText, so the length and
    // character rules apply.
    editor.insertTextAtCaret(text);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

TEST_F(Header, CreatePresetNameRulesAndConfirmation)
{
    HeaderWindow w;
    // The name of preset index 1 is used as a factory name that a user preset may not take in any
    // letter case.
    const auto factoryName = w.controller().getPresetName(1);
    struct Case
    {
        juce::String typed;
        bool enabled;
    };
    // Blank and whitespace-only names are refused, as is any letter case of the factory name;
    // surrounding spaces are allowed and trimmed on confirm.
    const Case cases[] = {
        { "", false },
        { "   ", false },
        { "My Preset", true },
        { "  Bass  ", true },
        { factoryName.toLowerCase(), false },
        { factoryName.toUpperCase(), false },
        { factoryName, false },
    };
    for (const auto& c : cases)
    {
        // A fresh dialog for each case, so no earlier typing or confirmation carries over.
        orv::AddUserPresetOverlay dialog("CREATE USER PRESET", &w.controller());
        EXPECT_FALSE(dialog.createButton.isEnabled()) << "an empty field offers nothing to create";
        typeInto(dialog.presetNameEditor, c.typed);
        EXPECT_EQ(dialog.createButton.isEnabled(), c.enabled) << "'" << c.typed << "'";

        DialogEar ear(dialog);
        // Return follows the button: a blank or taken name is never confirmed by keyboard.
        dialog.textEditorReturnKeyPressed(dialog.presetNameEditor);
        const auto heard = ear.collect();
        if (c.enabled)
        {
            // The action comes first, then the close.
            EXPECT_EQ(heard.joinIntoString(","), "addUserPresetOverlay_add,close");
            EXPECT_TRUE(dialog.confirmed);
            EXPECT_EQ(dialog.presetName, c.typed.trim());
        }
        else
        {
            EXPECT_TRUE(heard.isEmpty()) << heard.joinIntoString(",");
            EXPECT_FALSE(dialog.confirmed);
        }
    }

    orv::AddUserPresetOverlay dialog("CREATE USER PRESET", &w.controller());
    DialogEar ear(dialog);
    dialog.buttonClicked(&dialog.cancelButton);
    // Cancel sends only the close, with no action.
    EXPECT_EQ(ear.collect().joinIntoString(","), "close");
}

TEST_F(Header, NameFieldsKeepToThirtyTwoAllowedCharacters)
{
    HeaderWindow w;
    orv::AddUserPresetOverlay add("CREATE USER PRESET", &w.controller());
    orv::EditInstanceNameOverlay rename("RENAME INSTANCE", w.processor.get());
    orv::SharePresetOverlay share("<ORVTessalyM a=\"1\"/>");
    for (auto* field : std::initializer_list<juce::TextEditor*>{ &add.presetNameEditor, &rename.instanceNameEditor,
                                                                 &share.nameEditor })
    {
        // 40 typed characters are cut to the 32-character limit.
        typeInto(*field, juce::String::repeatedString("x", 40));
        EXPECT_EQ(field->getText().length(), 32);
        // Characters outside the allowed set are dropped: slash, angle brackets, quote, ampersand
        // and the non-ASCII letter. Letters, digits, parentheses, minus, plus, comma and space
        // stay.
        typeInto(*field, juce::String::fromUTF8("a/b<c>\"d&e\xc3\xa9(f)-+,1 G"));
        EXPECT_EQ(field->getText(), "abcde(f)-+,1 G");
    }
}

TEST_F(Header, OverwritePresetNameRules)
{
    HeaderWindow w;
    auto& controller = w.controller();
    ASSERT_TRUE(controller.saveAsUserPreset(
        controller.getManager().findFreeUserSlot(orv::OrvanelAudioProcessor::kSettingsFileName), "Drums"));
    ASSERT_EQ(controller.getPresetName(controller.getManager().currentPreset), "Drums");
    const auto factoryName = controller.getPresetName(1);

    orv::OverwriteUserPresetOverlay dialog(&controller);
    // The field opens on the current preset's name with the button enabled, so overwriting in
    // place needs no typing.
    EXPECT_EQ(dialog.presetNameEditor.getText(), "Drums");
    EXPECT_TRUE(dialog.createButton.isEnabled());
    EXPECT_EQ(dialog.createButton.getButtonText(), "Overwrite preset");
    EXPECT_EQ(dialog.title, "OVERWRITE USER PRESET");

    // The current preset's exact name, trimmed, may be reused, but a different letter case of it
    // counts as taken, as does any case of a factory name.
    const std::pair<juce::String, bool> cases[] = {
        { "", false },     { "   ", false },     { "drums", false }, { "DRUMS", false },
        { "Drums", true }, { "  Drums ", true }, { "Toms", true },   { factoryName.toUpperCase(), false },
    };
    for (const auto& [typed, enabled] : cases)
    {
        typeInto(dialog.presetNameEditor, typed);
        EXPECT_EQ(dialog.createButton.isEnabled(), enabled) << "'" << typed << "'";
    }

    typeInto(dialog.presetNameEditor, "  New Drums ");
    DialogEar ear(dialog);
    dialog.buttonClicked(&dialog.createButton);
    EXPECT_EQ(ear.collect().joinIntoString(","), "overwriteUserPresetOverlay_add,close");
    // The confirmed name is the typed text trimmed.
    EXPECT_EQ(dialog.presetName, "New Drums");
}

TEST_F(Header, RenameInstanceRefusesNamesOfLiveInstancesAndBlanks)
{
    HeaderWindow w;
    HeaderProcessor other;
    // A second live processor holding Bass makes that name taken for this dialog.
    other.setInstanceName("Bass", false);
    w.processor->setInstanceName("Keys", false);

    orv::EditInstanceNameOverlay dialog("RENAME INSTANCE", w.processor.get());
    EXPECT_EQ(dialog.instanceNameEditor.getText(), "Keys");
    // Gives the dialog 20 ms to check its initial name; the button stays off because Keys is this
    // instance's own name.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_FALSE(dialog.renameButton.isEnabled()) << "its own name is taken";

    // Instance names compare case-sensitively here, unlike preset names: bass and Keyz pass, while
    // Bass, Keys and Bass with spaces are refused.
    const std::pair<juce::String, bool> cases[] = {
        { "Bass", false }, { "bass", true }, { "Keys", false },   { "Keyz", true },
        { "", false },     { "   ", false }, { " Bass ", false },
    };
    for (const auto& [typed, enabled] : cases)
    {
        typeInto(dialog.instanceNameEditor, typed);
        EXPECT_EQ(dialog.renameButton.isEnabled(), enabled) << "'" << typed << "'";
        DialogEar ear(dialog);
        dialog.textEditorReturnKeyPressed(dialog.instanceNameEditor);
        // Return confirms exactly when the button is enabled; a refused name leaves nothing heard.
        EXPECT_EQ(ear.collect().isEmpty(), ! enabled) << "'" << typed << "'";
    }
}

TEST_F(Header, ConfirmationDialogsSendTheirActionThenClose)
{
    struct Case
    {
        std::function<orv::ConfirmationOverlay*()> make;
        const char* title;
        const char* confirm;
        const char* heard;
        // Expected width and height after setScale(1.5f).
        juce::Point<int> sizeAt150;
    };
    const Case cases[] = {
        { [] { return new orv::OverwriteDefaultPresetOverlay(); },
          "OVERWRITE DEFAULT PRESET",
          "Yes, overwrite",
          "overwriteDefaultPresetOverlay_overwrite,close",
          { 495, 210 } },
        { [] { return new orv::RevertDefaultPresetOverlay(); },
          "REVERT DEFAULT PRESET",
          "Yes, Delete",
          "revertDefaultPresetOverlay_revert,close",
          { 540, 210 } },
        { [] { return new orv::DeleteUserPresetOverlay(); },
          "DELETE USER PRESET",
          "Yes, Delete",
          "deleteUserPresetOverlay_delete,close",
          { 480, 165 } },
        { [] { return new orv::CannotCreatePresetOverlay(); },
          "ALL USER PRESET SLOTS IN USE",
          "Ok",
          "close",
          { 480, 165 } },
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<orv::ConfirmationOverlay> dialog(c.make());
        EXPECT_EQ(dialog->title, c.title);
        EXPECT_EQ(dialog->confirmButton.getButtonText(), c.confirm);
        dialog->setScale(1.5f);
        EXPECT_EQ(dialog->getWidth(), c.sizeAt150.x) << c.title;
        EXPECT_EQ(dialog->getHeight(), c.sizeAt150.y) << c.title;
        // The confirm button must lie wholly inside the dialog at that scale.
        EXPECT_TRUE(dialog->getLocalBounds().contains(dialog->confirmButton.getBounds())) << c.title;

        DialogEar ear(*dialog);
        dialog->buttonClicked(&dialog->confirmButton);
        // The cannot-create dialog sends no action, only the close, yet it still counts as
        // confirmed.
        EXPECT_EQ(ear.collect().joinIntoString(","), c.heard);
        EXPECT_TRUE(dialog->confirmed);
    }

    orv::DeleteUserPresetOverlay remove;
    remove.presetName = "Drums";
    // The message quotes the name assigned to presetName.
    EXPECT_EQ(remove.getMessage(), "You are about to delete \"Drums\", are you sure?");
    DialogEar ear(remove);
    remove.buttonClicked(&remove.cancelButton);
    EXPECT_EQ(ear.collect().joinIntoString(","), "close");
    EXPECT_FALSE(remove.confirmed);
}

TEST_F(Header, NameDialogsAndShareDialogSizesFollowTheScale)
{
    HeaderWindow w;
    orv::AddUserPresetOverlay add("CREATE USER PRESET", &w.controller());
    orv::OverwriteUserPresetOverlay overwrite(&w.controller());
    orv::EditInstanceNameOverlay rename("RENAME INSTANCE", w.processor.get());
    orv::SharePresetOverlay share(orv::StateText::make(w.controller()));
    const std::pair<orv::WindowOverlay*, juce::Point<int>> cases[] = {
        { &add, { 540, 210 } },
        { &overwrite, { 540, 210 } },
        { &rename, { 540, 210 } },
        { &share, { 660, 555 } },
    };
    for (const auto& [overlay, size] : cases)
    {
        overlay->setScale(1.5f);
        EXPECT_EQ(overlay->getWidth(), size.x) << overlay->title;
        EXPECT_EQ(overlay->getHeight(), size.y) << overlay->title;
    }
    // At 150 % the share dialog's parts sit where its layout puts them.
    EXPECT_EQ(share.nameEditor.getBounds(), juce::Rectangle<int>(23, 113, 660 - 45, 30));
    EXPECT_EQ(share.codeBox.getBounds(), juce::Rectangle<int>(18, 156, 660 - 36, 323));
    EXPECT_EQ(share.copyButton.getBounds(), juce::Rectangle<int>(23, 555 - 62, (660 - 68) / 2, 39));
    // Its name field writes at the size the other name fields use at that scale.
    EXPECT_FLOAT_EQ(add.presetNameEditor.getFont().getHeight(), 21.0f);
    EXPECT_FLOAT_EQ(share.nameEditor.getFont().getHeight(), add.presetNameEditor.getFont().getHeight());
}

//==============================================================================
TEST_F(Header, ShareCodeCarriesTheTypedNameFirstAndOnlyOnce)
{
    HeaderWindow w;
    const auto code = orv::StateText::make(w.controller());
    orv::SharePresetOverlay share(code);
    EXPECT_EQ(share.codeBox.getText(), code);
    EXPECT_FALSE(code.containsAnyOf("\r\n"));
    // The code is a single element on one line, without an XML declaration.
    EXPECT_FALSE(code.contains("<?xml"));

    typeInto(share.nameEditor, "Vox", false);
    // Everything from the first space on, which is the original attributes and closing with the
    // tag name cut off.
    const auto attributesStart = code.fromFirstOccurrenceOf(" ", true, false);
    // The name goes in as the first attribute right after the tag; a second edit replaces it
    // instead of adding another.
    EXPECT_EQ(share.codeBox.getText(), "<ORVTessalyM _preset_name=\"Vox\"" + attributesStart);
    typeInto(share.nameEditor, " Lead", false);
    EXPECT_EQ(share.codeBox.getText(), "<ORVTessalyM _preset_name=\"Vox Lead\"" + attributesStart);
    // Running updateShareCode again yields the code already held.
    EXPECT_EQ(share.updateShareCode(), share.shareCode) << "applying it again changes nothing";

    share.buttonClicked(&share.copyButton);
    EXPECT_EQ(w.desktop.clipboard, share.codeBox.getText());
    // Copying also selects the whole code in the box.
    EXPECT_EQ(share.codeBox.getHighlightedRegion(), juce::Range<int>(0, share.shareCode.length()));

    // The mail link has no recipient and exactly two parameters; the body holds the code set apart
    // by blank lines.
    share.buttonClicked(&share.emailButton);
    ASSERT_EQ(w.desktop.openedUrls.size(), 1);
    const juce::URL mail(w.desktop.openedUrls[0]);
    EXPECT_TRUE(w.desktop.openedUrls[0].startsWith("mailto:?"));
    const auto names = mail.getParameterNames();
    const auto values = mail.getParameterValues();
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(values[names.indexOf("subject")], "ORV Tessaly M Preset");
    EXPECT_TRUE(values[names.indexOf("body")].contains("\n\n" + share.shareCode + "\n\n"));

    typeInto(share.nameEditor, "");
    // Clearing the name restores the original code exactly.
    EXPECT_EQ(share.codeBox.getText(), code);

    // Pasting the shared code creates the named preset.
    HeaderWindow receiver;
    typeInto(share.nameEditor, "Vox Lead");
    // The receiving window's editor turns the pasted code into a preset under the name carried in
    // it.
    receiver.editor->applyStateText(share.shareCode);
    EXPECT_TRUE(receiver.controller().presetNameExists("Vox Lead", false));
}
} // namespace

//==============================================================================
// The name dialogs as a user meets them on the screen: opened from the menu, typed into at once
// and confirmed with Return, never clicked; Escape leaves everything as it was.
namespace
{
// Sends each character as its own key press with no modifiers, using the character as both key
// code and text.
void typeKeys(juce::Component& window, const juce::String& text)
{
    for (auto c : text)
        pressKey(window, juce::KeyPress((int) c, 0, c));
}

struct KeyboardCase
{
    const char* name;
    int menuId;
    const char* typed;
    std::function<juce::String(HeaderWindow&)> result; // what the dialog changes
};
} // namespace

TEST_F(Header, NameDialogsTakeTypingAtOnceReturnConfirmsEscapeCancels)
{
    if (! haveDisplay())
        ORV_LEAVE_WITHOUT_DISPLAY("no display");
    const auto currentPresetName = [](HeaderWindow& w) {
        return w.controller().getPresetName(w.controller().getManager().currentPreset);
    };
    const KeyboardCase cases[] = {
        { "CREATE USER PRESET", orv::PresetComboBox::saveAsNewUserPreset, "Kick Bus", currentPresetName },
        { "OVERWRITE USER PRESET", orv::PresetComboBox::overwriteUserPreset, "Toms", currentPresetName },
        { "RENAME INSTANCE", 99, "Lead Vox", [](HeaderWindow& w) { return w.processor->getInstanceName(); } },
    };
    int round = 0;
    // Each dialog is run once confirmed with Return and once cancelled with Escape, six rounds in
    // all, each in a new window.
    for (const bool escape : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << (escape ? ", Escape" : ", Return"));
            HeaderWindow w;
            auto& controller = w.controller();
            // The preset to overwrite is a user preset, and the current one. Every round's window
            // shares the settings file, which keeps each name once: each round saves its own.
            ASSERT_TRUE(controller.saveAsUserPreset(
                controller.getManager().findFreeUserSlot(orv::OrvanelAudioProcessor::kSettingsFileName),
                "Drums " + juce::String(++round)));
            // Taken after the save, so for the preset dialogs it is that round's Drums name.
            const auto before = c.result(w);

            w.editor->menuItemChosen(c.menuId);
            auto* overlay = dynamic_cast<orv::TextEntryOverlay*>(w.editor->getDialogOverlay());
            ASSERT_NE(overlay, nullptr);
            EXPECT_EQ(overlay->title, c.name);
            auto* window = overlay->getTopLevelComponent();
            // The field must gain focus without any click, so the keys below go straight into it.
            EXPECT_TRUE(pumpUntil([&] { return overlay->nameEditor.hasKeyboardFocus(false); }))
                << "the name field has no keyboard focus";

            typeKeys(*window, c.typed);
            pressKey(*window, juce::KeyPress(escape ? juce::KeyPress::escapeKey : juce::KeyPress::returnKey));
            EXPECT_TRUE(pumpUntil([&] { return w.editor->getDialogOverlay() == nullptr; })) << "still open";
            // Return applies the typed text exactly; Escape leaves the result as it was before the
            // dialog opened.
            EXPECT_EQ(c.result(w), escape ? before : juce::String(c.typed));
        }
}

TEST_F(Header, ShareDialogTakesTheNameAtOnceAndEscapeClosesIt)
{
    if (! haveDisplay())
        ORV_LEAVE_WITHOUT_DISPLAY("no display");
    HeaderWindow w;
    w.editor->menuItemChosen(orv::PresetComboBox::shareState);
    auto* overlay = dynamic_cast<orv::SharePresetOverlay*>(w.editor->getDialogOverlay());
    ASSERT_NE(overlay, nullptr);
    auto* window = overlay->getTopLevelComponent();
    ASSERT_TRUE(pumpUntil([&] { return overlay->nameEditor.hasKeyboardFocus(false); }));
    typeKeys(*window, "Shared");
    EXPECT_EQ(overlay->nameEditor.getText(), "Shared");
    // The code is updated after typing, so it is awaited rather than read at once.
    EXPECT_TRUE(pumpUntil([&] { return overlay->shareCode.contains("Shared"); })) << overlay->shareCode;

    pressKey(*window, juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(pumpUntil([&] { return w.editor->getDialogOverlay() == nullptr; }));
}

// A dialog without a field closes on Escape too. The key is typed on the display's keyboard, so
// it reaches the dialog only when the dialog took the keyboard focus as it opened.
TEST_F(Header, EscapeClosesAConfirmationDialog)
{
    if (! haveDisplay())
        ORV_LEAVE_WITHOUT_DISPLAY("no display");
    HeaderWindow w;
    // Nothing under the pointer that could take keys on the dialog's behalf.
    juce::Desktop::getInstance().setMousePosition({ 0, 0 });
    w.editor->menuItemChosen(orv::PresetComboBox::revertDefault);
    auto* overlay = w.editor->getDialogOverlay();
    ASSERT_NE(overlay, nullptr);
    auto* window = overlay->getTopLevelComponent();
    // Confirms the pointer really is off the dialog window, since the test depends on nothing
    // under it.
    ASSERT_FALSE(window->getScreenBounds().contains(0, 0));
    EXPECT_TRUE(pumpUntil([&] { return window->getPeer() != nullptr && window->getPeer()->isFocused(); }))
        << "the dialog opened without the keyboard focus";
    // Types the key through the display rather than sending it to a component, so it arrives only
    // at the focused window.
    ASSERT_TRUE(typeOnDesktop("Escape")) << "xdotool could not type";
    EXPECT_TRUE(pumpUntil([&] { return w.editor->getDialogOverlay() == nullptr; })) << "Escape did not close it";
    // The key's release reaches the window left behind.
    EXPECT_TRUE(pumpUntil([] { return ! juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::escapeKey); }))
        << "Escape is still held down";
}
