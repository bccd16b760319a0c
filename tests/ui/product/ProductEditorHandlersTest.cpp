// The window's buttons, combo boxes and gestures on its own surface, checked by the parameter
// values and undo steps they leave behind.
#include <gtest/gtest.h>

#include <cmath>

#include "params/EqualiserParameters.h"
#include "ui/DesktopEvents.h"
#include "ui/controls/SyntheticMouse.h"
#include "ui/product/ProductEditorFixture.h"
#include "ui/product/ProductEditorHeaderAccess.h"

namespace
{
namespace EqParam = orv::EqParam;
using MK = juce::ModifierKeys;

// Fixture for the editor's handler tests. Each test opens an editor through the fixture, then
// drives it with clicks, combo selections and mouse events. It reads the results back in real
// parameter units, and reads the undo history to see how many steps a gesture left.
class ProductHandlers : public ::testing::Test
{
protected:
    // The fixture member f is built before SetUp, so the pointer is valid for the whole test body
    // and is owned by f, not by the test.
    void SetUp() override { editor = &f.openEditor(); }
    // currentModifiers is global to the framework, so an ASSERT that leaves a test between setting
    // and clearing Alt would otherwise carry the key into the next test.
    void TearDown() override { MK::currentModifiers = MK(); }

    orv::ParamController& controller() { return f.processor->getParamController(); }
    orv::Parameter& param(int index) { return f.processor->getParamManager().getParameter(index); }
    // Values come back through the normalised range in single precision: compared to 1e-4.
    double value(int index) { return std::round(param(index).getValue() * 1e4) / 1e4; }
    // Writes a real value through the parameter's own mapping to the normalised range, so tables
    // can use plain units such as 2.0 for the high-pass mode or 500.0 for a frequency.
    void set(int index, double v) { controller().setParameterNormalised(index, param(index).valueToNormalised(v)); }
    // Tests take this before a gesture and compare after it, so a gesture that writes several
    // parameters can be shown to leave exactly one step.
    int undoCount() { return controller().getHistory().getUndoCount(); }

    void showDisplay(bool shown) { f.showDisplay(shown); }

    // A click as the framework delivers it: the button toggles itself where it does, then tells
    // its listeners, with the modifier keys of the moment.
    void click(juce::Button& button, int mods = 0)
    {
        // triggerClick only posts the click, so the modifiers must still be set while the dispatch
        // loop below runs it, and are cleared only afterwards.
        MK::currentModifiers = MK(mods);
        button.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        MK::currentModifiers = MK();
    }

    // Owns the processor and the opened editor; the helpers above reach the parameter manager and
    // controller through its processor.
    orvtest::ProductEditorFixture f;
    orvtest::TestProductEditor* editor = nullptr;
};

// Band numbers are 1 to 6, matching button arrays indexed 0 to 5, so band(1, …) pairs with
// bandOnButton[0].
constexpr int band(int k, EqParam::BandOffset offset) { return EqParam::bandIndex(k, offset); }
} // namespace

