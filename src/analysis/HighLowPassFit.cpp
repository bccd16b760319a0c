/*
 * Turns a level curve into high-pass and low-pass settings. estimateBandLimits finds the band the
 * curve occupies, and each filter is placed one octave outside it. The result is written either as
 * bare attributes, for the reference fits to splice into their own element, or as a whole preset
 * element.
 */
#include "analysis/HighLowPassFit.h"

#include <algorithm>

#include "analysis/PresetTextWriter.h"
#include "base/ParameterNames.h"

namespace orv
{
namespace
{
// Out-of-range slope indices are clamped to the four entries 0 to 3, so an index of 5 reads entry
// 3.
const char* slopeText(int index) { return ChoiceText::kSlopes[size_t(std::clamp(index, 0, 3))]; }
} // namespace

std::string highLowPassAttributes(const std::vector<FrequencyLevel>& points, const OperationTargetFlags& flags)
{
    // These starting values are also the bounds the placed corners are held to below.
    double lowHz = 10.0, highHz = 60000.0;
    int lowSlope = 0, highSlope = 0;
    estimateBandLimits(points, lowHz, lowSlope, highHz, highSlope, true);
    // Halving and doubling move each corner one octave outward. A low limit of 40 Hz puts the
    // high-pass at 20 Hz; a limit of 15 Hz would give 7.5 Hz and is held at 10 Hz.
    const double hp = std::max(lowHz / 2.0, 10.0);
    const double lp = std::min(highHz * 2.0, 60000.0);

    std::string text;
    auto add = [&text](const char* name, const std::string& value) {
        PresetTextWriter::addAttribute(text, name, value);
    };
    // An untargeted filter is still written as off, so applying the text switches it off rather
    // than leaving it as it was.
    if (flags.highPass)
    {
        add(ParamId::highPassOn, ChoiceText::kOn);
        add(ParamId::highPassQ, slopeText(lowSlope));
        add(ParamId::hpFreqParam, PresetTextWriter::fixed2(hp));
    }
    else
        add(ParamId::highPassOn, ChoiceText::kOff);
    if (flags.lowPass)
    {
        add(ParamId::lpBypassParam, ChoiceText::kOn);
        add(ParamId::lowPassQ, slopeText(highSlope));
        add(ParamId::lowPassFreq, PresetTextWriter::fixed2(lp));
    }
    else
        add(ParamId::lpBypassParam, ChoiceText::kOff);
    return text;
}

void fitHighLowPass(std::string& text, const std::vector<FrequencyLevel>& points, const OperationTargetFlags& flags)
{
    PresetTextWriter w(kPresetTagWF);
    w.append(highLowPassAttributes(points, flags));
    text = w.finish();
}
} // namespace orv
