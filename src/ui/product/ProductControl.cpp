/*
 * Builds the editor's control table at compile time and gives its rows their per-band answers.
 * Each row is made by a kind maker (slider, combo, button, pad, label or plain), which fills what
 * every control of that kind has. Chained Making setters then add the rest, each returning a
 * changed copy. Compile-time checks make sure the band rows come first, ids are unique, pads have
 * two parameters and linked buttons pair up. begin and end expose the table to forEach. The
 * per-band helpers turn band offsets into absolute parameter indices, help keys, tip sides and
 * component ids, and findById finds a control by that id in the component tree.
 */
#include "ui/product/ProductControl.h"

#include <array>
#include <iterator>
#include <string_view>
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
    // The tests run in this order, so a type that derives from more than one of these bases takes
    // the first kind that matches. Anything that matches none is plain and is only placed.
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
    // Only component and the one typed pointer for this kind are set. The other typed pointers
    // keep ControlRef's own defaults.
    ControlRef r;
    r.component = &c;
    // Because kind is a constant expression, only the matching branch is compiled. Assigning &c to
    // a pointer of another control type would therefore never be compiled.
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

// The declared type of the editor member that member points to, without the reference. For a band
// strip this is std::array<T, 6>.
template <auto member> using MemberOf = std::remove_reference_t<decltype(std::declval<E&>().*member)>;

template <typename T> struct IsStrip : std::false_type
{
};
// Only arrays of exactly kBands elements count as strips. Any other member type, including an
// array of another length, counts as one control.
template <typename T> struct IsStrip<std::array<T, Row::kBands>> : std::true_type
{
    using Control = T;
};

// The band is ignored: forEach passes 0 for single rows.
template <auto member> ControlRef singleRef(E& e, int) { return refTo(e.*member); }
// Band 1 to 6 maps to array index 0 to 5, so band 3 reads element 2. Band 0 would index out of the
// array, which is why band rows must come first in the table.
template <auto member> ControlRef bandRef(E& e, int band) { return refTo((e.*member)[(size_t) (band - 1)]); }

// A member of the window: one control, or a band strip's six.
template <auto member> constexpr bool kStrip = IsStrip<MemberOf<member>>::value;
// The getter and the kind both come from the member's own type, so they cannot disagree. For a
// strip, the kind is that of the array's element type.
template <auto member> constexpr Row::Control controlOf()
{
    if constexpr (kStrip<member>)
        return { &bandRef<member>, kindOf<typename IsStrip<MemberOf<member>>::Control>() };
    else
        return { &singleRef<member>, kindOf<MemberOf<member>>() };
}

// For a strip member the band picks that band's button, so a band row dimmed by kBandOn follows
// its own band's ON button. For a single member the band is ignored.
template <auto member> juce::Button& buttonAt(E& e, int band)
{
    if constexpr (kStrip<member>)
        return (e.*member)[(size_t) (band - 1)];
    else
        return e.*member;
}
// The button at member, in the row's own band for a strip's.
template <auto member> constexpr Row::ButtonAccess buttonOf = &buttonAt<member>;

// Band rows read bands[band - 1]; the other three getters ignore the band. Only inDisplay places
// are marked as hiding with the display.
template <auto field> Rect inStrip(const Places& p, int band) { return p.bands[(size_t) (band - 1)].*field; }
template <auto field> Rect inSections(const Places& p, int) { return p.sections.*field; }
template <auto field> Rect inArea(const Places& p, int) { return p.displayArea.*field; }
template <auto field> Rect inHeader(const Places& p, int) { return p.header.*field; }
template <auto field> constexpr Row::Place strip{ &inStrip<field>, false };
template <auto field> constexpr Row::Place section{ &inSections<field>, false };
template <auto field> constexpr Row::Place inDisplay{ &inArea<field>, true };
template <auto field> constexpr Row::Place header{ &inHeader<field>, false };

// Widths are at scale 1.0. kAbove is the box the slider maker gives by default, and a later
// .box(...) replaces it.
constexpr Row::TextBox kBelow55{ juce::Slider::TextBoxBelow, 55 };
constexpr Row::TextBox kBelow50{ juce::Slider::TextBoxBelow, 50 };
constexpr Row::TextBox kBelow72{ juce::Slider::TextBoxBelow, 72 };
constexpr Row::TextBox kAbove{ juce::Slider::TextBoxAbove, 50 };