// Every case sets the parameter and the button's toggle state separately before one plain click.
// This lets a button whose state disagrees with its parameter show which of the two the handler
// follows.
TEST_F(ProductHandlers, EachButtonWritesItsParameter)
{
    auto& e = *editor;
    struct Case
    {
        const char* what;
        juce::Button* button;
        int index;
        double paramBefore;
        bool buttonBefore;
        double expected;
    };
    // buttonBefore is the state before the click flips it. A plain click turning the high-pass on
    // writes 2.0, not 1.0.
    const Case cases[] = {
        { "band 1 on", &e.bandOnButton[0], band(1, EqParam::bandOn), 0.0, false, 1.0 },
        { "band 6 off", &e.bandOnButton[5], band(6, EqParam::bandOn), 1.0, true, 0.0 },
        // The shape buttons switch the shape, whatever their own state says.
        { "band 2 shelf from bell", &e.bandShelfButton[1], band(2, EqParam::bandShape), 0.0, true, 1.0 },
        { "band 5 bell from shelf", &e.bandBellButton[4], band(5, EqParam::bandShape), 1.0, true, 0.0 },
        { "band 5 shelf from shelf", &e.bandShelfButton[4], band(5, EqParam::bandShape), 1.0, false, 0.0 },
        { "high-pass on", &e.hpOnButton, EqParam::highPassOn, 0.0, false, 2.0 },
        { "high-pass off", &e.hpOnButton, EqParam::highPassOn, 1.0, true, 0.0 },
        { "LF mono", &e.ellipticalButton, EqParam::lfElliptical, 0.0, false, 1.0 },
        { "low-pass off", &e.lpOnButton, EqParam::lpBypassParam, 1.0, true, 0.0 },
        { "centre filter", &e.centerFilterOnButton, EqParam::centerFilterOn, 0.0, false, 1.0 },
        { "LF saturation", &e.lfSatButton, EqParam::nonlinearityLowOn, 0.0, false, 1.0 },
        { "HF saturation", &e.hfSatButton, EqParam::nonlinearityHighOn, 1.0, true, 0.0 },
        { "LF exciter", &e.lfExciterButton, EqParam::lfExciterOn, 0.0, false, 1.0 },
        { "HF exciter", &e.hfExciterButton, EqParam::hfExciterOn, 0.0, false, 1.0 },
        { "bypass", &e.bypassButton, EqParam::bypassParam, 0.0, false, 1.0 },
        { "EQ gain", &e.eqGainButton, EqParam::autoGainParam, 1.0, true, 0.0 },
        // The display button follows the parameter, not its own state.
        { "display shown", &e.displayButton, EqParam::showFreqMagnitudeParam, 0.0, true, 1.0 },
        { "display hidden", &e.displayButton, EqParam::showFreqMagnitudeParam, 1.0, false, 0.0 },
    };
    for (const auto& c : cases)
    {
        set(c.index, c.paramBefore);
        // Without dontSendNotification this setup would itself reach the handler and write the
        // parameter before the click being tested.
        c.button->setToggleState(c.buttonBefore, juce::dontSendNotification);
        click(*c.button);
        // value() rounds to 1e-4, which is what makes the exact EXPECT_EQ on doubles hold.
        EXPECT_EQ(value(c.index), c.expected) << c.what;
    }
    // A plain click on a saturation button leaves its partner alone.
    set(EqParam::nonlinearityLowOn, 0.0);
    set(EqParam::nonlinearityHighOn, 0.0);
    e.lfSatButton.setToggleState(false, juce::dontSendNotification);
    // Checked here because an Alt click on the same button changes both saturation parameters, as
    // the undo test below shows.
    click(e.lfSatButton);
    EXPECT_EQ(value(EqParam::nonlinearityHighOn), 0.0);
}

// With Shift and Command held, the high-pass button cycles only between the two on modes. Starting
// from 0, the clicks give 1, then 2, then 1, and never return to 0.
TEST_F(ProductHandlers, HighPassSecondModeWithShiftCommand)
{
    auto& e = *editor;
    set(EqParam::highPassOn, 0.0);
    e.hpOnButton.setToggleState(false, juce::dontSendNotification);
    const int shiftCommand = MK::shiftModifier | MK::commandModifier;
    for (const double expected : { 1.0, 2.0, 1.0 })
    {
        click(e.hpOnButton, shiftCommand);
        EXPECT_EQ(value(EqParam::highPassOn), expected);
    }
    // A plain click goes by the button's own new state again.
    const bool on = ! e.hpOnButton.getToggleState();
    click(e.hpOnButton);
    EXPECT_EQ(value(EqParam::highPassOn), on ? 2.0 : 0.0);
}

