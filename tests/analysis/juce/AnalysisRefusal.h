#pragma once

// A refused file, told from the outside: at once, for a file no format takes by its name, or by
// the analysis thread, which opens and checks the file and fails before it analyses a single
// frame (no curve so far).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "analysis/LearnControllerData.h"
#include "analysis/juce/AudioFileAnalyser.h"

namespace orvtest
{
// The reason the file was refused for, or "(not refused)" when its analysis started on its frames
// or ended otherwise. Waits for the analysis to end.
inline juce::String refusalOf(orv::AudioFileAnalyser& analyser, const juce::File& file, int timeoutMs = 10000)
{
    if (! analyser.analyseAudioFile(file))
        return analyser.getLastRefusal();
    EXPECT_TRUE(analyser.waitForFileAnalysis(timeoutMs)) << file.getFileName();
    orv::AudioFileAnalyser::Outcome outcome = orv::AudioFileAnalyser::Outcome::running;
    orv::LearnCurve curve;
    if (! analyser.getFileAnalysisOutcome(outcome) || outcome != orv::AudioFileAnalyser::Outcome::failed
        || analyser.getAnalysedCurve(curve))
        return "(not refused)";
    return analyser.getFailureReason();
}
// Analyses the file to its end: what the analysis told (its notice, or its reason when the file
// was refused) and the reference it gave, `made` false when it gave none. The time-out bounds a
// hang only.
inline juce::String toldOf(const juce::File& file, orv::LearnCurve& reference, bool& made, int timeoutMs)
{
    orv::LearnControllerData data;
    data.setPinkNoiseReference(orv::LearnCurve::gridFrequencies());
    orv::AudioFileAnalyser analyser(data);
    EXPECT_TRUE(analyser.analyseAudioFile(file)) << analyser.getLastRefusal();
    EXPECT_TRUE(analyser.waitForFileAnalysis(timeoutMs));
    orv::AudioFileAnalyser::Outcome outcome = orv::AudioFileAnalyser::Outcome::running;
    EXPECT_TRUE(analyser.getFileAnalysisOutcome(outcome));
    made = ! data.isPinkNoiseReference() && data.getReference(reference);
    return outcome == orv::AudioFileAnalyser::Outcome::completed ? analyser.getNotice() : analyser.getFailureReason();
}

// The largest difference between two references, over every point and value.
inline double largestDifferenceDb(const orv::LearnCurve& a, const orv::LearnCurve& b)
{
    double largest = 0.0;
    for (int k = 0; k < orv::LearnCurve::kPoints; ++k)
        for (const auto value : { &orv::LearnCurvePoint::value, &orv::LearnCurvePoint::value1,
                                  &orv::LearnCurvePoint::value2, &orv::LearnCurvePoint::value3 })
            largest = std::max(largest, std::abs(a[k].*value - b[k].*value));
    return largest;
}
} // namespace orvtest
