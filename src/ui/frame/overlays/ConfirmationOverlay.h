#pragma once

#include "ui/frame/overlays/WindowOverlay.h"

namespace orv
{
// The shared shape of the small yes/cancel and information dialogs: a wrapped message, a
// confirm button that sends one action and asks to be closed, and a cancel button that only
// asks to be closed. Each dialog gives its size factors, its message and where its buttons sit.
class ConfirmationOverlay : public WindowOverlay
{
public:
    struct Layout
    {
        float widthFactor = 360.5f;
        float heightFactor = 140.5f;
        // Buttons placed as in the name dialogs (true) or in the compact corner (false).
        bool wideButtons = true;
        bool scaledBaseline = true;
        bool fullWidthMessage = true;
        bool buttonsFollowScale = true;
    };

    ConfirmationOverlay(const juce::String& title, const juce::String& confirmText, const juce::String& action,
                        bool hasCancel, Layout layout, float constructionWidthFactor);
    ~ConfirmationOverlay() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void setScale(float newScale) override;

    virtual juce::String getMessage() const = 0;

    juce::TextButton confirmButton;
    juce::TextButton cancelButton{ "Cancel" };
    bool confirmed = false;

protected:
    juce::String action;
    bool hasCancelButton;
    Layout layout;
};
} // namespace orv
