#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>

#include "analysis/juce/LearnCurveVar.h"
#include "params/EqualiserParameters.h"
#include "ui/product/ProductEditorFixture.h"

// The window's frame refresh against the recording processor: what one frame asks the audio
// side for, what the next reads, and how the answers reach the controls and the display.

namespace
{
using orv::DataRequest::AnalyzerSource;
using orv::DataRequest::BalanceSpectra;
using orv::DataRequest::Bypassed;
using orv::DataRequest::DisplayEqResponse;
using orv::DataRequest::DisplaySpectrum;
using orv::DataRequest::MonoInput;
using orv::DataRequest::WidthSpectra;
namespace EqParam = orv::EqParam;

constexpr int kPoints = orv::OrvanelTessalyMAudioProcessorEditor::kResponsePoints;

juce::var numbers(int count, const std::function<double(int)>& value)
{
    juce::Array<juce::var> a;
    for (int i = 0; i < count; ++i)
        a.add(value(i));
    return juce::var(a);
}

// A display response of `entries` entries of `items` numbers each.
juce::var response(int entries, int items, const std::function<double(int entry, int item)>& value)
{
    juce::Array<juce::var> a;
    for (int i = 0; i < entries; ++i)
        a.add(numbers(items, [&](int j) { return value(i, j); }));
    return juce::var(a);
}

struct RefreshTest : ::testing::Test
{
    void SetUp() override
    {
        f.processor->answerOverride = [this](int id, juce::var& answer) {
            auto it = answers.find(id);
            if (it == answers.end())
                return false;
            answer = it->second;
            return true;
        };
    }

    orv::Parameter& param(int index) { return f.processor->getParamManager().getParameter(index); }
    // A change made elsewhere (host, preset, undo): the value and every consumer's flag.
    void set(int index, double value) { producttest::setValue(*f.processor, index, value); }
    orv::DataInterface& data() { return *f.processor; }
    orvtest::TestProductEditor& editor() { return f.editor != nullptr ? *f.editor : f.openEditor(); }
    // Two frames: the first posts with the current settings, the second reads the answers.
    void frames(int n = 2)
    {
        for (int i = 0; i < n; ++i)
            editor().timerTick();
    }
    orv::PlotLayer& layer(int i) { return editor().display.plotLayers[i]; }

