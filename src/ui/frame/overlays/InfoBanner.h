#pragma once

#include "ui/frame/overlays/AbstractOverlay.h"

namespace orv
{
// A one-line notice over the header strip with a close cross at the right. A click on the bar
// sends its action, or closes it when it has none; the cross and the optional timeout close it.
// Closing is a request (a change message): the editor deletes the banner.
class InfoBanner : public AbstractOverlay, private juce::Timer
{
public:
    InfoBanner(juce::Colour colour, const juce::String& text, const juce::String& action);
    ~InfoBanner() override;

    // Starts the timeout after which the banner asks to be closed; 0 keeps it until closed.
    void startTimeout(int timeoutMs);

    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void setScale(float newScale) override;

    // The bar's colour: two thirds of the way from the given colour to white.
    static juce::Colour paintedColour(juce::Colour given);

    const juce::String& getText() const { return text; }
    const juce::String& getAction() const { return action; }
    juce::ToggleButton& getCloseButton() { return closeButton; }

private:
    void timerCallback() override;
    void requestClose();

    juce::ToggleButton closeButton;
    juce::Colour colour;
    juce::String action;
    juce::String text;
};
} // namespace orv
