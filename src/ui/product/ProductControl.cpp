#include "ui/product/ProductControl.h"

#include <iterator>

#include "params/EqualiserParameters.h"
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

namespace orv
{
namespace
{
using E = OrvanelTessalyMAudioProcessorEditor;
using Row = ProductControl;
using K = Row::Kind;
using L = Row::Look;
using P = Row::Parent;
using S = Row::Set;
using W = ControlWrite;

template <auto member> juce::Component& single(E& e, int) { return e.*member; }
template <auto member> juce::Component& perBand(E& e, int band) { return (e.*member)[(size_t) (band - 1)]; }

constexpr unsigned kBanded = Row::banded, kToggles = Row::toggles;
constexpr unsigned kBypassed = Row::whenBypassed, kEco = Row::whenEco, kEcoOrLive = Row::whenEcoOrLive,
                   kMonoEngine = Row::whenStereoIncapable;
constexpr int kBandSide = Row::kTipBandSide;
constexpr Row::Help kNoHelp{ nullptr, nullptr, 0, 0 };
constexpr Row::Dim kNoDim{ 0, nullptr };

// In construction order, which is also the order of the frame's slider list and of the
// components stacked in each parent. The band rows come first and are built band by band.
// member, control, kind, flags, parameter (band offset for band rows), second parameter,
// look, setting, text, parent, write, set, dimmed when, help
// clang-format off
const Row kControls[] = {
    // Band strips
    { "bandGainSlider", perBand<&E::bandGainSlider>, K::slider, kBanded, EqParam::bandGain, -1, L::textSliderGlow, 42,
      nullptr, P::content, W::none, S::any, { kBypassed, perBand<&E::bandOnButton> },
      { "bandGainLF", "bandGainHF", kBandSide, 8 } },
    { "bandFreqSlider", perBand<&E::bandFreqSlider>, K::slider, kBanded, EqParam::bandFreq, -1, L::textSlider, 0,
      nullptr, P::content, W::none, S::any, { kBypassed, perBand<&E::bandOnButton> },
      { "bandFreq", nullptr, kBandSide, 4 } },
    { "bandWidthSlider", perBand<&E::bandWidthSlider>, K::slider, kBanded, EqParam::bandStereoWidth, -1,
      L::textNakedSlider, 0, nullptr, P::content, W::none, S::any,
      { kBypassed | kEco | kMonoEngine, perBand<&E::bandOnButton> }, { "bandStereoWidth", nullptr, kBandSide, 5 } },
    { "bandBalanceSlider", perBand<&E::bandBalanceSlider>, K::slider, kBanded, EqParam::bandStereoBalance, -1,
      L::textNakedSlider, 0, nullptr, P::content, W::none, S::any,
      { kBypassed | kEco | kMonoEngine, perBand<&E::bandOnButton> }, { "bandStereoBalance", nullptr, kBandSide, 6 } },
    { "bandStereoPad", perBand<&E::bandStereoPad>, K::pad, kBanded, EqParam::bandStereoBalance,
      EqParam::bandStereoWidth, L::none, 0, nullptr, P::content, W::stereoPad, S::any,
      { kBypassed | kEco | kMonoEngine, perBand<&E::bandOnButton> }, { "bandStereoControl", nullptr, kBandSide, 7 } },
    { "bandQCombo", perBand<&E::bandQCombo>, K::combo, kBanded, EqParam::bandQ, -1, L::custom, 2, nullptr, P::content,
      W::comboChoice, S::any, { kBypassed, perBand<&E::bandOnButton> }, { "bandQ", nullptr, kBandSide, 3 } },
    // Either shape button switches the band to the other shape; the shelf's help region covers both.
    { "bandShelfButton", perBand<&E::bandShelfButton>, K::button, kBanded | kToggles, EqParam::bandShape, -1, L::none,
      0, nullptr, P::content, W::flipParameter, S::any, { kBypassed, perBand<&E::bandOnButton> },
      { "bandShape", nullptr, kBandSide, 2 } },
    { "bandBellButton", perBand<&E::bandBellButton>, K::button, kBanded | kToggles | Row::inverted, EqParam::bandShape,
      -1, L::none, 0, nullptr, P::content, W::flipParameter, S::any, { kBypassed, perBand<&E::bandOnButton> },
      kNoHelp },
    { "bandOnButton", perBand<&E::bandOnButton>, K::button, kBanded | kToggles, EqParam::bandOn, -1, L::custom, 0, "ON",
      P::content, W::buttonState, S::any, { kBypassed, nullptr }, { "bandActive", nullptr, kBandSide, 1 } },

    // Filters. The high-pass button's own write knows its "On (Phi)" mode.
    { "hpOnButton", single<&E::hpOnButton>, K::button, kToggles, EqParam::highPassOn, -1, L::custom, 0, "ON",
      P::content, W::none, S::any, { kBypassed, nullptr }, { "hpActive", nullptr, kTipLeft, 4 } },
    { "hpFreqSlider", single<&E::hpFreqSlider>, K::slider, 0, EqParam::hpFreqParam, -1, L::textSlider, 0, nullptr,
      P::content, W::none, S::any, { kBypassed, single<&E::hpOnButton> }, { "hpFreq", nullptr, kTipLeft, 5 } },
    { "hpSlopeCombo", single<&E::hpSlopeCombo>, K::combo, 0, EqParam::highPassQ, -1, L::custom, 1, nullptr, P::content,
      W::comboChoice, S::any, { kBypassed, single<&E::hpOnButton> }, { "hpSlope", nullptr, kTipLeft, 6 } },
    { "ellipticalButton", single<&E::ellipticalButton>, K::button, kToggles, EqParam::lfElliptical, -1, L::custom, 0,
      "LF MONO", P::content, W::buttonState, S::any, { kBypassed | kMonoEngine, nullptr },
      { "hpElliptical", nullptr, kTipLeft, 7 } },
    { "ellipticalFreqSlider", single<&E::ellipticalFreqSlider>, K::slider, 0, EqParam::lfEllipticalFreq, -1,
      L::textSlider, 0, nullptr, P::content, W::none, S::any,
      { kBypassed | kMonoEngine, single<&E::ellipticalButton> }, { "hpEllipticalFreq", nullptr, kTipLeft, 8 } },
    { "lpOnButton", single<&E::lpOnButton>, K::button, kToggles, EqParam::lpBypassParam, -1, L::custom, 0, "ON",
      P::content, W::buttonState, S::any, { kBypassed, nullptr }, { "lpActive", nullptr, kTipRight, 9 } },
    { "lpFreqSlider", single<&E::lpFreqSlider>, K::slider, 0, EqParam::lowPassFreq, -1, L::textSlider, 0, nullptr,
      P::content, W::none, S::any, { kBypassed, single<&E::lpOnButton> }, { "lpFreq", nullptr, kTipRight, 10 } },
    { "lpSlopeCombo", single<&E::lpSlopeCombo>, K::combo, 0, EqParam::lowPassQ, -1, L::custom, 1, nullptr, P::content,
      W::comboChoice, S::any, { kBypassed, single<&E::lpOnButton> }, { "lpSlope", nullptr, kTipRight, 11 } },
    { "centerFilterOnButton", single<&E::centerFilterOnButton>, K::button, kToggles | Row::cachedImage,
      EqParam::centerFilterOn, -1, L::custom, 0, "ON", P::content, W::buttonState, S::any, { kBypassed, nullptr },
      { "centerFilterActive", nullptr, kTipRight, 1 } },
    { "centerFilterAmountSlider", single<&E::centerFilterAmountSlider>, K::slider, 0, EqParam::centerFilterAmount, -1,
      L::textSlider, 46, nullptr, P::content, W::none, S::any, { kBypassed, single<&E::centerFilterOnButton> },
      { "centerFilterGain", nullptr, kTipRight, 2 } },
    { "centerFilterTypeCombo", single<&E::centerFilterTypeCombo>, K::combo, 0, EqParam::centerFilterType, -1,
      L::custom, 1, nullptr, P::content, W::comboChoice, S::any, { kBypassed, single<&E::centerFilterOnButton> },
      { "centerFilterType", nullptr, kTipRight, 3 } },

    // Saturation and exciters: Alt on a side's button switches the other side with it.
    { "lfSatButton", single<&E::lfSatButton>, K::button, kToggles, EqParam::nonlinearityLowOn,
      EqParam::nonlinearityHighOn, L::custom, 0, "LF SAT", P::content, W::linkedPair, S::saturation,
      { kBypassed | kEco, nullptr }, { "lfSatActive", nullptr, kTipLeft, 12 } },
    { "lfSatAmountSlider", single<&E::lfSatAmountSlider>, K::slider, 0, EqParam::nonlinearityLowAmount, -1,
      L::textSlider, 0, nullptr, P::content, W::none, S::saturation, { kBypassed | kEco, single<&E::lfSatButton> },
      { "lfSatAmount", nullptr, kTipLeft, 13 } },
    { "lfExciterButton", single<&E::lfExciterButton>, K::button, kToggles, EqParam::lfExciterOn, EqParam::hfExciterOn,
      L::custom, 0, "LF EXCITE", P::content, W::linkedPair, S::exciters, { kBypassed | kEco, nullptr },
      { "lfExciterActive", nullptr, kTipLeft, 16 } },
    { "lfExciterAmountSlider", single<&E::lfExciterAmountSlider>, K::slider, 0, EqParam::lfExciterAmount, -1,
      L::textSlider, 0, nullptr, P::content, W::none, S::exciters, { kBypassed | kEco, single<&E::lfExciterButton> },
      { "lfExciterAmount", nullptr, kTipLeft, 17 } },
    { "lfExciterFreqSlider", single<&E::lfExciterFreqSlider>, K::slider, 0, EqParam::lfExciterFreq, -1, L::textSlider,
      0, nullptr, P::content, W::none, S::exciters, { kBypassed | kEco, single<&E::lfExciterButton> },
      { "lfExciterFreq", nullptr, kTipLeft, 18 } },
    { "hfSatButton", single<&E::hfSatButton>, K::button, kToggles, EqParam::nonlinearityHighOn,
      EqParam::nonlinearityLowOn, L::custom, 0, "HF SAT", P::content, W::linkedPair, S::saturation,
      { kBypassed | kEcoOrLive, nullptr }, { "hfSatActive", nullptr, kTipRight, 14 } },
    { "hfSatAmountSlider", single<&E::hfSatAmountSlider>, K::slider, 0, EqParam::nonlinearityHighAmount, -1,
      L::textSlider, 0, nullptr, P::content, W::none, S::saturation,
      { kBypassed | kEcoOrLive, single<&E::hfSatButton> }, { "hfSatAmount", nullptr, kTipRight, 15 } },
    { "hfExciterButton", single<&E::hfExciterButton>, K::button, kToggles, EqParam::hfExciterOn, EqParam::lfExciterOn,
      L::custom, 0, "HF EXCITE", P::content, W::linkedPair, S::exciters, { kBypassed | kEcoOrLive, nullptr },
      { "hfExciterActive", nullptr, kTipRight, 19 } },
    { "hfExciterAmountSlider", single<&E::hfExciterAmountSlider>, K::slider, 0, EqParam::hfExciterAmount, -1,
      L::textSlider, 0, nullptr, P::content, W::none, S::exciters,
      { kBypassed | kEcoOrLive, single<&E::hfExciterButton> }, { "hfExciterAmount", nullptr, kTipRight, 20 } },
    { "hfExciterFreqSlider", single<&E::hfExciterFreqSlider>, K::slider, 0, EqParam::hfExciterFreq, -1, L::textSlider,
      0, nullptr, P::content, W::none, S::exciters, { kBypassed | kEcoOrLive, single<&E::hfExciterButton> },
      { "hfExciterFreq", nullptr, kTipRight, 21 } },

    // Output and range
    { "outGainSlider", single<&E::outGainSlider>, K::slider, 0, EqParam::outGainParam, -1, L::textSlider, 0, nullptr,
      P::content, W::none, S::any, { kBypassed, nullptr }, { "outGain", nullptr, kTipRight, 22 } },
    { "outWidthSlider", single<&E::outWidthSlider>, K::slider, 0, EqParam::outWidthParam, -1, L::textNakedSlider, 0,
      nullptr, P::content, W::none, S::any, { kBypassed | kMonoEngine, nullptr }, { "outWidth", nullptr, kTipRight, 23 } },
    { "outBalanceSlider", single<&E::outBalanceSlider>, K::slider, 0, EqParam::outBalanceParam, -1, L::textNakedSlider,
      0, nullptr, P::content, W::none, S::any, { kBypassed | kMonoEngine, nullptr },
      { "outBalance", nullptr, kTipRight, 24 } },
    { "eqRangeSlider", single<&E::eqRangeSlider>, K::slider, 0, EqParam::eqRange, -1, L::textSlider, 0, nullptr,
      P::content, W::none, S::any, { kBypassed, nullptr }, { "parameterRange", nullptr, kTipLeft, 28 } },
    { "eqGainButton", single<&E::eqGainButton>, K::button, kToggles | Row::helpWithPanel, EqParam::autoGainParam, -1,
      L::custom, 0, "EQ GAIN", P::editor, W::buttonState, S::any, kNoDim, { "autoGain", nullptr, kTipBelow, 2 } },
    { "outputStereoPad", single<&E::outputStereoPad>, K::pad, 0, EqParam::outBalanceParam, EqParam::outWidthParam,
      L::none, 0, nullptr, P::content, W::stereoPad, S::any, { kBypassed | kMonoEngine, nullptr },
      { "outStereo", nullptr, kTipRight, 25 } },
    { "display", single<&E::display>, K::plain, 0, -1, -1, L::none, 0, nullptr, P::content, W::none, S::any, kNoDim,
      kNoHelp },

    // The window's own header controls. Bypass with Alt held resets the equaliser flat instead.
    { "bypassButton", single<&E::bypassButton>, K::button, kToggles | Row::helpWithPanel, EqParam::bypassParam, -1,
      L::custom, 0, "BYPASS", P::editor, W::none, S::any, kNoDim, { "bypass", nullptr, kTipBelow, 1 } },
    { "channelModeCombo", single<&E::channelModeCombo>, K::combo, Row::helpWithPanel, EqParam::channelParam, -1,
      L::toolbar, 0, nullptr, P::editor, W::comboChoice, S::any, { Row::whenMonoInput, nullptr },
      { "processMode", nullptr, kTipBelow, 4 } },
    { "qualityButton", single<&E::qualityButton>, K::button, Row::helpWithPanel, -1, -1, L::toolbar, 0, "Quality",
      P::editor, W::none, S::any, kNoDim, { "qualityMode", nullptr, kTipBelow, 5 } },
    { "displayButton", single<&E::displayButton>, K::button, kToggles, EqParam::showFreqMagnitudeParam, -1, L::toolbar,
      0, "Display", P::editor, W::flipParameter, S::any, kNoDim, { "freqMagnitudeButton", nullptr, kTipBelow, 26 } },
    { "smartOpsButton", single<&E::smartOpsButton>, K::button, Row::helpWithPanel, -1, -1, L::toolbar, 0, "Smart Ops",
      P::editor, W::none, S::any, kNoDim, { "learn", nullptr, kTipBelow, 3 } },
    { "flatButton", single<&E::flatButton>, K::button, 0, -1, -1, L::toolbar, 0, "Flat", P::editor, W::none, S::any,
      kNoDim, { "flatButton", nullptr, kTipBelow, 27 } },

    // Analyser choices; their help regions go with the display's.
    { "analyzerSourceLabel", single<&E::analyzerSourceLabel>, K::label, 0, -1, -1, L::nakedButton, 0, "FFT",
      P::content, W::none, S::any, kNoDim, kNoHelp },
    { "analyzerSourceCombo", single<&E::analyzerSourceCombo>, K::combo, Row::upperCase, EqParam::analyzerSourceParam,
      -1, L::nakedCombo, 0, nullptr, P::content, W::comboChoice, S::any, kNoDim, kNoHelp },
    { "analyzerStereoLabel", single<&E::analyzerStereoLabel>, K::label, 0, -1, -1, L::nakedButton, 0, "L&R",
      P::content, W::none, S::any, kNoDim, kNoHelp },
    { "analyzerStereoCombo", single<&E::analyzerStereoCombo>, K::combo, Row::upperCase, EqParam::analyzerStereoMode,
      -1, L::nakedCombo, 0, nullptr, P::content, W::comboChoice, S::any, kNoDim, kNoHelp },
};
// clang-format on
} // namespace

const ProductControl* ProductControl::begin() { return std::begin(kControls); }
const ProductControl* ProductControl::end() { return std::end(kControls); }

int ProductControl::parameterFor(int band) const
{
    return parameter < 0 || ! isBanded() ? parameter : EqParam::bandBase(band) + parameter;
}

int ProductControl::secondParameterFor(int band) const
{
    return secondParameter < 0 || ! isBanded() ? secondParameter : EqParam::bandBase(band) + secondParameter;
}

const char* ProductControl::helpKeyFor(int band) const
{
    return band > 3 && help.upperBandsKey != nullptr ? help.upperBandsKey : help.key;
}

int ProductControl::helpSideFor(int band) const
{
    if (help.side != kTipBandSide)
        return help.side;
    return band <= 3 ? kTipLeft : kTipRight;
}

bool ProductControl::showsWith(bool exciters) const { return set == Set::any || (set == Set::exciters) == exciters; }
} // namespace orv