// Aliases of the Condition bits as plain unsigned values, so they can be ORed together inside
// dimmed(...).
constexpr unsigned kBypassed = Row::whenBypassed, kEco = Row::whenEco, kEcoOrLive = Row::whenEcoOrLive,
                   kMonoEngine = Row::whenStereoIncapable;
constexpr int kBandSide = Row::kTipBandSide;

// A row names its member once. Tools and tests find a control by its id, which is the member's
// own name, read from the member pointer as the compiler spells the maker's instance ("[with
// auto member = &...::bandGainSlider; ...]", or "[member = &...::bandGainSlider]"): an id that
// says another name than its member's cannot be written.
template <auto member> constexpr std::string_view instanceName() { return __PRETTY_FUNCTION__; }
// Worked example: in "[with auto member = &E::bandGainSlider; ...]" the end is the ';' after the
// name, the start is just past the last "::" before it, and the result is "bandGainSlider". The
// result is then checked by isIdentifier in kMemberName.
template <auto member> constexpr std::string_view memberName()
{
    constexpr std::string_view instance = instanceName<member>();
    constexpr size_t end = instance.find_first_of(";]", instance.find("member = "));
    constexpr size_t start = instance.rfind("::", end) + 2;
    return instance.substr(start, end - start);
}
// Accepts only a non-empty run of ASCII letters, digits and underscores that does not start with a
// digit. "bandGainSlider" passes, while a slice that still holds "E::" fails on the ':'.
constexpr bool isIdentifier(std::string_view name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char c : name)
        if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}
// The name as a string the row can point at for the program's life.
template <auto member>
constexpr auto kMemberName = [] {
    // The string_view points into the whole function signature and is not terminated after the
    // name. The name is therefore copied into its own array.
    constexpr std::string_view name = memberName<member>();
    static_assert(isIdentifier(name), "this compiler spells a template's instance in a way not read here");
    // The array is value-initialised, so its extra last char stays 0 and data() is a proper C
    // string that lives as long as the program.
    std::array<char, name.size() + 1> text{};
    for (size_t i = 0; i < name.size(); ++i)
        text[i] = name[i];
    return text;
}();

// True for the row's id, which only the row's maker writes: from the member's own name.
template <auto field> constexpr bool writesId()
{
    // Row::text has the same pointer-to-member type as &Row::id, so the type alone cannot tell
    // them apart. The value comparison then singles out the id.
    if constexpr (std::is_same_v<decltype(field), decltype(&Row::id)>)
        return field == &Row::id;
    else
        return false;
}

// A row in the making: its kind's maker fills what every control of the kind has, and each
// setter adds one thing the row has beyond that.
struct Making
{
    // Copied by every setter. The table keeps only the final copy, through the conversion to Row.
    Row row;

    // Returns a changed copy rather than changing this one, which is what lets setters chain
    // inside a constant expression.
    template <auto field, typename Value> constexpr Making with(Value value) const
    {
        static_assert(! writesId<field>(), "a row's id is its member's own name: no setter writes another");
        Making m = *this;
        m.row.*field = value;
        return m;
    }

