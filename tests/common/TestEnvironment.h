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

void removeTemporarySettingsFolder();

// Makes a virtual X display (when one is set) usable for windows; a no-op without a display.
void prepareVirtualDisplay();
} // namespace orvtest
