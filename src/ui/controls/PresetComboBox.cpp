#include "ui/controls/PresetComboBox.h"

namespace orv
{
PresetComboBox::PresetComboBox(const juce::String& name) : juce::ComboBox(name) {}

PresetComboBox::~PresetComboBox() = default;

juce::PopupMenu PresetComboBox::createManagementMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&contextMenuLookAndFeel);
    if (notice.isNotEmpty())
    {
        menu.addItem(noticeItem, notice, false);
        menu.addSeparator();
    }
    menu.addItem(resetToOriginal, "Reset to Original State", canReset);
    menu.addSeparator();
    // Saving, the default state and the clipboard are always on offer: a fresh install has no
    // user preset yet and must be able to save its first one. A full set of user slots is
    // answered by the dialog that item opens.
    menu.addItem(saveAsNewUserPreset, "Save As New Global User Preset...", true);
    menu.addItem(overwriteUserPreset, "Overwrite/Rename Selected User Preset...", userSlotSelected);
    menu.addItem(deleteUserPreset, "Delete Selected User Preset", canDeleteUserPreset);
    menu.addSeparator();
    menu.addItem(saveAsDefault, "Save As Default State", true);
    menu.addItem(revertDefault, "Revert Default State To Factory Setting", canRevertDefault);
    menu.addSeparator();
    menu.addItem(copyState, "Copy State (Cmd+C)", true);
    menu.addItem(pasteState, "Paste State (Cmd+V)", true);
    menu.addItem(shareState, "Share State...", true);
    return menu;
}

void PresetComboBox::mouseDown(const juce::MouseEvent& e)
{
    juce::ComboBox::mouseDown(e);
    // A popup-menu click as the platform defines it: the right button everywhere, and ctrl-click
    // on macOS only (ctrl is the command key elsewhere).
    if (! isEnabled() || ! e.mods.isPopupMenu())
        return;
    if (onBeforeShowing)
        onBeforeShowing();
    auto menu = createManagementMenu();
    auto options = juce::PopupMenu::Options().withTargetComponent(this);
    if (makeMenuCallback)
        menu.showMenuAsync(options, makeMenuCallback(getParentComponent()));
    else
        menu.showMenuAsync(options);
}

void PresetComboBox::showPopup()
{
    if (onBeforeShowing)
        onBeforeShowing();
    juce::ComboBox::showPopup();
}

juce::String PresetComboBox::textWithMark(const juce::String& name, const juce::String& mark)
{
    const juce::String whole = name + mark;
    juce::Label* label = nullptr;
    for (auto* child : getChildren())
        if ((label = dynamic_cast<juce::Label*>(child)) != nullptr)
            break;
    if (label == nullptr || label->getWidth() <= 0)
        return whole;

    // The label's own rule (one line): a text is drawn whole while squashing it to the smallest
    // horizontal scale makes it narrower than the label.
    const auto font = getLookAndFeel().getLabelFont(*label);
    const float minScale = label->getMinimumHorizontalScale() > 0.0f
                               ? label->getMinimumHorizontalScale()
                               : juce::Font::getDefaultMinimumHorizontalScaleFactor();
    const float width = (float) label->getWidth();
    const auto fits = [&](const juce::String& text) {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(font, text.trim(), 0.0f, 0.0f);
        const int count = glyphs.getNumGlyphs();
        if (count == 0)
            return true;
        const float lineWidth = glyphs.getGlyph(count - 1).getRight() - glyphs.getGlyph(0).getLeft();
        return lineWidth * minScale < width;
    };
    if (fits(whole))
        return whole;

    // The longest start of the name that still fits with "..." and the mark.
    const auto cut = [&](int length) { return name.substring(0, length).trimEnd() + "..." + mark; };
    int shortest = 0, longest = name.length() - 1;
    while (shortest < longest)
    {
        const int middle = (shortest + longest + 1) / 2;
        if (fits(cut(middle)))
            shortest = middle;
        else
            longest = middle - 1;
    }
    return cut(shortest);
}

void PresetComboBox::resized()
{
    juce::ComboBox::resized();
    contextMenuLookAndFeel.scale = scale;
}

void PresetComboBox::setScale(float newScale)
{
    if (newScale == scale)
        return;
    scale = newScale;
    resized();
}
} // namespace orv
