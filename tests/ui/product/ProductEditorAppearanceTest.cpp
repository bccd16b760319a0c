/*
 * Checks which controls the editor draws dimmed (alpha 0.3) and which at full opacity (alpha 1.0)
 * across a table of parameter and audio-side states. Each situation first re-applies a shared
 * baseline, then its own parameter overrides. It runs one frame with timerTick so the buttons pick
 * up the parameters, assigns the monoInput and processingBypassed reports, and calls
 * updateControlAppearance before reading alphas. A second test checks that a hidden nonlinear
 * button still receives the alpha its mode calls for.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "params/EqualiserParameters.h"
#include "ui/product/ProductEditorFixture.h"

// Which controls the window draws dimmed, by mode: one table of situations, each with the
// controls it must dim and the ones it must leave at full opacity.

namespace
{
namespace EqParam = orv::EqParam;
using Editor = orv::OrvanelTessalyMAudioProcessorEditor;
using Pick = std::function<juce::Component&(Editor&)>;

// One row of the table; controls listed in neither dimmed nor full are not checked for that
// situation.
struct Situation
{
    const char* name;
    // Pairs of parameter index and plain value, written through producttest::setValue after the
    // baseline so they override it.
    std::vector<std::pair<int, double>> params; // on top of the baseline below
    bool monoInput = false;
    bool processingBypassed = false;
    // Each Pick returns a reference into whichever editor it is given, so the static table can be
    // built once and applied to the editor opened in the test.
    std::vector<Pick> dimmed;
    std::vector<Pick> full;
};

// Binds a per-band accessor and a zero-based band index into a Pick: band(onButton, 5) yields
// bandOnButton[5], the sixth band, while index 0 is the band that bandIndex(1, ...) switches.
Pick band(juce::Component& (*member)(Editor&, size_t), size_t k)
{
    return [member, k](Editor& e) -> juce::Component& { return member(e, k); };
}
// Captureless accessors, so they convert to the function pointer band() takes; k is used as the
// array index exactly as given.
juce::Component& onButton(Editor& e, size_t k) { return e.bandOnButton[k]; }
juce::Component& gain(Editor& e, size_t k) { return e.bandGainSlider[k]; }
juce::Component& freq(Editor& e, size_t k) { return e.bandFreqSlider[k]; }
juce::Component& q(Editor& e, size_t k) { return e.bandQCombo[k]; }
juce::Component& shelf(Editor& e, size_t k) { return e.bandShelfButton[k]; }
juce::Component& width(Editor& e, size_t k) { return e.bandWidthSlider[k]; }
juce::Component& balance(Editor& e, size_t k) { return e.bandBalanceSlider[k]; }
juce::Component& pad(Editor& e, size_t k) { return e.bandStereoPad[k]; }

// Builds a Pick for a single, non-indexed editor member by pasting the member name into the lambda
// body.
#define PICK(member) [](Editor& e) -> juce::Component& { return e.member; }

// Baseline: stereo, quality "Precise", band 1 on, every filter and nonlinear stage on, no bypass.
const std::vector<std::pair<int, double>> kBaseline = {
    { EqParam::bypassParam, 0 },       { EqParam::channelParam, 1 },
    { EqParam::qualityParam, 0 },      { EqParam::bandIndex(1, EqParam::bandOn), 1 },
    { EqParam::highPassOn, 2 },        { EqParam::lpBypassParam, 1 },
    { EqParam::lfElliptical, 1 },      { EqParam::centerFilterOn, 1 },
    { EqParam::nonlinearityLowOn, 1 }, { EqParam::nonlinearityHighOn, 1 },
    { EqParam::lfExciterOn, 1 },       { EqParam::hfExciterOn, 1 },
};

// The table lives in a function-local static, so it is built once on first call and each later
// call returns the same rows.
const std::vector<Situation>& situations()
{
    static const std::vector<Situation> table = {
        { "plain stereo",
          {},
          false,
          false,
          {},
          { band(onButton, 0), band(gain, 0), band(width, 0), band(pad, 0), PICK(ellipticalFreqSlider),
            PICK(outWidthSlider), PICK(hpFreqSlider), PICK(lfSatAmountSlider), PICK(hfExciterFreqSlider),
            PICK(centerFilterAmountSlider), PICK(channelModeCombo) } },
        { "audio side reports bypass while the button is off",
          {},
          false,
          true,
          { band(onButton, 0), band(gain, 0), band(onButton, 5), PICK(hpOnButton), PICK(lpOnButton),
            PICK(centerFilterOnButton), PICK(outGainSlider), PICK(eqRangeSlider), PICK(lfSatButton) },
          { PICK(channelModeCombo) } },
        { "bypass button",
          { { EqParam::bypassParam, 1 } },
          false,
          false,
          { band(onButton, 0), band(pad, 0), PICK(hpOnButton), PICK(outWidthSlider), PICK(hfExciterButton) },
          { PICK(channelModeCombo) } },
        { "band on in Eco",
          { { EqParam::qualityParam, 2 } },
          false,
          false,
          { band(width, 0), band(balance, 0), band(pad, 0), PICK(lfSatButton), PICK(hfSatButton),
            PICK(lfExciterAmountSlider) },
          { band(gain, 0), band(freq, 0), band(q, 0), band(shelf, 0), PICK(outWidthSlider) } },
        { "band on in Sum",
          { { EqParam::channelParam, 2 } },
          false,
          false,
          { band(width, 0), band(balance, 0), band(pad, 0), PICK(outWidthSlider), PICK(outputStereoPad),
            PICK(ellipticalButton), PICK(ellipticalFreqSlider) },
          { band(gain, 0), PICK(channelModeCombo) } },
        { "band on in SumDiff",
          { { EqParam::channelParam, 6 } },
          false,
          false,
          {},
          { band(width, 0), band(balance, 0), band(pad, 0), PICK(outBalanceSlider) } },
        { "mono input",
          {},
          true,
          false,
          { band(width, 0), PICK(outBalanceSlider), PICK(ellipticalButton), PICK(channelModeCombo) },
          { band(gain, 0) } },
        { "Live",
          { { EqParam::qualityParam, 3 } },
          false,
          false,
          { PICK(hfSatButton), PICK(hfExciterButton), PICK(hfSatAmountSlider), PICK(hfExciterAmountSlider),
            PICK(hfExciterFreqSlider) },
          { PICK(lfSatButton), PICK(lfExciterButton), PICK(lfSatAmountSlider), PICK(lfExciterFreqSlider),
            band(width, 0) } },
        { "band off",
          { { EqParam::bandIndex(1, EqParam::bandOn), 0 } },
          false,
          false,
          { band(gain, 0), band(freq, 0), band(q, 0), band(shelf, 0), band(width, 0), band(pad, 0) },
          { band(onButton, 0) } },
        { "sections off",
          { { EqParam::highPassOn, 0 },
            { EqParam::lpBypassParam, 0 },
            { EqParam::lfElliptical, 0 },
            { EqParam::centerFilterOn, 0 },
            { EqParam::nonlinearityLowOn, 0 },
            { EqParam::hfExciterOn, 0 } },
          false,
          false,
          { PICK(hpFreqSlider), PICK(hpSlopeCombo), PICK(lpFreqSlider), PICK(lpSlopeCombo), PICK(ellipticalFreqSlider),
            PICK(centerFilterTypeCombo), PICK(centerFilterAmountSlider), PICK(lfSatAmountSlider),
            PICK(hfExciterAmountSlider), PICK(hfExciterFreqSlider) },
          // A section's own switch stays readable, and the other stages keep theirs.
          { PICK(hpOnButton), PICK(lpOnButton), PICK(ellipticalButton), PICK(centerFilterOnButton), PICK(lfSatButton),
            PICK(hfExciterButton), PICK(hfSatAmountSlider), PICK(lfExciterAmountSlider) } },
        { "elliptical on in Mono",
          { { EqParam::channelParam, 0 } },
          false,
          false,
          { PICK(ellipticalButton), PICK(ellipticalFreqSlider) },
          {} },
    };
    return table;
}

TEST(ProductEditorAppearance, DimmedSectionsByMode)
{
    orvtest::ProductEditorFixture f;
    auto& e = f.openEditor();
    // Values go to the processor, not the editor, so the editor only sees them once timerTick
    // reads them.
    auto set = [&](int index, double v) { producttest::setValue(*f.processor, index, v); };

    for (const auto& s : situations())
    {
        // Attaches the situation's name to every failure reported in this pass, since all rows
        // share the same expectations below.
        SCOPED_TRACE(s.name);
        // The baseline is written on every pass so no override leaks into the next row; after
        // "bypass button" sets bypassParam to 1, the next row starts again from 0.
        for (const auto& [index, v] : kBaseline)
            set(index, v);
        for (const auto& [index, v] : s.params)
            set(index, v);
        // The buttons follow their parameters in the frame; the audio side's reports are set
        // directly, as the frame would have read them.
        e.timerTick();
        // Assigned after timerTick, so these values, not whatever the tick read from the audio
        // side, are the ones updateControlAppearance uses.
        e.monoInput = s.monoInput;
        e.processingBypassed = s.processingBypassed;
        e.updateControlAppearance();

        for (const auto& pick : s.dimmed)
            EXPECT_NEAR(pick(e).getAlpha(), 0.3f, 0.01f) << pick(e).getName();
        for (const auto& pick : s.full)
            EXPECT_NEAR(pick(e).getAlpha(), 1.0f, 0.01f) << pick(e).getName();
    }
}

// Both nonlinear sets get their opacities while hidden, so the one switched in looks right at
// once.
TEST(ProductEditorAppearance, HiddenSectionStillFollowsTheMode)
{
    orvtest::ProductEditorFixture f;
    auto& e = f.openEditor();
    // With this value and quality 3 (the "Live" row's quality), the HF exciter button is expected
    // to be the hidden member of its pair.
    producttest::setValue(*f.processor, EqParam::newNonlinearity, 0.0);
    producttest::setValue(*f.processor, EqParam::qualityParam, 3.0);
    producttest::setValue(*f.processor, EqParam::hfExciterOn, 1.0);
    // Only timerTick runs here, with no updateControlAppearance call, so the frame itself must set
    // alphas on hidden controls.
    e.timerTick();
    // Stops the test if the button is visible, since the alpha checks below are only meaningful
    // for a hidden control.
    ASSERT_FALSE(e.hfExciterButton.isVisible());
    EXPECT_NEAR(e.hfExciterButton.getAlpha(), 0.3f, 0.01f);
    EXPECT_NEAR(e.lfExciterButton.getAlpha(), 1.0f, 0.01f);
}
} // namespace
