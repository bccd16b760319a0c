/*
 * Fills a parameter list with the equaliser's 81 parameters: six bands of seven parameters each in
 * indices 0 to 41, then the global parameters from highPassOn (42) to the end. Small factory
 * helpers fix the settings that each kind of global parameter shares, while the band parameters
 * are built directly inside a loop. Compile-time checks keep the name tables the same length as
 * the index ranges. The list must already have room for every index before build writes anything
 * into it.
 */
#include "params/EqualiserParameters.h"

#include "base/ParameterNames.h"
#include "params/BooleanParameter.h"
#include "params/DecibelParameter.h"
#include "params/DiscreteParameter.h"
#include "params/FrequencyParameter.h"

namespace orv
{
namespace
{
// kRate marks ranges that are tied to the sample rate. kFlat is given to gains, amounts and
// switches, and kDisplay to the display and analyzer settings, which carry both noUndo and
// keptOnLoad.
constexpr uint32_t kRate = ParamFlags::sampleRateDependent;
constexpr uint32_t kFlat = ParamFlags::flatReset;
constexpr uint32_t kDisplay = ParamFlags::noUndo | ParamFlags::keptOnLoad;

// A parameter's choice texts in the form its constructor reads.
template <std::size_t N> juce::String joined(const std::array<const char*, N>& texts)
{
    juce::StringArray list;
    for (const char* text : texts)
        list.add(text);
    return list.joinIntoString("|");
}

// The labels default to the off/on pair; def is the starting value, 0.0 or 1.0.
Parameter* boolean(const char* id, const char* name, double def, uint32_t flags = 0,
                   const juce::String& labels = joined(ChoiceText::kOffOn))
{
    return new BooleanParameter(id, name, labels, flags, def);
}

// Every decibel built here shows one decimal and starts at 0 dB.
Parameter* decibel(const char* id, const char* name, double min, double max, uint32_t flags)
{
    return new DecibelParameter(id, name, 1, flags, min, max, 0.0);
}

// The minimum is always 0, so max is the last choice index: max 2 gives three choices, 0 to 2.
Parameter* discrete(const char* id, const char* name, int max, int def, const juce::String& choices, uint32_t flags = 0)
{
    return new DiscreteParameter(id, name, "", 0, max, def, choices, flags);
}

Parameter* frequency(const char* id, const char* name, int decimals, double min, double max, double def, uint32_t flags)
{
    return new FrequencyParameter(id, name, decimals, "", flags, min, max, def);
}

// Percentages always carry kFlat and no choice text.
Parameter* percent(const char* id, const char* name, int decimals, double min, double max, double def)
{
    return new Parameter(id, name, "%", decimals, "", kFlat, min, max, def);
}

// The band names must number numBandParams (7), and the global names must number numParams -
// highPassOn, which is 81 - 42 = 39.
static_assert(kBandParameterNames.size() == EqParam::numBandParams, "one name per band parameter");
static_assert(kGlobalParameterNames.size() == EqParam::numParams - EqParam::highPassOn,
              "one name per parameter after the bands");
} // namespace

bool EqualiserParameters::build(ParamList& list)
{
    // A list that is too small is rejected before any slot is written.
    if (list.getNumParameters() < EqParam::numParams)
        return false;

    using namespace EqParam;
    // Each band's slots begin at 7 * (band - 1). For example, band 3's gain lands at 14 + 3 = 17,
    // and band 6's last slot is 41, just below highPassOn.
    for (int band = 1; band <= numBands; ++band)
    {
        // Bands 1 to 3 use the low shape labels and run from 10 to 5000 Hz with a default of 80
        // Hz. Bands 4 to 6 use the high shape labels and run from 200 to 40000 Hz with a default
        // of 2500 Hz.
        const bool low = band <= 3;
        // The band number is appended to each id stem and set into each display name, so band 3's
        // gain is named "Band 3 Gain".
        const juce::String digit(band);
        const juce::String name = "Band " + digit + " ";
        auto idOf = [&](const char* stem) { return juce::String(stem) + digit; };
        auto nameOf = [&](const char* what) { return name + what; };

        list.setParameter(bandIndex(band, bandOn), new BooleanParameter(idOf(ParamId::bandOn), nameOf("Active"),
                                                                        joined(ChoiceText::kOffOn), 0, 0.0));
        // Two shapes, indices 0 and 1, drawn from the low or high label list.
        list.setParameter(
            bandIndex(band, bandShape),
            new DiscreteParameter(idOf(ParamId::bandShape), nameOf("Shape"), "", 0, 1, 0,
                                  low ? joined(ChoiceText::kLowBandShapes) : joined(ChoiceText::kHighBandShapes), 0));
        list.setParameter(bandIndex(band, bandFreq),
                          new FrequencyParameter(idOf(ParamId::bandFreq), nameOf("Freq"), 0, "", kRate,
                                                 low ? 10.0 : 200.0, low ? 5000.0 : 40000.0, low ? 80.0 : 2500.0));
        list.setParameter(bandIndex(band, bandGain),
                          new DecibelParameter(idOf(ParamId::bandGain), nameOf("Gain"), 1, kFlat, -8.0, 8.0, 0.0));
        // Five Q choices, 0 to 4, starting at the middle one, index 2.
        list.setParameter(bandIndex(band, bandQ), new DiscreteParameter(idOf(ParamId::bandQ), nameOf("Q"), "", 0, 4, 2,
                                                                        joined(ChoiceText::kBandQs), 0));
        list.setParameter(
            bandIndex(band, bandStereoWidth),
            new DecibelParameter(idOf(ParamId::bandStereoWidth), nameOf("Stereo Width"), 1, kFlat, -10.0, 10.0, 0.0));
        list.setParameter(
            bandIndex(band, bandStereoBalance),
            new DecibelParameter(idOf(ParamId::bandStereoBalance), nameOf("Stereo Balance"), 1, kFlat, -3.0, 3.0, 0.0));
    }

    // The high-pass switch is a three-way choice, 0 to 2, rather than a plain boolean.
    list.setParameter(highPassOn,
                      discrete(ParamId::highPassOn, "HP Active", 2, 0, joined(ChoiceText::kHighPassModes), kFlat));
    // The two steepness settings each offer four slopes, 0 to 3.
    list.setParameter(highPassQ, discrete(ParamId::highPassQ, "HP Steepness", 3, 0, joined(ChoiceText::kSlopes)));
    // The high-pass frequency starts at its minimum, 10 Hz, and the low-pass frequency below
    // starts at its maximum, 60000 Hz.
    list.setParameter(hpFreqParam, frequency(ParamId::hpFreqParam, "HP Freq", 0, 10.0, 350.0, 10.0, kRate));
    list.setParameter(lfElliptical, boolean(ParamId::lfElliptical, "Elliptical Filter Active", 0.0, kFlat));
    list.setParameter(lfEllipticalFreq,
                      frequency(ParamId::lfEllipticalFreq, "Elliptical Filter Freq", 0, 10.0, 350.0, 100.0, kRate));
    list.setParameter(lpBypassParam, boolean(ParamId::lpBypassParam, "LP Active", 0.0, kFlat));
    list.setParameter(lowPassQ, discrete(ParamId::lowPassQ, "LP Steepness", 3, 0, joined(ChoiceText::kSlopes)));
    list.setParameter(lowPassFreq, frequency(ParamId::lowPassFreq, "LP Freq", 0, 2500.0, 60000.0, 60000.0, kRate));
    list.setParameter(centerFilterOn, boolean(ParamId::centerFilterOn, "Center Filter Active", 0.0));
    list.setParameter(centerFilterType, discrete(ParamId::centerFilterType, "Center Filter Type", 2, 0,
                                                 joined(ChoiceText::kCenterFilterTypes)));
    // The only decibel here that carries both the sample-rate flag and kFlat.
    list.setParameter(centerFilterAmount,
                      decibel(ParamId::centerFilterAmount, "Center Filter Amount", -4.0, 4.0, kRate | kFlat));
    list.setParameter(nonlinearityLowOn, boolean(ParamId::nonlinearityLowOn, "LF Sat Active", 0.0));
    list.setParameter(nonlinearityLowAmount,
                      decibel(ParamId::nonlinearityLowAmount, "LF Sat Amount", -18.0, 18.0, kFlat));
    list.setParameter(nonlinearityHighOn, boolean(ParamId::nonlinearityHighOn, "HF Sat Active", 0.0));
    list.setParameter(nonlinearityHighAmount,
                      decibel(ParamId::nonlinearityHighAmount, "HF Sat Amount", -18.0, 18.0, kFlat));
    list.setParameter(outGainParam, decibel(ParamId::outGainParam, "Output Gain", -12.0, 12.0, kFlat));
    list.setParameter(outWidthParam, decibel(ParamId::outWidthParam, "Output Width", -10.0, 10.0, kFlat));
    list.setParameter(outBalanceParam, decibel(ParamId::outBalanceParam, "Output Balance", -3.0, 3.0, kFlat));
    // The EQ range runs from -200 to 200 % and starts at 100 %.
    list.setParameter(eqRange, percent(ParamId::eqRange, "EQ Range", 0, -200.0, 200.0, 100.0));
    // The range mode carries keptOnLoad but not noUndo, unlike the display settings.
    list.setParameter(eqRangeMode, discrete(ParamId::eqRangeMode, "EQ Range Mode", 1, 0,
                                            joined(ChoiceText::kRangeModes), ParamFlags::keptOnLoad));
    list.setParameter(autoGainParam, boolean(ParamId::autoGainParam, "Auto Gain", 1.0));
    list.setParameter(bypassParam, boolean(ParamId::bypassParam, "Bypass", 0.0, ParamFlags::hostBypass));
    // Seven modes, 0 to 6, starting at the second one.
    list.setParameter(channelParam, discrete(ParamId::channelParam, "Mode", 6, 1, joined(ChoiceText::kChannelModes)));
    list.setParameter(qualityParam, discrete(ParamId::qualityParam, "Quality", 3, 0, joined(ChoiceText::kQualities)));
    list.setParameter(displayScaleParam, discrete(ParamId::displayScaleParam, "Display Scale", 4, 0,
                                                  joined(ChoiceText::kDisplayScales), kDisplay));
    list.setParameter(analyzerScaleParam, discrete(ParamId::analyzerScaleParam, "Analyzer Scale", 1, 0,
                                                   joined(ChoiceText::kAnalyzerScales), kDisplay));
    list.setParameter(showFreqMagnitudeParam,
                      boolean(ParamId::showFreqMagnitudeParam, "Show Freq Magnitude", 0.0, kDisplay));
    list.setParameter(analyzerSourceParam, discrete(ParamId::analyzerSourceParam, "Analyzer Source", 2, 0,
                                                    joined(ChoiceText::kAnalyzerSources), kDisplay));
    list.setParameter(newAutoGainParam, boolean(ParamId::newAutoGainParam, "Use New Auto Gain", 0.0));
    // A boolean that uses the nonlinearity mode labels instead of off/on.
    list.setParameter(newNonlinearity, boolean(ParamId::newNonlinearity, "Nonlinearity Mode", 0.0, 0,
                                               joined(ChoiceText::kNonlinearityModes)));
    list.setParameter(lfExciterOn, boolean(ParamId::lfExciterOn, "LF Exciter Active", 0.0));
    list.setParameter(lfExciterAmount, percent(ParamId::lfExciterAmount, "LF Exciter Amount", 1, 0.0, 200.0, 0.0));
    // The exciter frequencies show one decimal and carry no flags, so they are not marked as tied
    // to the sample rate.
    list.setParameter(lfExciterFreq, frequency(ParamId::lfExciterFreq, "LF Exciter Freq", 1, 30.0, 500.0, 100.0, 0));
    list.setParameter(hfExciterOn, boolean(ParamId::hfExciterOn, "HF Exciter Active", 0.0));
    list.setParameter(hfExciterAmount, percent(ParamId::hfExciterAmount, "HF Exciter Amount", 1, 0.0, 200.0, 0.0));
    list.setParameter(hfExciterFreq,
                      frequency(ParamId::hfExciterFreq, "HF Exciter Freq", 1, 1000.0, 12000.0, 4000.0, 0));
    list.setParameter(analyzerStereoMode, discrete(ParamId::analyzerStereoMode, "Analyzer Stereo", 2, 0,
                                                   joined(ChoiceText::kAnalyzerStereoModes), kDisplay));
    // Four phase modes, 0 to 3, starting at the last one.
    list.setParameter(mixedPhaseParam,
                      discrete(ParamId::mixedPhaseParam, "Mixed Phase", 3, 3, joined(ChoiceText::kMixedPhaseModes)));
    list.setParameter(fixedLatencyParam, boolean(ParamId::fixedLatencyParam, "Fixed Latency Mode", 0.0));
    // Every index from 0 to 80 has now been given a parameter.
    return true;
}
} // namespace orv
