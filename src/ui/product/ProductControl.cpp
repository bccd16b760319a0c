#include "ui/product/ProductControl.h"

#include <iterator>
#include <type_traits>
#include <utility>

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

using Rect = juce::Rectangle<int>;
using Places = ProductLayout::Places;
using Strip = ProductLayout::BandStrip;
using Sec = ProductLayout::Sections;
using Area = ProductLayout::DisplayArea;
using Head = ProductLayout::HeaderChain;

// The kind of a control type. Nothing else decides a row's kind, so the typed pointer a walk
// uses is always the one the member has.
template <typename T> constexpr K kindOf()
{
    if constexpr (std::is_base_of_v<BetterSlider, T>)
        return K::slider;
    else if constexpr (std::is_base_of_v<ComboSlider, T>)
        return K::combo;
    else if constexpr (std::is_base_of_v<juce::Button, T>)
        return K::button;
    else if constexpr (std::is_base_of_v<StereoControl, T>)
        return K::pad;
    else if constexpr (std::is_base_of_v<juce::Label, T>)
        return K::label;
    else
        return K::plain;
}

template <typename T> ControlRef refTo(T& c)
{
    ControlRef r;
    r.component = &c;
    constexpr K kind = kindOf<T>();
    if constexpr (kind == K::slider)
        r.slider = &c;
    else if constexpr (kind == K::combo)
        r.combo = &c;
    else if constexpr (kind == K::button)
        r.button = &c;
    else if constexpr (kind == K::pad)
        r.pad = &c;
    else if constexpr (kind == K::label)
        r.label = &c;
    return r;
}

template <auto member> using MemberOf = std::remove_reference_t<decltype(std::declval<E&>().*member)>;

template <auto member> ControlRef singleRef(E& e, int) { return refTo(e.*member); }
template <auto member> ControlRef bandRef(E& e, int band) { return refTo((e.*member)[(size_t) (band - 1)]); }
template <auto member> constexpr Row::Control single{ &singleRef<member>, kindOf<MemberOf<member>>() };
template <auto member>
constexpr Row::Control perBand{ &bandRef<member>, kindOf<typename MemberOf<member>::value_type>() };

template <auto member> juce::Button& button(E& e, int) { return e.*member; }
template <auto member> juce::Button& bandButton(E& e, int band) { return (e.*member)[(size_t) (band - 1)]; }

template <auto field> Rect inStrip(const Places& p, int band) { return p.bands[(size_t) (band - 1)].*field; }
template <auto field> Rect inSections(const Places& p, int) { return p.sections.*field; }
template <auto field> Rect inArea(const Places& p, int) { return p.displayArea.*field; }
template <auto field> Rect inHeader(const Places& p, int) { return p.header.*field; }
template <auto field> constexpr Row::Place strip{ &inStrip<field>, false };
template <auto field> constexpr Row::Place section{ &inSections<field>, false };
template <auto field> constexpr Row::Place inDisplay{ &inArea<field>, true };
template <auto field> constexpr Row::Place header{ &inHeader<field>, false };

constexpr Row::TextBox kNoBox{ juce::Slider::NoTextBox, 0 };
constexpr Row::TextBox kBelow55{ juce::Slider::TextBoxBelow, 55 };
constexpr Row::TextBox kBelow50{ juce::Slider::TextBoxBelow, 50 };
constexpr Row::TextBox kBelow72{ juce::Slider::TextBoxBelow, 72 };
constexpr Row::TextBox kAbove{ juce::Slider::TextBoxAbove, 50 };

constexpr unsigned kBanded = Row::banded, kToggles = Row::toggles;
constexpr unsigned kBypassed = Row::whenBypassed, kEco = Row::whenEco, kEcoOrLive = Row::whenEcoOrLive,
                   kMonoEngine = Row::whenStereoIncapable;
constexpr int kBandSide = Row::kTipBandSide;
constexpr Row::Help kNoHelp{ nullptr, nullptr, 0, 0, nullptr };
constexpr Row::Dim kNoDim{ 0, nullptr };

