#pragma once

#include "ui/frame/overlays/ConfirmationOverlay.h"

namespace orv
{
// Writes the current state as the default preset.
class OverwriteDefaultPresetOverlay : public ConfirmationOverlay, public juce::ChangeListener
{
public:
    OverwriteDefaultPresetOverlay();
    juce::String getMessage() const override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}
    juce::TextButton& overwriteButton = confirmButton;
};

// Tells that every user slot is taken; only closes.
class CannotCreatePresetOverlay : public ConfirmationOverlay
{
public:
    CannotCreatePresetOverlay();
    juce::String getMessage() const override;
    juce::TextButton& okButton = confirmButton;
};

// Deletes the current user preset, named in the question.
class DeleteUserPresetOverlay : public ConfirmationOverlay
{
public:
    DeleteUserPresetOverlay();
    juce::String getMessage() const override;
    int presetIndex = -1;
    juce::String presetName;
    juce::TextButton& deleteButton = confirmButton;
};

// Brings the default preset back to the factory's.
class RevertDefaultPresetOverlay : public ConfirmationOverlay
{
public:
    RevertDefaultPresetOverlay();
    juce::String getMessage() const override;
    juce::TextButton& revertButton = confirmButton;
};
} // namespace orv
