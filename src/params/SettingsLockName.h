#pragma once

#include <juce_core/juce_core.h>

namespace orv
{
// The name of the lock that serialises, across processes, every read and write of the settings
// files in one data folder: one lock file per data folder, named after the folder's full path.
inline juce::String settingsLockName(const juce::String& dataFolderPath)
{
    return "orv-settings-" + juce::String::toHexString(dataFolderPath.hashCode64());
}
} // namespace orv
