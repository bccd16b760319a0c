#pragma once

#include <juce_core/juce_core.h>

namespace orv
{
// A dialog page that shows the state of the update check (the settings page does). The editor
// tells it when a check ends: an empty text for success, else what went wrong.
class UpdateStatusView
{
public:
    virtual ~UpdateStatusView() = default;
    virtual void showUpdateStatus(const juce::String& error) = 0;
};
} // namespace orv
