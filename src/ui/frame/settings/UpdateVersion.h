#pragma once

#include <juce_core/juce_core.h>

namespace orv
{
// The update server's answer and how it compares with the built-in version.
struct UpdateVersion
{
    // A version number is a few bytes long: a longer answer is refused, not cut.
    static constexpr int kMaxAnswerBytes = 256;
    static constexpr int kMaxVersionLength = 32;
    static constexpr int kMaxVersionGroups = 4;

    // The trimmed answer when it is a short dotted version number ("2.0.10", "3"), else empty.
    static juce::String sanitiseAnswer(const juce::String& answer);

    // Times kept in the settings ("last_update_check"), in milliseconds since 1970, are read
    // only within 1970 to the year 2200, so the arithmetic on them can never overflow.
    static constexpr juce::int64 kLatestStoredTime = 7258118400000LL;
    static juce::int64 readStoredTime(const juce::String& text);

    struct Comparison
    {
        bool updateAvailable = false;
        juce::String latestVersion;
    };

    // Compares latest with builtIn token by token from the left, as far as latest has tokens:
    // the first larger token makes latest an update, the first smaller one makes it older but
    // still the latest known; all equal keeps the built-in version.
    static Comparison compare(const juce::String& latest, const juce::String& builtIn);
};
} // namespace orv
