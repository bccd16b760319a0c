#pragma once

// What a window and the learn controller read of an analyser bank, handed over from the thread
// that runs the bank without a lock: the display band powers of the four units after every
// hop, and the learned curve after every change of the statistics. Both are fixed-size plain
// values in slots made with the feed, so publishing never allocates; the reader copies or
// converts them on its own thread.

#include <array>
#include <cstdint>

#include "base/TripleBuffer.h"
#include "dsp/analyser/LearnCurve.h"
#include "dsp/analyser/SpectrumAnalyser.h"
#include "dsp/analyser/SpectrumAnalyserBank.h"

namespace orv
{
struct AnalyserDisplaySnapshot
{
    // Display band powers of units 0 to 3, band by band.
    std::array<std::array<double, SpectrumAnalyser::kDisplayPoints>, 4> powers{};
    // Taken from the stereo chain's bank (units 1 to 3 carry the channels and the side).
    bool stereo = true;
    uint32_t sequence = 0;
};

struct AnalyserStatisticsSnapshot
{
    // The bank's learned curve; its joint values are unit 0's peak-or-gated levels.
    LearnCurve learned;
    uint32_t sequence = 0;
};

class AnalyserFeed
{
public:
    AnalyserFeed() = default;
    AnalyserFeed(const AnalyserFeed&) = delete;
    AnalyserFeed& operator=(const AnalyserFeed&) = delete;

    // Writer: the thread that runs the bank, or another one while the bank does not run (the
    // owner keeps writers from overlapping). Publishes what changed since the last call, or
    // everything when the bank is not the one last published.
    void publishChanges(const SpectrumAnalyserBank& bank, bool stereo);
    // Writer: both values, changed or not.
    void publishAll(const SpectrumAnalyserBank& bank, bool stereo);

    // Reader (one at a time): the newest values. A reader that finds nothing new keeps the
    // values it read before, so it never sees a half-written one.
    const AnalyserDisplaySnapshot& display();
    const AnalyserStatisticsSnapshot& statistics();
    // Reader: the values the latest display() or statistics() took, without looking for newer.
    const AnalyserDisplaySnapshot& lastDisplay() const { return display_.read(); }
    const AnalyserStatisticsSnapshot& lastStatistics() const { return statistics_.read(); }

private:
    void publishDisplay(const SpectrumAnalyserBank& bank, bool stereo);
    void publishStatistics(const SpectrumAnalyserBank& bank);

    TripleBuffer<AnalyserDisplaySnapshot> display_;
    TripleBuffer<AnalyserStatisticsSnapshot> statistics_;
    const SpectrumAnalyserBank* lastBank = nullptr;
    uint32_t seenDisplay = 0;
    uint32_t seenStatistics = 0;
    uint32_t displaySequence = 0;
    uint32_t statisticsSequence = 0;
};
} // namespace orv
