/*
 * Builds the common confirm/cancel dialog. The constructor wires the buttons to this listener and
 * to the overlay look, resized places them in one of three arrangements chosen from the Layout,
 * and paint draws the subclass's message. A confirm click sets confirmed, sends the action when
 * there is one, then sends a change message. Cancel sends only the change message, so listeners
 * tell the two apart by confirmed.
 */
#include "ui/frame/overlays/ConfirmationOverlay.h"

#include "ui/lookandfeel/ScaledPixels.h"

namespace orv
{
ConfirmationOverlay::ConfirmationOverlay(const juce::String& titleText, const juce::String& confirmText,
                                         const juce::String& actionText, bool hasCancel, Layout dialogLayout,
                                         float constructionWidthFactor)
    : WindowOverlay(titleText),
      confirmButton(confirmText),
      action(actionText),
      hasCancelButton(hasCancel),
      layout(dialogLayout)
{
    for (auto* button : { &confirmButton, &cancelButton })
    {
        // Without hasCancel the cancel button is never listened to or shown, so it cannot be
        // clicked.
        if (button == &cancelButton && ! hasCancelButton)
            continue;
        button->addListener(this);
        button->setLookAndFeel(&overlayLookAndFeel);
        addAndMakeVisible(*button);
    }
    // The first width comes from constructionWidthFactor, while setScale uses layout.widthFactor,
    // so the two may differ until the first setScale.
    setSize(truncatedPx(constructionWidthFactor, scale), truncatedPx(layout.heightFactor, scale));
}

ConfirmationOverlay::~ConfirmationOverlay()
{
    confirmButton.setLookAndFeel(nullptr);
    cancelButton.setLookAndFeel(nullptr);
}

void ConfirmationOverlay::setScale(float newScale)
{
    WindowOverlay::setScale(newScale);
    setSize(truncatedPx(layout.widthFactor, newScale), truncatedPx(layout.heightFactor, newScale));
}

void ConfirmationOverlay::resized()
{
    WindowOverlay::resized();
    const float s = scale;
    const int w = getWidth();
    const int h = getHeight();
    // With no cancel button, a small Ok button sits in the bottom-right corner inside the margin.
    if (! hasCancelButton)
    {
        const int bw = truncatedPx(80.5f, s);
        const int bh = truncatedPx(22.5f, s);
        confirmButton.setBounds(w - margin - bw, h - margin - bh, bw, bh);
    }
    else if (layout.wideButtons)
    {
        const int bw = truncatedPx(120.5f, s);
        const int y = h - truncatedPx(13.5f, s) - truncatedPx(25.5f, s);
        confirmButton.setBounds(w - margin - bw, y, bw, truncatedPx(26.5f, s));
        const int cw = truncatedPx(80.5f, s);
        // Cancel takes its x from confirm's, so confirm must be placed first; cancel always ends
        // up to its left on the same row.
        cancelButton.setBounds(confirmButton.getX() - truncatedPx(2.5f, s) - cw, y, cw, truncatedPx(26.5f, s));
    }
    else
    {
        const int y = h - margin - truncatedPx(23.5f, s);
        confirmButton.setBounds(w - margin - truncatedPx(105.5f, s), y, truncatedPx(110.5f, s), truncatedPx(26.5f, s));
        const int cw = truncatedPx(80.5f, s);
        cancelButton.setBounds(confirmButton.getX() - truncatedPx(2.5f, s) - cw, y, cw, truncatedPx(26.5f, s));
    }
    // Only when buttonsFollowScale is set does overlayLookAndFeel take the new scale; otherwise it
    // keeps its earlier one.
    if (layout.buttonsFollowScale)
        overlayLookAndFeel.scale = s;
}

void ConfirmationOverlay::paint(juce::Graphics& g)
{
    paintWindowBackground(g, title);
    // Unscaled layouts keep the message baseline at 30 pixels whatever the scale.
    const int baseline = layout.scaledBaseline ? truncatedPx(30.5f, scale) : 30;
    const int lineWidth = layout.fullWidthMessage ? getWidth() - truncatedPx(30.5f, scale) : innerWidth;
    drawTitle(g, getMessage(), margin, baseline, lineWidth, juce::Colour(0xff000000u));
}

void ConfirmationOverlay::buttonClicked(juce::Button* button)
{
    if (button == &confirmButton)
    {
        confirmed = true;
        if (action.isNotEmpty())
            sendActionMessage(action);
        sendChangeMessage();
    }
    else if (hasCancelButton && button == &cancelButton)
        sendChangeMessage();
}
} // namespace orv