    constexpr Making box(Row::TextBox b) const { return with<&Row::textBox>(b); }
    constexpr Making look(L l) const { return with<&Row::look>(l); }
    // Both of these setters write the same field. Its meaning depends on the kind: ruler divisions
    // for a slider, the alt-click item index for a combo.
    constexpr Making rulerDivisions(int n) const { return with<&Row::setting>(n); }
    constexpr Making altClickItem(int index) const { return with<&Row::setting>(index); }
    // ORs the new bits onto those already set, so the maker's banded and toggles bits survive. For
    // example, banded | toggles gives 3.
    constexpr Making flag(unsigned f) const { return with<&Row::flags>(row.flags | f); }
    // A push button: a click does not toggle it.
    constexpr Making push() const { return with<&Row::flags>(row.flags & ~(unsigned) Row::toggles); }
    constexpr Making parameter(int index) const { return with<&Row::parameter>(index); }
    constexpr Making secondParameter(int index) const { return with<&Row::secondParameter>(index); }
    constexpr Making shown(const char* text) const { return with<&Row::text>(text); }
    constexpr Making writes(W w) const { return with<&Row::write>(w); }
    // A button showing its parameter on or off, whose click writes its new state.
    constexpr Making shows(int index) const { return parameter(index).writes(W::buttonState); }
    // A button whose click writes the opposite of its parameter, whatever the button shows.
    constexpr Making flips(int index) const { return parameter(index).writes(W::flipParameter); }
    // With Alt held, the partner's parameter takes the button's state too.
    constexpr Making linkedWith(int partner) const { return secondParameter(partner).writes(W::linkedPair); }
    constexpr Making inEditor() const { return with<&Row::parent>(P::editor); }
    constexpr Making only(S set) const { return with<&Row::set>(set); }
    constexpr Making dimmed(unsigned when, Row::ButtonAccess switchedOffBy = nullptr) const
    {
        return with<&Row::dim>(Row::Dim{ when, switchedOffBy });
    }
    // Each help setter rebuilds the whole Help and keeps the fields it does not set. .help,
    // .upperBandsHelp and .helpAlsoCovers can therefore be chained in any order.
    constexpr Making help(const char* key, int side, int order) const
    {
        return with<&Row::help>(Row::Help{ key, row.help.upperBandsKey, side, order, row.help.alsoCovers });
    }
    constexpr Making upperBandsHelp(const char* key) const
    {
        return with<&Row::help>(Row::Help{ row.help.key, key, row.help.side, row.help.order, row.help.alsoCovers });
    }
    constexpr Making helpAlsoCovers(Row::ButtonAccess b) const
    {
        return with<&Row::help>(Row::Help{ row.help.key, row.help.upperBandsKey, row.help.side, row.help.order, b });
    }

    // Lets each chained Making initialise a Row element of kControls directly.
    constexpr operator Row() const { return row; }
};

// The static_assert stops a row whose maker's kind differs from its member's type, for example
// slider<> used on a combo member.
template <K kind, auto member> constexpr Making row(Row::Place place)
{
    static_assert(controlOf<member>().kind == kind, "the member is no control of the row's kind");
    Making m{};
    // The id is only ever set here, from the member's own name. The with setter refuses to write
    // it.
    m.row.id = kMemberName<member>.data();
    m.row.control = controlOf<member>();
    m.row.place = place;
    // Band strips are marked banded here, so parameterFor and idFor treat their parameter as an
    // offset within the band and their id as a base name.
    m.row.flags = kStrip<member> ? (unsigned) Row::banded : 0u;
    return m;
}

// Sliders bind themselves to their parameter; most show their value above them.
template <auto member> constexpr Making slider(Row::Place place, int parameter)
{
    // Later setters in the table overwrite these defaults, as bandGainSlider does with kBelow55
    // and textSliderGlow.
    return row<K::slider, member>(place).parameter(parameter).box(kAbove).look(L::textSlider);
}
template <auto member> constexpr Making combo(Row::Place place, int parameter)
{
    // Combos start with the custom look and the comboChoice write; toolbar and analyser combos
    // replace the look.
    return row<K::combo, member>(place).parameter(parameter).look(L::custom).writes(W::comboChoice);
}
// A button that a click toggles, showing text.
template <auto member> constexpr Making button(Row::Place place, const char* text)
{
    // Buttons start as toggling, text-showing and custom-looked. .push() and .look(...) can change
    // this later.
    return row<K::button, member>(place).shown(text).flag(Row::toggles).look(L::custom);
}
// A button that a click toggles, showing a symbol its own class draws: no text, no look of ours.
template <auto member> constexpr Making symbolButton(Row::Place place)
{
    return row<K::button, member>(place).flag(Row::toggles);
}
// x shows the first parameter, y the second.
template <auto member> constexpr Making pad(Row::Place place, int x, int y)
{
    // The first parameter is the pad's x and the second its y, which padsHaveTwoParameters
    // requires to be set.
    return row<K::pad, member>(place).parameter(x).secondParameter(y).writes(W::stereoPad);
}
template <auto member> constexpr Making label(Row::Place place, const char* text)
{
    return row<K::label, member>(place).shown(text);
}
template <auto member> constexpr Making plain(Row::Place place) { return row<K::plain, member>(place); }

// Used as the dimming switch of every band row, so a band whose ON button is off dims its own
// controls.
constexpr Row::ButtonAccess kBandOn = buttonOf<&E::bandOnButton>;

