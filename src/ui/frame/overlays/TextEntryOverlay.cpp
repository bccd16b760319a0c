/*
 * Implements the one-name dialog: the constructor connects the name field and both buttons to this
 * object and the overlay look, and leaves confirm disabled until the field holds an allowed name.
 * setScale resizes the dialog, and resized then places the field and buttons from the margin that
 * WindowOverlay::resized has just set. Each text change checks the trimmed text against
 * acceptsName. The confirm button and the Return key both lead to the subclass's confirm(). Cancel
 * and Escape both send a change message.
 */
#include "ui/frame/overlays/TextEntryOverlay.h"

#include "ui/frame/overlays/PresetNameRules.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/ScaledPixels.h"

namespace orv
{
TextEntryOverlay::TextEntryOverlay(const juce::String& titleText, const Texts& texts)
    : WindowOverlay(titleText),
      nameEditor(texts.fieldComponentName),
      confirmButton(texts.confirmButton),
      introText(texts.intro),
      fieldLabel(texts.fieldLabel)
{
    PresetNameRules::restrictInput(nameEditor);
    nameEditor.setWantsKeyboardFocus(true);
    nameEditor.addListener(this);
    nameEditor.setLookAndFeel(&overlayLookAndFeel);
    addAndMakeVisible(nameEditor);

    for (auto* button : { &confirmButton, &cancelButton })
    {
        button->addListener(this);
        button->setLookAndFeel(&overlayLookAndFeel);
        addAndMakeVisible(*button);
    }
    // An empty name field: nothing to confirm yet.
    confirmButton.setEnabled(false);
    applySize();
}

TextEntryOverlay::~TextEntryOverlay()
{
    // The field and buttons are pointed away from overlayLookAndFeel, so none of them keeps a
    // pointer to it once this dialog is gone.
    nameEditor.removeListener(this);
    nameEditor.setLookAndFeel(nullptr);
    confirmButton.setLookAndFeel(nullptr);
    cancelButton.setLookAndFeel(nullptr);
}

void TextEntryOverlay::applySize() { setSize(truncatedPx(360.5f, scale), truncatedPx(140.5f, scale)); }

void TextEntryOverlay::setScale(float newScale)
{
    WindowOverlay::setScale(newScale);
    applySize();
}

void TextEntryOverlay::resized()
{
    // This must run first: it sets margin and contentOrigin from the current scale, and the bounds
    // below are measured from them.
    WindowOverlay::resized();
    const float s = scale;
    const int w = getWidth();
    const int h = getHeight();
    nameEditor.setBounds(w - margin - truncatedPx(232.5f, s), truncatedPx(66.5f, s), truncatedPx(230.5f, s),
                         truncatedPx(20.5f, s));
    const int confirmWidth = truncatedPx(120.5f, s);
    // The bottom row sits a fixed gap above the lower edge, with the button height subtracted too,
    // so both buttons share one baseline.
    const int y = h - truncatedPx(13.5f, s) - truncatedPx(25.5f, s);
    confirmButton.setBounds(w - margin - confirmWidth, y, confirmWidth, truncatedPx(26.5f, s));
    const int cancelWidth = truncatedPx(80.5f, s);
    // Cancel is laid out from confirm's final x, so it stays just left of confirm at every scale.
    cancelButton.setBounds(confirmButton.getX() - truncatedPx(2.5f, s) - cancelWidth, y, cancelWidth,
                           truncatedPx(26.5f, s));
    overlayLookAndFeel.scale = s;
    nameEditor.applyFontToAllText(EmbeddedFonts::getRegularFont(14.0f * s));
}

void TextEntryOverlay::paint(juce::Graphics& g)
{
    paintWindowBackground(g, title);
    drawTitle(g, introText, contentOrigin.x, contentOrigin.y + truncatedPx(30.5f, scale),
              getWidth() - truncatedPx(30.5f, scale), juce::Colour(0xff000000u));
    drawShadowedText(g, fieldLabel, contentOrigin.x, contentOrigin.y + truncatedPx(67.5f, scale),
                     truncatedPx(110.5f, scale), truncatedPx(21.5f, scale), false, juce::Justification::centredLeft,
                     true, juce::Colour(0xff000000u), 14.0f * scale);
}

void TextEntryOverlay::buttonClicked(juce::Button* button)
{
    if (button == &cancelButton)
        sendChangeMessage();
    else if (button == &confirmButton)
        confirm();
}

void TextEntryOverlay::textEditorTextChanged(juce::TextEditor& editor)
{
    // A name of blanks only is no name; the rule sees the name as it will be applied.
    const auto t = editor.getText().trim();
    // acceptsName only ever receives trimmed, non-empty text, as its contract states.
    confirmButton.setEnabled(t.isNotEmpty() && acceptsName(t));
}

// Escape goes through the same path as the Cancel button, so both close the dialog with one change
// message.
void TextEntryOverlay::textEditorEscapeKeyPressed(juce::TextEditor&) { buttonClicked(&cancelButton); }

void TextEntryOverlay::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    // The text is checked again rather than relying on the button alone, so Return never confirms
    // a name the button would refuse.
    if (editor.getText().trim().isEmpty() || ! confirmButton.isEnabled())
        return;
    confirm();
}
} // namespace orv