// An Alt click on a saturation or exciter button writes the same value to both partners as one
// undo step. For hfSatButton, high 0 and low 1 both become 1, and one undo brings back 0 and 1.
TEST_F(ProductHandlers, MultiParameterClicksAreOneUndoStep)
{
    auto& e = *editor;
    struct Pair
    {
        juce::Button* button;
        int first, second;
        double firstBefore, secondBefore;
        bool buttonBefore;
        double expected;
    };
    const Pair pairs[] = {
        { &e.lfSatButton, EqParam::nonlinearityLowOn, EqParam::nonlinearityHighOn, 0.0, 0.0, false, 1.0 },
        { &e.hfSatButton, EqParam::nonlinearityHighOn, EqParam::nonlinearityLowOn, 0.0, 1.0, false, 1.0 },
        { &e.hfExciterButton, EqParam::hfExciterOn, EqParam::lfExciterOn, 1.0, 0.0, true, 0.0 },
        { &e.lfExciterButton, EqParam::lfExciterOn, EqParam::hfExciterOn, 0.0, 0.0, false, 1.0 },
    };
    for (const auto& c : pairs)
    {
        set(c.first, c.firstBefore);
        set(c.second, c.secondBefore);
        c.button->setToggleState(c.buttonBefore, juce::dontSendNotification);
        // Taken after the setup writes, so only the click itself is counted.
        const int steps = undoCount();
        click(*c.button, MK::altModifier);
        EXPECT_EQ(value(c.first), c.expected);
        EXPECT_EQ(value(c.second), c.expected);
        EXPECT_EQ(undoCount(), steps + 1);
        // ASSERT stops the loop if undo fails, since the checks after it would then read the
        // clicked values, not the restored ones.
        ASSERT_TRUE(controller().undo());
        EXPECT_EQ(value(c.first), c.firstBefore);
        EXPECT_EQ(value(c.second), c.secondBefore);
    }
}

// The flat reset is reached three ways: a plain click on flat, an Alt click on bypass, and an Alt
// click on flat. Each is checked against the same dirtied state and must leave one undo step.
TEST_F(ProductHandlers, FlatResetAndCentring)
{
    auto& e = *editor;
    auto& manager = f.processor->getParamManager();
    // Band gains become 3 to 8 (2 + k), so band 4 reads 6.0 after undo below.
    const auto dirty = [&] {
        for (int k = 1; k <= 6; ++k)
        {
            set(band(k, EqParam::bandGain), 2.0 + k);
            set(band(k, EqParam::bandStereoWidth), 1.0);
            set(band(k, EqParam::bandStereoBalance), -1.0);
        }
        set(EqParam::outGainParam, -3.0);
        set(EqParam::highPassOn, 2.0);
        set(band(1, EqParam::bandFreq), 500.0); // no flat-reset mark: stays
        set(EqParam::bypassParam, 0.0);
    };
    // Compares raw values within 1e-4 for every parameter carrying the flatReset flag, whatever
    // its type, rather than listing them by hand.
    const auto expectFlat = [&](const char* how) {
        for (int i = 0; i < manager.getNumParameters(); ++i)
        {
            const auto& p = manager.getParameter(i);
            if ((p.getFlags() & orv::ParamFlags::flatReset) != 0)
            {
                EXPECT_NEAR(p.getValue(), p.getDefault(), 1e-4) << how << " " << p.getId();
            }
        }
        EXPECT_EQ(value(band(1, EqParam::bandFreq)), 500.0) << how;
    };

    dirty();
    int steps = undoCount();
    click(e.flatButton);
    expectFlat("flat");
    // The flat button acts as a momentary button: the toggle that triggerClick set is put back to
    // off.
    EXPECT_FALSE(e.flatButton.getToggleState());
    EXPECT_EQ(undoCount(), steps + 1);
    ASSERT_TRUE(controller().undo());
    EXPECT_EQ(value(band(4, EqParam::bandGain)), 6.0);
    EXPECT_EQ(value(EqParam::outGainParam), -3.0);

    // Alt on bypass: the same reset, while bypass and its button stay as they were.
    dirty();
    e.bypassButton.setToggleState(false, juce::dontSendNotification);
    steps = undoCount();
    click(e.bypassButton, MK::altModifier);
    expectFlat("alt bypass");
    EXPECT_EQ(value(EqParam::bypassParam), 0.0);
    // The click toggled the button on, but the Alt path puts it back off along with leaving bypass
    // at 0.
    EXPECT_FALSE(e.bypassButton.getToggleState());
    EXPECT_EQ(undoCount(), steps + 1);

    // Alt on flat: every width and balance to the middle, gains untouched.
    dirty();
    set(EqParam::outWidthParam, 2.0);
    set(EqParam::outBalanceParam, -2.0);
    steps = undoCount();
    click(e.flatButton, MK::altModifier);
    // Normalised 0.5 is the middle of each range, so width and balance are compared on that scale.
    // The gains keep their dirty values 2 + k.
    for (int k = 1; k <= 6; ++k)
    {
        EXPECT_EQ(param(band(k, EqParam::bandStereoWidth)).getNormalisedValue(), 0.5f) << k;
        EXPECT_EQ(param(band(k, EqParam::bandStereoBalance)).getNormalisedValue(), 0.5f) << k;
        EXPECT_EQ(value(band(k, EqParam::bandGain)), 2.0 + k);
    }
    EXPECT_EQ(param(EqParam::outWidthParam).getNormalisedValue(), 0.5f);
    EXPECT_EQ(param(EqParam::outBalanceParam).getNormalisedValue(), 0.5f);
    EXPECT_EQ(undoCount(), steps + 1);
}