// In construction order, which is also the order of the frame's slider list and of the
// components stacked in each parent. The band strips' rows come first and are built band by
// band; a band row's parameter is its offset within the band.
constexpr Row kControls[] = {
    // Band strips
    slider<&E::bandGainSlider>(strip<&Strip::gain>, EqParam::bandGain)
        .box(kBelow55)
        .look(L::textSliderGlow)
        .rulerDivisions(42)
        .dimmed(kBypassed, kBandOn)
        .help("bandGainLF", kBandSide, 8)
        .upperBandsHelp("bandGainHF"),
    slider<&E::bandFreqSlider>(strip<&Strip::freq>, EqParam::bandFreq)
        .box(kBelow50)
        .dimmed(kBypassed, kBandOn)
        .help("bandFreq", kBandSide, 4),
    slider<&E::bandWidthSlider>(strip<&Strip::width>, EqParam::bandStereoWidth)
        .look(L::textNakedSlider)
        .dimmed(kBypassed | kEco | kMonoEngine, kBandOn)
        .help("bandStereoWidth", kBandSide, 5),
    slider<&E::bandBalanceSlider>(strip<&Strip::balance>, EqParam::bandStereoBalance)
        .look(L::textNakedSlider)
        .dimmed(kBypassed | kEco | kMonoEngine, kBandOn)
        .help("bandStereoBalance", kBandSide, 6),
    pad<&E::bandStereoPad>(strip<&Strip::pad>, EqParam::bandStereoBalance, EqParam::bandStereoWidth)
        .dimmed(kBypassed | kEco | kMonoEngine, kBandOn)
        .help("bandStereoControl", kBandSide, 7),
    combo<&E::bandQCombo>(strip<&Strip::q>, EqParam::bandQ)
        .altClickItem(2)
        .dimmed(kBypassed, kBandOn)
        .help("bandQ", kBandSide, 3),
    // Either shape button switches the band to the other shape; the shelf's help region covers both.
    symbolButton<&E::bandShelfButton>(strip<&Strip::shelf>)
        .flips(EqParam::bandShape)
        .dimmed(kBypassed, kBandOn)
        .help("bandShape", kBandSide, 2)
        .helpAlsoCovers(buttonOf<&E::bandBellButton>),
    symbolButton<&E::bandBellButton>(strip<&Strip::bell>)
        .flag(Row::inverted)
        .flips(EqParam::bandShape)
        .dimmed(kBypassed, kBandOn),
    button<&E::bandOnButton>(strip<&Strip::on>, "ON")
        .shows(EqParam::bandOn)
        .dimmed(kBypassed)
        .help("bandActive", kBandSide, 1),

    // Filters. The high-pass button's own write knows its "On (Phi)" mode.
    button<&E::hpOnButton>(section<&Sec::hpOn>, "ON")
        .parameter(EqParam::highPassOn)
        .dimmed(kBypassed)
        .help("hpActive", kTipLeft, 4),
    slider<&E::hpFreqSlider>(section<&Sec::hpFreq>, EqParam::hpFreqParam)
        .dimmed(kBypassed, buttonOf<&E::hpOnButton>)
        .help("hpFreq", kTipLeft, 5),
    combo<&E::hpSlopeCombo>(section<&Sec::hpSlope>, EqParam::highPassQ)
        .altClickItem(1)
        .dimmed(kBypassed, buttonOf<&E::hpOnButton>)
        .help("hpSlope", kTipLeft, 6),
    button<&E::ellipticalButton>(section<&Sec::elliptical>, "LF MONO")
        .shows(EqParam::lfElliptical)
        .dimmed(kBypassed | kMonoEngine)
        .help("hpElliptical", kTipLeft, 7),
    slider<&E::ellipticalFreqSlider>(section<&Sec::ellipticalFreq>, EqParam::lfEllipticalFreq)
        .dimmed(kBypassed | kMonoEngine, buttonOf<&E::ellipticalButton>)
        .help("hpEllipticalFreq", kTipLeft, 8),
    button<&E::lpOnButton>(section<&Sec::lpOn>, "ON")
        .shows(EqParam::lpBypassParam)
        .dimmed(kBypassed)
        .help("lpActive", kTipRight, 9),
    slider<&E::lpFreqSlider>(section<&Sec::lpFreq>, EqParam::lowPassFreq)
        .dimmed(kBypassed, buttonOf<&E::lpOnButton>)
        .help("lpFreq", kTipRight, 10),
    combo<&E::lpSlopeCombo>(section<&Sec::lpSlope>, EqParam::lowPassQ)
        .altClickItem(1)
        .dimmed(kBypassed, buttonOf<&E::lpOnButton>)
        .help("lpSlope", kTipRight, 11),
    button<&E::centerFilterOnButton>(section<&Sec::centerOn>, "ON")
        .flag(Row::cachedImage)
        .shows(EqParam::centerFilterOn)
        .dimmed(kBypassed)
        .help("centerFilterActive", kTipRight, 1),
    slider<&E::centerFilterAmountSlider>(section<&Sec::centerAmount>, EqParam::centerFilterAmount)
        .box(kBelow72)
        .rulerDivisions(46)
        .dimmed(kBypassed, buttonOf<&E::centerFilterOnButton>)
        .help("centerFilterGain", kTipRight, 2),
    combo<&E::centerFilterTypeCombo>(section<&Sec::centerType>, EqParam::centerFilterType)
        .altClickItem(1)
        .dimmed(kBypassed, buttonOf<&E::centerFilterOnButton>)
        .help("centerFilterType", kTipRight, 3),

    // Saturation and exciters: Alt on a side's button switches the other side with it.
    button<&E::lfSatButton>(section<&Sec::lfSat>, "LF SAT")
        .shows(EqParam::nonlinearityLowOn)
        .linkedWith(EqParam::nonlinearityHighOn)
        .only(S::saturation)
        .dimmed(kBypassed | kEco)
        .help("lfSatActive", kTipLeft, 12),
    slider<&E::lfSatAmountSlider>(section<&Sec::lfSatAmount>, EqParam::nonlinearityLowAmount)
        .only(S::saturation)
        .dimmed(kBypassed | kEco, buttonOf<&E::lfSatButton>)
        .help("lfSatAmount", kTipLeft, 13),
    button<&E::lfExciterButton>(section<&Sec::lfSat>, "LF EXCITE")
        .shows(EqParam::lfExciterOn)
        .linkedWith(EqParam::hfExciterOn)
        .only(S::exciters)
        .dimmed(kBypassed | kEco)
        .help("lfExciterActive", kTipLeft, 16),
    slider<&E::lfExciterAmountSlider>(section<&Sec::lfSatAmount>, EqParam::lfExciterAmount)
        .only(S::exciters)
        .dimmed(kBypassed | kEco, buttonOf<&E::lfExciterButton>)
        .help("lfExciterAmount", kTipLeft, 17),
    slider<&E::lfExciterFreqSlider>(section<&Sec::lfExciterFreq>, EqParam::lfExciterFreq)
        .only(S::exciters)
        .dimmed(kBypassed | kEco, buttonOf<&E::lfExciterButton>)
        .help("lfExciterFreq", kTipLeft, 18),
    button<&E::hfSatButton>(section<&Sec::hfSat>, "HF SAT")
        .shows(EqParam::nonlinearityHighOn)
        .linkedWith(EqParam::nonlinearityLowOn)
        .only(S::saturation)
        .dimmed(kBypassed | kEcoOrLive)
        .help("hfSatActive", kTipRight, 14),
    slider<&E::hfSatAmountSlider>(section<&Sec::hfSatAmount>, EqParam::nonlinearityHighAmount)
        .only(S::saturation)
        .dimmed(kBypassed | kEcoOrLive, buttonOf<&E::hfSatButton>)
        .help("hfSatAmount", kTipRight, 15),
    button<&E::hfExciterButton>(section<&Sec::hfSat>, "HF EXCITE")
        .shows(EqParam::hfExciterOn)
        .linkedWith(EqParam::lfExciterOn)
        .only(S::exciters)
        .dimmed(kBypassed | kEcoOrLive)
        .help("hfExciterActive", kTipRight, 19),
    slider<&E::hfExciterAmountSlider>(section<&Sec::hfSatAmount>, EqParam::hfExciterAmount)
        .only(S::exciters)
        .dimmed(kBypassed | kEcoOrLive, buttonOf<&E::hfExciterButton>)
        .help("hfExciterAmount", kTipRight, 20),
    slider<&E::hfExciterFreqSlider>(section<&Sec::hfExciterFreq>, EqParam::hfExciterFreq)
        .only(S::exciters)
        .dimmed(kBypassed | kEcoOrLive, buttonOf<&E::hfExciterButton>)
        .help("hfExciterFreq", kTipRight, 21),

    // Output and range
    slider<&E::outGainSlider>(section<&Sec::outGain>, EqParam::outGainParam)
        .dimmed(kBypassed)
        .help("outGain", kTipRight, 22),
    slider<&E::outWidthSlider>(section<&Sec::outWidth>, EqParam::outWidthParam)
        .look(L::textNakedSlider)
        .dimmed(kBypassed | kMonoEngine)
        .help("outWidth", kTipRight, 23),
    slider<&E::outBalanceSlider>(section<&Sec::outBalance>, EqParam::outBalanceParam)
        .look(L::textNakedSlider)
        .dimmed(kBypassed | kMonoEngine)
        .help("outBalance", kTipRight, 24),
    slider<&E::eqRangeSlider>(section<&Sec::eqRange>, EqParam::eqRange)
        .dimmed(kBypassed)
        .help("parameterRange", kTipLeft, 28),
    button<&E::eqGainButton>(header<&Head::eqGain>, "EQ GAIN")
        .flag(Row::helpWithPanel)
        .shows(EqParam::autoGainParam)
        .inEditor()
        .help("autoGain", kTipBelow, 2),
    pad<&E::outputStereoPad>(section<&Sec::outPad>, EqParam::outBalanceParam, EqParam::outWidthParam)
        .dimmed(kBypassed | kMonoEngine)
        .help("outStereo", kTipRight, 25),
    plain<&E::display>(inDisplay<&Area::curves>),

    // The window's own header controls. Bypass with Alt held resets the equaliser flat instead.
    button<&E::bypassButton>(header<&Head::bypass>, "BYPASS")
        .flag(Row::helpWithPanel)
        .parameter(EqParam::bypassParam)
        .inEditor()
        .help("bypass", kTipBelow, 1),
    combo<&E::channelModeCombo>(header<&Head::channelMode>, EqParam::channelParam)
        .look(L::toolbar)
        .flag(Row::helpWithPanel)
        .inEditor()
        .dimmed(Row::whenMonoInput)
        .help("processMode", kTipBelow, 4),
    button<&E::qualityButton>(header<&Head::quality>, "Quality")
        .push()
        .look(L::toolbar)
        .flag(Row::helpWithPanel)
        .inEditor()
        .help("qualityMode", kTipBelow, 5),
    button<&E::displayButton>(header<&Head::displayToggle>, "Display")
        .look(L::toolbar)
        .flag(Row::offWithPanel)
        .flips(EqParam::showFreqMagnitudeParam)
        .inEditor()
        .help("freqMagnitudeButton", kTipBelow, 26),
    button<&E::smartOpsButton>(header<&Head::smartOps>, "Smart Ops")
        .push()
        .look(L::toolbar)
        .flag(Row::helpWithPanel | Row::offWithPanel)
        .inEditor()
        .help("learn", kTipBelow, 3),
    button<&E::flatButton>(header<&Head::flat>, "Flat")
        .push()
        .look(L::toolbar)
        .flag(Row::offWithPanel)
        .inEditor()
        .help("flatButton", kTipBelow, 27),

    // Analyser choices; their help regions go with the display's.
    label<&E::analyzerSourceLabel>(inDisplay<&Area::sourceLabel>, "FFT").look(L::nakedButton),
    combo<&E::analyzerSourceCombo>(inDisplay<&Area::sourceCombo>, EqParam::analyzerSourceParam)
        .look(L::nakedCombo)
        .flag(Row::upperCase),
    label<&E::analyzerStereoLabel>(inDisplay<&Area::stereoLabel>, "L&R").look(L::nakedButton),
    combo<&E::analyzerStereoCombo>(inDisplay<&Area::stereoCombo>, EqParam::analyzerStereoMode)
        .look(L::nakedCombo)
        .flag(Row::upperCase),
};

