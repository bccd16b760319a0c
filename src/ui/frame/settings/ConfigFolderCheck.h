#pragma once

#include <juce_core/juce_core.h>

namespace orv
{
// Checks that the maker's settings folder can be written, as the settings window opens. A
// folder whose owner lacks the write bit gets it back (owner only, links not followed); a folder
// owned by someone else cannot be fixed without privileges, so the user is told and shown it.
class ConfigFolderCheck
{
public:
    struct Outcome
    {
        bool writable = false;
        juce::String message; // for the user, empty when all is well
    };

    static Outcome run(const juce::File& folder);

    // Adds the owner's write bit to the folder and to everything in it that the current user
    // owns; group and others are never given write access.
    static void addOwnerWriteAccess(const juce::File& folder);

    // The names of a file's owner and of the current user; empty when unknown.
    static juce::String getOwnerName(const juce::File& f);
    static juce::String getCurrentUserName();
};
} // namespace orv