// sendNotificationSync runs the listener inside setSelectedId, so no dispatch loop is needed. For
// most boxes the value written is id − 1, e.g. id 4 on band 3's Q box gives 3.0.
TEST_F(ProductHandlers, CombosWriteTheirParameters)
{
    auto& e = *editor;
    struct Case
    {
        juce::ComboBox* box;
        int id;
        int index;
        double expected;
    };
    const Case cases[] = {
        { &e.bandQCombo[2], 4, band(3, EqParam::bandQ), 3.0 },
        { &e.hpSlopeCombo, 3, EqParam::highPassQ, 2.0 },
        { &e.lpSlopeCombo, 4, EqParam::lowPassQ, 3.0 },
        { &e.centerFilterTypeCombo, 3, EqParam::centerFilterType, 2.0 },
        // SumDiff is listed third but keeps its value's id.
        { &e.channelModeCombo, 7, EqParam::channelParam, 6.0 },
        { &e.analyzerSourceCombo, 3, EqParam::analyzerSourceParam, 2.0 },
        { &e.analyzerStereoCombo, 2, EqParam::analyzerStereoMode, 1.0 },
    };
    for (const auto& c : cases)
    {
        c.box->setSelectedId(c.id, juce::sendNotificationSync);
        EXPECT_EQ(value(c.index), c.expected) << c.box->getName() << " " << c.id;
    }

    // The header's preset box selects the preset itself.
    e.comboBoxChanged(nullptr);
    auto& manager = f.processor->getParamManager();
    // Preset box ids are 1-based: id 4 selects preset index 3, which the ASSERT keeps within the
    // factory presets.
    const int target = 3;
    ASSERT_LT(target, manager.factoryPresetCount);
    orvtest::HeaderAccess::presetBoxOf(e).setSelectedId(target + 1, juce::sendNotificationSync);
    EXPECT_EQ(manager.currentPreset, target);
}

