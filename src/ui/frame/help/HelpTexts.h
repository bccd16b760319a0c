#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace orv
{
// The texts of the dynamic help: the product's and the common topics compiled into the plug-in,
// overridden by optional JSON sources, the last of which is the user's own help file.
class HelpTexts
{
public:
    HelpTexts();

    // Loads every source. The user's file is read when it exists and is not a folder; when it
    // does not parse, its error is kept in userFileError and the other sources still work.
    void load(const juce::File& userFile);

    // Title and text for a help key; the title stays empty when no source knows the key.
    void lookup(const juce::String& key, juce::String& title, juce::String& text) const;

    enum class FileCheck
    {
        ok,
        unsafe, // unreadable, too large, not UTF-8, or beyond what the JSON parser can safely read
        notJson // safe to read, but the parser refused it (error holds its message)
    };

    // Reads a help file from outside: bounded, scanned, then parsed. error says why it failed.
    static FileCheck readUserFile(const juce::File& file, juce::var& parsed, juce::String& error);

    // The user's help file: "<product>_help.json" in the maker's settings folder.
    static juce::File getUserHelpFile();

    juce::String userFileError;

    juce::XmlDocument productHelpDocument;
    juce::XmlDocument commonHelpDocument;
    std::unique_ptr<juce::XmlElement> productHelp;
    std::unique_ptr<juce::XmlElement> commonHelp;
    juce::var defaultHelpJson;
    juce::var userHelpJson;
    juce::var helpJson;
};
} // namespace orv
