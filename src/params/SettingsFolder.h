#pragma once

#include <juce_core/juce_core.h>

namespace orv
{
// The user's configuration root: $XDG_CONFIG_HOME when it names an absolute folder, otherwise
// the framework's application-data folder (~/.config). The framework itself only reads the
// user-dirs file, so the environment variable is honoured here.
juce::File getConfigRoot();

// The maker's settings folder, shared by all of its plug-ins: <config root>/Orvanel. Found missing,
// it first gets back the data an interrupted import left aside (DataFolderRecovery).
juce::File getSettingsFolder();
} // namespace orv