    orvtest::ProductEditorFixture f;
    std::map<int, juce::var> answers;
};

// Frame N posts the requests; frame N+1 has them answered first, reads the ready answers, and
// the frame's end leaves no answer ready for a later frame.
TEST_F(RefreshTest, OneFramePostsTheNextReads)
{
    set(EqParam::showFreqMagnitudeParam, 1.0);
    editor().timerTick();
    for (int id : { (int) MonoInput, (int) Bypassed, (int) AnalyzerSource, (int) DisplayEqResponse })
        EXPECT_TRUE(data().isRequested(id)) << "posted: " << id;

    answers[Bypassed] = true;
    answers[MonoInput] = true;
    answers[AnalyzerSource] = 2;
    f.processor->requests.clear();
    editor().timerTick();

    for (int id : { (int) MonoInput, (int) Bypassed, (int) AnalyzerSource, (int) DisplayEqResponse })
        EXPECT_NE(std::find(f.processor->requests.begin(), f.processor->requests.end(), id),
                  f.processor->requests.end())
            << "answered: " << id;
    EXPECT_TRUE(editor().processingBypassed);
    EXPECT_TRUE(editor().monoInput);
    EXPECT_EQ(editor().activeAnalyzerSource, 2);
    for (int id = 0; id < orv::DataInterface::kNumDataIds; ++id)
        EXPECT_FALSE(data().isReady(id)) << id;

    // An answer the audio side does not give (void) leaves the cached one alone.
    answers[Bypassed] = juce::var();
    editor().timerTick();
    EXPECT_TRUE(editor().processingBypassed);
}

// Which spectrum the next frame wants follows the stereo mode, the input and whether the
// analyser is on screen at all.
TEST_F(RefreshTest, AnalyserRequestFollowsModeAndVisibility)
{
    struct Case
    {
        const char* name;
        double display, stereoMode;
        bool mono;
        int source;
        int expected; // -1: none of the spectra
    };
    const Case cases[] = {
        { "off", 1, 0, false, 1, DisplaySpectrum }, { "balance", 1, 2, false, 1, BalanceSpectra },
        { "width", 1, 1, false, 2, WidthSpectra },  { "mono input", 1, 2, true, 1, DisplaySpectrum },
        { "analyser stopped", 1, 0, false, 0, -1 }, { "display hidden", 0, 2, false, 1, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        set(EqParam::showFreqMagnitudeParam, c.display);
        set(EqParam::analyzerStereoMode, c.stereoMode);
        answers[MonoInput] = c.mono;
        answers[AnalyzerSource] = c.source;
        frames(3);
        for (int id : { (int) DisplaySpectrum, (int) BalanceSpectra, (int) WidthSpectra })
            EXPECT_EQ(data().isRequested(id), id == c.expected) << id;
        EXPECT_EQ(data().isRequested(DisplayEqResponse), c.display != 0);
        const bool shown = c.expected >= 0;
        EXPECT_NEAR(editor().analyzerStereoLabel.getAlpha(), shown ? 1.0f : 0.3f, 0.01f);
        EXPECT_NEAR(editor().analyzerStereoCombo.getAlpha(), shown ? 1.0f : 0.3f, 0.01f);
        if (! shown)
        {
            for (int l : { 0, 1, 2 })
                EXPECT_FALSE(layer(l).isVisible()) << l;
        }
    }
}

// "Scale: Auto" takes 9 dB while the bands stay under 8 dB and 18 dB from there on; the cut
// filters (rows 0 to 2) do not count.
TEST_F(RefreshTest, AutomaticSpanFromTheBandsResponse)
{
    set(EqParam::showFreqMagnitudeParam, 1.0);
    set(EqParam::displayScaleParam, 0.0);
    const std::pair<double, double> cases[] = { { 7.9, 9.0 }, { 8.0, 18.0 }, { -30.0, 18.0 }, { 0.0, 9.0 } };
    for (const auto& [largest, span] : cases)
    {
        SCOPED_TRACE(largest);
        answers[DisplayEqResponse] = response(kPoints, 5, [largest = largest](int i, int j) {
            if (j < 3)
                return -40.0; // a steep cut filter: not part of the span
            return i == 100 && j == 4 ? largest : 0.5;
        });
        frames();
        EXPECT_DOUBLE_EQ(editor().display.magnitudeSpan, span);
    }

    // A frame that redraws without a new answer keeps the span.
    answers[DisplayEqResponse] = juce::var();
    editor().timerTick();
    editor().displayRefreshPending = true;
    editor().timerTick();
    EXPECT_DOUBLE_EQ(editor().display.magnitudeSpan, 9.0);

    // Fixed choices need no answer.
    const std::pair<double, double> fixed[] = { { 1, 2.0 }, { 2, 4.0 }, { 3, 9.0 }, { 4, 18.0 } };
    for (const auto& [choice, span] : fixed)
    {
        set(EqParam::displayScaleParam, choice);
        editor().timerTick();
        EXPECT_DOUBLE_EQ(editor().display.magnitudeSpan, span) << choice;
    }
}

// Which curve layers show follows the answer: one curve when both channels agree, the width
// bands only where the width part is not flat.
TEST_F(RefreshTest, CurveLayersFollowTheAnswer)
{
    struct Case
    {
        const char* name;
        double rightOffset, width;
        bool curveB, bands;
    };
    const Case cases[] = {
        { "mono-like", 0.0, 0.0, false, false },         { "balanced apart", 1.5, 0.0, true, false },
        { "width boost", 0.0, 2.0, false, true },        { "everything", -1.0, -3.0, true, true },
        { "back to mono-like", 0.0, 0.0, false, false },
    };
    set(EqParam::showFreqMagnitudeParam, 1.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        answers[DisplayEqResponse] = response(kPoints, 5, [&c](int i, int j) {
            const double base = 3.0 * std::sin(i * 0.1);
            switch (j)
            {
                case 0: return base;
                case 1: return base + c.rightOffset;
                case 2: return c.width;
                default: return base;
            }
        });
        frames();
        EXPECT_TRUE(layer(3).isVisible());
        EXPECT_EQ(layer(4).isVisible(), c.curveB);
        EXPECT_EQ(layer(5).isVisible(), c.bands);
        EXPECT_EQ(layer(6).isVisible(), c.bands);
        if (c.bands)
        {
            // The band lies between the curve and the curve plus the width part.
            const double a = editor().eqResponse[0][10];
            EXPECT_DOUBLE_EQ(layer(5).values[0][10], c.width > 0 ? a + c.width : a);
            EXPECT_DOUBLE_EQ(layer(5).values[1][10], c.width > 0 ? a : a + c.width);
        }
    }
}

// Answers longer than the window's buffers are cut at the grid sizes, and short entries read as
// zeros where they lack values.
TEST_F(RefreshTest, LongAndShortAnswersAreCut)
{
    set(EqParam::showFreqMagnitudeParam, 1.0);
    set(EqParam::analyzerStereoMode, 0.0);
    answers[AnalyzerSource] = 1;
    answers[DisplayEqResponse] =
        response(kPoints + 60, 9, [](int i, int j) { return i < kPoints ? i + j * 0.01 : 999.0; });
    answers[DisplaySpectrum] = numbers(650, [](int i) { return i < 400 ? -i * 0.1 : 50.0; });
    frames(3);

    EXPECT_DOUBLE_EQ(editor().eqResponse[0][kPoints - 1], kPoints - 1);
    EXPECT_DOUBLE_EQ(editor().eqResponse[4][kPoints - 1], kPoints - 1 + 0.04);
    ASSERT_EQ(layer(0).values[0].size(), 400u);
    EXPECT_DOUBLE_EQ(layer(0).values[0][399], -39.9);
    EXPECT_TRUE(layer(0).isVisible());
    EXPECT_FALSE(layer(1).isVisible());

    // Two items per entry, one entry that is no array: the rest reads 0 dB.
    answers[DisplayEqResponse] = response(3, 2, [](int, int j) { return j + 1.0; });
    answers[DisplayEqResponse].getArray()->set(1, "not an entry");
    editor().timerTick();
    EXPECT_DOUBLE_EQ(editor().eqResponse[1][0], 2.0);
    EXPECT_DOUBLE_EQ(editor().eqResponse[2][0], 0.0);
    EXPECT_DOUBLE_EQ(editor().eqResponse[0][1], 0.0);
    EXPECT_DOUBLE_EQ(editor().eqResponse[0][2], 1.0);
    EXPECT_DOUBLE_EQ(editor().eqResponse[0][3], 0.0);
}

// The stereo analyser bands: balance spans each channel down to the quieter one; width spans the
// whole signal to the sides raised by 6 dB. Only the first 800 values count.
TEST_F(RefreshTest, StereoAnalyserBands)
{
    set(EqParam::showFreqMagnitudeParam, 1.0);
    answers[AnalyzerSource] = 1;
    const auto pair = numbers(1100, [](int i) {
        if (i >= 800)
            return 0.0;
        if (i < 400)
            return -50.0;
        return i - 400 < 200 ? -70.0 : -40.0;
    });
    answers[BalanceSpectra] = pair;
    answers[WidthSpectra] = pair;

    set(EqParam::analyzerStereoMode, 2.0); // balance
    frames(3);
    for (int l : { 0, 1, 2 })
        ASSERT_TRUE(layer(l).isVisible()) << l;
    ASSERT_EQ(layer(1).values[1].size(), 400u);
    EXPECT_DOUBLE_EQ(layer(1).values[0][10], -50.0);
    EXPECT_DOUBLE_EQ(layer(1).values[1][10], -70.0);
    EXPECT_DOUBLE_EQ(layer(2).values[0][300], -40.0);
    EXPECT_DOUBLE_EQ(layer(2).values[1][300], -50.0);
    EXPECT_DOUBLE_EQ(layer(0).values[0][10], -70.0);
    EXPECT_FALSE(layer(0).hasSeries1);

    set(EqParam::analyzerStereoMode, 1.0); // width
    frames(3);
    EXPECT_DOUBLE_EQ(layer(1).values[1][10], -64.0); // sides -70 dB raised by 6
    EXPECT_DOUBLE_EQ(layer(2).values[1][10], -50.0);
    EXPECT_DOUBLE_EQ(layer(1).values[1][300], -50.0);
    EXPECT_DOUBLE_EQ(layer(2).values[1][300], -34.0);
    EXPECT_DOUBLE_EQ(layer(0).values[0][300], -50.0);
}

// A parameter changed elsewhere moves its control in the next frame, without the control
// writing it back (no undo entry, no change of value, no slider notification).
TEST_F(RefreshTest, ControlsFollowParametersWithoutWritingBack)
{
    auto& e = editor();
    e.timerTick();

    struct CountingListener : juce::Slider::Listener
    {
        void sliderValueChanged(juce::Slider*) override { ++calls; }
        int calls = 0;
    } listener;
    e.bandGainSlider[0].addListener(&listener);
    const int undoBefore = f.processor->getParamController().getHistoryTexts().undoCount;

    set(EqParam::bandIndex(1, EqParam::bandGain), 6.0);
    set(EqParam::bandIndex(2, EqParam::bandOn), 0.0);
    set(EqParam::bandIndex(3, EqParam::bandShape), 1.0);
    set(EqParam::bandIndex(1, EqParam::bandStereoWidth),
        param(EqParam::bandIndex(1, EqParam::bandStereoWidth)).getMax());
    set(EqParam::highPassOn, 1.0); // "On (Phi)" shows as on
    set(EqParam::outBalanceParam, param(EqParam::outBalanceParam).getMin());
    set(EqParam::bypassParam, 1.0);
    e.timerTick();

    EXPECT_NEAR(e.bandGainSlider[0].getValue(), param(EqParam::bandIndex(1, EqParam::bandGain)).getNormalisedValue(),
                1e-6);
    EXPECT_FALSE(e.bandOnButton[1].getToggleState());
    EXPECT_TRUE(e.bandShelfButton[2].getToggleState());
    EXPECT_FALSE(e.bandBellButton[2].getToggleState());
    EXPECT_NEAR(e.bandStereoPad[0].y, param(EqParam::bandIndex(1, EqParam::bandStereoWidth)).getNormalisedValue(),
                1e-6);
    EXPECT_TRUE(e.hpOnButton.getToggleState());
    EXPECT_NEAR(e.outputStereoPad.x, param(EqParam::outBalanceParam).getNormalisedValue(), 1e-6);
    EXPECT_TRUE(e.bypassButton.getToggleState());
    EXPECT_TRUE(e.display.bypassFlag);
    EXPECT_TRUE(e.display.plotLayers[3].dimmed);

    EXPECT_EQ(listener.calls, 0);
    EXPECT_EQ(f.processor->getParamController().getHistoryTexts().undoCount, undoBefore);
    EXPECT_DOUBLE_EQ(param(EqParam::bandIndex(1, EqParam::bandGain)).getValue(), 6.0);
    e.bandGainSlider[0].removeListener(&listener);
}

// The quality button names the quality and marks mixed phase where it acts.
TEST_F(RefreshTest, QualityTextMarksMixedPhase)
{
    const struct
    {
        double quality, mixed;
        const char* text;
    } cases[] = { { 1, 2, "Insane*" }, { 0, 1, "Precise*" }, { 0, 0, "Precise" }, { 2, 2, "Eco" }, { 3, 3, "Live" } };
    for (const auto& c : cases)
    {
        set(EqParam::qualityParam, c.quality);
        set(EqParam::mixedPhaseParam, c.mixed);
        frames(2); // a changed quality leaves the mixed-phase flag to the next frame
        EXPECT_EQ(editor().qualityButton.getButtonText(), juce::String(c.text));
        EXPECT_FALSE(editor().qualityButton.getToggleState());
    }
    // Mixed phase alone changes the text too.
    set(EqParam::qualityParam, 1.0);
    set(EqParam::mixedPhaseParam, 0.0);
    frames(2);
    set(EqParam::mixedPhaseParam, 1.0);
    editor().timerTick();
    EXPECT_EQ(editor().qualityButton.getButtonText(), juce::String("Insane*"));
}

// The analyser scale sets the background's floor and the ranges of the analyser, reference and
// learned-input layers.
TEST_F(RefreshTest, AnalyserScaleSetsFloorAndRanges)
{
    editor().timerTick();
    const float curveRange = layer(3).yMax - layer(3).yMin;
    for (const auto& [choice, floorDb] : { std::pair<double, double>{ 1, -96.0 }, { 0, -48.0 } })
    {
        set(EqParam::analyzerScaleParam, choice);
        editor().timerTick();
        EXPECT_DOUBLE_EQ(editor().display.background.analyzerFloor, floorDb);
        for (int l : { 0, 1, 2, 7, 8 })
        {
            EXPECT_FLOAT_EQ(layer(l).yMin, (float) floorDb) << l;
            EXPECT_FLOAT_EQ(layer(l).yMax, (float) -floorDb) << l;
        }
        // The EQ curves keep their own scale.
        EXPECT_FLOAT_EQ(layer(3).yMax - layer(3).yMin, curveRange);
    }
}

// The saturation and exciter sections share their place: the parameter picks the one shown.
TEST_F(RefreshTest, NonlinearityPicksTheSectionShown)
{
    auto& e = editor();
    for (double exciters : { 1.0, 0.0, 1.0 })
    {
        set(EqParam::newNonlinearity, exciters);
        e.timerTick();
        for (juce::Component* c : std::initializer_list<juce::Component*>{ &e.lfSatButton, &e.hfSatButton,
                                                                           &e.lfSatAmountSlider, &e.hfSatAmountSlider })
            EXPECT_EQ(c->isVisible(), exciters == 0.0) << c->getName();
        for (juce::Component* c : std::initializer_list<juce::Component*>{
                 &e.lfExciterButton, &e.hfExciterButton, &e.lfExciterAmountSlider, &e.hfExciterAmountSlider,
                 &e.lfExciterFreqSlider, &e.hfExciterFreqSlider })
            EXPECT_EQ(c->isVisible(), exciters != 0.0) << c->getName();
    }
}

// The smart operations reference curve is drawn while asked for and a reference exists, redrawn
// when the panel says it changed, hidden when switched off.
TEST_F(RefreshTest, ReferenceCurveFollowsThePanel)
{
    auto& e = editor();
    f.processor->getLearnController().setPinkNoiseReference();
    e.smartActionPanel.showReferenceOnMainDisplay = true;
    e.smartActionPanel.referenceCurveChanged = true;
    e.timerTick();
    EXPECT_TRUE(layer(7).isVisible());
    EXPECT_FALSE(e.smartActionPanel.referenceCurveChanged);
    ASSERT_EQ(layer(7).values[0].size(), 50u);
    double expected[50];
    f.processor->getLearnController().getReferenceCurve(expected);
    EXPECT_DOUBLE_EQ(layer(7).values[0][20], expected[20]);

    e.smartActionPanel.showReferenceOnMainDisplay = false;
    e.timerTick();
    EXPECT_FALSE(layer(7).isVisible());
}

// With a reference and a learned input, the display shows the learned input with the current
// equaliser applied: the audio side's 50-point curve (longer answers cut) added to it.
TEST_F(RefreshTest, LearnedInputWithTheEqualiser)
{
    auto& e = editor();
    auto& learn = f.processor->getLearnController();
    orv::LearnCurve learned;
    for (int k = 0; k < orv::LearnCurve::kPoints; ++k)
        learned[k] = { -18.0 - k * 0.1, -18.0, -18.0, -28.0, 0 };
    answers[orv::DataRequest::LearnedCurve] = orv::LearnCurveVar::curveToVar(learned);
    learn.startLearning(true);
    learn.stopLearning();
    ASSERT_TRUE(learn.hasLearnedInput());
    ASSERT_FALSE(learn.isInputTooLow());
    learn.setPinkNoiseReference();
    learn.getLearnedInputCurve(e.learnedInputCurve.data());
    e.smartActionPanel.showReferenceOnMainDisplay = true;
    answers[orv::DataRequest::EqCurve] = numbers(80, [](int i) { return i < 50 ? 3.0 : 500.0; });

    frames();
    EXPECT_TRUE(data().isRequested(orv::DataRequest::EqCurve));
    ASSERT_TRUE(layer(8).isVisible());
    ASSERT_EQ(layer(8).values[0].size(), 50u);
    for (int k : { 0, 25, 49 })
        EXPECT_DOUBLE_EQ(layer(8).values[0][(size_t) k], e.learnedInputCurve[(size_t) k] + 3.0) << k;

    // While the panel is open its own plots show the curves; the display's layer steps aside.
    *f.processor->getEditorViewByte() = 1;
    e.timerTick();
    EXPECT_FALSE(layer(8).isVisible());
}

// The learned input is drawn against the reference, so it leaves the display with it: when the
// curve is switched off, when the reference is cleared, and it comes back learned afresh.
TEST_F(RefreshTest, LearnedInputGoesWithTheReferenceCurve)
{
    auto& e = editor();
    auto& learn = f.processor->getLearnController();
    const auto learnFlat = [&](double level) {
        orv::LearnCurve learned;
        for (int k = 0; k < orv::LearnCurve::kPoints; ++k)
            learned[k] = { level, level, level, level - 10.0, 0 };
        answers[orv::DataRequest::LearnedCurve] = orv::LearnCurveVar::curveToVar(learned);
        learn.startLearning(true);
        learn.stopLearning();
        ASSERT_TRUE(learn.hasLearnedInput());
        ASSERT_FALSE(learn.isInputTooLow());
    };
    learnFlat(-18.0);
    learn.setPinkNoiseReference();
    answers[orv::DataRequest::EqCurve] = numbers(50, [](int) { return 3.0; });
    e.menuItemChosen(orv::OrvanelTessalyMAudioProcessorEditor::kMenuReferenceCurve);
    ASSERT_TRUE(e.smartActionPanel.showReferenceOnMainDisplay);
    frames();
    ASSERT_TRUE(layer(7).isVisible());
    ASSERT_TRUE(layer(8).isVisible());
    EXPECT_DOUBLE_EQ(layer(8).values[0][10], -15.0);

    // Switched off: both leave at once and stay away.
    e.menuItemChosen(orv::OrvanelTessalyMAudioProcessorEditor::kMenuReferenceCurve);
    EXPECT_FALSE(layer(7).isVisible());
    EXPECT_FALSE(layer(8).isVisible());
    frames();
    EXPECT_FALSE(layer(8).isVisible());
    EXPECT_FALSE(data().isRequested(orv::DataRequest::EqCurve)) << "nothing asked for a hidden curve";

    e.menuItemChosen(orv::OrvanelTessalyMAudioProcessorEditor::kMenuReferenceCurve);
    frames();
    EXPECT_TRUE(layer(8).isVisible());

    // The reference cleared: both go with the next frame.
    learn.clearReference();
    e.timerTick();
    EXPECT_FALSE(layer(7).isVisible());
    EXPECT_FALSE(layer(8).isVisible());

    // Learned again while off the display, then a reference again: the new input is shown, not
    // the one copied before.
    learnFlat(-30.0);
    learn.setPinkNoiseReference();
    e.smartActionPanel.referenceCurveChanged = true;
    frames();
    EXPECT_TRUE(layer(7).isVisible());
    ASSERT_TRUE(layer(8).isVisible());
    EXPECT_DOUBLE_EQ(layer(8).values[0][10], -27.0);
}

// Header controls the test reads through the base's members.
struct HeaderAccess : orv::OrvanelEditor
{
    using orv::OrvanelEditor::copyAToBButton;
    using orv::OrvanelEditor::presetBox;
    using orv::OrvanelEditor::presetUpButton;
    using orv::OrvanelEditor::stateAButton;
    using orv::OrvanelEditor::undoButton;
};

// The frame that sees the smart operations flag raised shows the panel over a darkened window,
// keeps the header's preset and history controls off and resizes the window; closing is the
// panel's callback's work, and the next frame resizes back.
TEST_F(RefreshTest, SmartOpsFlagOpensThePanelLook)
{
    auto& e = editor();
    set(EqParam::showFreqMagnitudeParam, 0.0);
    e.timerTick();
    EXPECT_FALSE(e.display.isVisible());
    const int closedWidth = e.getWidth();

    *f.processor->getEditorViewByte() = 1;
    e.timerTick();
    EXPECT_TRUE(e.lastSmartOpsOpen);
    EXPECT_TRUE(e.smartActionPanel.isVisible());
    EXPECT_TRUE(e.darknessLayer.isVisible());
    EXPECT_TRUE(e.editorLabels.dimmed);
    EXPECT_TRUE(e.display.isVisible()); // the panel works on the curves even with the display off
    EXPECT_TRUE(data().isRequested(DisplayEqResponse));
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{ &e.smartOpsButton, &e.displayButton, &e.flatButton })
        EXPECT_FALSE(c->isEnabled());
    for (auto member : { &HeaderAccess::undoButton, &HeaderAccess::copyAToBButton, &HeaderAccess::stateAButton,
                         &HeaderAccess::presetUpButton })
        EXPECT_FALSE((e.*member).isEnabled());
    EXPECT_FALSE((e.*(&HeaderAccess::presetBox)).isEnabled());
    EXPECT_FALSE(layer(8).isVisible());
    EXPECT_GT(e.getWidth(), closedWidth);

    // Another frame keeps the header off, though the base refreshes its states every frame.
    e.timerTick();
    EXPECT_FALSE((e.*(&HeaderAccess::copyAToBButton)).isEnabled());

    *f.processor->getEditorViewByte() = 0;
    e.timerTick();
    EXPECT_FALSE(e.lastSmartOpsOpen);
    EXPECT_TRUE(e.smartOpsButton.isEnabled());
    EXPECT_FALSE(e.display.isVisible());
    EXPECT_EQ(e.getWidth(), closedWidth);
}
// Picked from the box and left untouched, no factory preset reads as edited: neither the mark nor
// "Reset to Original State", which takes back only what a preset sets (the magnitude display,
// left as it is by a pick, is no edit). An edit shows both, and the mark is a word that cannot be
// taken for the star the Quality button beside it shows while mixed phase is on.
TEST_F(RefreshTest, AnUntouchedFactoryPresetOffersNoResetAndItsMarkIsNoStar)
{
    auto& e = editor();
    auto& box = e.*(&HeaderAccess::presetBox);
    auto& manager = f.processor->getParamManager();
    auto& controller = f.processor->getParamController();
    const int factory = manager.factoryPresetCount;
    ASSERT_GE(factory, 2);
    auto resetOffered = [&box] {
        const auto menu = box.createManagementMenu();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().itemID == orv::PresetComboBox::resetToOriginal)
                return it.getItem().isEnabled;
        ADD_FAILURE() << "no reset item";
        return false;
    };
    set(EqParam::showFreqMagnitudeParam, 0.0);
    frames();

