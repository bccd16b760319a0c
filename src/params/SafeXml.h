#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace orv
{
// Bounds for one XML document read from outside the process.
struct XmlLimits
{
    std::size_t maxBytes = 0; // UTF-8 bytes of the text
    int maxDepth = 0;         // elements open at once
    int maxElements = 0;      // elements in the whole document
};

// The one way in for XML and text that come from outside the process: host projects, pasted or
// shared preset text, the settings files, reference files. The framework's parser trusts its
// input: invalid UTF-8, a processing instruction or declaration inside the document, a character
// reference cut off by the end, or very deep nesting make it read past the text, loop forever or
// overflow the stack. Everything it is given here has been checked first, so it only ever sees
// well-formed UTF-8 made of plain elements, attributes, text, comments and the five named and
// numeric character references, within the given bounds.
class SafeXml
{
public:
    // Settings files and reference files: far above anything the product writes, far below what
    // could hurt.
    static constexpr XmlLimits kFileLimits{ 16u * 1024u * 1024u, 64, 200000 };

    // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
    static bool isValidUtf8(const void* data, std::size_t size);

    // Text from outside bytes. The text ends at the first zero byte (as a C string would); what
    // comes before it must be valid UTF-8, else false and `out` is untouched.
    static bool textFromUtf8(const void* data, std::size_t size, juce::String& out);

    // True when the framework's parser may be given this UTF-8 text (see above). A leading
    // byte-order mark and XML declaration are allowed.
    static bool isSafeToParse(const char* utf8, std::size_t size, const XmlLimits& limits);

    // The document element, or null when the bytes are refused or do not parse.
    static std::unique_ptr<juce::XmlElement> parse(const void* data, std::size_t size, const XmlLimits& limits);
    static std::unique_ptr<juce::XmlElement> parseText(const juce::String& text, const XmlLimits& limits);
    // Reads at most limits.maxBytes (a larger file, or one that is not a regular file, is
    // refused unread).
    static std::unique_ptr<juce::XmlElement> parseFile(const juce::File& file, const XmlLimits& limits = kFileLimits);

    // The whole file as bytes, or false when it cannot be read, is no regular file (a named pipe,
    // a device: refused without waiting) or is larger than maxBytes.
    static bool readFile(const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& out);
};
} // namespace orv
