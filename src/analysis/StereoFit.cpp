/*
 * Searches each band's stereo width and balance, the output width and balance and an elliptical
 * high-pass frequency so the equaliser's modelled channel responses match per-point targets, then
 * writes the result as preset attributes. StereoSearch turns the match points into width and
 * balance targets and keeps a scratch engine whose bands are redesigned only when a move changes
 * them. fitStereo builds a starting set from the band fit and lets descendGreedily try
 * StereoSearch::move steps scored by StereoSearch::error, first coarse and then fine. Small
 * results are snapped to zero before they are written.
 */
#include "analysis/StereoFit.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "analysis/FitScratchEngine.h"
#include "analysis/GreedySearch.h"
#include "analysis/PresetTextWriter.h"
#include "base/ParameterNames.h"

namespace orv
{
namespace
{
// The bounds stepWithin is given: widths within ±10 dB, balances within ±3, and the elliptical
// frequency as log10 Hz, where 1 (10 Hz) or less switches the filter off.
const double kMaxWidth = 10.0;
const double kMaxBalance = 3.0;
const double kEllipticalOff = 1.0;
const double kEllipticalMax = 2.5440680443502757; // log10 350

// build must run before error, since error redesigns only what differs from the set last built.
class StereoSearch
{
public:
    StereoSearch(const std::vector<MatchPoint>& points, const OperationTargetFlags& f, double amount)
        : flags(f), scratch(frequenciesOf(points))
    {
        const size_t n = points.size();
        double meanL = 0.0, meanR = 0.0;
        for (const MatchPoint& p : points)
        {
            // For example, a reference difference of 6 dB against a learned 4 dB at amount 0.5
            // gives a target of 1 dB.
            widthTarget.push_back(((p.reference.value3 - p.reference.value) - (p.learned.value3 - p.learned.value))
                                  * amount);
            meanL += (p.learned.value2 - p.learned.value1) / 2.0;
            meanR += (p.reference.value2 - p.reference.value1) / 2.0;
        }
        // With no points the loops push nothing and the division is skipped.
        if (n > 0)
        {
            meanL /= double(n);
            meanR /= double(n);
        }
        for (const MatchPoint& p : points)
        {
            const double hL = (p.learned.value2 - p.learned.value1) / 2.0;
            const double hR = (p.reference.value2 - p.reference.value1) / 2.0;
            // Each point's half difference is centred on its mean over all points, so a level
            // offset common to every point drops out of the target.
            balanceTarget.push_back(((hR - meanR) - (hL - meanL)) * amount);
        }
        // Points below 500 Hz whose side difference is extreme are left out of the width
        // error: they cost every candidate the same and only drown the rest.
        if (flags.width)
            for (size_t k = 0; k < n; ++k)
                if (points[k].frequency < 500.0 && std::fabs(widthTarget[k]) > 10.0)
                    widthStart = k;
        // These stay at unity until getChannelResponses first fills them.
        left.assign(n, 1.0);
        right.assign(n, 1.0);
        side.assign(n, 1.0);
    }

    void build(const MatchParameterSet& s)
    {
        // The engine calls back for each band it builds, which gets this search's gain split.
        scratch.build(flags, s, [&](int b) { setBand(b, s.bands[size_t(b)]); });
        if (flags.width)
            setElliptical(s.ellipticalX);
        built = s;
    }

