// What the panel relies on when the user applies, cancels or changes the operation while the
// learn thread works: a waiting job is dropped, a running fit ends early, and a result that was
// computed for an earlier generation never reaches the parameters. Also the end, outcome and
// partial curve of a file analysis as the panel's status line reads them.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "GatedLearnController.h"
#include "LearnTestHost.h"
#include "analysis/OperationCatalogue.h"
#include "common/TestEnvironment.h"
#include "params/ParamController.h"

using namespace orv;

using learntest::curveOf;
using learntest::flatCurve;
using learntest::LearnTestHost;

namespace
{
using Clock = std::chrono::steady_clock;
using learntest::eventually;
using learntest::fullRequest;
using learntest::GatedController;

std::vector<double> parameterValues(learntest::LearnTestHost& p)
{
    std::vector<double> v;
    auto& m = p.getParamManager();
    for (int i = 0; i < m.getNumParameters(); ++i)
        v.push_back(m.getParameter(i).getValue());
    return v;
}

// A learned input with a clear resonance at 1 kHz, so Deresonate always has something to cut.
void learnResonance(OrvanelTemplateLearnController& c)
{
    LearnCurve learned = flatCurve(-30.0);
    learned[27] = { -20.0, -20.0, -20.0, -30.0, 0 };
    learned[26].value = learned[28].value = -31.0;
    c.getData().startLearning(nullptr);
    c.getData().stopLearning(&learned);
}
} // namespace

// The user applies while one job runs and another waits: the waiting one never runs, the
// running one applies nothing, and the busy flag drops once the running one has returned.
TEST(LearnGeneration, AdvancingDropsTheWaitingJobAndTheRunningResult)
{
    LearnTestHost p;
    GatedController c(p);
    c.runReal = true;
    learnResonance(c);
    const auto before = parameterValues(p);

    const juce::uint32 first = c.getGeneration();
    c.postOperation(OperationCatalogue::deresonate, fullRequest(0.5));
    c.gate.waitForArrivals(1);
    c.postOperation(OperationCatalogue::autoHighLowPass, fullRequest(0.5));
    EXPECT_EQ(c.advanceGeneration(), first + 1);
    EXPECT_TRUE(c.isBusy()); // the first job is still inside its run
    c.gate.release();
    ASSERT_TRUE(eventually([&] { return ! c.isBusy(); }));

    EXPECT_EQ(c.operationsRun(), std::vector<int>{ OperationCatalogue::deresonate });
    EXPECT_EQ(parameterValues(p), before);

    // Nothing running: advancing clears the flag at once, and later posts run and apply again.
    c.advanceGeneration();
    EXPECT_FALSE(c.isBusy());
    c.postOperation(OperationCatalogue::deresonate, fullRequest(0.5));
    ASSERT_TRUE(eventually([&] { return ! c.isBusy(); }));
    EXPECT_EQ(c.getLastOperationMessage(), "");
    EXPECT_NE(parameterValues(p), before);
}

// A long fit sees the new generation at its exit check: it returns well before it would have
// finished and leaves the parameters alone.
TEST(LearnGeneration, RunningFitEndsEarlyWhenTheGenerationMoves)
{
    LearnTestHost p;
    GatedController c(p);
    c.runReal = true;
    const LearnCurve learned = curveOf([](double f) { return -20.0 + 4.0 * std::sin(std::log2(f)); });
    c.getData().startLearning(nullptr);
    c.getData().stopLearning(&learned);
    c.getData().setReference(curveOf([](double f) { return -15.0 - std::log2(f / 1000.0); }), true);
    const auto before = parameterValues(p);

    OperationRequest r = fullRequest(1.0);
    r[OperationRequest::matchLoudness] = 1.0;
    c.postOperation(OperationCatalogue::panWidthMatch, r);
    c.gate.waitForArrivals(1);
    c.advanceGeneration();
    const auto start = Clock::now();
    c.gate.release();
    ASSERT_TRUE(eventually([&] { return ! c.isBusy(); }));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    EXPECT_EQ(parameterValues(p), before);
    EXPECT_LT(ms, 1000.0);
    EXPECT_TRUE(c.isThreadRunning()); // the worker stays for the next job
}