// The table's rules, checked as it compiles.
constexpr bool sameText(const char* a, const char* b)
{
    // Walks both strings while they match and neither has ended. They are equal only if both stop
    // on their terminators: "bandGain" against "bandGainX" stops at 0 against 'X' and is false.
    // Both pointers must be non-null, which holds for ids because row() always sets them.
    while (*a != 0 && *a == *b)
        ++a, ++b;
    return *a == *b;
}
// Read from the flags that row() sets for strip members.
constexpr bool banded(const Row& r) { return (r.flags & Row::banded) != 0; }

// forEach builds the strips from the rows before the first single one: a band row after it
// would stand for band 0.
constexpr bool bandRowsComeFirst()
{
    // Once any single row has been seen, a later banded row fails the rule.
    bool single = false;
    for (const Row& r : kControls)
    {
        if (banded(r) && single)
            return false;
        single = single || ! banded(r);
    }
    return true;
}

// Tools and tests find controls by their ids.
constexpr bool idsAreUnique()
{
    // Compares every pair once. Band rows are checked by their base id, and idFor appends the band
    // number to it later.
    for (size_t i = 0; i < std::size(kControls); ++i)
        for (size_t j = i + 1; j < std::size(kControls); ++j)
            if (sameText(kControls[i].id, kControls[j].id))
                return false;
    return true;
}

