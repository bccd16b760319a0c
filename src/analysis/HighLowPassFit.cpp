#include "analysis/HighLowPassFit.h"

#include <algorithm>

#include "analysis/PresetTextWriter.h"

namespace orv
{
namespace
{
const char* const kSlopeTexts[4] = {"6dB/oct", "12dB/oct", "18dB/oct", "24dB/oct"};

const char* slopeText(int index)
{
    return kSlopeTexts[std::clamp(index, 0, 3)];
}
} // namespace

std::string highLowPassAttributes(const std::vector<FrequencyLevel>& points, const OperationTargetFlags& flags)
{
    double lowHz = 10.0, highHz = 60000.0;
    int lowSlope = 0, highSlope = 0;
    estimateBandLimits(points, lowHz, lowSlope, highHz, highSlope, true);
    const double hp = std::max(lowHz / 2.0, 10.0);
    const double lp = std::min(highHz * 2.0, 60000.0);

    std::string text;
    auto add = [&text](const char* name, const std::string& value) { PresetTextWriter::addAttribute(text, name, value); };
    if (flags.highPass)
    {
        add("highPassOn", "On");
        add("highPassQ", slopeText(lowSlope));
        add("hpFreqParam", PresetTextWriter::fixed2(hp));
    }
    else
        add("highPassOn", "Off");
    if (flags.lowPass)
    {
        add("lpBypassParam", "On");
        add("lowPassQ", slopeText(highSlope));
        add("lowPassFreq", PresetTextWriter::fixed2(lp));
    }
    else
        add("lpBypassParam", "Off");
    return text;
}

void fitHighLowPass(std::string& text, const std::vector<FrequencyLevel>& points, const OperationTargetFlags& flags)
{
    PresetTextWriter w("ORVTessalyMWF");
    w.append(highLowPassAttributes(points, flags));
    text = w.finish();
}
} // namespace orv