// In construction order, which is also the order of the frame's slider list and of the
// components stacked in each parent. The band rows come first and are built band by band.
// id, control, place, value box, flags, parameter (band offset for band rows), second parameter,
// look, setting, text, parent, write, set, dimmed when, help
// clang-format off
const Row kControls[] = {
    // Band strips
    { "bandGainSlider", perBand<&E::bandGainSlider>, strip<&Strip::gain>, kBelow55, kBanded, EqParam::bandGain, -1,
      L::textSliderGlow, 42, nullptr, P::content, W::none, S::any, { kBypassed, bandButton<&E::bandOnButton> },
      { "bandGainLF", "bandGainHF", kBandSide, 8, nullptr } },
    { "bandFreqSlider", perBand<&E::bandFreqSlider>, strip<&Strip::freq>, kBelow50, kBanded, EqParam::bandFreq, -1,
      L::textSlider, 0, nullptr, P::content, W::none, S::any, { kBypassed, bandButton<&E::bandOnButton> },
      { "bandFreq", nullptr, kBandSide, 4, nullptr } },
    { "bandWidthSlider", perBand<&E::bandWidthSlider>, strip<&Strip::width>, kAbove, kBanded, EqParam::bandStereoWidth,
      -1, L::textNakedSlider, 0, nullptr, P::content, W::none, S::any,
      { kBypassed | kEco | kMonoEngine, bandButton<&E::bandOnButton> },
      { "bandStereoWidth", nullptr, kBandSide, 5, nullptr } },
    { "bandBalanceSlider", perBand<&E::bandBalanceSlider>, strip<&Strip::balance>, kAbove, kBanded,
      EqParam::bandStereoBalance, -1, L::textNakedSlider, 0, nullptr, P::content, W::none, S::any,
      { kBypassed | kEco | kMonoEngine, bandButton<&E::bandOnButton> },
      { "bandStereoBalance", nullptr, kBandSide, 6, nullptr } },
    { "bandStereoPad", perBand<&E::bandStereoPad>, strip<&Strip::pad>, kNoBox, kBanded, EqParam::bandStereoBalance,
      EqParam::bandStereoWidth, L::none, 0, nullptr, P::content, W::stereoPad, S::any,
      { kBypassed | kEco | kMonoEngine, bandButton<&E::bandOnButton> },
      { "bandStereoControl", nullptr, kBandSide, 7, nullptr } },
    { "bandQCombo", perBand<&E::bandQCombo>, strip<&Strip::q>, kNoBox, kBanded, EqParam::bandQ, -1, L::custom, 2,
      nullptr, P::content, W::comboChoice, S::any, { kBypassed, bandButton<&E::bandOnButton> },
      { "bandQ", nullptr, kBandSide, 3, nullptr } },
    // Either shape button switches the band to the other shape; the shelf's help region covers both.
    { "bandShelfButton", perBand<&E::bandShelfButton>, strip<&Strip::shelf>, kNoBox, kBanded | kToggles,
      EqParam::bandShape, -1, L::none, 0, nullptr, P::content, W::flipParameter, S::any,
      { kBypassed, bandButton<&E::bandOnButton> },
      { "bandShape", nullptr, kBandSide, 2, bandButton<&E::bandBellButton> } },
    { "bandBellButton", perBand<&E::bandBellButton>, strip<&Strip::bell>, kNoBox, kBanded | kToggles | Row::inverted,
      EqParam::bandShape, -1, L::none, 0, nullptr, P::content, W::flipParameter, S::any,
      { kBypassed, bandButton<&E::bandOnButton> }, kNoHelp },
    { "bandOnButton", perBand<&E::bandOnButton>, strip<&Strip::on>, kNoBox, kBanded | kToggles, EqParam::bandOn, -1,
      L::custom, 0, "ON", P::content, W::buttonState, S::any, { kBypassed, nullptr },
      { "bandActive", nullptr, kBandSide, 1, nullptr } },

    // Filters. The high-pass button's own write knows its "On (Phi)" mode.
    { "hpOnButton", single<&E::hpOnButton>, section<&Sec::hpOn>, kNoBox, kToggles, EqParam::highPassOn, -1, L::custom,
      0, "ON", P::content, W::none, S::any, { kBypassed, nullptr }, { "hpActive", nullptr, kTipLeft, 4, nullptr } },
    { "hpFreqSlider", single<&E::hpFreqSlider>, section<&Sec::hpFreq>, kAbove, 0, EqParam::hpFreqParam, -1,
      L::textSlider, 0, nullptr, P::content, W::none, S::any, { kBypassed, button<&E::hpOnButton> },
      { "hpFreq", nullptr, kTipLeft, 5, nullptr } },
    { "hpSlopeCombo", single<&E::hpSlopeCombo>, section<&Sec::hpSlope>, kNoBox, 0, EqParam::highPassQ, -1, L::custom, 1,
      nullptr, P::content, W::comboChoice, S::any, { kBypassed, button<&E::hpOnButton> },
      { "hpSlope", nullptr, kTipLeft, 6, nullptr } },
    { "ellipticalButton", single<&E::ellipticalButton>, section<&Sec::elliptical>, kNoBox, kToggles,
      EqParam::lfElliptical, -1, L::custom, 0, "LF MONO", P::content, W::buttonState, S::any,
      { kBypassed | kMonoEngine, nullptr }, { "hpElliptical", nullptr, kTipLeft, 7, nullptr } },
    { "ellipticalFreqSlider", single<&E::ellipticalFreqSlider>, section<&Sec::ellipticalFreq>, kAbove, 0,
      EqParam::lfEllipticalFreq, -1, L::textSlider, 0, nullptr, P::content, W::none, S::any,
      { kBypassed | kMonoEngine, button<&E::ellipticalButton> },
      { "hpEllipticalFreq", nullptr, kTipLeft, 8, nullptr } },
    { "lpOnButton", single<&E::lpOnButton>, section<&Sec::lpOn>, kNoBox, kToggles, EqParam::lpBypassParam, -1,
      L::custom, 0, "ON", P::content, W::buttonState, S::any, { kBypassed, nullptr },
      { "lpActive", nullptr, kTipRight, 9, nullptr } },
    { "lpFreqSlider", single<&E::lpFreqSlider>, section<&Sec::lpFreq>, kAbove, 0, EqParam::lowPassFreq, -1,
      L::textSlider, 0, nullptr, P::content, W::none, S::any, { kBypassed, button<&E::lpOnButton> },
      { "lpFreq", nullptr, kTipRight, 10, nullptr } },
    { "lpSlopeCombo", single<&E::lpSlopeCombo>, section<&Sec::lpSlope>, kNoBox, 0, EqParam::lowPassQ, -1, L::custom, 1,
      nullptr, P::content, W::comboChoice, S::any, { kBypassed, button<&E::lpOnButton> },
      { "lpSlope", nullptr, kTipRight, 11, nullptr } },
    { "centerFilterOnButton", single<&E::centerFilterOnButton>, section<&Sec::centerOn>, kNoBox,
      kToggles | Row::cachedImage, EqParam::centerFilterOn, -1, L::custom, 0, "ON", P::content, W::buttonState, S::any,
      { kBypassed, nullptr }, { "centerFilterActive", nullptr, kTipRight, 1, nullptr } },
    { "centerFilterAmountSlider", single<&E::centerFilterAmountSlider>, section<&Sec::centerAmount>, kBelow72, 0,
      EqParam::centerFilterAmount, -1, L::textSlider, 46, nullptr, P::content, W::none, S::any,
      { kBypassed, button<&E::centerFilterOnButton> }, { "centerFilterGain", nullptr, kTipRight, 2, nullptr } },
    { "centerFilterTypeCombo", single<&E::centerFilterTypeCombo>, section<&Sec::centerType>, kNoBox, 0,
      EqParam::centerFilterType, -1, L::custom, 1, nullptr, P::content, W::comboChoice, S::any,
      { kBypassed, button<&E::centerFilterOnButton> }, { "centerFilterType", nullptr, kTipRight, 3, nullptr } },

    // Saturation and exciters: Alt on a side's button switches the other side with it.
    { "lfSatButton", single<&E::lfSatButton>, section<&Sec::lfSat>, kNoBox, kToggles, EqParam::nonlinearityLowOn,
      EqParam::nonlinearityHighOn, L::custom, 0, "LF SAT", P::content, W::linkedPair, S::saturation,
      { kBypassed | kEco, nullptr }, { "lfSatActive", nullptr, kTipLeft, 12, nullptr } },
    { "lfSatAmountSlider", single<&E::lfSatAmountSlider>, section<&Sec::lfSatAmount>, kAbove, 0,
      EqParam::nonlinearityLowAmount, -1, L::textSlider, 0, nullptr, P::content, W::none, S::saturation,
      { kBypassed | kEco, button<&E::lfSatButton> }, { "lfSatAmount", nullptr, kTipLeft, 13, nullptr } },
    { "lfExciterButton", single<&E::lfExciterButton>, section<&Sec::lfSat>, kNoBox, kToggles, EqParam::lfExciterOn,
      EqParam::hfExciterOn, L::custom, 0, "LF EXCITE", P::content, W::linkedPair, S::exciters,
      { kBypassed | kEco, nullptr }, { "lfExciterActive", nullptr, kTipLeft, 16, nullptr } },
    { "lfExciterAmountSlider", single<&E::lfExciterAmountSlider>, section<&Sec::lfSatAmount>, kAbove, 0,
      EqParam::lfExciterAmount, -1, L::textSlider, 0, nullptr, P::content, W::none, S::exciters,
      { kBypassed | kEco, button<&E::lfExciterButton> }, { "lfExciterAmount", nullptr, kTipLeft, 17, nullptr } },
    { "lfExciterFreqSlider", single<&E::lfExciterFreqSlider>, section<&Sec::lfExciterFreq>, kAbove, 0,
      EqParam::lfExciterFreq, -1, L::textSlider, 0, nullptr, P::content, W::none, S::exciters,
      { kBypassed | kEco, button<&E::lfExciterButton> }, { "lfExciterFreq", nullptr, kTipLeft, 18, nullptr } },
    { "hfSatButton", single<&E::hfSatButton>, section<&Sec::hfSat>, kNoBox, kToggles, EqParam::nonlinearityHighOn,
      EqParam::nonlinearityLowOn, L::custom, 0, "HF SAT", P::content, W::linkedPair, S::saturation,
      { kBypassed | kEcoOrLive, nullptr }, { "hfSatActive", nullptr, kTipRight, 14, nullptr } },
    { "hfSatAmountSlider", single<&E::hfSatAmountSlider>, section<&Sec::hfSatAmount>, kAbove, 0,
      EqParam::nonlinearityHighAmount, -1, L::textSlider, 0, nullptr, P::content, W::none, S::saturation,
      { kBypassed | kEcoOrLive, button<&E::hfSatButton> }, { "hfSatAmount", nullptr, kTipRight, 15, nullptr } },
    { "hfExciterButton", single<&E::hfExciterButton>, section<&Sec::hfSat>, kNoBox, kToggles, EqParam::hfExciterOn,
      EqParam::lfExciterOn, L::custom, 0, "HF EXCITE", P::content, W::linkedPair, S::exciters,
      { kBypassed | kEcoOrLive, nullptr }, { "hfExciterActive", nullptr, kTipRight, 19, nullptr } },
    { "hfExciterAmountSlider", single<&E::hfExciterAmountSlider>, section<&Sec::hfSatAmount>, kAbove, 0,
      EqParam::hfExciterAmount, -1, L::textSlider, 0, nullptr, P::content, W::none, S::exciters,
      { kBypassed | kEcoOrLive, button<&E::hfExciterButton> }, { "hfExciterAmount", nullptr, kTipRight, 20, nullptr } },
    { "hfExciterFreqSlider", single<&E::hfExciterFreqSlider>, section<&Sec::hfExciterFreq>, kAbove, 0,
      EqParam::hfExciterFreq, -1, L::textSlider, 0, nullptr, P::content, W::none, S::exciters,
      { kBypassed | kEcoOrLive, button<&E::hfExciterButton> }, { "hfExciterFreq", nullptr, kTipRight, 21, nullptr } },

    // Output and range
    { "outGainSlider", single<&E::outGainSlider>, section<&Sec::outGain>, kAbove, 0, EqParam::outGainParam, -1,
      L::textSlider, 0, nullptr, P::content, W::none, S::any, { kBypassed, nullptr },
      { "outGain", nullptr, kTipRight, 22, nullptr } },
    { "outWidthSlider", single<&E::outWidthSlider>, section<&Sec::outWidth>, kAbove, 0, EqParam::outWidthParam, -1,
      L::textNakedSlider, 0, nullptr, P::content, W::none, S::any, { kBypassed | kMonoEngine, nullptr },
      { "outWidth", nullptr, kTipRight, 23, nullptr } },
    { "outBalanceSlider", single<&E::outBalanceSlider>, section<&Sec::outBalance>, kAbove, 0, EqParam::outBalanceParam,
      -1, L::textNakedSlider, 0, nullptr, P::content, W::none, S::any, { kBypassed | kMonoEngine, nullptr },
      { "outBalance", nullptr, kTipRight, 24, nullptr } },
    { "eqRangeSlider", single<&E::eqRangeSlider>, section<&Sec::eqRange>, kAbove, 0, EqParam::eqRange, -1,
      L::textSlider, 0, nullptr, P::content, W::none, S::any, { kBypassed, nullptr },
      { "parameterRange", nullptr, kTipLeft, 28, nullptr } },
    { "eqGainButton", single<&E::eqGainButton>, header<&Head::eqGain>, kNoBox, kToggles | Row::helpWithPanel,
      EqParam::autoGainParam, -1, L::custom, 0, "EQ GAIN", P::editor, W::buttonState, S::any, kNoDim,
      { "autoGain", nullptr, kTipBelow, 2, nullptr } },
    { "outputStereoPad", single<&E::outputStereoPad>, section<&Sec::outPad>, kNoBox, 0, EqParam::outBalanceParam,
      EqParam::outWidthParam, L::none, 0, nullptr, P::content, W::stereoPad, S::any,
      { kBypassed | kMonoEngine, nullptr }, { "outStereo", nullptr, kTipRight, 25, nullptr } },
    { "display", single<&E::display>, inDisplay<&Area::curves>, kNoBox, 0, -1, -1, L::none, 0, nullptr, P::content,
      W::none, S::any, kNoDim, kNoHelp },

    // The window's own header controls. Bypass with Alt held resets the equaliser flat instead.
    { "bypassButton", single<&E::bypassButton>, header<&Head::bypass>, kNoBox, kToggles | Row::helpWithPanel,
      EqParam::bypassParam, -1, L::custom, 0, "BYPASS", P::editor, W::none, S::any, kNoDim,
      { "bypass", nullptr, kTipBelow, 1, nullptr } },
    { "channelModeCombo", single<&E::channelModeCombo>, header<&Head::channelMode>, kNoBox, Row::helpWithPanel,
      EqParam::channelParam, -1, L::toolbar, 0, nullptr, P::editor, W::comboChoice, S::any,
      { Row::whenMonoInput, nullptr }, { "processMode", nullptr, kTipBelow, 4, nullptr } },
    { "qualityButton", single<&E::qualityButton>, header<&Head::quality>, kNoBox, Row::helpWithPanel, -1, -1,
      L::toolbar, 0, "Quality", P::editor, W::none, S::any, kNoDim, { "qualityMode", nullptr, kTipBelow, 5, nullptr } },
    { "displayButton", single<&E::displayButton>, header<&Head::displayToggle>, kNoBox, kToggles | Row::offWithPanel,
      EqParam::showFreqMagnitudeParam, -1, L::toolbar, 0, "Display", P::editor, W::flipParameter, S::any, kNoDim,
      { "freqMagnitudeButton", nullptr, kTipBelow, 26, nullptr } },
    { "smartOpsButton", single<&E::smartOpsButton>, header<&Head::smartOps>, kNoBox,
      Row::helpWithPanel | Row::offWithPanel, -1, -1, L::toolbar, 0, "Smart Ops", P::editor, W::none, S::any, kNoDim,
      { "learn", nullptr, kTipBelow, 3, nullptr } },
    { "flatButton", single<&E::flatButton>, header<&Head::flat>, kNoBox, Row::offWithPanel, -1, -1, L::toolbar, 0,
      "Flat", P::editor, W::none, S::any, kNoDim, { "flatButton", nullptr, kTipBelow, 27, nullptr } },

    // Analyser choices; their help regions go with the display's.
    { "analyzerSourceLabel", single<&E::analyzerSourceLabel>, inDisplay<&Area::sourceLabel>, kNoBox, 0, -1, -1,
      L::nakedButton, 0, "FFT", P::content, W::none, S::any, kNoDim, kNoHelp },
    { "analyzerSourceCombo", single<&E::analyzerSourceCombo>, inDisplay<&Area::sourceCombo>, kNoBox, Row::upperCase,
      EqParam::analyzerSourceParam, -1, L::nakedCombo, 0, nullptr, P::content, W::comboChoice, S::any, kNoDim,
      kNoHelp },
    { "analyzerStereoLabel", single<&E::analyzerStereoLabel>, inDisplay<&Area::stereoLabel>, kNoBox, 0, -1, -1,
      L::nakedButton, 0, "L&R", P::content, W::none, S::any, kNoDim, kNoHelp },
    { "analyzerStereoCombo", single<&E::analyzerStereoCombo>, inDisplay<&Area::stereoCombo>, kNoBox, Row::upperCase,
      EqParam::analyzerStereoMode, -1, L::nakedCombo, 0, nullptr, P::content, W::comboChoice, S::any, kNoDim, kNoHelp },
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

juce::String ProductControl::idFor(int band) const
{
    return isBanded() ? juce::String(id) + juce::String(band) : juce::String(id);
}

juce::Component* ProductControl::findById(juce::Component& window, const juce::String& id)
{
    if (window.getComponentID() == id)
        return &window;
    for (auto* child : window.getChildren())
        if (auto* found = findById(*child, id))
            return found;
    return nullptr;
}

} // namespace orv
