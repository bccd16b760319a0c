/*
 * Fits the equalizer so that a learned input matches a reference. fitMatchReference turns both
 * curves into a target of level differences, and fitEqBands searches band gains, frequencies, Q
 * values and shapes, the center filter and an overall offset on a private engine. The stereo and
 * high/low-pass fits then add their attributes to the same element. The search runs in four
 * stages: coarse then fine, first against the whole difference and then scaled by the amount and
 * held within limits. BandFitEngine keeps the engine in step with each candidate, and BandSearch
 * scores candidates by squared dB error.
 */
#include "analysis/MatchReferenceFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "analysis/FitScratchEngine.h"
#include "analysis/GreedySearch.h"
#include "analysis/HighLowPassFit.h"
#include "analysis/PresetTextWriter.h"
#include "analysis/StereoFit.h"
#include "base/ParameterNames.h"
#include "dsp/stages/AutoGainPoints.h"
#include "dsp/engine/TessalyMEngine.h"

namespace orv
{
namespace
{
// These limits bind only in phase two and when values are scaled into it; phase one moves gains
// and the center amount freely.
const double kMaxBandGain = 8.0;
const double kMaxCenterAmount = 4.0;
const double kMaxOutputGain = 12.0;
const double kLog5000 = 3.6989700043360187;
const double kLog200 = 2.3010299956639813;

// Infinite parts report +inf dB instead of reaching abs; a zero magnitude gives -inf from log10.
double dbOf(std::complex<double> h)
{
    if (std::isinf(h.real()) || std::isinf(h.imag()))
        return std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(std::abs(h));
}

// The band fit's scratch engine. It remembers what each band and the center filter were last
// built with, so a candidate redesigns only what its move changed.
class BandFitEngine
{
public:
    BandFitEngine(const OperationTargetFlags& f, const std::vector<double>& frequencies)
        : flags(f), scratch(frequencies)
    {
        // The response holds one entry per grid frequency and is refilled by every evaluate.
        response.assign(frequencies.size(), 1.0);
    }

    void build(const MatchParameterSet& s)
    {
        // The flags decide which bands are switched on. Each active band is designed from the set
        // and recorded in built, which bringTo compares against.
        scratch.build(flags, s, [&](int b) { setBand(b, s.bands[size_t(b)]); });
        if (flags.centerFilter)
            rememberCenter(s);
    }

    void bringTo(const MatchParameterSet& s)
    {
        for (int b = 0; b < 6; ++b)
        {
            if (! flags.bands[b])
                continue;
            const MatchBand& n = s.bands[size_t(b)];
            const MatchBand& o = built.bands[size_t(b)];
            // Width and balance are not compared, because setBand does not use them.
            if (n.x != o.x || n.gain != o.gain || n.q != o.q || n.shape != o.shape)
                setBand(b, n);
        }
        if (flags.centerFilter && (s.centerType != built.centerType || s.centerAmount != built.centerAmount))
        {
            scratch.designCenter(s);
            rememberCenter(s);
            // A redesigned center filter changes the automatic gain, as in build.
            scratch->updateAutoGain();
        }
    }

    // The returned reference stays valid only until the next evaluate overwrites the response.
    const Response& evaluate(const MatchParameterSet& s)
    {
        bringTo(s);
        scratch->getResponse(scratch.grid(), response, nullptr, false, scratch->analogResponse != 0);
        return response;
    }

    TessalyMEngine<double>& get() { return scratch.get(); }

private:
    void setBand(int b, const MatchBand& band)
    {
        // The gain is converted from dB to a linear factor, so 6 dB gives about 1.995. The
        // frequency goes from log10 Hz to a fraction of the design rate, so x = 3 gives 1000 /
        // 192000.
        const double g = std::pow(10.0, band.gain / 20.0);
        scratch->setBand(b, band.shape, band.q, std::pow(10.0, band.x) / MatchParameterSet::kDesignRate, g, g, g, 1.0);
        built.bands[size_t(b)] = band;
    }
    void rememberCenter(const MatchParameterSet& s)
    {
        built.centerType = s.centerType;
        built.centerAmount = s.centerAmount;
    }

