#pragma once

// The equaliser's parameter ids and choice texts, kept in one place. Presets, state texts, saved
// host projects and automation name parameters by these ids and store choices by these texts, so
// not one byte of them may change. The parameter list is declared from them and the preset texts
// the smart operations write use them, so the two can never disagree about a name.

#include <array>
#include <cstddef>
#include <cstdint>

namespace orv
{
// Element names of preset texts. A state or preset is written as kPresetTag; the fits that match a
// reference write kPresetTagWF. Both are read as presets.
inline constexpr const char* kPresetTag = "ORVTessalyM";
inline constexpr const char* kPresetTagWF = "ORVTessalyMWF";

// Parameter ids. Band parameters are a stem followed by the band number 1 to 6 ("bandGain3").
namespace ParamId
{
inline constexpr const char* bandOn = "bandOn";
inline constexpr const char* bandShape = "bandShape";
inline constexpr const char* bandFreq = "bandFreq";
inline constexpr const char* bandGain = "bandGain";
inline constexpr const char* bandQ = "bandQ";
inline constexpr const char* bandStereoWidth = "bandStereoWidth";
inline constexpr const char* bandStereoBalance = "bandStereoBalance";

inline constexpr const char* highPassOn = "highPassOn";
inline constexpr const char* highPassQ = "highPassQ";
inline constexpr const char* hpFreqParam = "hpFreqParam";
inline constexpr const char* lfElliptical = "lfElliptical";
inline constexpr const char* lfEllipticalFreq = "lfEllipticalFreq";
inline constexpr const char* lpBypassParam = "lpBypassParam";
inline constexpr const char* lowPassQ = "lowPassQ";
inline constexpr const char* lowPassFreq = "lowPassFreq";
inline constexpr const char* centerFilterOn = "centerFilterOn";
inline constexpr const char* centerFilterType = "centerFilterType";
inline constexpr const char* centerFilterAmount = "centerFilterAmount";
inline constexpr const char* nonlinearityLowOn = "nonlinearityLowOn";
inline constexpr const char* nonlinearityLowAmount = "nonlinearityLowAmount";
inline constexpr const char* nonlinearityHighOn = "nonlinearityHighOn";
inline constexpr const char* nonlinearityHighAmount = "nonlinearityHighAmount";
inline constexpr const char* outGainParam = "outGainParam";
inline constexpr const char* outWidthParam = "outWidthParam";
inline constexpr const char* outBalanceParam = "outBalanceParam";
// Written as "id|legacy id": the range was once stored under another name, and old presets still
// carry it.
inline constexpr const char* eqRange = "eqRange|parameterRange";
inline constexpr const char* eqRangeMode = "eqRangeMode|parameterRangeMode";
inline constexpr const char* autoGainParam = "autoGainParam";
inline constexpr const char* bypassParam = "bypassParam";
inline constexpr const char* channelParam = "channelParam";
inline constexpr const char* qualityParam = "qualityParam";
inline constexpr const char* displayScaleParam = "displayScaleParam";
inline constexpr const char* analyzerScaleParam = "analyzerScaleParam";
inline constexpr const char* showFreqMagnitudeParam = "showFreqMagnitudeParam";
inline constexpr const char* analyzerSourceParam = "analyzerSourceParam";
inline constexpr const char* newAutoGainParam = "newAutoGainParam";
inline constexpr const char* newNonlinearity = "newNonlinearity";
inline constexpr const char* lfExciterOn = "lfExciterOn";
inline constexpr const char* lfExciterAmount = "lfExciterAmount";
inline constexpr const char* lfExciterFreq = "lfExciterFreq";
inline constexpr const char* hfExciterOn = "hfExciterOn";
inline constexpr const char* hfExciterAmount = "hfExciterAmount";
inline constexpr const char* hfExciterFreq = "hfExciterFreq";
inline constexpr const char* analyzerStereoMode = "analyzerStereoMode";
inline constexpr const char* mixedPhaseParam = "mixedPhaseParam";
inline constexpr const char* fixedLatencyParam = "fixedLatencyParam";
} // namespace ParamId

// Choice texts, in value order (the first text is value 0).
namespace ChoiceText
{
inline constexpr const char* kOff = "Off";
inline constexpr const char* kOn = "On";
inline constexpr const char* kBell = "Bell";

inline constexpr std::array<const char*, 2> kOffOn{ kOff, kOn };
inline constexpr std::array<const char*, 2> kLowBandShapes{ kBell, "Low Shelf" };
inline constexpr std::array<const char*, 2> kHighBandShapes{ kBell, "High Shelf" };
inline constexpr std::array<const char*, 5> kBandQs{ "Steep II", "Steep I", "Normal", "Shallow I", "Shallow II" };
inline constexpr std::array<const char*, 3> kHighPassModes{ kOff, "On (Phi)", kOn };
inline constexpr std::array<const char*, 4> kSlopes{ "6dB/oct", "12dB/oct", "18dB/oct", "24dB/oct" };
inline constexpr std::array<const char*, 3> kCenterFilterTypes{ "Brightness", "Hardness", "EL Curve" };
inline constexpr std::array<const char*, 2> kRangeModes{ "EQ Bands", "Full" };
inline constexpr std::array<const char*, 7> kChannelModes{
    "Mono", "Stereo", "Sum", "Diff", "Left", "Right", "SumDiff"
};
inline constexpr std::array<const char*, 4> kQualities{ "Precise", "Insane", "Eco", "Live" };
inline constexpr std::array<const char*, 5> kDisplayScales{ "Scale: Auto", "Scale: +- 2 dB", "Scale: +- 4 dB",
                                                            "Scale: +- 9 dB", "Scale: +- 18 dB" };
inline constexpr std::array<const char*, 2> kAnalyzerScales{ "48 dB", "96 dB" };
inline constexpr std::array<const char*, 3> kAnalyzerSources{ kOff, "In", "Out" };
inline constexpr std::array<const char*, 2> kNonlinearityModes{ "EQ Sat (legacy)", "Exciters" };
inline constexpr std::array<const char*, 3> kAnalyzerStereoModes{ kOff, "Wid.", "Bal." };
inline constexpr std::array<const char*, 4> kMixedPhaseModes{ kOff, "Pan", "Width", "Pan+Width" };
} // namespace ChoiceText

// The values of the choices the engine and the window act on, beside their texts above, and the
// order of the window's menus of them.
enum Quality : uint32_t
{
    kQualityPrecise = 0,
    kQualityInsane = 1,
    kQualityEco = 2,
    kQualityLive = 3
};

enum ChannelMode : uint32_t
{
    kModeMono = 0,
    kModeStereo = 1,
    kModeSum = 2,
    kModeDiff = 3,
    kModeLeft = 4,
    kModeRight = 5,
    kModeSumDiff = 6
};

// The everyday qualities first, the offline ones after them.
inline constexpr std::array<Quality, 4> kQualityMenuOrder{ kQualityEco, kQualityLive, kQualityPrecise, kQualityInsane };
// The everyday modes first, the monitoring modes after a separator.
inline constexpr std::array<ChannelMode, 3> kChannelModeMenuEveryday{ kModeMono, kModeStereo, kModeSumDiff };
inline constexpr std::array<ChannelMode, 4> kChannelModeMenuMonitoring{ kModeSum, kModeDiff, kModeLeft, kModeRight };

namespace ChoiceCheck
{
constexpr bool sameText(const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// Every value of count appears exactly once in the menus.
template <std::size_t N, std::size_t M, typename V>
constexpr bool listsEachOnce(const std::array<V, N>& first, const std::array<V, M>& second, std::size_t count)
{
    if (N + M != count)
        return false;
    for (std::size_t v = 0; v < count; ++v)
    {
        int seen = 0;
        for (V x : first)
            seen += x == v ? 1 : 0;
        for (V x : second)
            seen += x == v ? 1 : 0;
        if (seen != 1)
            return false;
    }
    return true;
}
} // namespace ChoiceCheck

static_assert(ChoiceCheck::sameText(ChoiceText::kQualities[kQualityPrecise], "Precise")
                  && ChoiceCheck::sameText(ChoiceText::kQualities[kQualityInsane], "Insane")
                  && ChoiceCheck::sameText(ChoiceText::kQualities[kQualityEco], "Eco")
                  && ChoiceCheck::sameText(ChoiceText::kQualities[kQualityLive], "Live"),
              "a quality's value and its text disagree");
static_assert(ChoiceCheck::sameText(ChoiceText::kChannelModes[kModeMono], "Mono")
                  && ChoiceCheck::sameText(ChoiceText::kChannelModes[kModeStereo], "Stereo")
                  && ChoiceCheck::sameText(ChoiceText::kChannelModes[kModeSum], "Sum")
                  && ChoiceCheck::sameText(ChoiceText::kChannelModes[kModeDiff], "Diff")
                  && ChoiceCheck::sameText(ChoiceText::kChannelModes[kModeLeft], "Left")
                  && ChoiceCheck::sameText(ChoiceText::kChannelModes[kModeRight], "Right")
                  && ChoiceCheck::sameText(ChoiceText::kChannelModes[kModeSumDiff], "SumDiff"),
              "a channel mode's value and its text disagree");
static_assert(ChoiceCheck::listsEachOnce(kQualityMenuOrder, std::array<Quality, 0>{}, ChoiceText::kQualities.size()),
              "the quality menu must list every quality once");
static_assert(ChoiceCheck::listsEachOnce(kChannelModeMenuEveryday, kChannelModeMenuMonitoring,
                                         ChoiceText::kChannelModes.size()),
              "the channel mode menu must list every mode once");

// The whole table in the parameter list's order, for code that walks every parameter.
struct ChoiceList
{
    const char* const* texts = nullptr;
    std::size_t size = 0;