constexpr bool padsHaveTwoParameters()
{
    // A pad reads both axes, so it fails if either parameter is still the default -1.
    for (const Row& r : kControls)
        if (r.kind() == K::pad && (r.parameter < 0 || r.secondParameter < 0))
            return false;
    return true;
}

// Alt on either button of a pair switches the other with it, so each names the other.
constexpr bool linkedButtonsHavePartners()
{
    // Each linkedPair row must be a button with a partner. The partner must be a different
    // linkedPair row whose two parameters are this row's swapped and whose banding matches. For
    // example, lfSatButton (low on, high on) is paired with hfSatButton (high on, low on).
    for (const Row& r : kControls)
    {
        if (r.write != W::linkedPair)
            continue;
        bool partnered = false;
        for (const Row& other : kControls)
            partnered = partnered
                        || (&other != &r && other.write == W::linkedPair && other.parameter == r.secondParameter
                            && other.secondParameter == r.parameter && banded(other) == banded(r));
        if (r.kind() != K::button || r.secondParameter < 0 || ! partnered)
            return false;
    }
    return true;
}

// A failure here stops the build with the message shown, so a bad row is caught when the table is
// edited.
static_assert(bandRowsComeFirst(), "the band strips' rows must come before every other row");
static_assert(idsAreUnique(), "two rows have one id");
static_assert(padsHaveTwoParameters(), "a stereo pad needs its x and its y parameter");
static_assert(linkedButtonsHavePartners(), "a linked button needs a partner that links back to it");
} // namespace

