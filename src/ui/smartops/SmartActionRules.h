#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

#include "analysis/OperationRequest.h"

namespace orv
{
// The small rules of the smart operations panel that need no component: lengths per UI scale,
// where the band toggles and the BANDS row go, the recent-reference list, file names and the
// texts the panel stores and shows. Kept apart so each can be checked on its own.
class SmartActionRules
{
public:
    // A length designed for scale 1.0 in pixels: truncated toward zero in single precision.
    static int scaled(float length, float scale);

    // Top of the BANDS row: lower by the knobs' height when the operation uses one of them, and
    // by Match Loudness's when it uses that. header is the panel's header height.
    static int bandsRowY(const OperationControlMask& mask, float scale, int header);

    // Left edge of each toggle for the target names in order (one entry per non-empty name); an
    // empty name opens a half-width gap, but never at the start of the row.
    static std::vector<int> toggleXs(const juce::StringArray& targetNames, float scale);

    // Most recent references in the settings: full paths joined with "|", newest first.
    static constexpr int kMaxHistory = 16;
    static juce::StringArray splitHistory(const juce::String& saved, bool dropDuplicates);
    // Puts path (when not empty) first, drops later duplicates, then everything beyond the
    // sixteenth entry and every entry that is no existing file (positions counted before any
    // missing one is dropped).
    static juce::StringArray cleanHistory(const juce::StringArray& entries, const juce::String& newestPath,
                                          const std::function<bool(const juce::String&)>& isExistingFile);

    // The file name offered for a learned curve: the instance name without the characters that
    // file systems or the dialogs refuse or read specially.
    static juce::String suggestedCurveName(const juce::String& instanceName);

    // The analysis cache of an audio file: beside it, with its own name and the reference-curve
    // extension ("*.ext" wildcard given). Only the file's own name loses its extension, so a dot
    // in a folder name never matters.
    static juce::File cacheFileFor(const juce::File& audioFile, const juce::String& referenceWildcard);
    // Whether file is a reference-curve file by its extension (exact, case-sensitive).
    static bool isReferenceFile(const juce::File& file, const juce::String& referenceWildcard);

    // Stored integers are read leniently: leading white space, an optional sign, the digits that
    // follow; 0 without digits, and saturated instead of overflowing.
    static int parseLenientInt(const juce::String& text);
    // Stored knob values: a decimal number, 0 when the text is none (or not finite).
    static double parseStoredNumber(const juce::String& text);
    // Knob values as stored: six significant digits, trailing zeros dropped, no locale.
    static juce::String formatStoredNumber(double value);

    // "Progress 35%" for 37: progress shown in steps of 5.
    static juce::String progressText(int percent);

private:
    SmartActionRules() = delete;
};
} // namespace orv
