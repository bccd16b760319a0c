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

// True on CI (CI=true), which runs every window test under a virtual display: there a missing
// display means the tests did not run, which must not pass as a skip.
bool displayRequired();
} // namespace orvtest

// Leaves a test that needs a display: skipped on a developer's machine without one, failed on CI.
#define ORV_LEAVE_WITHOUT_DISPLAY(why)                                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        if (orvtest::displayRequired())                                                                                \
            FAIL() << (why) << " (CI runs this under a virtual display)";                                              \
        else                                                                                                           \
            GTEST_SKIP() << (why);                                                                                     \
    } while (false)
