/*
 * Finds the turning points of a curve and keeps those standing above the mean of their
 * neighbouring turning points. It ranks them by height times capped narrowness and places the best
 * ones within the frequency range into six bell bands: a low group (bands 0 to 2) and a high group
 * (bands 3 to 5). The result is written as preset text. Enabled bands left unfilled keep default
 * frequencies with zero gain.
 */
#include "analysis/Deresonate.h"

#include <algorithm>
#include <cmath>

#include "analysis/PresetTextWriter.h"
#include "base/ParameterNames.h"

namespace orv
{
namespace
{
struct Extremum
{
    int index;
    double value;
};

// Group limits and centres are in log10 units: low 10 Hz to 5 kHz centred near 224 Hz, high 200 Hz
// to 40 kHz centred near 2828 Hz; the groups overlap between 200 Hz and 5 kHz.
const double kLowGroupMin = 1.0;                // 10 Hz
const double kLowGroupMax = 3.6989700043360187; // 5 kHz
const double kLowGroupCentre = 2.3494850021680094;
const double kHighGroupMin = 2.3010299956639813; // 200 Hz
const double kHighGroupMax = 4.6020599913279625; // 40 kHz
const double kHighGroupCentre = 3.451544993495972;
const double kDefaultHz[6] = { 80.0, 120.0, 600.0, 1200.0, 4000.0, 6000.0 };
// The largest cut or boost a band is given, in dB.
const double kMaxCut = 8.0;

// Width counts at most 6, so a very narrow but shallow peak cannot outrank a tall one on
// narrowness alone.
double score(const ResonanceCandidate& c) { return c.magnitude * std::min(c.width, 6.0); }
} // namespace

void sortResonanceCandidates(std::vector<ResonanceCandidate>& candidates)
{
    // A stable sort keeps candidates of equal score in curve order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ResonanceCandidate& a, const ResonanceCandidate& b) { return score(a) > score(b); });
}

std::vector<ResonanceCandidate> findResonances(const std::vector<FrequencyLevel>& curve)
{
    const int n = static_cast<int>(curve.size());
    std::vector<Extremum> extrema;
    for (int i = 1; i + 1 < n; ++i)
    {
        const double v = curve[size_t(i)].level;
        // A negative product of the two slopes marks a strict turning point; a flat step on either
        // side gives zero, and that point is not an extremum.
        if ((v - curve[size_t(i - 1)].level) * (curve[size_t(i + 1)].level - v) < 0.0)
            extrema.push_back({ i, v });
    }

    const int m = static_cast<int>(extrema.size());
    auto freq = [&](int k) { return curve[size_t(extrema[size_t(k)].index)].frequency; };
    auto value = [&](int k) { return extrema[size_t(k)].value; };
    std::vector<ResonanceCandidate> candidates;
    for (int k = 0; k < m; ++k)
    {
        double left = 0.0, right = 0.0, width = 1.0;
        if (m > 1)
        {
            // An end extremum uses its single neighbour for both sides. With only one extremum
            // both sides are 0, so its own level is its magnitude.
            left = k > 0 ? value(k - 1) : value(1);
            right = k < m - 1 ? value(k + 1) : value(k - 1);
            // Width is frequency over neighbour spacing: a peak at 1000 Hz between extrema at 900
            // and 1100 Hz has width 1000 / 100 = 10.
            if (k == 0)
                width = freq(0) / (freq(1) - freq(0));
            else if (k == m - 1)
                width = freq(k) / (freq(k) - freq(k - 1));
            else
                width = freq(k) / ((freq(k + 1) - freq(k - 1)) / 2.0);
        }
        // Example: a peak at −10 dB between −16 and −14 dB has magnitude 5. Points below the mean
        // of their neighbours give zero or less and are dropped.
        const double magnitude = value(k) - (left + right) / 2.0;
        if (magnitude > 0.0)
            candidates.push_back({ extrema[size_t(k)].index, magnitude, width });
    }
    return candidates;
}

std::string deresonate(const std::vector<FrequencyLevel>& curve, double lowestHz, double highestHz, double amount,
                       const OperationTargetFlags& flags)
{
    if (curve.size() < 2)
        return {};

    std::vector<ResonanceCandidate> candidates = findResonances(curve);
    sortResonanceCandidates(candidates);
    // Filtering after the sort keeps the ranking; it drops candidates outside lowestHz to
    // highestHz.
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](const ResonanceCandidate& c) {
                                        const double f = curve[size_t(c.index)].frequency;
                                        return ! (f >= lowestHz && f <= highestHz);
                                    }),
                     candidates.end());

    double slotX[6], slotGain[6];
    bool taken[6] = {};
    for (int b = 0; b < 6; ++b)
    {
        slotX[b] = std::log10(kDefaultHz[b]);
        slotGain[b] = 0.0;
    }

    int filled = 0;
    for (const ResonanceCandidate& c : candidates)
    {
        if (filled == 6)
            break;
        const double x = std::log10(curve[size_t(c.index)].frequency);
        int choice = -1;
        double distance = 0.0;
        // The first free enabled low band is taken in index order. A high band then replaces it
        // only if x lies closer to the high centre: at 3 kHz the high distance is 0.026 against
        // 1.13 for the low group.
        for (int b = 0; b < 3 && choice < 0; ++b)
            if (flags.bands[b] && ! taken[b] && x >= kLowGroupMin && x <= kLowGroupMax)
            {
                choice = b;
                distance = std::fabs(kLowGroupCentre - x);
            }
        for (int b = 3; b < 6; ++b)
            if (flags.bands[b] && ! taken[b] && x >= kHighGroupMin && x <= kHighGroupMax)
            {
                const double d = std::fabs(kHighGroupCentre - x);
                if (choice < 0 || d < distance)
                {
                    choice = b;
                    distance = d;
                }
            }
        // A candidate with no free enabled band in its groups is skipped and does not count
        // towards the six.
        if (choice < 0)
            continue;
        slotX[choice] = x;
        slotGain[choice] = c.magnitude;
        taken[choice] = true;
        ++filled;
    }

    // Gain is −amount × magnitude within ±8 dB: magnitude 5 at amount 0.75 gives −3.75 dB, and
    // magnitude 12 at amount 1 gives −8 dB.
    for (int b = 0; b < 6; ++b)
        if (flags.bands[b])
            slotGain[b] = std::clamp(-amount * slotGain[b], -kMaxCut, kMaxCut);

    // Keep each group's bands in frequency order so the window reads them left to right.
    for (int first : { 0, 3 })
        if (flags.bands[first] && flags.bands[first + 1] && flags.bands[first + 2])
            for (int i = first; i < first + 3; ++i)
                for (int j = i + 1; j < first + 3; ++j)
                    if (slotX[j] < slotX[i])
                    {
                        // The gain moves with its frequency so each band keeps the cut found for
                        // it.
                        std::swap(slotX[i], slotX[j]);
                        std::swap(slotGain[i], slotGain[j]);
                    }

    PresetTextWriter w(kPresetTag);
    for (int b = 0; b < 6; ++b)
    {
        const int i = b + 1;
        // A band outside the targets gets only its switch written, off; its other settings are
        // left out of the text.
        if (! flags.bands[b])
        {
            w.add(ParamId::bandOn, i, ChoiceText::kOff);
            continue;
        }
        w.add(ParamId::bandShape, i, ChoiceText::kBell);
        w.add(ParamId::bandFreq, i, PresetTextWriter::fixed2(std::pow(10.0, slotX[b])));
        w.add(ParamId::bandGain, i, PresetTextWriter::fixed2(slotGain[b]));
        w.add(ParamId::bandQ, i, ChoiceText::kBandQs[0]);
        // Bands with pan or width targets stay on even at zero gain; otherwise a gain under 0.05
        // dB switches the band off.
        w.add(ParamId::bandOn, i,
              (flags.pan || flags.width || std::fabs(slotGain[b]) >= 0.05) ? ChoiceText::kOn : ChoiceText::kOff);
    }
    // The text also switches the centre filter off and sets the output gain to 0.
    w.addSpaced(ParamId::centerFilterOn, ChoiceText::kOff);
    w.add(ParamId::outGainParam, "0.0");
    return w.finish();
}
} // namespace orv
