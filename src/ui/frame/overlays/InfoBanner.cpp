/*
 * Paints a light-tinted notice bar with a symbol close button, and sends every way of dismissing
 * it through requestClose, which stops the timer and sends a change message. A click on the bar
 * body sends the stored action when there is one and otherwise closes the bar; the timeout and the
 * close button also close it.
 */
#include "ui/frame/overlays/InfoBanner.h"

#include "ui/lookandfeel/ScaledPixels.h"

namespace orv
{
InfoBanner::InfoBanner(juce::Colour colourToUse, const juce::String& textToShow, const juce::String& actionToSend)
    : closeButton(juce::String::charToString((juce::juce_wchar) 0xf00d)),
      colour(colourToUse),
      action(actionToSend),
      text(textToShow)
{
    closeButton.setClickingTogglesState(true);
    closeButton.setLookAndFeel(&symbolLookAndFeel);
    addAndMakeVisible(closeButton);
    closeButton.addListener(this);
    setOpaque(true);
}

InfoBanner::~InfoBanner()
{
    stopTimer();
    closeButton.removeListener(this);
    closeButton.setLookAndFeel(nullptr);
}

void InfoBanner::startTimeout(int timeoutMs)
{
    // A zero timeout starts no timer, so the banner stays until it is clicked or closed.
    if (timeoutMs != 0)
        startTimer(timeoutMs);
}

juce::Colour InfoBanner::paintedColour(juce::Colour given)
{
    // Each channel moves two thirds of the way toward 255 and is truncated: a channel of 0 becomes
    // 170, 255 stays 255, and alpha is kept.
    const auto lighten = [](juce::uint8 c) { return (juce::uint8)(int) (255.0f - (float) (255 - c) * 0.33333334f); };
    return juce::Colour(lighten(given.getRed()), lighten(given.getGreen()), lighten(given.getBlue()), given.getAlpha());
}

void InfoBanner::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.setColour(paintedColour(colour));
    g.fillRect(0, 0, w, h);
    drawShadowedText(g, text, 6, 3, w - truncatedPx(40.5f, scale), h - truncatedPx(6.5f, scale), false,
                     juce::Justification::centredLeft, true, juce::Colour(0xff000000u), 15.5f * scale);
}

void InfoBanner::resized()
{
    const int bw = truncatedPx(20.5f, scale);
    const int m = truncatedPx(3.5f, scale);
    closeButton.setBounds(getWidth() - bw - m, m, bw, getHeight() - truncatedPx(6.5f, scale));
}

void InfoBanner::mouseUp(const juce::MouseEvent& e)
{
    // The strip round the close cross is dead, so a near miss never opens a web page.
    const int x = juce::roundToInt(e.getMouseDownPosition().x);
    // The test uses the mouse-down position, so a press beside the cross that is dragged onto the
    // bar still does nothing; the 34-pixel strip does not scale.
    if (x >= getWidth() - 34)
        return;
    if (action.isEmpty())
        requestClose();
    else
        sendActionMessage(action);
}

void InfoBanner::buttonClicked(juce::Button* button)
{
    // A click while the desktop animator is running is ignored.
    if (button == &closeButton && ! juce::Desktop::getInstance().getAnimator().isAnimating())
        requestClose();
}

void InfoBanner::setScale(float newScale)
{
    AbstractOverlay::setScale(newScale);
    // The cross's look follows the scale as well, and the repaint redraws the text at its new
    // size.
    symbolLookAndFeel.scale = newScale;
    repaint();
}

void InfoBanner::timerCallback() { requestClose(); }

void InfoBanner::requestClose()
{
    stopTimer();
    sendChangeMessage();
}
} // namespace orv