    double error(const MatchParameterSet& s)
    {
        // A greedy move changes one value, so usually at most one band is redesigned per error
        // call.
        for (int b = 0; b < 6; ++b)
        {
            const MatchBand& n = s.bands[size_t(b)];
            const MatchBand& o = built.bands[size_t(b)];
            if (flags.bands[b] && (n.width != o.width || n.balance != o.balance))
                setBand(b, n);
        }
        if (flags.width && s.ellipticalX != built.ellipticalX)
            setElliptical(s.ellipticalX);
        built = s;
        scratch->getChannelResponses(scratch.grid(), left, right, side, nullptr, nullptr, true, false,
                                     scratch->analogResponse != 0, false);
        double sum = 0.0;
        if (flags.width)
            for (size_t k = widthStart; k < widthTarget.size(); ++k)
            {
                // Modelled width is the side response in dB plus the output width.
                const double d = 20.0 * std::log10(std::abs(side[k])) + s.outputWidth - widthTarget[k];
                sum += d * d;
            }
        if (flags.pan)
            for (size_t k = 0; k < balanceTarget.size(); ++k)
            {
                // The halving matches the halved differences in the balance targets.
                const double model =
                    s.outputBalance
                    + (20.0 * std::log10(std::abs(right[k])) - 20.0 * std::log10(std::abs(left[k]))) / 2.0;
                const double d = model - balanceTarget[k];
                sum += d * d;
            }
        return sum;
    }

    // Moves 1 and 2 step the output width by ±s, 3 and 4 the output balance by ±s/2, 5 to 28 take
    // four per band (m = 14 gives b = 2, r = 1: band 2's width by −s), 29 raises the elliptical
    // frequency by e, and any other lowers it. It returns false when the flag is off or the band
    // is not targeted, and otherwise returns the result of stepWithin.
    bool move(MatchParameterSet& c, int m, double s, double e) const
    {
        if (m <= 2)
            return flags.width && stepWithin(c.outputWidth, m == 1 ? s : -s, -kMaxWidth, kMaxWidth);
        if (m <= 4)
            return flags.pan && stepWithin(c.outputBalance, m == 3 ? s / 2.0 : -s / 2.0, -kMaxBalance, kMaxBalance);
        if (m <= 28)
        {
            const int b = (m - 5) / 4;
            const int r = (m - 5) % 4;
            if (! flags.bands[b])
                return false;
            MatchBand& band = c.bands[size_t(b)];
            if (r < 2)
                return flags.width && stepWithin(band.width, r == 0 ? s : -s, -kMaxWidth, kMaxWidth);
            return flags.pan && stepWithin(band.balance, r == 2 ? s / 2.0 : -s / 2.0, -kMaxBalance, kMaxBalance);
        }
        return flags.width && stepWithin(c.ellipticalX, m == 29 ? e : -e, kEllipticalOff, kEllipticalMax);
    }

    std::vector<double> widthTarget, balanceTarget;

private:
    void setBand(int b, const MatchBand& band)
    {
        // For example, balance 0.5 gives beta ≈ 1.259, so the channel factors are ≈ 0.941 and
        // 1.056, a ratio of ≈ 1.0 dB.
        const double g = std::pow(10.0, band.gain / 20.0);
        // The two channel gains keep the sum of their squares and put the right channel
        // 2 × balance dB above the left.
        const double beta = std::pow(10.0, band.balance / 5.0);
        scratch->setBand(b, band.shape, band.q, std::pow(10.0, band.x) / MatchParameterSet::kDesignRate, g,
                         g * std::sqrt(2.0 / (beta + 1.0)), g * std::sqrt(2.0 / (1.0 / beta + 1.0)),
                         std::pow(10.0, band.width / 20.0));
    }
    void setElliptical(double x)
    {
        // The filter runs only above 10 Hz, with its corner at 10^x Hz divided by the design rate.
        scratch->setHighPass(0, 0, x > kEllipticalOff, 0.0, std::pow(10.0, x) / MatchParameterSet::kDesignRate);
        scratch->ellipticalFade.settle();
    }

    static std::vector<double> frequenciesOf(const std::vector<MatchPoint>& points)
    {
        std::vector<double> freqs;
        for (const MatchPoint& p : points)
            freqs.push_back(p.frequency);
        return freqs;
    }