// forEach walks these two pointers; the table's order is construction order.
const ProductControl* ProductControl::begin() { return std::begin(kControls); }
const ProductControl* ProductControl::end() { return std::end(kControls); }

int ProductControl::parameterFor(int band) const
{
    // A banded row's parameter is an offset, so band n reads EqParam::bandBase(n) plus that
    // offset. -1 stays -1, and single rows return theirs unchanged.
    return parameter < 0 || ! isBanded() ? parameter : EqParam::bandBase(band) + parameter;
}

int ProductControl::secondParameterFor(int band) const
{
    // The same mapping applies to a pad's y or a linked partner. bandStereoPad in band 2 gets
    // bandBase(2) plus bandStereoWidth.
    return secondParameter < 0 || ! isBanded() ? secondParameter : EqParam::bandBase(band) + secondParameter;
}

const char* ProductControl::helpKeyFor(int band) const
{
    // Bands 4 to 6 use upperBandsKey when one is set: bandGainSlider gives "bandGainHF" in band 5
    // and "bandGainLF" in band 2. A null key means the control has no region of its own.
    return band > 3 && help.upperBandsKey != nullptr ? help.upperBandsKey : help.key;
}

int ProductControl::helpSideFor(int band) const
{
    // Only the band-side marker is resolved. Any other side is returned as the row gave it.
    if (help.side != kTipBandSide)
        return help.side;
    // Bands 1 to 3 put their tips on the left and bands 4 to 6 on the right, facing away from the
    // window's middle.
    return band <= 3 ? kTipLeft : kTipRight;
}

// Rows for any set always show. An exciters row shows only when exciters is true, and a saturation
// row only when it is false, since the two sets share places.
bool ProductControl::showsWith(bool exciters) const { return set == Set::any || (set == Set::exciters) == exciters; }

juce::String ProductControl::idFor(int band) const
{
    // Band rows get the band number appended, so bandGainSlider in band 3 becomes
    // "bandGainSlider3". Single rows use the bare id.
    return isBanded() ? juce::String(id) + juce::String(band) : juce::String(id);
}

juce::Component* ProductControl::findById(juce::Component& window, const juce::String& id)
{
    // Searches depth first in child order, checking the window itself before its children. It
    // returns the first match, so a repeated id finds only the earliest component.
    if (window.getComponentID() == id)
        return &window;
    for (auto* child : window.getChildren())
        if (auto* found = findById(*child, id))
            return found;
    return nullptr;
}
} // namespace orv
