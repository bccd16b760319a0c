#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <limits>

namespace orv
{
// Bounds for one JSON text read from outside the process.
struct JsonLimits
{
    std::size_t maxBytes = 0; // UTF-8 bytes of the text
    int maxDepth = 0;         // arrays and objects open at once
    // Members, array elements and brackets together. The framework builds an object by
    // searching its members for every new key, so the time grows with the square of this count.
    std::size_t maxItems = std::numeric_limits<std::size_t>::max();
};

// The way in for JSON that comes from outside the process, beside SafeXml for XML. The
// framework's JSON parser recurses once per open bracket, takes strings in double or single
// quotes, gathers integers (and the exponents of decimals) without an overflow check, and after a
// lone minus reads on past the end of the text. Text given to it here has been scanned first,
// without recursion, with strings of both quote kinds skipped exactly as the parser skips them, so
// it never meets nesting beyond the bound, more members than it builds in good time, a number it
// cannot hold or a minus without digits.
// What is merely not JSON is left to the parser, whose error message names the place.
class SafeJson
{
public:
    enum class Check
    {
        ok,
        tooLarge,
        notUtf8,
        tooDeep,
        numberTooLarge,
        brokenNumber,
        tooManyItems
    };

    // Scans outside bytes (a leading byte-order mark aside) up to where the parser would stop:
    // they must be UTF-8 without zero bytes, within the limits.
    static Check check(const void* data, std::size_t size, const JsonLimits& limits);

    // Parses outside bytes: refused (with a message for the user) unless check passes, else the
    // framework parser's result.
    static juce::Result parse(const void* data, std::size_t size, const JsonLimits& limits, juce::var& out);

    static juce::String describe(Check check);
};
} // namespace orv