    OperationTargetFlags flags;
    FitScratchEngine<S_Sample> scratch;
    Response left, right, side;
    size_t widthStart = 0;
    MatchParameterSet built;
};

// Magnitudes below 0.1 become 0, so leftovers such as 0.07 are written as 0.00.
double settle(double v) { return std::fabs(v) < 0.1 ? 0.0 : v; }
} // namespace

bool fitStereo(double amount, const std::vector<MatchPoint>& points, const MatchParameterSet& bandFit,
               const OperationTargetFlags& flags, std::string& text, const ExitCheck& exit)
{
    // With neither width nor pan targeted, every stereo value is written as neutral.
    if (! flags.pan && ! flags.width)
    {
        for (int i = 1; i <= 6; ++i)
        {
            PresetTextWriter::addAttribute(text, ParamId::bandStereoWidth + std::to_string(i), "0.0");
            PresetTextWriter::addAttribute(text, ParamId::bandStereoBalance + std::to_string(i), "0.0");
        }
        PresetTextWriter::addAttribute(text, ParamId::outWidthParam, "0.0");
        PresetTextWriter::addAttribute(text, ParamId::outBalanceParam, "0.0");
        return true;
    }

    StereoSearch search(points, flags, amount);
    MatchParameterSet set = bandFit;
    set.outputWidth = set.outputBalance = 0.0;
    if (flags.width && ! points.empty())
    {
        double sum = 0.0;
        for (size_t k = 0; k < points.size(); ++k)
            if (points[k].frequency > 1000.0)
                sum += search.widthTarget[k];
        // The divisor counts every point, not just those above 1 kHz: 10 points, 4 of them above
        // at 2 dB each, give 0.8 dB.
        set.outputWidth = sum / double(points.size());
    }
    if (flags.pan && ! points.empty())
    {
        double sum = 0.0;
        for (double v : search.balanceTarget)
            sum += v;
        set.outputBalance = sum / double(points.size());
    }
    // The elliptical filter starts at 10^2 = 100 Hz, and every band starts with no width or
    // balance change.
    set.ellipticalX = 2.0;
    for (MatchBand& b : set.bands)
        b.width = b.balance = 0.0;
    search.build(set);

    const double widthSteps[2] = { 0.5, 0.1 };
    const double ellipticalSteps[2] = { 0.1, 0.02 };
    // The coarse stage's result seeds the fine stage, which uses a fifth of each step.
    for (int stage = 0; stage < 2; ++stage)
    {
        const double s = widthSteps[stage];
        const double e = ellipticalSteps[stage];
        // A false result means the exit check stopped the search, and nothing is written to text.
        if (! descendGreedily(
                set, 30, [&](MatchParameterSet& c, int m) { return search.move(c, m, s, e); },
                [&](const MatchParameterSet& c) { return search.error(c); }, exit))
            return false;
    }

    // Snapping happens after the search, so the error was computed with the unsnapped values.
    for (MatchBand& b : set.bands)
    {
        b.width = settle(b.width);
        b.balance = settle(b.balance);
    }
    set.outputWidth = settle(set.outputWidth);
    set.outputBalance = settle(set.outputBalance);

    for (int b = 0; b < 6; ++b)
    {
        if (! flags.bands[b])
            continue;
        PresetTextWriter::addAttribute(text, ParamId::bandStereoWidth + std::to_string(b + 1),
                                       PresetTextWriter::fixed2(set.bands[size_t(b)].width));
        PresetTextWriter::addAttribute(text, ParamId::bandStereoBalance + std::to_string(b + 1),
                                       PresetTextWriter::fixed2(set.bands[size_t(b)].balance));
    }
    // Elliptical is written off when width is not targeted or the search ended at or below 10 Hz.
    if (flags.width && set.ellipticalX > kEllipticalOff)
    {
        PresetTextWriter::addAttribute(text, ParamId::lfElliptical, ChoiceText::kOn);
        PresetTextWriter::addAttribute(text, ParamId::lfEllipticalFreq,
                                       PresetTextWriter::fixed2(std::pow(10.0, set.ellipticalX)));
    }
    else
        PresetTextWriter::addAttribute(text, ParamId::lfElliptical, ChoiceText::kOff);
    PresetTextWriter::addAttribute(text, ParamId::outWidthParam, PresetTextWriter::fixed2(set.outputWidth));
    PresetTextWriter::addAttribute(text, ParamId::outBalanceParam, PresetTextWriter::fixed2(set.outputBalance));
    return true;
}
} // namespace orv
