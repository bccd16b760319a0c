#pragma once

#include <juce_core/juce_core.h>

namespace orvtest
{
// Makes a new folder in parent that belongs to this process alone: two copies of a test program
// running at once (ctest's parallel runs, scripts/test-whole) never share it, as they would a
// fixed name or one found free and then made (both find it free). Its name is prefix, the
// process id and a random part; it is made with mkdir, which fails for a name another process
// took first, and then another is tried.
juce::File makeOwnFolder(const juce::File& parent, const juce::String& prefix);

// Points XDG_CONFIG_HOME at a new temporary folder (once per process) and returns it.
juce::File useTemporarySettingsFolder();

// The temporary configuration root made by useTemporarySettingsFolder.
juce::File temporaryConfigRoot();

// The product's settings folder inside the temporary root ("Orvanel").
juce::File settingsFolder();

// Empties the temporary root, so the next test finds it as a process of its own would (ctest runs
// each test alone): nothing an earlier test saved there, such as the window's scale or frame
// rate, reaches it.
void emptyTemporarySettingsFolder();

// Removes the temporary root and the settings lock file of its data folder.
void removeTemporarySettingsFolder();

// The lock file the settings code makes for the temporary data folder.
juce::File settingsLockFile();

// Makes a virtual X display (when one is set) usable for windows; a no-op without a display.
void prepareVirtualDisplay();

// True on CI (CI set to true or 1), whose machine has everything a test needs (a virtual display
// for the window tests, a JACK server for the standalone's devices): there a test that cannot
// run did not test anything, which must not pass as a skip.
bool onCi();
} // namespace orvtest

// Leaves a test that cannot run here: skipped on a developer's machine, failed on CI, where
// ciHas says what CI provides for it.
#define ORV_LEAVE_UNLESS_ON_CI(why, ciHas)                                                                             \
    do                                                                                                                 \
    {                                                                                                                  \
        if (orvtest::onCi())                                                                                           \
            FAIL() << (why) << " (" << (ciHas) << ")";                                                                 \
        else                                                                                                           \
            GTEST_SKIP() << (why);                                                                                     \
    } while (false)

// Leaves a test that needs a display.
#define ORV_LEAVE_WITHOUT_DISPLAY(why) ORV_LEAVE_UNLESS_ON_CI(why, "CI runs this under a virtual display")