// Entering Smart Operations mode sets the processor's view byte, darkens and dims the window, and
// disables undo and the header's state controls. Leaving it through the darkness layer cancels,
// restoring the values captured on entry.
TEST_F(ProductHandlers, SmartOpsModeEntersOnceAndLeavesThroughThePanel)
{
    auto& e = *editor;
    // The byte is read by reference, so the later writes to flag change the processor's own value.
    auto& flag = *f.processor->getEditorViewByte();
    ASSERT_EQ(flag, 0);
    set(band(2, EqParam::bandGain), 4.0);

    click(e.smartOpsButton);
    EXPECT_EQ(flag, 1);
    EXPECT_FALSE(e.smartOpsButton.getToggleState());
    EXPECT_TRUE(e.smartActionPanel.isVisible());
    EXPECT_TRUE(e.darknessLayer.isVisible());
    EXPECT_TRUE(e.editorLabels.dimmed);
    EXPECT_FALSE(controller().undoEnabled);
    // The panel captures the parameter state on opening; band 2's 4.0 set just before is what the
    // cancel below restores.
    EXPECT_EQ(e.smartActionPanel.openingState.values[(size_t) band(2, EqParam::bandGain)], 4.0);
    EXPECT_FALSE(e.smartOpsButton.isEnabled());
    for (auto* c : orvtest::HeaderAccess::stateControlsOf(e))
        EXPECT_FALSE(c->isEnabled()) << c->getName();

    // Already open: only the button's look is put back.
    e.smartActionPanel.setVisible(false);
    e.smartOpsButton.setToggleState(true, juce::dontSendNotification);
    e.buttonClicked(&e.smartOpsButton);
    EXPECT_FALSE(e.smartOpsButton.getToggleState());
    EXPECT_FALSE(e.smartActionPanel.isVisible());
    // Shown again so the cancel below acts on an open panel.
    e.smartActionPanel.setVisible(true);

    // A click on the darkened window cancels: the panel restores and reports back.
    set(band(2, EqParam::bandGain), -6.0);
    e.buttonClicked(&e.darknessLayer);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(value(band(2, EqParam::bandGain)), 4.0);
    EXPECT_TRUE(controller().undoEnabled);
    EXPECT_FALSE(e.smartActionPanel.isVisible());
    EXPECT_FALSE(e.darknessLayer.isVisible());
    EXPECT_FALSE(e.editorLabels.dimmed);
    EXPECT_TRUE(e.smartOpsButton.isEnabled());
    for (auto* c : orvtest::HeaderAccess::stateControlsOf(e))
        EXPECT_TRUE(c->isEnabled()) << c->getName();

    // Closing again, or a panel that is not the window's, changes nothing.
    e.darknessLayer.setVisible(true);
    e.smartActionPanelClosed(&e.smartActionPanel);
    EXPECT_TRUE(e.darknessLayer.isVisible());
    // Set to 1 so a close from a foreign panel that reset the mode would show as 0; restored to 0
    // after the check.
    flag = 1;
    e.smartActionPanelClosed(nullptr);
    EXPECT_EQ(flag, 1);
    flag = 0;
}

//==============================================================================
// Gestures on the window's own surface

TEST_F(ProductHandlers, AltClickSwitchesOffBandsThatDoNothing)
{
    // Scale 1 makes the window coordinates fixed. Bands 2 and 5 have zero gain, width and balance,
    // but band 5 is then given a balance, so only band 2 counts as doing nothing and is switched
    // off.
    auto& e = *editor;
    e.setGuiScale(1.0f);
    showDisplay(true);
    for (int k = 1; k <= 6; ++k)
    {
        set(band(k, EqParam::bandOn), 1.0);
        set(band(k, EqParam::bandGain), k == 2 || k == 5 ? 0.0 : 0.1 * k);
        set(band(k, EqParam::bandStereoWidth), 0.0);
        set(band(k, EqParam::bandStereoBalance), 0.0);
    }
    set(band(5, EqParam::bandStereoBalance), 1.0); // a band that only pans still acts
    set(EqParam::analyzerSourceParam, 0.0);

    const int steps = undoCount();
    // Counted before the click so the check below sees only commands the Alt click might send.
    const int resets = f.processor->countCommands(orv::DataCommand::ResetLearnStatistics);
    MK::currentModifiers = MK(MK::altModifier);
    e.mouseDown(orvtest::mouseEventAt(e, { 450.0f, 300.0f }, orvtest::leftButton(MK::altModifier)));
    MK::currentModifiers = MK();
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(value(band(k, EqParam::bandOn)), k == 2 ? 0.0 : 1.0) << k;
    EXPECT_EQ(undoCount(), steps + 1);
    EXPECT_EQ(f.processor->countCommands(orv::DataCommand::ResetLearnStatistics), resets)
        << "no analyser reset while the analyser is off";

    // Outside the area, or without Alt, nothing is switched.
    set(band(2, EqParam::bandOn), 1.0);
    e.mouseDown(orvtest::mouseEventAt(e, { 450.0f, 300.0f }, orvtest::leftButton()));
    MK::currentModifiers = MK(MK::altModifier);
    // x = 399 lies outside the area that the click at x = 450 hit.
    e.mouseDown(orvtest::mouseEventAt(e, { 399.0f, 300.0f }, orvtest::leftButton(MK::altModifier)));
    MK::currentModifiers = MK();
    EXPECT_EQ(value(band(2, EqParam::bandOn)), 1.0);
}