    OperationTargetFlags flags;
    FitScratchEngine<double> scratch;
    Response response;
    // Holds the last design of each band and of the center filter; entries for bands that are not
    // targeted stay at their defaults.
    MatchParameterSet built;
};

// phase2 false fits the whole difference, true fits it scaled by the amount. coarse selects the
// larger steps.
struct Stage
{
    bool phase2;
    bool coarse;
};

// Scores candidates against the target and drives the greedy search over 80 moves.
class BandSearch
{
public:
    BandSearch(BandFitEngine& e, const std::vector<FrequencyLevel>& t, double a, const OperationTargetFlags& f)
        : engine(e), target(t), amount(a), flags(f)
    {
    }

    // Sum of squared dB differences over the target points. Example with amount -0.5, a target of
    // 2 and a model of 1: phase one gives d = 1 + 2 = 3, and phase two gives d = 1 - (-1) = 2.
    double error(const MatchParameterSet& s, bool phase2)
    {
        const Response& h = engine.evaluate(s);
        double sum = 0.0;
        for (size_t i = 0; i < target.size(); ++i)
        {
            // The offset adds a flat dB shift, so the bands need not follow the overall level.
            const double model = dbOf(h[i]) + s.offset;
            const double t = target[i].level;
            const double d = phase2 ? model - amount * t : (amount < 0.0 ? model + t : model - t);
            sum += d * d;
        }
        return sum;
    }

    // false: stopped by the exit check.
    bool run(MatchParameterSet& current, Stage stage, const ExitCheck& exit)
    {
        // In phase two the steps shrink with |amount|. With an amount of 0.5, coarse steps are
        // 0.25 dB for gain and 0.046875 in log10 Hz for frequency.
        const double scale = stage.phase2 ? std::fabs(amount) : 1.0;
        const double s = (stage.coarse ? 0.5 : 0.25) * scale;
        const double q = (stage.coarse ? 0.09375 : 0.046875) * scale;
        const bool choose = stage.coarse && ! stage.phase2; // shapes and center types are picked here only
        return descendGreedily(
            current, 80, [&](MatchParameterSet& c, int move) { return applyMove(c, move, s, q, choose, stage.phase2); },
            [&](const MatchParameterSet& c) { return error(c, stage.phase2); }, exit);
    }

private:
    bool applyMove(MatchParameterSet& c, int move, double s, double q, bool choose, bool phase2) const
    {
        // Move layout: 1 and 2 shift the offset, 3 to 8 are center moves, and 9 to 80 are 12 moves
        // for each of the six bands.
        if (move == 1)
        {
            c.offset += s;
            return true;
        }
        if (move == 2)
        {
            c.offset -= s;
            return true;
        }
        if (move <= 8)
        {
            if (! flags.centerFilter)
                return false;
            // Moves 3 to 5 lower and 6 to 8 raise the amount, for center types 0, 1 and 2 in turn.
            // For example, move 7 raises type 1 by s / 2.
            const int type = (move - 3) % 3;
            const double delta = move <= 5 ? -s / 2.0 : s / 2.0;
            // In the coarse phase-one stage a move also sets its type, so the type is picked by
            // whichever move wins. In the other stages only moves of the current type apply.
            if (choose)
                c.centerType = type;
            else if (type != c.centerType)
                return false;
            if (phase2)
                return stepWithin(c.centerAmount, delta, -kMaxCenterAmount, kMaxCenterAmount);
            c.centerAmount += delta;
            return true;
        }
        // Within a band, variant 0 is bell and 1 is shelf, and kinds 0 to 5 are gain up, gain
        // down, frequency up, frequency down, Q up and Q down. Move 30 gives b = 1 and r = 9: the
        // shelf of the second band, frequency down.
        const int b = (move - 9) / 12;
        if (! flags.bands[b])
            return false;
        const int r = (move - 9) % 12;
        const int variant = r / 6;
        const int kind = r % 6;
        MatchBand& band = c.bands[size_t(b)];
        if (choose)
            band.shape = variant;
        else if (variant != band.shape)
            return false;
        if (kind >= 2 && band.gain == 0.0)
            return false; // frequency and Q of a band at 0 dB change nothing
        switch (kind)
        {
            case 0:
            case 1:
            {
                const double delta = kind == 0 ? s : -s;
                if (phase2)
                    return stepWithin(band.gain, delta, -kMaxBandGain, kMaxBandGain);
                band.gain += delta;
                return true;
            }
            case 2:
            {
                const double hi = MatchParameterSet::upperBound(b);
                // Bands 1 to 3 stay between 20 Hz and 5 kHz, and bands 4 to 6 between 200 Hz and
                // 40 kHz.
                if (band.x >= hi)
                    return false;
                band.x = std::min(band.x + q, hi);
                return true;
            }
            case 3:
            {
                const double lo = MatchParameterSet::lowerBound(b);
                if (band.x <= lo)
                    return false;
                band.x = std::max(band.x - q, lo);
                return true;
            }
            case 4:
                // Raising the index moves toward the shallow end, 4.
                if (band.q >= 4)
                    return false;
                ++band.q;
                return true;
            default:
                // The steep Q values only for cuts: a steep boost rings.
                if (band.q <= 0 || (band.q - 1 < 2 && band.gain > 0.0))
                    return false;
                --band.q;
                return true;
        }
    }

