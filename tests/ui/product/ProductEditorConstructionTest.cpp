/*
 * Opens the product editor on a recording processor and checks what its constructor sets up. This
 * covers the response grid and requests it sends, and the frequency arrays it copies from the
 * answers. It also covers each combo's choices and ids, the binding and registration order of
 * every slider, and which component parents which, along with button texts and toggling. A further
 * case shows the window re-entering smart operations when the editor view byte is set.
 * copyReplyDoubles is also exercised directly on the processor for capacity, non-numeric elements
 * and non-array answers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "params/EqualiserParameters.h"
#include "ui/product/ProductEditorFixture.h"

namespace
{
namespace DataCommand = orv::DataCommand;
namespace DataRequest = orv::DataRequest;
namespace EqParam = orv::EqParam;

// Reads entries by index up to getNumItems, which in JUCE counts selectable items only, so
// separators never appear in the result.
juce::StringArray itemTexts(const juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add(box.getItemText(i));
    return texts;
}

// Ids are read in display order, so a combo whose ids are not ascending shows up as such.
juce::Array<int> itemIds(const juce::ComboBox& box)
{
    juce::Array<int> ids;
    for (int i = 0; i < box.getNumItems(); ++i)
        ids.add(box.getItemId(i));
    return ids;
}

// Element i holds first + i; with first = 1.0 the value at position i is i + 1, so the last value
// copied reveals how many were copied.
juce::var arrayOf(int n, double first)
{
    juce::Array<juce::var> a;
    for (int i = 0; i < n; ++i)
        a.add(first + i);
    return a;
}
} // namespace

// The window tells the audio side its response grid (40 points a decade from 10 Hz), fetches the
// analyser's and the learn curves' frequencies once, then asks for a fresh EQ response.
TEST(ProductEditorConstruction, SendsTheResponseGridAndFetchesTheFixedFrequencies)
{
    orvtest::ProductEditorFixture f;
    // Clears anything recorded while the fixture prepared the processor, so the checks below see
    // only the constructor's traffic.
    f.processor->requests.clear();
    f.processor->commands.clear();
    auto& editor = f.openEditor();

    ASSERT_GE(f.processor->commands.size(), 2u);
    const auto& first = f.processor->commands.front();
    EXPECT_EQ(first.first, DataCommand::SetResponseFrequencies);
    const auto* grid = first.second.getArray();
    ASSERT_NE(grid, nullptr);
    // 147 points at 40 per decade from 10 Hz end at 10 * 10^(146/40) = 10^4.65, about 44668 Hz,
    // the last value checked below.
    ASSERT_EQ(grid->size(), 147);
    // Decades fall on every fortieth point.
    for (const auto& [k, hz] : std::vector<std::pair<int, double>>{
             { 0, 10.0 }, { 40, 100.0 }, { 80, 1000.0 }, { 120, 10000.0 }, { 146, 44668.359 } })
        EXPECT_NEAR(double((*grid)[k]), hz, hz * 1e-6) << "point " << k;
    // Each neighbour ratio must equal 10^(1/40), about 1.0593, which rules out gaps, repeats or a
    // linear stretch anywhere in the grid.
    for (int k = 1; k < grid->size(); ++k)
        EXPECT_NEAR(double((*grid)[k]) / double((*grid)[k - 1]), std::pow(10.0, 1.0 / 40.0), 1e-12);

    // Exactly one response request: a second would mean the constructor asked twice.
    EXPECT_EQ(f.processor->countCommands(DataCommand::RequestDisplayEqResponse), 1);
    EXPECT_EQ(f.processor->countCommands(DataCommand::RequestEqCurve), 0); // panel closed

    ASSERT_GE(f.processor->requests.size(), 2u);
    // The analyser frequencies are requested before the curve frequencies.
    EXPECT_EQ(f.processor->requests[0], DataRequest::DisplayFrequencies);
    EXPECT_EQ(f.processor->requests[1], DataRequest::CurveFrequencies);

    // The copies hold what the audio side answered.
    const juce::var analyser =
        f.processor->OrvanelTessalyMAudioProcessor::handleRequest(DataRequest::DisplayFrequencies);
    const juce::var curve = f.processor->OrvanelTessalyMAudioProcessor::handleRequest(DataRequest::CurveFrequencies);
    // These sizes match the editor's arrays, as the next test shows through back() values of 400
    // and 50.
    ASSERT_EQ(analyser.size(), 400);
    ASSERT_EQ(curve.size(), 50);
    // First, middle and last elements are spot-checked rather than every element.
    for (int i : { 0, 199, 399 })
        EXPECT_DOUBLE_EQ(editor.analyzerFrequencies[(size_t) i], double(analyser[i]));
    for (int i : { 0, 25, 49 })
        EXPECT_DOUBLE_EQ(editor.curveFrequencies[(size_t) i], double(curve[i]));
}

// Answers longer than the window's arrays are cut at their sizes; with no answer the arrays
// stay zero instead of holding whatever the memory held.
TEST(ProductEditorConstruction, FrequencyCopiesAreBoundedAndStartZeroed)
{
    {
        orvtest::ProductEditorFixture f;
        f.processor->answerOverride = [](int id, juce::var& answer) {
            if (id == DataRequest::DisplayFrequencies)
                answer = arrayOf(1000, 1.0);
            else if (id == DataRequest::CurveFrequencies)
                answer = arrayOf(300, 1.0);
            else
                return false;
            return true;
        };
        auto& editor = f.openEditor();
        // Since element i of the answer is i + 1, a last value of 400 means exactly the first 400
        // of 1000 values were copied; likewise 50 of 300 for the curve.
        EXPECT_EQ(editor.analyzerFrequencies.back(), 400.0);
        EXPECT_EQ(editor.curveFrequencies.back(), 50.0);
        // The members after the arrays are intact.
        EXPECT_EQ(editor.displayVisibilityChanged, false);
    }
    {
        orvtest::ProductEditorFixture f;
        f.processor->answerOverride = [](int id, juce::var& answer) {
            if (id != DataRequest::DisplayFrequencies && id != DataRequest::CurveFrequencies)
                return false;
            // An empty var stands for no answer, so the arrays must keep their zero start.
            answer = juce::var(); // no answer
            return true;
        };
        auto& editor = f.openEditor();
        for (double v : editor.analyzerFrequencies)
            ASSERT_EQ(v, 0.0);
        for (double v : editor.curveFrequencies)
            ASSERT_EQ(v, 0.0);
    }
}

// The shared copy: at most the capacity, elements past a short answer untouched, non-numbers as
// zero, and no copy at all from an answer that is no array.
TEST(ProductEditorConstruction, CopyReplyDoublesHonoursTheCapacity)
{
    // Both the id and the answer are replaced here, so every other request still reaches the
    // processor unchanged.
    orvtest::ProductEditorFixture f;
    auto& p = *f.processor;
    juce::var answer;
    // The answer is captured by reference, so each later assignment changes the reply without
    // reinstalling the override.
    p.answerOverride = [&answer](int id, juce::var& a) {
        if (id != DataRequest::LiveCurve)
            return false;
        a = answer;
        return true;
    };

    std::array<double, 8> out{};
    // Starts at -1 so each later count check shows a value the copy actually wrote.
    int count = -1;

    answer = arrayOf(20, 1.0);
    // Fills with -7 so any slot the copy does not write keeps a value distinct from every copied
    // one.
    out.fill(-7.0);
    // Each case requests again after changing answer, so the copy works from the new reply.
    ASSERT_TRUE(p.request(DataRequest::LiveCurve));
    EXPECT_TRUE(p.copyReplyDoubles(DataRequest::LiveCurve, out.data(), 5, &count));
    // Twenty values offered, capacity 5: the count is 5 and out[4] holds the fifth value, 5.0.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(out[4], 5.0);
    EXPECT_EQ(out[5], -7.0); // past the capacity: untouched

    juce::Array<juce::var> mixed{ juce::var(2.5), juce::var("text"), juce::var(3) };
    answer = mixed;
    out.fill(-7.0);
    ASSERT_TRUE(p.request(DataRequest::LiveCurve));
    EXPECT_TRUE(p.copyReplyDoubles(DataRequest::LiveCurve, out.data(), (int) out.size(), &count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(out[0], 2.5);
    // The string element is copied as 0.0 rather than skipped, so later elements keep their
    // positions.
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 3.0);
    // Only three elements arrived despite a capacity of 8, so out[3] still holds the sentinel.
    EXPECT_EQ(out[3], -7.0);

    answer = juce::var(42.0);
    out.fill(-7.0);
    ASSERT_TRUE(p.request(DataRequest::LiveCurve));
    // A scalar answer gives false and leaves the buffer untouched, as out[0] shows.
    EXPECT_FALSE(p.copyReplyDoubles(DataRequest::LiveCurve, out.data(), (int) out.size(), &count));
    EXPECT_EQ(out[0], -7.0);
    // Ids -1 and 99 both give false; the count argument is left out here.
    EXPECT_FALSE(p.copyReplyDoubles(-1, out.data(), (int) out.size()));
    EXPECT_FALSE(p.copyReplyDoubles(99, out.data(), (int) out.size()));
}

// Every combo lists its parameter's choices with id = value + 1; the channel mode puts the
// everyday modes first; the analyser combos shout; alt-click targets per combo.
TEST(ProductEditorConstruction, CombosListTheirChoices)
{
    orvtest::ProductEditorFixture f;
    auto& e = f.openEditor();

    struct Case
    {
        const char* name;
        orv::ComboSlider& combo;
        juce::StringArray texts;
        juce::Array<int> ids;
        // A position in the item list, not an id: 2 in the Q list is "Normal", 0 in the channel
        // list is "Mono".
        int defaultItemIndex;
    };
    const juce::StringArray qs{ "Steep II", "Steep I", "Normal", "Shallow I", "Shallow II" };
    std::vector<Case> cases{
        { "bandQ1", e.bandQCombo[0], qs, { 1, 2, 3, 4, 5 }, 2 },
        { "bandQ6", e.bandQCombo[5], qs, { 1, 2, 3, 4, 5 }, 2 },
        { "hpSlope", e.hpSlopeCombo, { "6dB/oct", "12dB/oct", "18dB/oct", "24dB/oct" }, { 1, 2, 3, 4 }, 1 },
        { "lpSlope", e.lpSlopeCombo, { "6dB/oct", "12dB/oct", "18dB/oct", "24dB/oct" }, { 1, 2, 3, 4 }, 1 },
        { "centerType", e.centerFilterTypeCombo, { "Brightness", "Hardness", "EL Curve" }, { 1, 2, 3 }, 1 },
        { "channelMode",
          e.channelModeCombo,
          { "Mono", "Stereo", "SumDiff", "Sum", "Diff", "Left", "Right" },
          { 1, 2, 7, 3, 4, 5, 6 },
          0 },
        { "analyzerSource", e.analyzerSourceCombo, { "OFF", "IN", "OUT" }, { 1, 2, 3 }, 0 },
        { "analyzerStereo", e.analyzerStereoCombo, { "OFF", "WID.", "BAL." }, { 1, 2, 3 }, 0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(itemTexts(c.combo), c.texts);
        EXPECT_EQ(itemIds(c.combo), c.ids);
        EXPECT_EQ(c.combo.defaultItemIndex, c.defaultItemIndex);
        // Keyboard focus is off both by flag and on mouse click.
        EXPECT_FALSE(c.combo.getWantsKeyboardFocus());
        EXPECT_FALSE(c.combo.getMouseClickGrabsKeyboardFocus());
        EXPECT_EQ(c.combo.getJustificationType().getFlags(), juce::Justification::centred);
    }
    // The channel modes' separator sits after "SumDiff".
    juce::PopupMenu::MenuItemIterator it(*e.channelModeCombo.getRootMenu());
    juce::StringArray walk;
    while (it.next())
        walk.add(it.getItem().isSeparator ? "-" : it.getItem().text);
    EXPECT_EQ(walk, juce::StringArray({ "Mono", "Stereo", "SumDiff", "-", "Sum", "Diff", "Left", "Right" }));
}

// Only the band gains and the centre amount are knobs with a ruler, marked at the declared
// default; the frame's slider list holds the window's 38 sliders in construction order, then
// the panel's three.
TEST(ProductEditorConstruction, SlidersAreBoundAndRegisteredInOrder)
{
    orvtest::ProductEditorFixture f;
    auto& e = f.openEditor();

    std::vector<std::pair<orv::BetterSlider*, int>> expected;
    // Per band: gain, frequency, width, balance, so the band sliders fill positions 0 to 23.
    for (int b = 1; b <= 6; ++b)
    {
        const auto i = (size_t) (b - 1);
        expected.push_back({ &e.bandGainSlider[i], EqParam::bandIndex(b, EqParam::bandGain) });
        expected.push_back({ &e.bandFreqSlider[i], EqParam::bandIndex(b, EqParam::bandFreq) });
        expected.push_back({ &e.bandWidthSlider[i], EqParam::bandIndex(b, EqParam::bandStereoWidth) });
        expected.push_back({ &e.bandBalanceSlider[i], EqParam::bandIndex(b, EqParam::bandStereoBalance) });
    }
    expected.insert(expected.end(), { { &e.hpFreqSlider, EqParam::hpFreqParam },
                                      { &e.ellipticalFreqSlider, EqParam::lfEllipticalFreq },
                                      { &e.lpFreqSlider, EqParam::lowPassFreq },
                                      { &e.centerFilterAmountSlider, EqParam::centerFilterAmount },
                                      { &e.lfSatAmountSlider, EqParam::nonlinearityLowAmount },
                                      { &e.lfExciterAmountSlider, EqParam::lfExciterAmount },
                                      { &e.lfExciterFreqSlider, EqParam::lfExciterFreq },
                                      { &e.hfSatAmountSlider, EqParam::nonlinearityHighAmount },
                                      { &e.hfExciterAmountSlider, EqParam::hfExciterAmount },
                                      { &e.hfExciterFreqSlider, EqParam::hfExciterFreq },
                                      { &e.outGainSlider, EqParam::outGainParam },
                                      { &e.outWidthSlider, EqParam::outWidthParam },
                                      { &e.outBalanceSlider, EqParam::outBalanceParam },
                                      { &e.eqRangeSlider, EqParam::eqRange } });
    // 6 bands times 4 sliders plus 14 others gives 38.
    ASSERT_EQ(expected.size(), 38u);

    const auto& list = e.registeredSliders();
    // The 38 window sliders plus the panel's three make 41.
    ASSERT_EQ(list.size(), 41);
    auto& manager = f.processor->getParamManager();
    for (size_t k = 0; k < expected.size(); ++k)
    {
        auto* slider = expected[k].first;
        SCOPED_TRACE(slider->getName());
        EXPECT_EQ(list[(int) k], slider);
        EXPECT_EQ(slider->parameterIndex, expected[k].second);
        // The slider must point at the manager's own parameter object, not at another one with the
        // same index.
        EXPECT_EQ(slider->parameter, &manager.getParameter(expected[k].second));
        EXPECT_EQ(slider->getParentComponent(), &e.contentComponent);

        // A slider counts as a knob if it is the centre amount or any band gain; band gains are
        // matched by address.
        const bool knob = slider == &e.centerFilterAmountSlider
                          || std::find_if(e.bandGainSlider.begin(), e.bandGainSlider.end(), [slider](auto& s) {
                                 return &s == slider;
                             }) != e.bandGainSlider.end();
        EXPECT_EQ(slider->getSliderStyle(), knob ? juce::Slider::RotaryVerticalDrag : juce::Slider::LinearBarVertical);
        EXPECT_EQ(slider->ruler.isVisible() && slider->ruler.getParentComponent() == slider, knob);
        if (knob)
        {
            const auto& param = manager.getParameter(expected[k].second);
            // The centre amount ruler expects 46 divisions and every band gain ruler 42.
            EXPECT_EQ(slider->ruler.divisions, slider == &e.centerFilterAmountSlider ? 46 : 42);
            EXPECT_EQ(slider->ruler.colourMode, 0);
            // The mark is the declared default passed through the parameter's own normalisation,
            // so it tracks that parameter's range and skew.
            EXPECT_FLOAT_EQ(slider->ruler.defaultMark, param.valueToNormalised(param.getDeclaredDefault()));
        }
    }
    EXPECT_EQ(list[38], &e.smartActionPanel.fromSlider);
    EXPECT_EQ(list[39], &e.smartActionPanel.toSlider);
    EXPECT_EQ(list[40], &e.smartActionPanel.amountSlider);
}

// Who sits where: the window's header controls are the editor's own children, the rest lives in
// the content; exciter buttons, panel and darkness start hidden; texts and button behaviour.
TEST(ProductEditorConstruction, ButtonsAndParents)
{
    orvtest::ProductEditorFixture f;
    auto& e = f.openEditor();

    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &e.eqGainButton, &e.bypassButton, &e.channelModeCombo, &e.qualityButton, &e.displayButton,
             &e.smartOpsButton, &e.flatButton, &e.contentComponent, &e.darknessLayer, &e.smartActionPanel })
        EXPECT_EQ(c->getParentComponent(), &e) << c->getName();
    // Later children lie on top: the panel above the darkness above the content.
    EXPECT_LT(e.getIndexOfChildComponent(&e.contentComponent), e.getIndexOfChildComponent(&e.darknessLayer));
    EXPECT_LT(e.getIndexOfChildComponent(&e.darknessLayer), e.getIndexOfChildComponent(&e.smartActionPanel));
    // Index 0 puts the labels beneath every other child of the content.
    EXPECT_EQ(e.contentComponent.getIndexOfChildComponent(&e.editorLabels), 0);
    // Seeded opposite to the expected results so the checks cannot pass with the values left
    // unwritten.
    bool selfClicks = true, childClicks = false;
    e.contentComponent.getInterceptsMouseClicks(selfClicks, childClicks);
    EXPECT_FALSE(selfClicks);
    EXPECT_TRUE(childClicks);

    // Both exciter buttons start hidden even though their parameters can be on.
    EXPECT_FALSE(e.lfExciterButton.isVisible());
    EXPECT_FALSE(e.hfExciterButton.isVisible());
    EXPECT_FALSE(e.darknessLayer.isVisible());
    EXPECT_FALSE(e.smartActionPanel.isVisible());
    EXPECT_TRUE(e.display.isVisible());
    EXPECT_EQ(e.display.getParentComponent(), &e.contentComponent);

    struct Case
    {
        juce::Button& button;
        const char* text;
        bool toggles;
    };
    std::vector<Case> cases{
        { e.bandOnButton[0], "ON", true },        { e.hpOnButton, "ON", true },
        { e.ellipticalButton, "LF MONO", true },  { e.lpOnButton, "ON", true },
        { e.centerFilterOnButton, "ON", true },   { e.lfSatButton, "LF SAT", true },
        { e.lfExciterButton, "LF EXCITE", true }, { e.hfSatButton, "HF SAT", true },
        { e.hfExciterButton, "HF EXCITE", true }, { e.eqGainButton, "EQ GAIN", true },
        { e.bypassButton, "BYPASS", true },       { e.displayButton, "Display", true },
        { e.qualityButton, "Quality", false },    { e.smartOpsButton, "Smart Ops", false },
        { e.flatButton, "Flat", false },          { e.bandBellButton[3], "", true },
        { e.bandShelfButton[3], "", true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.button.getButtonText(), juce::String(c.text));
        EXPECT_EQ(c.button.getClickingTogglesState(), c.toggles);
        // The push buttons keep the keyboard focus the framework gives them; nothing else takes it.
        EXPECT_EQ(c.button.getWantsKeyboardFocus(), ! c.toggles);
    }

    for (const auto* label : { &e.analyzerSourceLabel, &e.analyzerStereoLabel })
    {
        // The colour is compared as one packed ARGB value.
        EXPECT_EQ(label->findColour(juce::Label::textColourId).getARGB(), 0xff4e8dc2u);
        EXPECT_EQ(label->getParentComponent(), &e.contentComponent);
    }
    EXPECT_EQ(e.analyzerSourceLabel.getText(), "FFT");
    EXPECT_EQ(e.analyzerStereoLabel.getText(), "L&R");

    // The analyser layers share one +-48 dB scale from 10 Hz.
    for (int layer : { 0, 1, 2, 7, 8 })
    {
        EXPECT_EQ(e.display.plotLayers[layer].yMin, -48.0f) << layer;
        EXPECT_EQ(e.display.plotLayers[layer].yMax, 48.0f) << layer;
        EXPECT_EQ(e.display.plotLayers[layer].xMin, 10.0f) << layer;
        EXPECT_FLOAT_EQ(e.display.plotLayers[layer].lnXMax, std::log(44000.0f)) << layer;
    }
    // The background's analyser floor matches the layers' lower bound of -48.
    EXPECT_EQ(e.display.background.analyzerFloor, -48.0);
}

// A window opened while the panel is recorded as open takes up its working state again: the
// opening state captured, undo recording off, a fresh EQ curve asked for. Closed: none of it.
TEST(ProductEditorConstruction, ReentersSmartOperationsWhenTheFlagIsSet)
{
    for (const bool open : { false, true })
    {
        SCOPED_TRACE(open ? "open" : "closed");
        // A fresh fixture per pass keeps one state's commands and undo setting out of the other
        // pass.
        orvtest::ProductEditorFixture f;
        // Set before the window opens, so the panel's opening state must have been captured during
        // construction to hold 4.5.
        producttest::setValue(*f.processor, EqParam::bandIndex(2, EqParam::bandGain), 4.5);
        *f.processor->getEditorViewByte() = open ? 1 : 0;
        f.processor->commands.clear();
        auto& e = f.openEditor();

        auto& controller = f.processor->getParamController();
        EXPECT_EQ(controller.undoEnabled.load(), ! open);
        EXPECT_EQ(f.processor->countCommands(DataCommand::RequestEqCurve) > 0, open);
        EXPECT_EQ(*f.processor->getEditorViewByte(), open ? 1 : 0); // the flag is not touched
        if (open)
        {
            const auto& values = e.smartActionPanel.openingState.values;
            // Checks the size before indexing so a short state fails the test instead of reading
            // out of range.
            ASSERT_GT(values.size(), (size_t) EqParam::bandIndex(2, EqParam::bandGain));
            EXPECT_DOUBLE_EQ(values[(size_t) EqParam::bandIndex(2, EqParam::bandGain)], 4.5);
        }
        // Undo recording is switched back on at the end of the pass, whichever state the window
        // left it in.
        controller.undoEnabled = true;
    }
}