// A click inside the display sends one ResetLearnStatistics command for analyser sources 1 and 2,
// and none for source 0. The click is made in window coordinates converted from the display's
// parent.
TEST_F(ProductHandlers, ClickOnTheDisplayAreaRestartsTheAnalyser)
{
    auto& e = *editor;
    showDisplay(true);
    const auto area = e.getLocalArea(e.display.getParentComponent(), e.display.getBounds());
    ASSERT_FALSE(area.isEmpty());
    const auto inside = area.getCentre().toFloat();
    const auto count = [&] { return f.processor->countCommands(orv::DataCommand::ResetLearnStatistics); };

    for (const double source : { 0.0, 1.0, 2.0 })
    {
        set(EqParam::analyzerSourceParam, source);
        const int before = count();
        e.mouseDown(orvtest::mouseEventAt(e, inside, orvtest::leftButton()));
        EXPECT_EQ(count(), before + (source > 0.0 ? 1 : 0)) << source;
    }
    const int before = count();
    // One pixel past the display's right edge, at the same height as the inside click.
    e.mouseDown(orvtest::mouseEventAt(e, { (float) area.getRight() + 1.0f, inside.y }, orvtest::leftButton()));
    EXPECT_EQ(count(), before);
}

// The label's point is the slider's centre moved up by one slider height, so it lies just above
// the slider.
TEST_F(ProductHandlers, DoubleClickOnTheRangeLabelSwitchesTheRangeMode)
{
    auto& e = *editor;
    const auto range = e.getLocalArea(e.eqRangeSlider.getParentComponent(), e.eqRangeSlider.getBounds());
    ASSERT_FALSE(range.isEmpty());
    const auto label = range.getCentre().translated(0, -range.getHeight()).toFloat();
    set(EqParam::eqRangeMode, 0.0);
    for (const double expected : { 1.0, 0.0 })
    {
        // The last argument is the click count; 2 makes it a double-click. Starting from 0, two
        // double-clicks give 1 then 0.
        e.mouseDoubleClick(orvtest::mouseEventAt(e, label, orvtest::leftButton(), 2));
        EXPECT_EQ(value(EqParam::eqRangeMode), expected);
    }
    // On the slider itself (below the label) nothing switches.
    e.mouseDoubleClick(orvtest::mouseEventAt(e, range.getCentre().toFloat(), orvtest::leftButton(), 2));
    EXPECT_EQ(value(EqParam::eqRangeMode), 0.0);
}