    int offered = 0, marked = 0, wholeRecordDiffers = 0;
    for (int slot = factory - 1; slot >= 0; --slot)
    {
        box.setSelectedId(slot + 1, juce::sendNotificationSync);
        frames();
        ASSERT_EQ(manager.currentPreset, slot);
        const auto name = controller.getPresetName(slot);
        const bool offeredHere = resetOffered();
        offered += offeredHere ? 1 : 0;
        marked += box.getText() != name ? 1 : 0;
        wholeRecordDiffers += controller.presetModified.load() ? 1 : 0;
        EXPECT_FALSE(offeredHere) << name;
        EXPECT_EQ(box.getText(), name);
    }
    std::cout << "[preset box] factory presets picked untouched: reset offered " << offered << " of " << factory
              << ", marked " << marked << "; differing from their whole record (the magnitude display counted) "
              << wholeRecordDiffers << std::endl;

    const int slot = factory > 3 ? 3 : 1;
    const auto name = controller.getPresetName(slot);
    box.setSelectedId(slot + 1, juce::sendNotificationSync);
    set(EqParam::bandIndex(2, EqParam::bandGain), 4.25);
    set(EqParam::qualityParam, 1.0);
    set(EqParam::mixedPhaseParam, 2.0);
    frames();
    EXPECT_TRUE(resetOffered());
    EXPECT_EQ(e.qualityButton.getButtonText(), juce::String("Insane*"));
    EXPECT_TRUE(box.getText().startsWith(name + " ")) << box.getText();
    EXPECT_FALSE(box.getText().containsChar('*')) << box.getText();

    controller.revertToOriginalState();
    frames();
    EXPECT_FALSE(resetOffered());
    EXPECT_EQ(box.getText(), name);
}
} // namespace
