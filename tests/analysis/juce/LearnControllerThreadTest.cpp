#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "GatedLearnController.h"
#include "LearnTestHost.h"
#include "analysis/OperationCatalogue.h"
#include "common/TestEnvironment.h"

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

int indexOf(learntest::LearnTestHost& p, const juce::String& id)
{
    auto& m = p.getParamManager();
    for (int i = 0; i < m.getNumParameters(); ++i)
        if (m.getParameter(i).getId().upToFirstOccurrenceOf("|", false, false) == id)
            return i;
    return -1;
}

juce::String text(learntest::LearnTestHost& p, const juce::String& id)
{
    const int i = indexOf(p, id);
    return i < 0 ? juce::String("<missing>") : p.getParamManager().getParameter(i).getText();
}

// A resonance: -30 dB everywhere with a -20 dB peak on the 1 kHz grid point (point 27).
LearnCurve resonanceAt1k()
{
    LearnCurve c = flatCurve(-30.0);
    c[27] = { -20.0, -20.0, -20.0, -30.0, 0 };
    c[26].value = c[28].value = -31.0; // dips on both sides make it a clean peak
    return c;
}
} // namespace

TEST(LearnWorker, OnlyTheLatestWaitingJobRuns)
{
    LearnTestHost p;
    GatedController c(p);
    c.postOperation(1, {});
    EXPECT_TRUE(c.isThreadRunning());
    c.gate.waitForArrival(); // operation 1 runs and waits at the gate
    c.postOperation(2, {});
    c.postOperation(5, {});
    EXPECT_TRUE(c.isBusy());
    c.gate.release();
    ASSERT_TRUE(eventually([&] { return ! c.isBusy(); }));
    EXPECT_EQ(c.operationsRun(), (std::vector<int>{ 1, 5 }));
    // The worker stays for the next job.
    EXPECT_TRUE(c.isThreadRunning());
    c.postOperation(3, {});
    ASSERT_TRUE(eventually([&] { return ! c.isBusy(); }));
    EXPECT_EQ(c.operationsRun(), (std::vector<int>{ 1, 5, 3 }));
}

// The learned resonance is cut by the posted operation on the worker, and the result is in the
// host's parameters as soon as the controller is idle again.
TEST(LearnWorker, OperationResultReachesTheParameters)
{
    LearnTestHost p;
    p.statistics = resonanceAt1k();
    p.controller.startLearning(true);
    p.controller.stopLearning();
    p.controller.postOperation(OperationCatalogue::deresonate, fullRequest(0.5));
    ASSERT_TRUE(eventually([&] { return ! p.controller.isBusy(); }));
    EXPECT_EQ(p.controller.getLastOperationMessage(), "");
    EXPECT_EQ(text(p, "bandOn4"), "On");
    EXPECT_NEAR(text(p, "bandFreq4").getDoubleValue(), 1000.0, 0.5);
    EXPECT_NEAR(text(p, "bandGain4").getDoubleValue(), -5.5, 0.01); // half of 11 dB over the dips
    EXPECT_GT(p.hostRefreshes.load(), 0) << "the host was not told of the changed parameters";

    // Without a learned input nothing happens at all.
    LearnTestHost fresh;
    const juce::String before = text(fresh, "bandGain4");
    fresh.controller.postOperation(OperationCatalogue::deresonate, fullRequest(0.5));
    ASSERT_TRUE(eventually([&] { return ! fresh.controller.isBusy(); }));
    EXPECT_EQ(text(fresh, "bandGain4"), before);
    EXPECT_EQ(fresh.hostRefreshes.load(), 0);
    EXPECT_NE(fresh.controller.getLastOperationMessage(), "");
}

// Stopping the worker while a fit runs: the fit sees the exit request, returns without
// applying anything, and the stop does not wait for the whole fit.
TEST(LearnWorker, RunningFitNoticesTheExitRequest)
{
    LearnTestHost p;
    GatedController c(p);
    c.runReal = true;
    const LearnCurve learned = curveOf([](double f) { return -20.0 + 4.0 * std::sin(std::log2(f)); });
    c.getData().startLearning(nullptr);
    c.getData().stopLearning(&learned);
    c.getData().setReference(curveOf([](double f) { return -15.0 - std::log2(f / 1000.0); }), true);
    const juce::String before = text(p, "bandGain1");

    OperationRequest r = fullRequest(1.0);
    r[OperationRequest::matchLoudness] = 1.0;
    c.postOperation(OperationCatalogue::panWidthMatch, r);
    c.gate.waitForArrival();
    std::thread stopper([&] { c.stopWorker(); });
    ASSERT_TRUE(eventually([&] { return c.threadShouldExit(); }));
    const auto start = Clock::now();
    c.gate.release();
    stopper.join();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    EXPECT_FALSE(c.isThreadRunning());
    EXPECT_FALSE(c.isBusy());
    EXPECT_EQ(text(p, "bandGain1"), before);
    EXPECT_NE(c.getLastOperationMessage(), "");
    EXPECT_LT(ms, 1000.0);
}

// The learned input, the reference, the flags and the result cache are shared by the message
// thread (panel calls), the worker (operations) and a file analysis; run all three at once.
// Under ThreadSanitizer this shows that every shared field is guarded.
TEST(LearnWorker, MessageThreadWorkerAndFileAnalysisShareTheCurves)
{
    const juce::File wav = orvtest::temporaryConfigRoot().getChildFile("shared.wav");
    {
        wav.deleteFile();
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(wav.createOutputStream().release(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        juce::AudioBuffer<float> buffer(2, 44100);
        juce::Random random(7);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(ch, i, 0.2f * (random.nextFloat() - 0.5f));
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    }

    LearnTestHost p;
    OrvanelTemplateLearnController& c = p.controller;
    ASSERT_TRUE(c.analyseAudioFile(wav));
    std::vector<double> out(50, 0.0);
    for (int round = 0; round < 40; ++round)
    {
        p.setUnderLock([&] {
            p.statistics = resonanceAt1k();
            p.statistics[5].value += round % 3;
        });
        c.startLearning(true);
        c.pollLearning(1);
        c.postOperation(round % 2 == 0 ? OperationCatalogue::deresonate : OperationCatalogue::matchReference,
                        fullRequest(0.25 + 0.01 * round));
        c.stopLearning();
        if (round % 4 == 0)
            c.setPinkNoiseReference();
        else if (round % 4 == 1)
            c.useLearnedInputAsReference();
        else if (round % 4 == 2)
            c.setReferenceAsLearnedInput();
        c.getReferenceCurve(out.data());
        c.getLearnedInputCurve(out.data());
        OperationControlMask mask;
        c.getOperationControlMask(6, mask);
    }
    ASSERT_TRUE(eventually([&] { return ! c.isBusy(); }));
    ASSERT_TRUE(c.getFileAnalyser().waitForFileAnalysis(10000));
    EXPECT_TRUE(c.hasReference());
}
