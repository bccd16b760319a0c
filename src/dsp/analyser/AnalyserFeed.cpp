/*
 * Hands an analyser bank's display powers and learned curve to a reader through two triple
 * buffers; publishChanges sends only what the bank's update counters mark as new since the last
 * publish.
 */
#include "dsp/analyser/AnalyserFeed.h"

#include <algorithm>

namespace orv
{
void AnalyserFeed::publishDisplay(const SpectrumAnalyserBank& bank, bool stereo)
{
    AnalyserDisplaySnapshot& s = display_.writeSlot();
    for (int u = 0; u < 4; ++u)
    {
        const std::vector<double>& powers = bank.unit(u).displayBandPowers();
        auto& to = s.powers[(size_t) u];
        // At most the slot's band count is copied; the rest is zeroed so a reused slot keeps no
        // older powers.
        const size_t n = std::min(powers.size(), to.size());
        std::copy(powers.begin(), powers.begin() + (std::ptrdiff_t) n, to.begin());
        std::fill(to.begin() + (std::ptrdiff_t) n, to.end(), 0.0);
    }
    s.stereo = stereo;
    s.sequence = ++displaySequence;
    display_.publish();
    // The next publishChanges skips the display until this counter moves again.
    seenDisplay = bank.displayUpdates;
}

void AnalyserFeed::publishStatistics(const SpectrumAnalyserBank& bank)
{
    AnalyserStatisticsSnapshot& s = statistics_.writeSlot();
    bank.getLearnedCurve(s.learned);
    s.sequence = ++statisticsSequence;
    statistics_.publish();
    seenStatistics = bank.statisticsUpdates;
}

void AnalyserFeed::publishChanges(const SpectrumAnalyserBank& bank, bool stereo)
{
    // Another bank's counters say nothing about seenDisplay and seenStatistics, so everything is
    // sent.
    if (&bank != lastBank)
    {
        publishAll(bank, stereo);
        return;
    }
    if (bank.displayUpdates != seenDisplay)
        publishDisplay(bank, stereo);
    if (bank.statisticsUpdates != seenStatistics)
        publishStatistics(bank);
}

void AnalyserFeed::publishAll(const SpectrumAnalyserBank& bank, bool stereo)
{
    lastBank = &bank;
    publishDisplay(bank, stereo);
    publishStatistics(bank);
}

const AnalyserDisplaySnapshot& AnalyserFeed::display()
{
    display_.fetch();
    return display_.read();
}

const AnalyserStatisticsSnapshot& AnalyserFeed::statistics()
{
    statistics_.fetch();
    return statistics_.read();
}
} // namespace orv
