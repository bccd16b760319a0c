#pragma once

#include "ui/frame/overlays/AddUserPresetOverlay.h"

namespace orv
{
// Writes the current state over the current user preset, under its own name or a new one that
// no other preset has.
class OverwriteUserPresetOverlay : public AddUserPresetOverlay
{
public:
    explicit OverwriteUserPresetOverlay(ParamController* paramController);
    ~OverwriteUserPresetOverlay() override;

protected:
    bool acceptsName(const juce::String& trimmedName) const override;

private:
    juce::String currentPresetName() const;
};
} // namespace orv
