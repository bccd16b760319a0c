#pragma once

#include <juce_core/juce_core.h>

namespace orvtest
{
// Points XDG_CONFIG_HOME at a new temporary folder (once per process) and returns it.
juce::File useTemporarySettingsFolder();

// The temporary configuration root made by useTemporarySettingsFolder.
juce::File temporaryConfigRoot();

// The product's settings folder inside the temporary root ("Orvanel").
juce::File settingsFolder();

// Removes the temporary root and the settings lock file of its data folder.
void removeTemporarySettingsFolder();

// The lock file the settings code makes for the temporary data folder.
juce::File settingsLockFile();

// Makes a virtual X display (when one is set) usable for windows; a no-op without a display.
void prepareVirtualDisplay();
} // namespace orvtest
