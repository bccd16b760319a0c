/*
 * Implements a parameter that keeps a double value and a float normalised copy in atomics,
 * converting between them through the linear range, the inverted flag and an optional
 * piecewise-linear skew. Reads clamp to a restricted sub-range without rewriting the stored value,
 * so narrowing that range and widening it again brings the value back. Each setter goes through
 * writeValues, which raises the changed-since-mark bit, and then ORs consumer bits into
 * changeFlags, which the engine, window and host take back with testAndClearChangeFlags or
 * takeChangeFlags. Text conversion prefers the min, max and centre labels taken from the choice
 * text. Snap points are built from a list or range specification that is read with the same text
 * parser.
 */
#include "params/Parameter.h"

#include "params/NumberText.h"

#include <algorithm>
#include <cmath>

namespace orv
{
Parameter nullParameter("invalid", "", "", 0, "", 0, 0.0, 1.0, 0.0);

namespace
{
double powerOfTen(int e) { return std::pow(10.0, (double) e); }

// The step of 1, 2, 5 or 10 times a power of ten nearest to |range| / steps (ties to the
// smaller), shared by the control interval and the default snap points.
double niceStep(double range, double steps)
{
    // Scales x into [1, 10) and picks the nearest of 1, 2, 5 and 10 there. For example, range 20
    // over 50 steps gives x 0.4, which scales to 4 with e -1; the nearest candidate is 5, so the
    // step is 0.5.
    double x = std::abs(range) / steps;
    int e = 0;
    while (x >= 10.0)
    {
        x /= 10.0;
        ++e;
    }
    while (x < 1.0)
    {
        x *= 10.0;
        --e;
    }
    double best = 1.0;
    for (const double candidate : { 2.0, 5.0, 10.0 })
        if (std::abs(candidate - x) < std::abs(best - x))
            best = candidate;
    return best * powerOfTen(e);
}

// Halves the number of steps of the range at the given decimals until at most maxSteps remain;
// 0 when the range holds no step at all.
double stepCount(double range, int decimals, double maxSteps)
{
    // Counts steps of one unit in the last decimal. Range 20 at 1 decimal gives 200, which is
    // halved to 100 and then to 50 when maxSteps is 90.
    double s = range * powerOfTen(decimals);
    // The negated comparison also rejects NaN, so an empty, reversed or non-finite range gives 0
    // and the halving loop never runs on infinity.
    if (! (s > 0.0) || ! std::isfinite(s))
        return 0.0;
    while (s > maxSteps)
        s /= 2.0;
    return s;
}
} // namespace

Parameter::Parameter(const juce::String& name, const juce::String& displayNameIn, const juce::String& unitIn,
                     int decimalsIn, const juce::String& choiceText, uint32_t flagsIn, double minIn, double maxIn,
                     double defaultIn)
{
    // The range and both restricted bounds are set first because the clamp and the normalised
    // mapping below read them.
    Parameter::setMinMax(minIn, maxIn);
    centre = (minIn + maxIn) / 2.0;
    typeName = "Parameter";

    id = name;
    // A name of the form "a|b" splits into id and legacy id. The display name fallback below still
    // uses the whole name, bar included.
    const int bar = name.indexOfChar('|');
    if (bar >= 0)
    {
        legacyId = name.substring(bar + 1);
        id = name.substring(0, bar);
    }
    displayName = displayNameIn.isNotEmpty() ? displayNameIn : name;

    unit = unitIn;
    defaultValue.store(defaultIn);
    declaredDefault.store(defaultIn);
    decimals = decimalsIn;
    flags = flagsIn;
    // The value is clamped into the range, but both defaults keep the given number unclamped.
    value.store(juce::jlimit(min, max, defaultIn), std::memory_order_relaxed);

    if (choiceText.isNotEmpty())
    {
        // One label names the minimum; two name the minimum and maximum; three name the minimum,
        // centre and maximum. With more entries, all stay in choices but none becomes a label.
        choices = splitOutsideQuotes(choiceText, "|");
        if (choices.size() == 1)
            minText = choices[0];
        else if (choices.size() == 2)
        {
            minText = choices[0];
            maxText = choices[1];
        }
        else if (choices.size() == 3)
        {
            minText = choices[0];
            centreText = choices[1];
            maxText = choices[2];
        }
    }

    changeFlags.store(0);
    // This has to come after flags and the range are set, because the mapping reads them. The skew
    // map is still empty here, so the mapping is linear.
    normalised.store(Parameter::valueToNormalised(Parameter::getValue()), std::memory_order_relaxed);
}

juce::StringArray Parameter::splitOutsideQuotes(const juce::String& text, const char* separator)
{
    juce::StringArray parts;
    if (text.isNotEmpty())
        parts.addTokens(text, separator, "\"");
    return parts;
}

void Parameter::writeValues(double v, float n)
{
    // The comparison is with the raw stored value, so rewriting the same number leaves the mark
    // alone. The mark is only raised here, never cleared.
    if (value.load(std::memory_order_relaxed) != v)
        changedSinceMark.store(true, std::memory_order_relaxed);
    normalised.store(n, std::memory_order_relaxed);
    value.store(v, std::memory_order_relaxed);
}

// ---- value and normalised value ----------------------------------------------------------------

double Parameter::getValue() const
{
    // The stored value may lie outside a restricted range set later. For example, stored 9 with a
    // restricted range of 2 to 8 reads as 8, while getRawValue still gives 9.
    double v = value.load(std::memory_order_relaxed);
    if (v < restrictedMin)
        v = restrictedMin;
    if (v > restrictedMax)
        v = restrictedMax;
    return v;
}

float Parameter::getNormalisedValue() const
{
    float lo = valueToNormalised(restrictedMin);
    float hi = valueToNormalised(restrictedMax);
    // With inversion, the restricted minimum maps above the restricted maximum, so the bounds are
    // swapped to keep lo at or below hi for the clamp.
    if (flags & ParamFlags::inverted)
        std::swap(lo, hi);
    float n = normalised.load(std::memory_order_relaxed);
    if (n < lo)
        n = lo;
    if (n > hi)
        n = hi;
    return n;
}

float Parameter::valueToNormalised(double v) const
{
    // Range -12 to 12 with v 6 gives 0.75, or 0.25 when inverted, before the skew; a range of zero
    // width gives 0. The inverse skew comes last because the normalised axis is the polyline's x
    // and the linear fraction is its y.
    v = juce::jlimit(min, max, v);
    double x = (max != min) ? (v - min) / (max - min) : 0.0;
    if (flags & ParamFlags::inverted)
        x = 1.0 - x;
    return applyInverseSkew((float) x);
}

double Parameter::normalisedToValue(float n) const
{
    // Reverses valueToNormalised step by step: skew, then inversion, then the linear range.
    // Results outside the range are clamped to min or max.
    n = applySkew(n);
    double d = n;
    if (flags & ParamFlags::inverted)
        d = 1.0 - d;
    if (d <= 0.0)
        return min;
    if (d >= 1.0)
        return max;
    return min + d * (max - min);
}

bool Parameter::setSkewMap(std::vector<SkewPoint> points)
{
    float lastX = 0.0f, lastY = 0.0f;
    for (const auto& [x, y] : points)
    {
        // Because the check starts from (0,0), a first point at zero on either axis fails, and the
        // strict comparisons refuse repeated x or y values. This keeps each segment of nonzero
        // width in both directions. An empty list passes and removes the warp.
        if (! (x > lastX && y > lastY && x < 1.0f && y < 1.0f))
            return false;
        lastX = x;
        lastY = y;
    }
    skewMap = std::move(points);
    return true;
}

namespace
{
// Piecewise-linear map through (0,0), the points and (1,1); `forward` maps x to y.
float mapThroughPolyline(const std::vector<Parameter::SkewPoint>& points, float n, bool forward)
{
    if (points.empty() || n < 0.0f || n > 1.0f)
        return n;
    float x0 = 0.0f, y0 = 0.0f;
    // The extra pass after the last point uses (1,1) as the end of the final segment. With the
    // single point (0.5, 0.25), forward 0.75 falls on the segment from (0.5, 0.25) to (1, 1) and
    // maps to 0.625; backward, 0.625 maps to 0.75.
    for (size_t i = 0; i <= points.size(); ++i)
    {
        const float x1 = i < points.size() ? (forward ? points[i].first : points[i].second) : 1.0f;
        const float y1 = i < points.size() ? (forward ? points[i].second : points[i].first) : 1.0f;
        if (n <= x1)
            return x1 > x0 ? y0 + (n - x0) * (y1 - y0) / (x1 - x0) : y1;
        x0 = x1;
        y0 = y1;
    }
    return n;
}
} // namespace

float Parameter::applySkew(float n) const { return mapThroughPolyline(skewMap, n, true); }
float Parameter::applyInverseSkew(float n) const { return mapThroughPolyline(skewMap, n, false); }

void Parameter::setNormalisedValue(float n, bool force, uint32_t mask)
{
    // A host or a corrupt state can hand over NaN; it would pass every range clamp and reach
    // the engine, so it is ignored.
    if (std::isnan(n))
        return;
    const double v = normalisedToValue(n);
    if (! force)
    {
        // Without force, a write of the same normalised value and value is dropped, with no flag
        // and no mark.
        if (normalised.load(std::memory_order_relaxed) == n && value.load(std::memory_order_relaxed) == v)
            return;
        // When getNumSteps is not 0, a new value that rounds to the current integer is still
        // stored but notifies no consumer. For example, old 3.2 and new 2.6 both round to 3, so
        // the mask becomes 0 and setChangeFlags writes nothing.
        if (getNumSteps() != 0 && (double) getIntValue() == std::floor(v + 0.5))
            mask = 0;
    }
    writeValues(v, n);
    setChangeFlags(mask);
}

void Parameter::setValue(double v, bool force)
{
    if (std::isnan(v))
        return;
    const float n = valueToNormalised(v);
    // v is stored as given, unclamped; only reads clamp it. Each accepted write flags all
    // consumers, whether forced or not.
    if (! force && value.load(std::memory_order_relaxed) == v && normalised.load(std::memory_order_relaxed) == n)
        return;
    writeValues(v, n);
    setChangeFlags(ChangeFlags::allConsumers);
}

// Rounds half up, so 2.5 gives 3 and -2.5 gives -2. The integer min, max and default helpers below
// round the same way.
int Parameter::getIntValue() const { return (int) std::floor(getValue() + 0.5); }
bool Parameter::getBoolValue() const { return getValue() >= 0.5; }
// The comparison is against the full range. While restrictedMin lies above min, the clamped value
// never reaches min, so this is false.
bool Parameter::isAtMin() const { return getValue() <= min; }
bool Parameter::isAtMax() const { return getValue() >= max; }
int Parameter::getIntMin() const { return (int) std::floor(min + 0.5); }
int Parameter::getIntMax() const { return (int) std::floor(max + 0.5); }
int Parameter::getIntDefault() const { return (int) std::floor(getDefault() + 0.5); }

double Parameter::getProcessingValue() const { return roundToPrecision(getValue()); }

double Parameter::roundToPrecision(double v) const { return roundToDecimals(v, decimals); }

double Parameter::roundToDecimals(double v, int numDecimals) const
{
    if (flags & ParamFlags::noRounding)
        return v;
    // Rounds half up at the given decimals: 1.25 at 1 decimal gives 13 / 10 = 1.3, and -1.25 gives
    // -1.2. The noRounding flag returns the value untouched.
    const double p = powerOfTen(numDecimals);
    return std::floor(v * p + 0.5) / p;
}

// ---- range and defaults -------------------------------------------------------------------------

void Parameter::setMinMax(double newMin, double newMax)
{
    // Any range change also resets the restricted range to the full one.
    min = restrictedMin = newMin;
    max = restrictedMax = newMax;
}

void Parameter::setRange(double newMin, double newMax, double newDefault, int newDecimals, bool keepValue)
{
    // Only a change of range, decimals or declared default proceeds; a differing defaultValue
    // alone is not compared.
    if (newMin == min && newMax == max && newDecimals == decimals && newDefault == declaredDefault.load())
        return;

    if (! keepValue)
    {
        // Taking the normalised position before the range moves keeps the control where it was.
        // Value 5 in 0 to 10 is 0.5, which in a new range of 0 to 20 becomes 10.
        const float n = getNormalisedValue();
        setMinMax(newMin, newMax);
        decimals = newDecimals;
        setNormalisedValue(n, true, ChangeFlags::allConsumers);
    }
    else
    {
        setMinMax(newMin, newMax);
        decimals = newDecimals;
        // The stored number stays as it is, read through the new range's clamp; only its
        // normalised position is recomputed.
        normalised.store(valueToNormalised(getValue()), std::memory_order_relaxed);
        setChangeFlags(ChangeFlags::allConsumers);
    }
    // Both defaults are replaced on either path, and range is raised on top of the consumer bits.
    declaredDefault.store(newDefault);
    defaultValue.store(newDefault);
    setChangeFlags(ChangeFlags::range);
}

void Parameter::setRestrictedRange(double newRestrictedMin, double newRestrictedMax, double newDefault, int newDecimals)
{
    // The stored value is not touched here, so the check below compares clamped reads. Stored 9
    // narrowed to 2 to 8 reads 8 and wakes every consumer, while stored 5 raises only
    // restrictedRange.
    const double oldValue = getValue();
    const float oldNormalised = getNormalisedValue();
    // The new bounds are intersected with the full range. Only declaredDefault moves; defaultValue
    // stays.
    restrictedMin = std::max(min, newRestrictedMin);
    restrictedMax = std::min(max, newRestrictedMax);
    declaredDefault.store(newDefault);
    decimals = newDecimals;
    setChangeFlags(ChangeFlags::restrictedRange);
    if (getValue() != oldValue || getNormalisedValue() != oldNormalised)
        setChangeFlags(ChangeFlags::allConsumers);
}

void Parameter::setDefault(double v)
{
    // exchange stores the new default and returns the old one in a single step, so the flag is
    // raised only on a real change.
    if (defaultValue.exchange(v) != v)
        setChangeFlags(ChangeFlags::defaultChanged);
}

void Parameter::setDefaultNormalised(float n) { setDefault(normalisedToValue(n)); }

float Parameter::getNiceNormalisedInterval(bool restricted) const
{
    const double lo = restricted ? restrictedMin : min;
    const double hi = restricted ? restrictedMax : max;
    const double r = hi - lo;
    // Example: a range of 20 with 1 decimal gives 50 steps, a niceStep of 0.5 and an interval of
    // 0.025.
    const double s = stepCount(r, decimals, 90.0);
    if (s <= 0.0)
        return 0.0f;
    double result = niceStep(r, s) / r;
    // Rescales from a fraction of the restricted span to a fraction of the full span. Restricted 0
    // to 20 inside 0 to 40 turns 0.025 into 0.0125. The skew map is not consulted.
    if (restricted)
        result *= (restrictedMax - restrictedMin) / (max - min);
    return (float) result;
}

// ---- change flags -------------------------------------------------------------------------------

bool Parameter::hasChangeFlags(uint32_t mask) const
{
    return (changeFlags.load(std::memory_order_acquire) & mask) != 0;
}

bool Parameter::testAndClearChangeFlags(uint32_t mask)
{
    // Clearing only the bits of the mask that were set keeps bits raised meanwhile by another
    // thread; fetch_and is a single atomic read-modify-write.
    if ((changeFlags.load(std::memory_order_acquire) & mask) == 0)
        return false;
    return (changeFlags.fetch_and(~mask, std::memory_order_acq_rel) & mask) != 0;
}

uint32_t Parameter::takeChangeFlags(uint32_t mask)
{
    // The plain load skips the write when none of the bits is set. Bits raised after it are taken
    // on a later call.
    if ((changeFlags.load(std::memory_order_acquire) & mask) == 0)
        return 0;
    return changeFlags.fetch_and(~mask, std::memory_order_acq_rel) & mask;
}

void Parameter::setChangeFlags(uint32_t mask)
{
    if (mask != 0)
        changeFlags.fetch_or(mask, std::memory_order_release);
}

// ---- texts --------------------------------------------------------------------------------------

juce::String Parameter::valueToText(double v) const
{
    // The checks run in this order, so a value at min gets the min label even if it also equals
    // the centre. The centre label needs an exact match.
    if (v <= min && minText.isNotEmpty())
        return minText;
    if (v >= max && maxText.isNotEmpty())
        return maxText;
    if (v == centre && centreText.isNotEmpty())
        return centreText;
    // With no decimals, the value is rounded half up here. Otherwise roundToPrecision rounds it
    // (unless noRounding is set) before fixed formatting.
    if (decimals == 0)
        return NumberText::formatInt(std::floor(v + 0.5));
    return NumberText::formatFixed(roundToPrecision(v), decimals);
}

juce::String Parameter::valueToTextWithUnit(double v) const
{
    if (unit.isEmpty())
        return valueToText(v);
    // Only the min and max labels stand without the unit; a centre label still has the unit
    // appended.
    if ((v <= min && minText.isNotEmpty()) || (v >= max && maxText.isNotEmpty()))
        return valueToText(v);
    return valueToText(v) + " " + unit;
}

juce::String Parameter::getText() const { return valueToText(getValue()); }
juce::String Parameter::getTextWithUnit() const { return valueToTextWithUnit(getValue()); }
juce::String Parameter::getTextForNormalised(float n) const { return valueToText(normalisedToValue(n)); }
juce::String Parameter::getTextWithUnitForNormalised(float n) const
{
    return valueToTextWithUnit(normalisedToValue(n));
}

bool Parameter::textToValue(const juce::String& text, double& out) const
{
    // out is preset to the current value, so a failed parse leaves that value there; the
    // normalised variants below pass it on.
    out = getValue();
    double number = 0.0;
    // A number takes precedence over the labels, and the result is not clamped to the range.
    if (NumberText::readLeadingNumber(text, number, true))
    {
        out = number;
        return true;
    }
    for (const auto* candidate : { &minText, &maxText, &centreText })
    {
        // Labels match without regard to case and are checked in the order min, max, centre. With
        // the labels "Off|On", the text "on" gives max.
        if (candidate->isNotEmpty() && text.equalsIgnoreCase(*candidate))
        {
            out = candidate == &minText ? min : candidate == &maxText ? max : centre;
            return true;
        }
    }
    return false;
}

bool Parameter::textWithUnitToValue(const juce::String& text, double& out) const { return textToValue(text, out); }

bool Parameter::textToNormalised(const juce::String& text, float& out) const
{
    double d = 0.0;
    const bool ok = textToValue(text, d);
    out = valueToNormalised(d);
    return ok;
}

bool Parameter::textWithUnitToNormalised(const juce::String& text, float& out) const
{
    double d = 0.0;
    const bool ok = textWithUnitToValue(text, d);
    out = valueToNormalised(d);
    return ok;
}

bool Parameter::setFromText(const juce::String& text)
{
    // The value is taken in double precision and clamped as the normalised mapping would clamp
    // it. Going through the 32-bit normalised value instead would store 2.5 dB as 2.4999998 and
    // move large integers such as the installation id by several units on every load.
    double v = 0.0;
    if (! textToValue(text, v))
        return false;
    // Clamped to the full range, not the restricted one; getValue clamps further on read.
    v = juce::jlimit(min, max, v);
    writeValues(v, valueToNormalised(v));
    setChangeFlags(ChangeFlags::allConsumers);
    return true;
}

// ---- snap points --------------------------------------------------------------------------------

void Parameter::setDefaultSnapPoints()
{
    const double r = max - min;
    // Aims at no more than 15 points. Range 0 to 10 with no decimals gives 10 steps, a niceStep of
    // 1 and d 0.1, producing the spec "0,1,...,10".
    const double s = stepCount(r, decimals, 15.0);
    if (s <= 0.0)
        return;
    const double d = niceStep(r, s) / r;

    juce::String spec;
    // The points are written as texts and parsed back by setSnapSpec. They therefore come out
    // rounded to the decimals, and ends shown by a min or max label come back through the label
    // match.
    for (double n = 0.0; n <= 1.0; n += d)
        spec << getTextForNormalised((float) n) << ",";
    spec = spec.dropLastCharacters(1);
    setSnapSpec(spec);
}

void Parameter::setSnapSpec(const juce::String& spec)
{
    snapPoints.clear();

    if (! spec.startsWithChar(':'))
    {
        const auto entries = splitOutsideQuotes(spec, ",");
        // Entries keep their spec order and are neither sorted nor deduplicated. Unreadable
        // entries are skipped, and one slot is kept for the maximum appended below.
        for (int i = 0; i < entries.size() && (int) snapPoints.size() < kMaxSnapPoints - 1; ++i)
        {
            double v = 0.0;
            if (! textToValue(entries[i], v))
                continue;
            // The minimum is inserted only in front of a first entry that parses.
            if (i == 0 && v != getMin())
                snapPoints.push_back(getMin());
            snapPoints.push_back(v);
        }
        const double last = snapPoints.empty() ? 0.0 : snapPoints.back();
        if (last != getMax())
            snapPoints.push_back(getMax());
        return;
    }

    // The range form is ":lo:hi:step". A missing or empty field reads as an empty string, so lo
    // and hi fall back to the restricted range.
    const auto fields = splitOutsideQuotes(spec.substring(1), ":");
    double lo = restrictedMin, hi = restrictedMax;
    double read = 0.0;
    if (fields[0].isNotEmpty() && textToValue(fields[0], read))
        lo = read;
    if (fields[1].isNotEmpty() && textToValue(fields[1], read))
        hi = read;

    enum class Mode
    {
        count,
        value,
        normalisedStep
    } mode;
    const juce::String f = fields[2];
    double step = 1.0;
    int count = 10;
    // A trailing S makes the field a count of equal normalised segments, 10 if it reads as 0.
    // Otherwise the field is a step (1 if zero or unreadable), taken in value units when it ends
    // in L or the steps are linear, and otherwise converted to a normalised increment measured at
    // lo.
    if (f.endsWithChar('S'))
    {
        mode = Mode::count;
        count = NumberText::readLeadingInt(f);
        if (count == 0)
            count = 10;
    }
    else
    {
        double number = 0.0;
        if (f.isNotEmpty() && NumberText::readLeadingNumber(f, number) && number != 0.0)
            step = number;
        mode = (f.endsWithChar('L') || hasLinearSteps()) ? Mode::value : Mode::normalisedStep;
    }

    // Every form ends at hi, but the increment comes from a hand-editable file: one that does
    // not move forward, or that would need more than kMaxSnapPoints points, yields no points.
    if (mode == Mode::value)
    {
        if (lo > hi)
            return;
        // ":0:10:2L" gives 0, 2, 4, 6, 8 and 10. A range of 0 to 10000 in steps of 1 would need
        // 10000 points and is refused.
        if (! (step > 0.0) || (hi - lo) / step >= (double) kMaxSnapPoints)
            return;
        for (double v = lo; v <= hi && (int) snapPoints.size() < kMaxSnapPoints; v += step)
        {
            snapPoints.push_back(v);
            // Stops once the step is too small to change v in double precision.
            if (v + step <= v)
                break;
        }
        return;
    }

    const float a = valueToNormalised(lo);
    const float b = valueToNormalised(hi);
    if (a > b)
        return;
    // A negative count becomes -1, so the check below refuses it. On a linear 0 to 1 range,
    // ":0:1:4S" gives increments of 0.25 and the points 0, 0.25, 0.5, 0.75 and 1.
    const float inc =
        mode == Mode::count ? (count > 0 ? (b - a) / (float) count : -1.0f) : valueToNormalised(lo + step) - a;
    if (! (inc > 0.0f) || (double) (b - a) / (double) inc >= (double) kMaxSnapPoints)
        return;
    for (float n = a; n <= b && (int) snapPoints.size() < kMaxSnapPoints; n += inc)
    {
        // Each normalised point is mapped back to a value, so with a skew the points are evenly
        // spaced on the control rather than in value.
        snapPoints.push_back(normalisedToValue(n));
        if (n + inc <= n)
            break;
    }
}
} // namespace orv