    BandFitEngine& engine;
    const std::vector<FrequencyLevel>& target;
    double amount;
    OperationTargetFlags flags;
};

struct TargetExtremum
{
    double frequency;
    double value;
};

std::vector<TargetExtremum> targetExtrema(const std::vector<FrequencyLevel>& t)
{
    std::vector<TargetExtremum> out;
    for (size_t i = 1; i + 1 < t.size(); ++i)
    {
        const double a = t[i - 1].level, v = t[i].level, c = t[i + 1].level;
        // Points that are not strict peaks or dips are skipped. A flat neighbour makes the product
        // zero and counts as no extremum.
        if ((v - a) * (c - v) >= 0.0)
            continue;
        // Parabola through the three points for the extremum's position between grid points.
        const double p = ((c - a) / 2.0) / (v - (a + c) / 2.0) / 2.0;
        const double xi = std::log10(t[i].frequency);
        // p lies within half a grid step. A positive p moves toward the next point and a negative
        // one toward the previous point, measured in log frequency. With levels 0, 2, 1, p = 1/6
        // toward the next point.
        const double x =
            p >= 0.0 ? xi + p * (std::log10(t[i + 1].frequency) - xi) : xi + p * (xi - std::log10(t[i - 1].frequency));
        // The level kept is the grid point's level v, not the parabola's peak.
        out.push_back({ std::pow(10.0, x), v });
    }
    return out;
}

// Starting frequencies of the target bands: the range is cut into one segment per band and
// each band starts on its segment's strongest extremum, or the segment's centre.
bool startingFrequencies(const std::vector<FrequencyLevel>& t, const OperationTargetFlags& flags, double freqs[6])
{
    const int n = int(t.size());
    const int k = flags.bandCount();
    for (int b = 0; b < 6; ++b)
        freqs[b] = 0.0;
    if (k == 0)
        return true;
    const bool anyLow = flags.bands[0] || flags.bands[1] || flags.bands[2];
    const bool anyHigh = flags.bands[3] || flags.bands[4] || flags.bands[5];
    int start = 0, end = n - 1;
    // When only high bands are targeted, the range starts at the first point at or above 200 Hz.
    // Without one there is nothing to place.
    if (! anyLow)
    {
        start = -1;
        for (int i = 0; i < n && start < 0; ++i)
            if (t[size_t(i)].frequency >= 200.0)
                start = i;
        if (start < 0)
            return false;
    }
    else if (! anyHigh)
    {
        // When only low bands are targeted, the range ends at the last point at or below 5 kHz.
        end = -1;
        for (int i = n - 1; i >= 0 && end < 0; --i)
            if (t[size_t(i)].frequency <= 5000.0)
                end = i;
        if (end < 0)
            return false;
    }
    // The mean covers start up to, but not including, end. Extrema are ranked by their distance
    // from it.
    double mean = 0.0;
    if (start < end)
    {
        for (int i = start; i < end; ++i)
            mean += t[size_t(i)].level;
        mean /= double(end - start);
    }
    std::vector<TargetExtremum> extrema = targetExtrema(t);
    const int range = end - start;
    int j = 0;
    for (int b = 0; b < 6; ++b)
    {
        if (! flags.bands[b])
            continue;
        // A range shorter than the band count leaves some segments empty: they keep their
        // first point.
        const int lo = std::clamp(start + range * j / k, 0, n - 1);
        const int hi = std::clamp(start - 1 + range * (j + 1) / k, lo, n - 1);
        ++j;
        const double fLo = t[size_t(lo)].frequency, fHi = t[size_t(hi)].frequency;
        // The fallback is the segment's geometric centre in Hz.
        double f = std::sqrt(fLo * fHi);
        double bestDistance = 0.0;
        int bestIndex = -1;
        for (size_t e = 0; e < extrema.size(); ++e)
        {
            const double d = std::fabs(extrema[e].value - mean);
            // The extremum farthest from the mean within [fLo, fHi) wins. It is removed afterwards
            // so that no later band starts on it.
            if (extrema[e].frequency >= fLo && extrema[e].frequency < fHi && d > bestDistance)
            {
                bestDistance = d;
                bestIndex = int(e);
            }
        }
        if (bestIndex >= 0)
        {
            f = extrema[size_t(bestIndex)].frequency;
            extrema.erase(extrema.begin() + bestIndex);
        }
        freqs[b] = f;
    }
    return true;
}

double loudnessGain(BandFitEngine& engine, const std::vector<LoudnessTriple>& triples)
{
    TessalyMEngine<double>& e = engine.get();
    // The loudness comparison is made with automatic gain on, unlike the search, which runs with
    // it off.
    e.autoGainOn = 1;
    e.updateAutoGain();
    std::vector<double> freqs;
    for (const LoudnessTriple& t : triples)
        freqs.push_back(t.frequency);
    ResponseGrid grid;
    computeResponsePoints(grid, freqs.data(), int(freqs.size()), MatchParameterSet::kDesignRate);
    Response h(freqs.size(), 1.0);
    e.getResponse(grid, h, nullptr, false, e.analogResponse != 0);
    std::vector<std::pair<double, double>> c1, c2;
    for (size_t i = 0; i < triples.size(); ++i)
    {
        // Each learned level is made linear and multiplied by the fitted response magnitude,
        // giving the input as the fit would shape it. The reference is made linear alone.
        c1.emplace_back(triples[i].frequency, std::pow(10.0, triples[i].learned / 20.0) * std::abs(h[i]));
        c2.emplace_back(triples[i].frequency, std::pow(10.0, triples[i].reference / 20.0));
    }
    const double l1 = measureCurveLoudness(c1);
    const double l2 = measureCurveLoudness(c2);
    // A zero processed loudness gives no gain instead of a division by zero.
    if (l1 == 0.0)
        return 0.0;
    // Example: l2 twice l1 gives about +6.02 dB. Results beyond ±12 are clamped, and a non-finite
    // result, such as one from a zero l2, gives 0.
    const double db = 20.0 * std::log10(l2 / l1);
    return std::isfinite(db) ? std::clamp(db, -kMaxOutputGain, kMaxOutputGain) : 0.0;
}

bool shelfPair(const MatchBand& a, const MatchBand& b) { return a.shape != 0 || b.shape != 0; }

// Bands in frequency order where an exchange keeps every band inside its own range and never
// moves a shelf between the low and the high group.
void orderBands(MatchParameterSet& s, const OperationTargetFlags& flags)
{
    for (int b = 0; b < 5; ++b)
        for (int j = b + 1; j < 6; ++j)
        {
            if (! flags.bands[b] || ! flags.bands[j])
                continue;
            MatchBand& x = s.bands[size_t(b)];
            MatchBand& y = s.bands[size_t(j)];
            // Only a later band lying below an earlier one is a swap candidate.
            if (! (y.x < x.x))
                continue;
            // A low band b takes y only at or below 5 kHz. A low partner j needs x at or below 5
            // kHz; a high partner needs x at or above 200 Hz and both to be bells, since a shelf
            // is low in bands 1 to 3 and high in 4 to 6.
            bool swap = false;
            if (b < 3)
                swap =
                    y.x <= kLog5000 && ((j < 3 && x.x <= kLog5000) || (j >= 3 && x.x >= kLog200 && ! shelfPair(x, y)));
            else
                swap = y.x >= kLog200 && x.x >= kLog200;
            if (swap)
                std::swap(x, y);
        }
}
} // namespace

bool fitEqBands(double amount, std::string& text, const std::vector<FrequencyLevel>& target, MatchParameterSet* result,
                const std::vector<LoudnessTriple>& triples, bool matchLoudness, const OperationTargetFlags& flags,
                bool noStereo, const ExitCheck& exit)
{
    text.clear();
    const size_t n = target.size();
    // Fewer than two points leave text empty and report success, and callers read empty text as no
    // result.
    if (n < 2)
        return true;
    double freqs[6];
    // Without a grid point in the required range there is nothing to place, again with empty text.
    if (! startingFrequencies(target, flags, freqs))
        return true;

    MatchParameterSet set;
    // The offset starts at the mean target level; levels of 1, 2 and 3 start it at 2.
    for (const FrequencyLevel& p : target)
        set.offset += p.level;
    set.offset /= double(n);
    // Start frequencies become log10 Hz and are raised to the band's lower bound. Bands that are
    // not targeted keep x at 0.
    for (int b = 0; b < 6; ++b)
        set.bands[size_t(b)].x =
            flags.bands[b] ? std::max(std::log10(freqs[b]), MatchParameterSet::lowerBound(b)) : 0.0;

    std::vector<double> gridFrequencies;
    for (const FrequencyLevel& p : target)
        gridFrequencies.push_back(p.frequency);
    BandFitEngine engine(flags, gridFrequencies);
    engine.build(set);
    BandSearch search(engine, target, amount, flags);

    const double scale = std::fabs(amount);
    // The four stages run in order: coarse then fine in phase one, then coarse then fine in phase
    // two.
    for (Stage stage : { Stage{ false, true }, Stage{ false, false }, Stage{ true, true }, Stage{ true, false } })
    {
        if (stage.phase2 && stage.coarse)
        {
            // Phase one fitted the target, or its negation when the amount is negative, so scaling
            // by |amount| starts phase two near amount × target. For example, 6 dB with an amount
            // of 0.5 becomes 3 dB, and 12 dB with an amount of 1 is clamped to 8.
            for (int b = 0; b < 6; ++b)
                if (flags.bands[b])
                    set.bands[size_t(b)].gain =
                        std::clamp(set.bands[size_t(b)].gain * scale, -kMaxBandGain, kMaxBandGain);
            if (flags.centerFilter)
                set.centerAmount = std::clamp(set.centerAmount * scale, -kMaxCenterAmount, kMaxCenterAmount);
        }
        // A stop by the exit check returns false with text still cleared.
        if (! search.run(set, stage, exit))
            return false;
    }

    // The engine was left at the last candidate evaluated, not at the winner, so it is rebuilt
    // before the loudness is measured.
    engine.build(set);
    double outputGain = 0.0;
    if (matchLoudness && ! triples.empty())
        outputGain = loudnessGain(engine, triples);

    // The reported result already has its bands in this order.
    orderBands(set, flags);
    if (result)
        *result = set;

    PresetTextWriter w(kPresetTagWF);
    for (int b = 0; b < 6; ++b)
    {
        // Parameter indices are 1-based.
        const int i = b + 1;
        const MatchBand& band = set.bands[size_t(b)];
        if (! flags.bands[b])
        {
            w.add(ParamId::bandOn, i, ChoiceText::kOff);
            continue;
        }
        // Shape 0 is written as bell, and any other shape as the group's shelf.
        w.add(ParamId::bandShape, i,
              (b < 3 ? ChoiceText::kLowBandShapes : ChoiceText::kHighBandShapes)[band.shape == 0 ? 0 : 1]);
        w.add(ParamId::bandFreq, i, PresetTextWriter::fixed2(std::pow(10.0, band.x)));
        w.add(ParamId::bandGain, i, PresetTextWriter::fixed2(band.gain));
        w.add(ParamId::bandQ, i, ChoiceText::kBandQs[size_t(std::clamp(band.q, 0, 4))]);
        // Without stereo targets, a band whose gain is under 0.05 dB, such as 0.04, is written as
        // off.
        w.add(ParamId::bandOn, i, (noStereo && std::fabs(band.gain) < 0.05) ? ChoiceText::kOff : ChoiceText::kOn);
    }
    if (flags.centerFilter)
    {
        w.add(ParamId::centerFilterType, ChoiceText::kCenterFilterTypes[size_t(std::clamp(set.centerType, 0, 2))]);
        w.add(ParamId::centerFilterAmount, PresetTextWriter::fixed2(set.centerAmount));
        w.add(ParamId::centerFilterOn, std::fabs(set.centerAmount) >= 0.05 ? ChoiceText::kOn : ChoiceText::kOff);
    }
    else
        w.add(ParamId::centerFilterOn, ChoiceText::kOff);
    w.add(ParamId::autoGainParam, ChoiceText::kOn);
    // The output gain is the loudness match, or 0 when that was not asked for or there are no
    // triples.
    w.add(ParamId::outGainParam, PresetTextWriter::fixed2(outputGain));
    text = w.finish();
    return true;
}

bool fitMatchReference(double lowestHz, double highestHz, double amount, std::string& text,
                       const std::vector<MatchPoint>& points, bool matchLoudness, bool pinkReference,
                       const OperationTargetFlags& flags, const ExitCheck& exit)
{
    text.clear();
    std::vector<FrequencyLevel> learnedList;
    for (const MatchPoint& p : points)
        learnedList.push_back({ p.frequency, p.learned.value });
    double cornerLow = 10.0, cornerHigh = 60000.0;
    int slopeLow = 0, slopeHigh = 0;
    // Only the top corner is used by the pink extension below; both corners bound the in-band
    // means.
    estimateBandLimits(learnedList, cornerLow, slopeLow, cornerHigh, slopeHigh, false);

    // Pink noise goes on above any real recording's top end: continue the input with a
    // 6 dB/oct rise there, so the fit does not try to lift what the input simply lacks.
    std::vector<MatchPoint> work = points;
    if (pinkReference)
    {
        // These track the last point at or below the top corner. Example: with -20 at 10 kHz, a
        // point at 20 kHz becomes -14.
        double fb = 1.0, vb = 0.0, sb = 0.0;
        for (MatchPoint& p : work)
        {
            if (p.frequency <= cornerHigh)
            {
                fb = p.frequency;
                vb = p.learned.value;
                sb = p.learned.value3;
            }
            else
            {
                const double rise = 6.0 * std::log2(p.frequency / fb);
                p.learned.value = vb + rise;
                p.learned.value3 = sb + rise;
            }
        }
    }

    // The means cover only the learned input's band, so the level difference ignores regions the
    // input does not reach.
    auto inBand = [&](double f) { return f >= cornerLow && f <= cornerHigh; };
    double meanLearned = 0.0, meanReference = 0.0;
    int count = 0;
    for (const MatchPoint& p : work)
        if (inBand(p.frequency))
        {
            meanLearned += p.learned.value;
            meanReference += p.reference.value;
            ++count;
        }
    if (count > 0)
    {
        meanLearned /= count;
        meanReference /= count;
    }

    std::vector<FrequencyLevel> target;
    for (const MatchPoint& p : work)
        target.push_back({ p.frequency, (p.reference.value - meanReference) - (p.learned.value - meanLearned) });

    if (count > 0)
    {
        // m2 is the in-band mean of the target, used to spot edge points that stray more than 18
        // dB from it.
        double m2 = 0.0;
        for (const FrequencyLevel& t : target)
            if (inBand(t.frequency))
                m2 += t.level;
        m2 /= count;
        const int n = int(target.size());
        // The first point at or above lowestHz that lies within 18 dB of m2 lends its level to
        // every point below it.
        for (int i = 0; i < n; ++i)
            if (target[size_t(i)].frequency >= lowestHz && std::fabs(target[size_t(i)].level - m2) < 18.0)
            {
                for (int k = 0; k < i; ++k)
                    target[size_t(k)].level = target[size_t(i)].level;
                break;
            }
        // Likewise, the last point at or below highestHz that lies within 18 dB of m2 extends its
        // level to the end. Index 0 is never chosen as that point.
        for (int k = n - 1; k >= 1; --k)
            if (target[size_t(k)].frequency <= highestHz && std::fabs(target[size_t(k)].level - m2) < 18.0)
            {
                for (int j = k + 1; j < n; ++j)
                    target[size_t(j)].level = target[size_t(k)].level;
                break;
            }
        // Only points inside [lowestHz, highestHz] are then kept. This trim, like the flattening,
        // happens only when some point lay in the learned band.
        target.erase(std::remove_if(target.begin(), target.end(),
                                    [&](const FrequencyLevel& t) {
                                        return ! (t.frequency >= lowestHz && t.frequency <= highestHz);
                                    }),
                     target.end());
    }

    std::vector<LoudnessTriple> triples;
    // Loudness uses the original points, without the pink extension.
    for (const MatchPoint& p : points)
        triples.push_back({ p.frequency, p.learned.value, p.reference.value });

    const bool noStereo = ! flags.pan && ! flags.width;
    MatchParameterSet set;
    std::string bands;
    if (! fitEqBands(amount, bands, target, &set, triples, matchLoudness, flags, noStereo, exit))
        return false;
    // Empty band text means fewer than two points or no place for the bands; then there is no
    // result.
    if (bands.empty())
        return true; // too few points in the range: no result

    std::string stereo;
    // The stereo fit sees the extended curve and the band fit's set.
    if (! fitStereo(amount, work, set, flags, stereo, exit))
        return false;

    std::string filters;
    if (! flags.highPass && ! flags.lowPass)
    {
        PresetTextWriter::addAttribute(filters, ParamId::highPassOn, ChoiceText::kOff);
        PresetTextWriter::addAttribute(filters, ParamId::lpBypassParam, ChoiceText::kOff);
    }
    else
    {
        std::vector<FrequencyLevel> referenceList;
        for (const MatchPoint& p : points)
            referenceList.push_back({ p.frequency, p.reference.value });
        // The filters are placed from the reference curve, not from the learned input.
        filters = highLowPassAttributes(referenceList, flags);
    }
    // The band element's two closing characters are cut off, so the stereo and filter attributes
    // join the same element before it is closed.
    text = bands.substr(0, bands.size() - 2) + stereo + filters + "/>";
    return true;
}
} // namespace orv
