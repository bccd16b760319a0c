#pragma once

// Reference-curve files "*.tessalymref": XML with root "Reference" and one "Entry" a CurveGrid
// point ("freq", "value" and, unless mono, "value1" to "value3"), numbers in the general format
// with 6 significant digits.

#include <juce_core/juce_core.h>

#include <vector>

#include "analysis/LearnControllerData.h"
#include "dsp/analyser/LearnCurve.h"

namespace orv
{
class ReferenceCurveFile
{
public:
    static juce::String getWildcard() { return "*.tessalymref"; }

    // frequencies: the curve frequencies (the CurveGrid when fewer than 50 are given).
    // Replaces the file as a whole (temporary file, then rename). A cache of an analysed audio
    // file names that file (its name with extension) in the root's cache attribute; a file the
    // user saves has none.
    static bool write(const juce::File& file, const LearnCurve& curve, const std::vector<double>& frequencies,
                      const juce::String& cacheOfAudioFile = {});

    // The root attribute that marks a file as an analysis cache.
    static constexpr const char* kCacheAttribute = "analysisCacheOf";
    // True when the file is a reference-curve file written as an analysis cache; audioFileName
    // then holds the name of the audio file it was made from. A reference the user saved under
    // the cache's name is no cache: it is never used nor replaced as one.
    static bool readCacheMark(const juce::File& file, juce::String& audioFileName);

    // Reads the whole file into out, or leaves out alone and gives the reason in error.
    // Fewer than 50 entries is no error: the missing points read -200 dB, mono. A level that is
    // no number, or beyond what a curve holds (LearnCurvePoint::isPlausibleLevel), is an
    // invalid number like any other.
    static bool read(const juce::File& file, const std::vector<double>& frequencies, LearnCurve& out,
                     juce::String& error);

    // The controller's save and load: a failed load leaves the reference and its flags as they
    // were; a good one replaces it and announces the change.
    static bool saveReference(const LearnControllerData& data, const juce::File& file,
                              const std::vector<double>& frequencies);
    static bool saveLearnedInput(const LearnControllerData& data, const juce::File& file,
                                 const std::vector<double>& frequencies);
    // The reference as the cache of audioFile: written only where no file is or a cache is.
    static bool saveReferenceAsCache(const LearnControllerData& data, const juce::File& cacheFile,
                                     const juce::File& audioFile, const std::vector<double>& frequencies);
    // Loads the cache only when it is one and was made from a file of audioFile's name; false
    // without an error text when it is not such a cache.
    static bool loadReferenceFromCache(LearnControllerData& data, const juce::File& cacheFile,
                                       const juce::File& audioFile, const std::vector<double>& frequencies,
                                       juce::String& error);
    static bool loadReference(LearnControllerData& data, const juce::File& file, const std::vector<double>& frequencies,
                              juce::String& error);

    // "%g" without the locale: 6 significant digits, the shorter of plain and exponent form.
    static juce::String formatNumber(double value);
    // A whole text that is one finite decimal number, read without the locale.
    static bool parseNumber(const juce::String& text, double& out);
};

// Writes a curve as a reference-curve file; used by both save operations.
bool writeLearnCurveFile(const juce::File& file, const LearnCurve& curve, const std::vector<double>& frequencies);
} // namespace orv
