#pragma once

#include <juce_core/juce_core.h>

namespace orv
{
// Puts back the data an interrupted import left aside. An import swaps the complete new data
// folder into place; where the file system cannot exchange two folders in one step, the old one
// is first renamed to its name, kSetAsideMark and a number, and a crash between the two renames
// leaves no data folder at all. Anything that then made the folder would start the product on
// defaults with the user's data beside it, so the settings folder helper brings the data back
// whenever it finds the folder missing, before any caller can make it.
class DataFolderRecovery
{
public:
    static constexpr const char* kSetAsideMark = ".replaced-";

    // The copy an import keeps of the data it replaced: "<data folder>.old", beside it.
    static juce::File previousDataFolderOf(const juce::File& dataFolder);

    // Looks beside the folder holding the data (where the data folder is a link, beside the folder
    // it names, even when that is gone) and beside the previous-data folder for folders set aside.
    // One whose own name is free again is put back; any other is left, and named. Says what it
    // found, ready to be shown. Serialised with every settings access, in this process and others,
    // so a swap another process is making is never taken for an interrupted one.
    static juce::StringArray recover(const juce::File& dataFolder);

    // recover, when the data folder (or what its link names) is missing; what it finds is kept for
    // takeFindings. Cheap while the folder is there; reentrant, and safe from any thread but the
    // audio thread.
    static void recoverIfMissing(const juce::File& dataFolder);

    // What recoverIfMissing found since the last call, oldest first, so the user is told once.
    static juce::StringArray takeFindings();
};
} // namespace orv