// A double-click on the hidden area moves every band's width and balance by an offset drawn from
// centringRandom, all as one undo step. Each parameter takes the mean of two draws, minus 0.5, as
// its offset.
TEST_F(ProductHandlers, RandomStereoCentringUsesTheGivenDrawsAndIsOneStep)
{
    auto& e = *editor;
    const auto button = e.getLocalArea(e.centerFilterOnButton.getParentComponent(), e.centerFilterOnButton.getBounds());
    ASSERT_FALSE(button.isEmpty());
    // The hidden area sits 70 pixels above the centre filter's button.
    const auto at = button.getCentre().translated(0, -70).toFloat();

    struct Case
    {
        const char* what;
        double width, balance; // of every band before
        double draw;           // every draw returns this
        double widthAfter, lowBalanceAfter, highBalanceAfter;
    };
    // With all draws 1.0 the offset is +0.5: centred widths go to 0.5 and low bands' balance to
    // 0.25. In the middle-draws row, bands 1 to 3 read −1.0 though −2.0 was written.
    const Case cases[] = {
        // Centred values move by the draw's offset either way; low bands' balance by half.
        { "centred, draws high", 0.0, 0.0, 1.0, 0.5, 0.25, 0.5 },
        { "centred, draws low", 0.0, 0.0, 0.0, -0.5, -0.25, -0.5 },
        // Off-centre values always move towards the centre.
        { "off centre, draws high", 3.0, -2.0, 1.0, 2.5, -0.75, -1.5 },
        { "off centre, draws low", 3.0, -2.0, 0.0, 2.5, -0.75, -1.5 },
        { "off centre, middle draws", 3.0, -2.0, 0.5, 3.0, -1.0, -2.0 },
    };
    for (const auto& c : cases)
    {
        for (int k = 1; k <= 6; ++k)
        {
            set(band(k, EqParam::bandStereoWidth), c.width);
            set(band(k, EqParam::bandStereoBalance), c.balance);
        }
        int draws = 0;
        // Captured by reference so each case's draw count and value are its own.
        e.centringRandom = [&draws, &c] {
            ++draws;
            return c.draw;
        };
        const int steps = undoCount();
        e.mouseDoubleClick(orvtest::mouseEventAt(e, at, orvtest::leftButton(), 2));
        // 6 bands × 2 parameters × 2 draws per parameter = 24.
        EXPECT_EQ(draws, 24) << c.what;
        for (int k = 1; k <= 6; ++k)
        {
            EXPECT_NEAR(value(band(k, EqParam::bandStereoWidth)), c.widthAfter, 1e-3) << c.what << k;
            EXPECT_NEAR(value(band(k, EqParam::bandStereoBalance)), k <= 3 ? c.lowBalanceAfter : c.highBalanceAfter,
                        1e-3)
                << c.what << k;
        }
        const bool anyChange =
            c.widthAfter != c.width || c.lowBalanceAfter != c.balance || c.highBalanceAfter != c.balance;
        EXPECT_EQ(undoCount(), steps + (anyChange ? 1 : 0)) << c.what;
    }

    // The draws are used in order: the mean of each pair sets one parameter.
    for (int k = 1; k <= 6; ++k)
    {
        set(band(k, EqParam::bandStereoWidth), 0.0);
        set(band(k, EqParam::bandStereoBalance), 0.0);
    }
    const double sequence[] = { 1.0, 0.6, 0.0, 0.2 };
    int next = 0;
    // Band 1 width uses the pair 1.0 and 0.6, mean 0.8, offset +0.3. Its balance uses 0.0 and 0.2,
    // mean 0.1, offset −0.4, halved to −0.2 for a low band.
    e.centringRandom = [&] { return sequence[next++ % 4]; };
    e.mouseDoubleClick(orvtest::mouseEventAt(e, at, orvtest::leftButton(), 2));
    EXPECT_NEAR(value(band(1, EqParam::bandStereoWidth)), 0.3, 1e-3);
    EXPECT_NEAR(value(band(1, EqParam::bandStereoBalance)), -0.2, 1e-3);

    // Far from the area nothing moves and nothing is drawn.
    int draws = 0;
    e.centringRandom = [&draws] {
        ++draws;
        return 1.0;
    };
    // Near the bottom-left corner, far from the hidden area.
    e.mouseDoubleClick(orvtest::mouseEventAt(e, { 1.0f, (float) e.getHeight() - 1.0f }, orvtest::leftButton(), 2));
    EXPECT_EQ(draws, 0);
}

// The wheel over the display's left strip steps the EQ display scale between 1 and 4. Auto (0) can
// be left upwards but not re-entered. Over the plot the wheel steps the analyser scale between 0
// and 1, and a reversed wheel steps the other way.
TEST_F(ProductHandlers, WheelOverTheDisplayStepsItsScales)
{
    auto& e = *editor;
    showDisplay(true);
    const auto area = e.getLocalArea(e.display.getParentComponent(), e.display.getBounds());
    ASSERT_FALSE(area.isEmpty());
    // 5 pixels in from the display's left edge, at its vertical centre.
    const juce::Point<float> leftStrip{ (float) area.getX() + 5.0f, (float) area.getCentreY() };
    const juce::Point<float> plot{ (float) area.getCentreX(), (float) area.getCentreY() };

    struct Case
    {
        const char* what;
        juce::Point<float> at;
        int index;
        double before;
        float delta;
        bool reversed;
        double expected;
    };
    const Case cases[] = {
        { "EQ scale up", leftStrip, EqParam::displayScaleParam, 2.0, 1.0f, false, 3.0 },
        { "EQ scale at the top", leftStrip, EqParam::displayScaleParam, 4.0, 1.0f, false, 4.0 },
        { "EQ scale down", leftStrip, EqParam::displayScaleParam, 3.0, -1.0f, false, 2.0 },
        { "EQ scale never down to auto", leftStrip, EqParam::displayScaleParam, 1.0, -1.0f, false, 1.0 },
        { "EQ scale from auto", leftStrip, EqParam::displayScaleParam, 0.0, 1.0f, false, 1.0 },
        { "EQ scale reversed wheel", leftStrip, EqParam::displayScaleParam, 2.0, 1.0f, true, 1.0 },
        { "analyser at the top", plot, EqParam::analyzerScaleParam, 1.0, 1.0f, false, 1.0 },
        { "analyser down", plot, EqParam::analyzerScaleParam, 1.0, -1.0f, false, 0.0 },
        { "analyser reversed", plot, EqParam::analyzerScaleParam, 0.0, -1.0f, true, 1.0 },
        { "no vertical delta", plot, EqParam::analyzerScaleParam, 0.0, 0.0f, false, 0.0 },
    };
    for (const auto& c : cases)
    {
        set(c.index, c.before);
        // Sends one notch of the case's vertical delta, horizontal off, with the reversed flag.
        e.mouseWheelMove(orvtest::mouseEventAt(e, c.at, MK()), orvtest::wheelNotch(c.delta, false, c.reversed));
        EXPECT_EQ(value(c.index), c.expected) << c.what;
    }
    // Outside the display the wheel does nothing.
    set(EqParam::analyzerScaleParam, 0.0);
    // Two pixels below the display's bottom edge, under the plot's centre.
    e.mouseWheelMove(orvtest::mouseEventAt(e, { plot.x, (float) area.getBottom() + 2.0f }, MK()),
                     orvtest::wheelNotch(1.0f));
    EXPECT_EQ(value(EqParam::analyzerScaleParam), 0.0);
}

