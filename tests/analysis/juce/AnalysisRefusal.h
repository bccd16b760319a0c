#pragma once

// A refused file, told from the outside: at once, for a file no format takes by its name, or by
// the analysis thread, which opens and checks the file and fails before it analyses a single
// frame (no curve so far).

#include <gtest/gtest.h>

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
} // namespace orvtest
