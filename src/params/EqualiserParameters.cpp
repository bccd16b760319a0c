#include "params/EqualiserParameters.h"

#include "params/BooleanParameter.h"
#include "params/DecibelParameter.h"
#include "params/DiscreteParameter.h"
#include "params/FrequencyParameter.h"

namespace orv
{
namespace
{
constexpr uint32_t kRate = ParamFlags::sampleRateDependent;
constexpr uint32_t kFlat = ParamFlags::flatReset;
constexpr uint32_t kDisplay = ParamFlags::noUndo | ParamFlags::keptOnLoad;
const char* const kOffOn = "Off|On";
const char* const kSlopes = "6dB/oct|12dB/oct|18dB/oct|24dB/oct";

Parameter* boolean(const char* id, const char* name, double def, uint32_t flags = 0, const char* labels = kOffOn)
{
    return new BooleanParameter(id, name, labels, flags, def);
}

Parameter* decibel(const char* id, const char* name, double min, double max, uint32_t flags)
{
    return new DecibelParameter(id, name, 1, flags, min, max, 0.0);
}

Parameter* discrete(const char* id, const char* name, int max, int def, const char* choices, uint32_t flags = 0)
{
    return new DiscreteParameter(id, name, "", 0, max, def, choices, flags);
}

Parameter* frequency(const char* id, const char* name, int decimals, double min, double max, double def,
                     uint32_t flags)
{
    return new FrequencyParameter(id, name, decimals, "", flags, min, max, def);
}

Parameter* percent(const char* id, const char* name, int decimals, double min, double max, double def)
{
    return new Parameter(id, name, "%", decimals, "", kFlat, min, max, def);
}
} // namespace

bool EqualiserParameters::build(ParamList& list)
{
    if (list.getNumParameters() < EqParam::numParams)
        return false;

    using namespace EqParam;
    for (int band = 1; band <= numBands; ++band)
    {
        const bool low = band <= 3;
        const juce::String digit(band);
        const juce::String name = "Band " + digit + " ";
        auto idOf = [&](const char* stem) { return juce::String(stem) + digit; };
        auto nameOf = [&](const char* what) { return name + what; };

        list.setParameter(bandIndex(band, bandOn), new BooleanParameter(idOf("bandOn"), nameOf("Active"), kOffOn, 0, 0.0));
        list.setParameter(bandIndex(band, bandShape),
                          new DiscreteParameter(idOf("bandShape"), nameOf("Shape"), "", 0, 1, 0,
                                                low ? "Bell|Low Shelf" : "Bell|High Shelf", 0));
        list.setParameter(bandIndex(band, bandFreq),
                          new FrequencyParameter(idOf("bandFreq"), nameOf("Freq"), 0, "", kRate, low ? 10.0 : 200.0,
                                                 low ? 5000.0 : 40000.0, low ? 80.0 : 2500.0));
        list.setParameter(bandIndex(band, bandGain),
                          new DecibelParameter(idOf("bandGain"), nameOf("Gain"), 1, kFlat, -8.0, 8.0, 0.0));
        list.setParameter(bandIndex(band, bandQ),
                          new DiscreteParameter(idOf("bandQ"), nameOf("Q"), "", 0, 4, 2,
                                                "Steep II|Steep I|Normal|Shallow I|Shallow II", 0));
        list.setParameter(bandIndex(band, bandStereoWidth),
                          new DecibelParameter(idOf("bandStereoWidth"), nameOf("Stereo Width"), 1, kFlat, -10.0, 10.0, 0.0));
        list.setParameter(bandIndex(band, bandStereoBalance),
                          new DecibelParameter(idOf("bandStereoBalance"), nameOf("Stereo Balance"), 1, kFlat, -3.0, 3.0, 0.0));
    }

    list.setParameter(highPassOn, discrete("highPassOn", "HP Active", 2, 0, "Off|On (Phi)|On", kFlat));
    list.setParameter(highPassQ, discrete("highPassQ", "HP Steepness", 3, 0, kSlopes));
    list.setParameter(hpFreqParam, frequency("hpFreqParam", "HP Freq", 0, 10.0, 350.0, 10.0, kRate));
    list.setParameter(lfElliptical, boolean("lfElliptical", "Elliptical Filter Active", 0.0, kFlat));
    list.setParameter(lfEllipticalFreq, frequency("lfEllipticalFreq", "Elliptical Filter Freq", 0, 10.0, 350.0, 100.0, kRate));
    list.setParameter(lpBypassParam, boolean("lpBypassParam", "LP Active", 0.0, kFlat));
    list.setParameter(lowPassQ, discrete("lowPassQ", "LP Steepness", 3, 0, kSlopes));
    list.setParameter(lowPassFreq, frequency("lowPassFreq", "LP Freq", 0, 2500.0, 60000.0, 60000.0, kRate));
    list.setParameter(centerFilterOn, boolean("centerFilterOn", "Center Filter Active", 0.0));
    list.setParameter(centerFilterType, discrete("centerFilterType", "Center Filter Type", 2, 0, "Brightness|Hardness|EL Curve"));
    list.setParameter(centerFilterAmount, decibel("centerFilterAmount", "Center Filter Amount", -4.0, 4.0, kRate | kFlat));
    list.setParameter(nonlinearityLowOn, boolean("nonlinearityLowOn", "LF Sat Active", 0.0));
    list.setParameter(nonlinearityLowAmount, decibel("nonlinearityLowAmount", "LF Sat Amount", -18.0, 18.0, kFlat));
    list.setParameter(nonlinearityHighOn, boolean("nonlinearityHighOn", "HF Sat Active", 0.0));
    list.setParameter(nonlinearityHighAmount, decibel("nonlinearityHighAmount", "HF Sat Amount", -18.0, 18.0, kFlat));
    list.setParameter(outGainParam, decibel("outGainParam", "Output Gain", -12.0, 12.0, kFlat));
    list.setParameter(outWidthParam, decibel("outWidthParam", "Output Width", -10.0, 10.0, kFlat));
    list.setParameter(outBalanceParam, decibel("outBalanceParam", "Output Balance", -3.0, 3.0, kFlat));
    list.setParameter(eqRange, percent("eqRange|parameterRange", "EQ Range", 0, -200.0, 200.0, 100.0));
    list.setParameter(eqRangeMode, discrete("eqRangeMode|parameterRangeMode", "EQ Range Mode", 1, 0, "EQ Bands|Full",
                                            ParamFlags::keptOnLoad));
    list.setParameter(autoGainParam, boolean("autoGainParam", "Auto Gain", 1.0));
    list.setParameter(bypassParam, boolean("bypassParam", "Bypass", 0.0, ParamFlags::hostBypass));
    list.setParameter(channelParam, discrete("channelParam", "Mode", 6, 1, "Mono|Stereo|Sum|Diff|Left|Right|SumDiff"));
    list.setParameter(qualityParam, discrete("qualityParam", "Quality", 3, 0, "Precise|Insane|Eco|Live"));
    list.setParameter(displayScaleParam,
                      discrete("displayScaleParam", "Display Scale", 4, 0,
                               "Scale: Auto|Scale: +- 2 dB|Scale: +- 4 dB|Scale: +- 9 dB|Scale: +- 18 dB", kDisplay));
    list.setParameter(analyzerScaleParam, discrete("analyzerScaleParam", "Analyzer Scale", 1, 0, "48 dB|96 dB", kDisplay));
    list.setParameter(showFreqMagnitudeParam, boolean("showFreqMagnitudeParam", "Show Freq Magnitude", 0.0, kDisplay));
    list.setParameter(analyzerSourceParam, discrete("analyzerSourceParam", "Analyzer Source", 2, 0, "Off|In|Out", kDisplay));
    list.setParameter(newAutoGainParam, boolean("newAutoGainParam", "Use New Auto Gain", 0.0));
    list.setParameter(newNonlinearity,
                      boolean("newNonlinearity", "Nonlinearity Mode", 0.0, 0, "EQ Sat (legacy)|Exciters"));
    list.setParameter(lfExciterOn, boolean("lfExciterOn", "LF Exciter Active", 0.0));
    list.setParameter(lfExciterAmount, percent("lfExciterAmount", "LF Exciter Amount", 1, 0.0, 200.0, 0.0));
    list.setParameter(lfExciterFreq, frequency("lfExciterFreq", "LF Exciter Freq", 1, 30.0, 500.0, 100.0, 0));
    list.setParameter(hfExciterOn, boolean("hfExciterOn", "HF Exciter Active", 0.0));
    list.setParameter(hfExciterAmount, percent("hfExciterAmount", "HF Exciter Amount", 1, 0.0, 200.0, 0.0));
    list.setParameter(hfExciterFreq, frequency("hfExciterFreq", "HF Exciter Freq", 1, 1000.0, 12000.0, 4000.0, 0));
    list.setParameter(analyzerStereoMode, discrete("analyzerStereoMode", "Analyzer Stereo", 2, 0, "Off|Wid.|Bal.", kDisplay));
    list.setParameter(mixedPhaseParam, discrete("mixedPhaseParam", "Mixed Phase", 3, 3, "Off|Pan|Width|Pan+Width"));
    list.setParameter(fixedLatencyParam, boolean("fixedLatencyParam", "Fixed Latency Mode", 0.0));
    return true;
}
} // namespace orv