    constexpr ChoiceList() = default;
    template <std::size_t N> constexpr ChoiceList(const std::array<const char*, N>& list) : texts(list.data()), size(N)
    {
    }
};

struct ParameterName
{
    const char* id;         // the stem for band parameters
    ChoiceList choices;     // empty for parameters without choice texts
    ChoiceList highChoices; // bands 4 to 6 where they differ from bands 1 to 3, else empty
};

// Bands 1 to 6, seven parameters each, in band order.
inline constexpr std::array<ParameterName, 7> kBandParameterNames{ {
    { ParamId::bandOn, ChoiceText::kOffOn, {} },
    { ParamId::bandShape, ChoiceText::kLowBandShapes, ChoiceText::kHighBandShapes },
    { ParamId::bandFreq, {}, {} },
    { ParamId::bandGain, {}, {} },
    { ParamId::bandQ, ChoiceText::kBandQs, {} },
    { ParamId::bandStereoWidth, {}, {} },
    { ParamId::bandStereoBalance, {}, {} },
} };

// The parameters after the bands, in list order.
inline constexpr std::array<ParameterName, 39> kGlobalParameterNames{ {
    { ParamId::highPassOn, ChoiceText::kHighPassModes, {} },
    { ParamId::highPassQ, ChoiceText::kSlopes, {} },
    { ParamId::hpFreqParam, {}, {} },
    { ParamId::lfElliptical, ChoiceText::kOffOn, {} },
    { ParamId::lfEllipticalFreq, {}, {} },
    { ParamId::lpBypassParam, ChoiceText::kOffOn, {} },
    { ParamId::lowPassQ, ChoiceText::kSlopes, {} },
    { ParamId::lowPassFreq, {}, {} },
    { ParamId::centerFilterOn, ChoiceText::kOffOn, {} },
    { ParamId::centerFilterType, ChoiceText::kCenterFilterTypes, {} },
    { ParamId::centerFilterAmount, {}, {} },
    { ParamId::nonlinearityLowOn, ChoiceText::kOffOn, {} },
    { ParamId::nonlinearityLowAmount, {}, {} },
    { ParamId::nonlinearityHighOn, ChoiceText::kOffOn, {} },
    { ParamId::nonlinearityHighAmount, {}, {} },
    { ParamId::outGainParam, {}, {} },
    { ParamId::outWidthParam, {}, {} },
    { ParamId::outBalanceParam, {}, {} },
    { ParamId::eqRange, {}, {} },
    { ParamId::eqRangeMode, ChoiceText::kRangeModes, {} },
    { ParamId::autoGainParam, ChoiceText::kOffOn, {} },
    { ParamId::bypassParam, ChoiceText::kOffOn, {} },
    { ParamId::channelParam, ChoiceText::kChannelModes, {} },
    { ParamId::qualityParam, ChoiceText::kQualities, {} },
    { ParamId::displayScaleParam, ChoiceText::kDisplayScales, {} },
    { ParamId::analyzerScaleParam, ChoiceText::kAnalyzerScales, {} },
    { ParamId::showFreqMagnitudeParam, ChoiceText::kOffOn, {} },
    { ParamId::analyzerSourceParam, ChoiceText::kAnalyzerSources, {} },
    { ParamId::newAutoGainParam, ChoiceText::kOffOn, {} },
    { ParamId::newNonlinearity, ChoiceText::kNonlinearityModes, {} },
    { ParamId::lfExciterOn, ChoiceText::kOffOn, {} },
    { ParamId::lfExciterAmount, {}, {} },
    { ParamId::lfExciterFreq, {}, {} },
    { ParamId::hfExciterOn, ChoiceText::kOffOn, {} },
    { ParamId::hfExciterAmount, {}, {} },
    { ParamId::hfExciterFreq, {}, {} },
    { ParamId::analyzerStereoMode, ChoiceText::kAnalyzerStereoModes, {} },
    { ParamId::mixedPhaseParam, ChoiceText::kMixedPhaseModes, {} },
    { ParamId::fixedLatencyParam, ChoiceText::kOffOn, {} },
} };
} // namespace orv
