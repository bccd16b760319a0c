#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace orv
{
// Full path of a file in the maker's settings folder; the empty name gives the folder itself,
// without a final "/".
juce::String getConfigFilePath(const juce::String& name);

// The one text format of every configuration file, and reading and writing such files.
class ConfigFile
{
public:
    // UTF-8 declaration, "\r\n" line ends, attribute lists wrapped after 255 characters, no DTD.
    static const juce::XmlElement::TextFormat& getTextFormat();

    static juce::String toText(const juce::XmlElement& root);

    // Writes the document as a whole (temporary file and rename); keyWritten, when given, receives
    // the content key of the bytes written.
    static bool write(const juce::XmlElement& root, const juce::File& file, juce::uint64* keyWritten = nullptr);

    // Parses the file through the checked reader (SafeXml): a file that is not valid UTF-8, is
    // too large or too deep, or holds markup the framework's parser cannot take safely gives
    // null like any unreadable file. The folder is shared with other running instances and
    // other plug-ins of the maker, some of which may still rewrite a file in place: a file that
    // exists but does not parse is read once more after a short wait before the caller may
    // treat it as broken.
    static std::unique_ptr<juce::XmlElement> parse(const juce::File& file);

    // The file's bytes as read at one moment and what tells them apart from any other bytes. Whether
    // the file changed is known by its content: a rewrite in place with its time put back, or a
    // file of the same size renamed over it within one tick of a coarse clock, keeps the inode,
    // size and time a stamp would compare.
    struct Contents
    {
        bool exists = false;   // a regular file was there
        bool readable = false; // and its bytes were read
        juce::MemoryBlock bytes;
        juce::uint64 key = 0; // 0 only for a file that is not there or could not be read
    };
    static Contents read(const juce::File& file);
    // A 64-bit digest of the bytes (never 0); equal contents give equal keys in every process.
    static juce::uint64 contentKey(const void* data, size_t size);
    // Parses what was read, through the same checks and the same second read after a short wait
    // as parse(file); a second read replaces `contents`.
    static std::unique_ptr<juce::XmlElement> parse(Contents& contents, const juce::File& file);

    // How many documents were parsed from settings files in this process (tests count them).
    static int getParseCount();

    // Modification time in whole milliseconds since 1970 (the framework only gives seconds
    // here); 0 when the file cannot be examined.
    static juce::int64 getModificationTime(const juce::File& file);

    // Replaces the wait before the second read (tests use it to finish a "concurrent" write).
    // An empty function restores the default short sleep.
    static void setRetryWait(std::function<void(const juce::File&)> wait);
};
} // namespace orv