// A hidden display keeps its last bounds, where the band controls now stand: neither the wheel
// nor a click there may act on the display the user cannot see.
TEST_F(ProductHandlers, HiddenDisplayTakesNoWheelNorClick)
{
    auto& e = *editor;
    showDisplay(false);
    ASSERT_FALSE(e.display.isVisible());
    const auto area = e.getLocalArea(e.display.getParentComponent(), e.display.getBounds());
    ASSERT_FALSE(area.isEmpty());
    // If the old bounds fell outside the window, the gestures below would miss for that reason
    // alone and prove nothing.
    ASSERT_TRUE(e.getLocalBounds().intersects(area)) << "the old bounds must still lie in the window";
    const auto inside = area.getCentre().toFloat();
    const juce::Point<float> leftStrip{ (float) area.getX() + 5.0f, inside.y };

    set(EqParam::displayScaleParam, 2.0);
    set(EqParam::analyzerScaleParam, 0.0);
    set(EqParam::analyzerSourceParam, 1.0);
    const int steps = undoCount();
    const int resets = f.processor->countCommands(orv::DataCommand::ResetLearnStatistics);
    // Four notches, up and down over both the strip and the plot. Each would change a scale if the
    // hidden display took it.
    for (const auto at : { leftStrip, inside })
        for (const float delta : { 1.0f, -1.0f })
            e.mouseWheelMove(orvtest::mouseEventAt(e, at, MK()), orvtest::wheelNotch(delta));
    e.mouseDown(orvtest::mouseEventAt(e, inside, orvtest::leftButton()));
    EXPECT_EQ(value(EqParam::displayScaleParam), 2.0);
    EXPECT_EQ(value(EqParam::analyzerScaleParam), 0.0);
    // Also catches a gesture that wrote a parameter and then wrote it back.
    EXPECT_EQ(undoCount(), steps);
    EXPECT_EQ(f.processor->countCommands(orv::DataCommand::ResetLearnStatistics), resets);

    // Shown again, the same gestures act.
    showDisplay(true);
    // Read again from the display's bounds after showing it, rather than reusing the hidden ones.
    const auto shown = e.getLocalArea(e.display.getParentComponent(), e.display.getBounds()).getCentre().toFloat();
    e.mouseWheelMove(orvtest::mouseEventAt(e, shown, MK()), orvtest::wheelNotch(1.0f));
    e.mouseDown(orvtest::mouseEventAt(e, shown, orvtest::leftButton()));
    // One notch up over the plot takes the analyser scale from 0 to 1, and the click with source 1
    // sends exactly one reset.
    EXPECT_EQ(value(EqParam::analyzerScaleParam), 1.0);
    EXPECT_EQ(f.processor->countCommands(orv::DataCommand::ResetLearnStatistics), resets + 1);
}
