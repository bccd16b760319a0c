/*
 * Shows the current state text as a read-only share code and lets the user embed an optional
 * preset name in it. The constructor stores the state in shareCode and fills the code box. Each
 * edit of the name field rebuilds shareCode through updateShareCode, which cuts out any earlier
 * name attribute and inserts the new one after the first word. Copy highlights the code and copies
 * shareCode, and e-mail opens a mailto link that carries it.
 */
#include "ui/frame/overlays/SharePresetOverlay.h"

#include "processor/OrvanelAudioProcessor.h"
#include "ui/frame/overlays/PresetNameRules.h"
#include "ui/frame/platform/PlatformServices.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/ScaledPixels.h"

namespace orv
{
namespace
{
// Inserted after the code's first word; a code counts as carrying a name only when it contains
// this text.
const juce::String kNameMarker = " _preset_name=\"";
}

SharePresetOverlay::SharePresetOverlay(const juce::String& stateText) : WindowOverlay("SHARE PRESET")
{
    for (auto* button : { &copyButton, &emailButton })
    {
        button->addListener(this);
        button->setLookAndFeel(&overlayLookAndFeel);
        addAndMakeVisible(*button);
    }

    codeBox.setMultiLine(true, true);
    codeBox.setReadOnly(true);
    codeBox.setSelectAllWhenFocused(true);
    codeBox.setLookAndFeel(&codeLookAndFeel);
    addAndMakeVisible(codeBox);

    nameEditor.setMultiLine(false);
    // The typing rules leave out the quote character, so a typed name cannot close the attribute
    // early.
    PresetNameRules::restrictInput(nameEditor);
    nameEditor.setWantsKeyboardFocus(true);
    nameEditor.setTextToShowWhenEmpty("Preset Name (optional)", juce::Colour(0xff808080u));
    nameEditor.addListener(this);
    nameEditor.setLookAndFeel(&overlayLookAndFeel);
    addAndMakeVisible(nameEditor);

    applySize();
    // shareCode must hold the state before updateShareCode reads it; the name field is still
    // empty, so the box shows the code without a name.
    shareCode = stateText;
    codeBox.setText(updateShareCode(), true);
    nameEditor.setText({}, false);
}

SharePresetOverlay::~SharePresetOverlay()
{
    nameEditor.removeListener(this);
    nameEditor.setLookAndFeel(nullptr);
    codeBox.setLookAndFeel(nullptr);
    copyButton.setLookAndFeel(nullptr);
    emailButton.setLookAndFeel(nullptr);
}

void SharePresetOverlay::applySize() { setSize(truncatedPx(440.5f, scale), truncatedPx(370.5f, scale)); }

void SharePresetOverlay::setScale(float newScale)
{
    WindowOverlay::setScale(newScale);
    applySize();
    overlayLookAndFeel.scale = newScale;
    codeLookAndFeel.scale = newScale;
}

void SharePresetOverlay::resized()
{
    WindowOverlay::resized();
    const float s = scale;
    const int w = getWidth();
    const int h = getHeight();
    codeBox.setScrollBarThickness(truncatedPx(8.5f, s));
    codeBox.applyFontToAllText(EmbeddedFonts::getRegularFont(13.0f * s));
    nameEditor.setBounds(truncatedPx(15.5f, s), truncatedPx(75.5f, s), w - truncatedPx(30.5f, s),
                         truncatedPx(20.5f, s));
    // The name field's text and its grey hint follow the scale like the preset dialog's field.
    nameEditor.applyFontToAllText(EmbeddedFonts::getRegularFont(14.0f * s));
    const int bw = (w - truncatedPx(45.5f, s)) / 2;
    copyButton.setBounds(truncatedPx(15.5f, s), h - truncatedPx(41.5f, s), bw, truncatedPx(26.5f, s));
    emailButton.setBounds(copyButton.getRight() + truncatedPx(15.5f, s), h - truncatedPx(41.5f, s), bw,
                          truncatedPx(26.5f, s));
    codeBox.setBounds(truncatedPx(12.5f, s), truncatedPx(104.5f, s), w - truncatedPx(24.5f, s), truncatedPx(215.5f, s));
}

void SharePresetOverlay::paint(juce::Graphics& g)
{
    paintWindowBackground(g, title);
    const float s = scale;
    const int w = getWidth();
    drawTitle(g, "Copy & paste the following code to share or recall the current plug-in state.", truncatedPx(15.5f, s),
              contentOrigin.y + truncatedPx(30.5f, s), w - truncatedPx(30.5f, s), juce::Colour(0xff000000u));
    drawTitle(g,
              "Optional: By specifying a preset name, this code will automatically try to create a user preset (when "
              "pasted).",
              truncatedPx(15.5f, s), contentOrigin.y + truncatedPx(49.5f, s), w - truncatedPx(30.5f, s),
              juce::Colour(0xff000000u));
}

juce::String SharePresetOverlay::updateShareCode() const
{
    const auto& c = shareCode;
    const int firstSpace = c.indexOfChar(' ');
    // The head is everything before the first space; a code with no space, or one that starts with
    // a space, gets an empty head.
    const juce::String head = firstSpace > 0 ? c.substring(0, firstSpace) : juce::String();
    juce::String tail;
    if (c.contains(kNameMarker))
    {
        // The first two quotes are taken to enclose the old name. For example, "ABC
        // _preset_name=\"Bass\" rest" gives the head "ABC" and the tail " rest", and typing "Lead"
        // then yields "ABC _preset_name=\"Lead\" rest".
        const int firstQuote = c.indexOfChar('"');
        const int secondQuote = firstQuote >= 0 ? c.indexOfChar(firstQuote + 1, '"') : -1;
        tail = secondQuote >= 0 ? c.substring(secondQuote + 1) : juce::String();
    }
    else
    {
        // With no name present, "ABC rest" splits into "ABC" and " rest"; a code with no space
        // keeps all of its text in the tail.
        tail = firstSpace >= 0 ? c.substring(firstSpace) : c;
    }
    const auto n = nameEditor.getText();
    // An empty name drops the attribute, so clearing the field gives back the code without a name.
    if (n.isEmpty())
        return head + tail;
    return head + kNameMarker + n + "\"" + tail;
}

void SharePresetOverlay::textEditorTextChanged(juce::TextEditor& editor)
{
    if (&editor != &nameEditor)
        return;
    // shareCode is replaced first, and the second call rebuilds the same text because the old name
    // is cut out again.
    shareCode = updateShareCode();
    codeBox.setText(updateShareCode(), true);
}

juce::URL SharePresetOverlay::makeMailUrl() const
{
    const juce::String product = OrvanelAudioProcessor::kProductName;
    const juce::String body = "This e-mail contains a " + product
                              + " Preset. To load it, just copy and paste the code "
                                "below into a "
                              + product + " instance.\n\n-------- copy code below this line --------\n\n" + shareCode
                              + "\n\n-------- copy code above this line --------\n\n\n";
    return juce::URL("mailto:").withParameter("subject", product + " Preset").withParameter("body", body);
}

void SharePresetOverlay::buttonClicked(juce::Button* button)
{
    if (button == &copyButton)
    {
        // Highlights the whole code in the box to show what was copied.
        codeBox.setHighlightedRegion({ 0, shareCode.length() });
        PlatformServices::get().copyTextToClipboard(shareCode);
    }
    else if (button == &emailButton)
    {
        PlatformServices::get().openUrl(makeMailUrl());
    }
}
} // namespace orv