// The result is checked under the parameter controller's lock: while the message thread holds
// that lock and moves the generation on, a finished result waiting for the lock is dropped.
TEST(LearnGeneration, ResultWaitingForTheParameterLockIsDroppedAfterAdvance)
{
    LearnTestHost p;
    GatedController c(p);
    c.runReal = true;
    learnResonance(c);
    // Computed once, so the second run comes from the cache and goes straight for the lock.
    c.gate.release();
    c.postOperation(OperationCatalogue::deresonate, fullRequest(0.5));
    ASSERT_TRUE(eventually([&] { return ! c.isBusy(); }));
    const auto result = parameterValues(p);
    p.getParamController().revertToOriginalState();
    const auto before = parameterValues(p);
    ASSERT_NE(result, before);

    {
        std::lock_guard<RecursivePiMutex> guard(p.getParamController().lock);
        c.postOperation(OperationCatalogue::deresonate, fullRequest(0.5));
        // Long enough for the cached result to reach the lock; shorter only makes the drop
        // happen at the exit check instead, with the same outcome.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        c.advanceGeneration();
    }
    ASSERT_TRUE(eventually([&] { return ! c.isBusy(); }));
    EXPECT_EQ(parameterValues(p), before);
}

// End, outcome and partial curve of a file analysis: a cancelled analysis ends (it never counts
// as finished), keeps the old reference, and is released like a completed one.
TEST(LearnGeneration, FileAnalysisEndAndOutcomeReachTheController)
{
    const double rate = 44100.0;
    const juce::File folder = orvtest::temporaryConfigRoot().getChildFile("generation");
    folder.createDirectory();
    auto write = [&](const juce::String& name, int seconds) {
        const juce::File file = folder.getChildFile(name);
        file.deleteFile();
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(file.createOutputStream().release(), rate, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer(1, int(rate));
        juce::Random random(3);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(0, i, 0.2f * (random.nextFloat() - 0.5f));
        for (int s = 0; s < seconds; ++s)
            writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
        return file;
    };
    const juce::File longFile = write("long.wav", 120), shortFile = write("short.wav", 1);

    LearnTestHost p;
    OrvanelTemplateLearnController& c = p.controller;
    using Outcome = LearnController::FileAnalysisOutcome;
    EXPECT_EQ(c.getFileAnalysisOutcome(), Outcome::none);
    EXPECT_FALSE(c.hasFileAnalysisEnded());
    std::vector<double> curve(50, 1234.0);
    EXPECT_FALSE(c.getAnalysedCurve(curve.data()));

    c.setPinkNoiseReference();
    std::vector<double> pink(50);
    c.getReferenceCurve(pink.data());
    ASSERT_TRUE(c.analyseAudioFile(longFile));
    ASSERT_TRUE(eventually([&] { return c.getAnalysedCurve(curve.data()); }));
    EXPECT_NE(curve, std::vector<double>(50, 1234.0));
    c.cancelFileAnalysis();
    ASSERT_TRUE(eventually([&] { return c.hasFileAnalysisEnded(); }));
    EXPECT_EQ(c.getFileAnalysisOutcome(), Outcome::cancelled);
    EXPECT_FALSE(c.isFileAnalysisFinished());
    std::vector<double> reference(50);
    c.getReferenceCurve(reference.data());
    EXPECT_EQ(reference, pink);
    EXPECT_FALSE(c.finishFileAnalysis(true));
    EXPECT_EQ(c.getFileAnalysisProgress(), -1);
    EXPECT_EQ(c.getFileAnalysisOutcome(), Outcome::none);

    ASSERT_TRUE(c.analyseAudioFile(shortFile));
    ASSERT_TRUE(eventually([&] { return c.hasFileAnalysisEnded(); }));
    EXPECT_EQ(c.getFileAnalysisOutcome(), Outcome::completed);
    EXPECT_TRUE(c.finishFileAnalysis(true));
    c.getReferenceCurve(reference.data());
    EXPECT_NE(reference, pink);
}
