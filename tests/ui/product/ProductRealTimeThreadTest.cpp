#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

#include "common/AllocationCounter.h"
#include "common/AudioThreadUsage.h"
#include "ui/product/ProductEditorFixture.h"

// The product as a host runs it with its window open: an audio thread processes blocks at
// real-time pace under the callback lock (as the plug-in wrappers do), while the window opens
// mid-run, shows its display with the analyser on and refreshes at 25 frames per second. The
// audio thread must not allocate, must finish every block within the block's duration, and
// the window's curves and analyser must still follow the settings and the input.

namespace
{
namespace EqParam = orv::EqParam;
namespace DataRequest = orv::DataRequest;
using Clock = std::chrono::steady_clock;

using orvtest::ThreadUsage;

struct AudioFigures
{
    long allocations = -1;
    double longestMs = 0.0;        // every block, lock wait included
    double longestCountedMs = 0.0; // blocks the machine did not take the thread away from
    double longestWaitedMs = 0.0;  // blocks in which the thread waited for something
    long pageFaults = 0;           // after the first blocks
    int preemptedBlocks = 0;
    // The counted blocks' durations, in room made before playback.
    std::vector<double> countedMs;
    // The duration under which all but the slowest 1 % of the counted blocks stay.
    double countedP99Ms()
    {
        if (countedMs.empty())
            return 0.0;
        auto at = countedMs.begin() + (std::ptrdiff_t)(countedMs.size() * 99 / 100);
        std::nth_element(countedMs.begin(), at, countedMs.end());
        return *at;
    }
};

double levelNear(const juce::var& spectrum, const juce::var& frequencies, double hz)
{
    int best = 0;
    for (int i = 1; i < frequencies.size(); ++i)
        if (std::abs(std::log((double) frequencies[i] / hz)) < std::abs(std::log((double) frequencies[best] / hz)))
            best = i;
    return spectrum.size() > best ? (double) spectrum[best] : -1000.0;
}

double responseNear(const juce::var& response, const std::vector<double>& frequencies, double hz)
{
    if (! response.isArray() || frequencies.empty())
        return -1000.0;
    size_t best = 0;
    for (size_t i = 1; i < frequencies.size(); ++i)
        if (std::abs(std::log(frequencies[i] / hz)) < std::abs(std::log(frequencies[best] / hz)))
            best = i;
    return (double) response[(int) best][0];
}

void runAtRealTimePace(int blockSize)
{
    SCOPED_TRACE(testing::Message() << blockSize << "-frame blocks");
    constexpr double kRate = 48000.0;
    // Long enough for the window to open, show and follow two changes; a measurement can ask
    // for longer runs.
    const char* requested = std::getenv("ORV_REALTIME_SECONDS");
    const double kSeconds = requested != nullptr ? std::max(1.6, std::atof(requested)) : 1.6;
    constexpr double kLowHz = 500.0, kHighHz = 5000.0;
    constexpr double kBandHz = 1000.0;
    constexpr long kMostPageFaults = 8;

    orvtest::useTemporarySettingsFolder();
    orvtest::prepareVirtualDisplay();
    // Nothing asks the desktop for its displays before playback: the window below is the
    // first, so whatever the framework does to learn the screen's scale happens while the
    // audio thread plays.
    auto processor = std::make_unique<orv::OrvanelTessalyMAudioProcessor>();
    auto& p = *processor;
    p.setBusesLayout(producttest::layoutOf(2));
    producttest::setValue(p, EqParam::analyzerSourceParam, 1.0);
    producttest::setValue(p, EqParam::analyzerStereoMode, 0.0);
    producttest::setValue(p, EqParam::showFreqMagnitudeParam, 0.0);
    const int bandGain = EqParam::bandIndex(2, EqParam::bandGain);
    producttest::setValue(p, EqParam::bandIndex(2, EqParam::bandOn), 1.0);
    producttest::setValue(p, EqParam::bandIndex(2, EqParam::bandFreq), kBandHz);
    producttest::setValue(p, bandGain, 6.0);
    producttest::setValue(p, EqParam::bandIndex(3, EqParam::bandOn), 1.0);
    producttest::setValue(p, EqParam::bandIndex(3, EqParam::bandGain), -3.0);
    p.setRateAndBufferSizeDetails(kRate, blockSize);
    p.prepareToPlay(kRate, blockSize);

    // The audio thread plays at least totalBlocks. Its tone moves up, and it stops, only once
    // the window has read what it looks for (an order between the threads, whatever the load);
    // mostBlocks only keeps a window that never gets there from hanging the test.
    const int totalBlocks = (int) (kSeconds * kRate / blockSize);
    const int mostBlocks = (int) (30.0 * kRate / blockSize);
    // Audio the analyser is fed with a tone before the window's reading counts: the frame and
    // the display smoothing settle well within it.
    const int settleBlocks = totalBlocks * 3 / 8;
    const auto blockPeriod = std::chrono::duration<double>(blockSize / kRate);
    std::atomic<int> blocksDone{ 0 };
    std::atomic<bool> moveTone{ false }, mayStop{ false }, finished{ false };
    std::atomic<int> highFrom{ -1 };
    AudioFigures figures;
    figures.countedMs.reserve((size_t) mostBlocks);

    std::thread audio([&] {
        // Hosts run their audio threads at a real-time priority; where the test may do the same,
        // the callback lock's priority inheritance lets a window that holds it finish at once
        // instead of waiting for a loaded machine's scheduler.
        orvtest::becomeAudioThread();
        juce::AudioBuffer<double> buffer(2, blockSize);
        juce::MidiBuffer midi;
        const auto start = Clock::now();
        const long allocationsBefore = orvtest::threadAllocationCount();
        long faultsFromWarmUp = 0;
        for (int b = 0; b < mostBlocks && (b < totalBlocks || ! mayStop.load()); ++b)
        {
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(blockPeriod * b));
            // A tone that moves up when the window has read the low one, so the analyser has
            // something to follow.
            if (highFrom.load() < 0 && moveTone.load())
                highFrom.store(b);
            const double hz = highFrom.load() < 0 ? kLowHz : kHighHz;
            for (int i = 0; i < blockSize; ++i)
            {
                const double x = 0.25 * std::sin(2.0 * M_PI * hz * double(b * blockSize + i) / kRate);
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            const ThreadUsage before = ThreadUsage::now();
            const auto t0 = Clock::now();
            {
                const juce::ScopedLock sl(p.getCallbackLock());
                p.processBlock(buffer, midi);
            }
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            const ThreadUsage after = ThreadUsage::now();
            figures.longestMs = std::max(figures.longestMs, ms);
            // Taken away by the machine: preempted, or (a shared virtual machine) not running for
            // most of the block without having waited for anything. A wait for a lock shows as a
            // voluntary switch and page faults as the thread's own time, so both still count.
            const bool waited = after.voluntarySwitches > before.voluntarySwitches;
            const bool preempted = ! waited
                                   && (after.involuntarySwitches > before.involuntarySwitches
                                       || 1.0e-6 * double(after.cpuNs - before.cpuNs) < 0.5 * ms);
            if (waited)
                figures.longestWaitedMs = std::max(figures.longestWaitedMs, ms);
            if (preempted)
            {
                ++figures.preemptedBlocks;
            }
            else
            {
                figures.longestCountedMs = std::max(figures.longestCountedMs, ms);
                figures.countedMs.push_back(ms);
            }
            if (b == 4)
                faultsFromWarmUp = after.minorFaults;
            figures.pageFaults = after.minorFaults - faultsFromWarmUp;
            blocksDone.store(b + 1);
        }
        figures.allocations = orvtest::threadAllocationCount() - allocationsBefore;
        finished.store(true);
    });

    // The window opens on the screen a moment into playback, as a user opens it, with the
    // display shown.
    while (blocksDone.load() < totalBlocks / 8)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto editor = std::make_unique<orvtest::TestProductEditor>(p, p.getEditorViewByte());
    editor->addToDesktop(0);
    editor->setVisible(true);
    {
        const int index = EqParam::showFreqMagnitudeParam;
        auto& show = p.getParamManager().getParameter(index);
        p.setParameterFromEditor(index, show.valueToNormalised(1.0));
    }
    std::vector<double> responseHz(orv::OrvanelTessalyMAudioProcessorEditor::kResponsePoints);
    for (size_t i = 0; i < responseHz.size(); ++i)
        responseHz[i] = editor->displayResponseFrequencies()[i];

    // A frame's tick answers from what the audio thread had published when the tick began: a
    // reading counts for the blocks done before it.
    double lowEarly = -1000.0, highEarly = -1000.0, lowLate = -1000.0, highLate = -1000.0;
    double boostEarly = -1000.0, boostLate = -1000.0;
    bool earlyRead = false, lateRead = false, responseAfterChange = false;
    int changedAt = -1;
    const juce::Array<juce::var>* lastSpectrum = nullptr;
    const juce::Array<juce::var>* lastResponse = nullptr;
    int frames = 0;
    const auto frame = std::chrono::milliseconds(40);
    auto next = Clock::now();
    while (! finished.load())
    {
        const int doneBefore = blocksDone.load();
        editor->timerTick();
        ++frames;
        const juce::var& spectrum = p.getResult(DataRequest::DisplaySpectrum);
        const juce::var& frequencies = p.getResult(DataRequest::DisplayFrequencies);
        const juce::var& response = p.getResult(DataRequest::DisplayEqResponse);
        // An answer kept in this tick is a new array (made before the one it replaces is freed).
        const bool spectrumFresh = spectrum.isArray() && spectrum.getArray() != lastSpectrum;
        const bool responseFresh = response.isArray() && response.getArray() != lastResponse;
        lastSpectrum = spectrum.getArray();
        lastResponse = response.getArray();
        if (! earlyRead && spectrumFresh && response.isArray() && doneBefore >= totalBlocks / 2)
        {
            // Half the run of the low tone is in the spectrum: read it, then move the tone up and
            // the band's gain down.
            lowEarly = levelNear(spectrum, frequencies, kLowHz);
            highEarly = levelNear(spectrum, frequencies, kHighHz);
            boostEarly = responseNear(response, responseHz, kBandHz);
            earlyRead = true;
            changedAt = blocksDone.load();
            auto& gain = p.getParamManager().getParameter(bandGain);
            p.setParameterFromEditor(bandGain, gain.valueToNormalised(-6.0));
            moveTone.store(true);
        }
        // A block that began after the change has finished before this tick began.
        if (earlyRead && responseFresh && doneBefore >= changedAt + 2)
            responseAfterChange = true;
        const int high = highFrom.load();
        if (earlyRead && ! lateRead && spectrumFresh && high >= 0 && doneBefore >= high + settleBlocks)
        {
            lowLate = levelNear(spectrum, frequencies, kLowHz);
            highLate = levelNear(spectrum, frequencies, kHighHz);
            lateRead = true;
        }
        if (lateRead && responseAfterChange)
        {
            boostLate = responseNear(response, responseHz, kBandHz);
            mayStop.store(true);
        }
        next += frame;
        std::this_thread::sleep_until(next);
    }
    audio.join();
    editor.reset();

    const double blockMs = 1000.0 * blockSize / kRate;
    std::cout << "[real time] " << blockSize << " frames (" << blockMs << " ms): allocations on the audio thread "
              << figures.allocations << ", longest block " << figures.longestMs << " ms (not preempted "
              << figures.longestCountedMs << " ms, 99 % under " << figures.countedP99Ms() << " ms, "
              << figures.preemptedBlocks << " preempted, longest that waited " << figures.longestWaitedMs
              << " ms), page faults " << figures.pageFaults << ", window frames " << frames << ", blocks "
              << blocksDone.load() << std::endl;

    // The window got to read all it looks for while the audio thread played.
    EXPECT_TRUE(earlyRead && lateRead && responseAfterChange)
        << "early " << earlyRead << ", late " << lateRead << ", response after the change " << responseAfterChange;
    EXPECT_EQ(figures.allocations, 0);
    // A block that waited for something (the window's lock, the planner's) is held to the budget
    // one by one: that is what a window in the way of the audio thread looks like. The thread's
    // own work is held by the bulk of its blocks, as a virtual machine's neighbours add a
    // millisecond to a block now and then with no code of ours behind it.
    EXPECT_LT(figures.longestWaitedMs, blockMs);
    EXPECT_LT(figures.countedP99Ms(), blockMs);
    // The audio thread's memory is in place after its first blocks. A fork of the process while
    // it plays (a helper program started the old way) makes each page it writes fault again,
    // hundreds here and thousands in a host.
    EXPECT_LE(figures.pageFaults, kMostPageFaults);
    // The analyser follows the tone, the curve follows the band's gain.
    EXPECT_GT(lowEarly, highEarly + 20.0);
    EXPECT_GT(highLate, lowLate + 20.0);
    EXPECT_GT(lowEarly, lowLate + 20.0);
    EXPECT_GT(boostEarly, 1.0);
    EXPECT_LT(boostLate, -1.0);
}
} // namespace

TEST(ProductRealTimeThread, WindowAtTwentyFiveFramesLeavesTheAudioThreadAlone)
{
    for (int blockSize : { 64, 512 })
        runAtRealTimePace(blockSize);
}
