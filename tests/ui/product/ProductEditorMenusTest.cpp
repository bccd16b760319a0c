// The window's popup menus read back item by item, and their choices sent through the same
// result callbacks the shown menus use.
#include <gtest/gtest.h>

#include <cmath>

#include "params/EqualiserParameters.h"
#include "ui/DesktopEvents.h"
#include "ui/controls/SyntheticMouse.h"
#include "ui/product/ProductEditorFixture.h"

#include <map>
#include <vector>

namespace
{
namespace EqParam = orv::EqParam;
using Editor = orv::OrvanelTessalyMAudioProcessorEditor;

// One menu entry as the checks compare it; the defaults (id 0, not enabled, not ticked) are also
// what `byId`'s map hands back for an id the menu lacks.
struct Item
{
    int id = 0;
    juce::String text;
    bool enabled = false;
    bool ticked = false;
};

// Every item with an id, submenus included, in the order a user sees them; submenu entries
// themselves are listed with id 0 and their text.
std::vector<Item> readMenu(const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    // The `true` makes the iterator descend into submenus, yielding each submenu entry just before
    // its own items. That is why the quality menu reads as nine entries, 3, 4, 1, 2, 8, 0, 10, 11,
    // 12, with the Mixed Phase entry (id 0) in front of 10 to 12.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
    {
        const auto& item = it.getItem();
        // Skipping separators and headers keeps every index the checks use pointing at a
        // selectable item or a submenu entry.
        if (item.isSeparator || item.isSectionHeader)
            continue;
        items.push_back({ item.itemID, item.text, item.isEnabled, item.isTicked });
    }
    return items;
}

// Submenu entries (id 0) are dropped, and a repeated id keeps its last occurrence.
std::map<int, Item> byId(const juce::PopupMenu& menu)
{
    std::map<int, Item> items;
    for (const auto& item : readMenu(menu))
        if (item.id != 0)
            items[item.id] = item;
    return items;
}

// The pointer points into `items`, so it is valid only while that vector lives; null when no
// submenu entry has the text.
const Item* subMenuNamed(const std::vector<Item>& items, const juce::String& text)
{
    for (const auto& item : items)
        if (item.id == 0 && item.text == text)
            return &item;
    return nullptr;
}

// Any modal component counts, and a shown popup menu is one, so this reports whether a menu is up.
bool anyMenuOpen() { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }

// Dismissal finishes through the message loop, so the loop is pumped until nothing is modal or the
// 1000 limit of `pumpUntil` runs out.
void closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    orvtest::pumpUntil([] { return ! anyMenuOpen(); }, 1000);
}

class ProductMenus : public ::testing::Test
{
protected:
    // `editor` is a raw pointer to the editor the fixture owns; it must be cleared before the
    // fixture deletes that editor.
    void SetUp() override { editor = &f.openEditor(); }
    // Several cases leave a real menu open or set shift through the global `currentModifiers`.
    // Both are undone here so neither reaches the next case.
    void TearDown() override
    {
        closeMenus();
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }

    orv::Parameter& param(int index) { return f.processor->getParamManager().getParameter(index); }
    // Values come back through the normalised range in single precision: compared to 1e-4.
    double value(int index) { return std::round(param(index).getValue() * 1e4) / 1e4; }
    // The plain value is converted to its normalised form and written through the parameter
    // controller.
    void set(int index, double v)
    {
        f.processor->getParamController().setParameterNormalised(index, param(index).valueToNormalised(v));
    }

    orvtest::ProductEditorFixture f;
    orvtest::TestProductEditor* editor = nullptr;
};
} // namespace

TEST_F(ProductMenus, QualityMenuEnablesAndTicksByTheCurrentSettings)
{
    auto& e = *editor;
    // The item order: the everyday qualities first.
    set(EqParam::qualityParam, 0.0);
    const auto items = readMenu(e.buildQualityMenu());
    std::vector<int> order;
    for (const auto& item : items)
        order.push_back(item.id);
    // Ids 1 to 4 are the quality parameter's value plus one, listed in a different order. For
    // example, Eco is id 3, so quality 2, and Live is id 4, so quality 3.
    EXPECT_EQ(order, (std::vector<int>{ 3, 4, 1, 2, 8, 0, 10, 11, 12 }));
    EXPECT_EQ(items[0].text, "Eco");
    EXPECT_EQ(items[1].text, "Live");
    EXPECT_EQ(items[2].text, "Precise");
    EXPECT_EQ(items[3].text, "Insane");
    EXPECT_EQ(items[4].text, "Fixed Latency Mode");
    EXPECT_EQ(items[5].text, "Mixed Phase");
    // Index 6 is the Mixed Phase submenu's "Off" item (id 10), whose text is not checked.
    EXPECT_EQ(items[7].text, "Pan");
    EXPECT_EQ(items[8].text, "Width");

    // In the table, the mixed-phase value decides the tick: 0 is Off, 1 is Pan, 2 is Width and 3
    // is both Pan and Width. Live (quality 3) is the only row with fixed latency disabled. Mixed
    // phase is disabled for Live and Eco. Pan and Width are disabled for channels 0 and 2 and for
    // a mono input.
    struct Case
    {
        int quality, mixed, channel;
        bool fixedLatency, mono;
        bool fixedEnabled, mixedEnabled, panWidthEnabled;
        bool offTicked, panTicked, widthTicked;
    };
    const Case cases[] = {
        // quality mix ch  fixed  mono   fixedEn mixedEn panWidthEn  off    pan    width
        { 3, 0, 1, false, false, false, false, true, true, false, false }, // Live
        { 2, 0, 1, true, false, true, false, true, true, false, false },   // Eco
        { 0, 3, 1, false, false, true, true, true, false, true, true },    // Precise, stereo
        { 1, 1, 6, false, false, true, true, true, false, true, false },   // Insane, SumDiff
        { 0, 2, 0, false, false, true, true, false, false, false, true },  // channel mode Mono
        { 0, 0, 6, false, true, true, true, false, true, false, false },   // mono input
        { 1, 0, 2, false, false, true, true, false, true, false, false },  // Sum
    };
    for (const auto& c : cases)
    {
        set(EqParam::qualityParam, c.quality);
        set(EqParam::mixedPhaseParam, c.mixed);
        set(EqParam::channelParam, c.channel);
        set(EqParam::fixedLatencyParam, c.fixedLatency ? 1.0 : 0.0);
        // The mono-input flag is written straight onto the editor rather than taken from the audio
        // side.
        e.monoInput = c.mono;
        const auto menu = e.buildQualityMenu();
        // Non-const because `operator[]` inserts a default `Item` for a missing id. A missing
        // quality item then fails its enabled check instead of crashing.
        auto ids = byId(menu);
        // A label such as "1/1/6" (quality, mixed, channel) for the Insane SumDiff row, so a
        // failure names its row.
        const auto what = juce::String(c.quality) + "/" + juce::String(c.mixed) + "/" + juce::String(c.channel);

        for (int q = 0; q < 4; ++q)
        {
            EXPECT_TRUE(ids[q + 1].enabled) << what;
            EXPECT_EQ(ids[q + 1].ticked, q == c.quality) << what << " quality " << q;
        }
        EXPECT_EQ(ids[8].enabled, c.fixedEnabled) << what;
        EXPECT_EQ(ids[8].ticked, c.fixedLatency) << what;
        const auto all = readMenu(menu);
        // The submenu entry has id 0, so `byId` lacks it and it is found by text in the flat list.
        const auto* sub = subMenuNamed(all, "Mixed Phase");
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->enabled, c.mixedEnabled) << what;
        // Off stays enabled in every row, even where Pan and Width are disabled.
        EXPECT_TRUE(ids[10].enabled) << what;
        EXPECT_EQ(ids[11].enabled, c.panWidthEnabled) << what;
        EXPECT_EQ(ids[12].enabled, c.panWidthEnabled) << what;
        EXPECT_EQ(ids[10].ticked, c.offTicked) << what;
        EXPECT_EQ(ids[11].ticked, c.panTicked) << what;
        EXPECT_EQ(ids[12].ticked, c.widthTicked) << what;
    }
    e.monoInput = false;
}

TEST_F(ProductMenus, QualityMenuChoices)
{
    auto& e = *editor;
    // `result` is the id a shown menu would return. Without shift, Pan and Width each toggle their
    // own part, e.g. mixed 3 with Pan picked gives 2. With shift, either one gives 3. The last
    // four rows hold results that match no action (0, -1, 9 and 5) and must leave all three
    // parameters as set.
    struct Case
    {
        const char* what;
        int result;
        bool shift;
        int quality, mixed;
        double fixed;
        int qualityAfter, mixedAfter;
        double fixedAfter;
    };
    const Case cases[] = {
        { "Eco", 3, false, 0, 0, 0.0, 2, 0, 0.0 },
        { "Precise", 1, false, 3, 0, 0.0, 0, 0, 0.0 },
        { "Live", 4, false, 0, 0, 0.0, 3, 0, 0.0 },
        { "fixed latency on", 8, false, 0, 0, 0.0, 0, 0, 1.0 },
        { "fixed latency off", 8, false, 0, 0, 1.0, 0, 0, 0.0 },
        { "pan off from both", 11, false, 0, 3, 0.0, 0, 2, 0.0 },
        { "pan on", 11, false, 0, 0, 0.0, 0, 1, 0.0 },
        { "width on beside pan", 12, false, 0, 1, 0.0, 0, 3, 0.0 },
        { "width off", 12, false, 0, 2, 0.0, 0, 0, 0.0 },
        { "shift width: both", 12, true, 0, 0, 0.0, 0, 3, 0.0 },
        { "shift pan: both", 11, true, 0, 2, 0.0, 0, 3, 0.0 },
        { "mixed phase off", 10, true, 0, 3, 0.0, 0, 0, 0.0 },
        { "dismissed", 0, false, 1, 1, 1.0, 1, 1, 1.0 },
        { "negative", -1, false, 1, 1, 1.0, 1, 1, 1.0 },
        { "not in the menu", 9, false, 1, 1, 1.0, 1, 1, 1.0 },
        { "past the qualities", 5, false, 1, 1, 1.0, 1, 1, 1.0 },
    };
    for (const auto& c : cases)
    {
        set(EqParam::qualityParam, c.quality);
        set(EqParam::mixedPhaseParam, c.mixed);
        set(EqParam::fixedLatencyParam, c.fixed);
        // The shift state goes through the global modifiers and is cleared right after the call,
        // so it cannot carry into an unshifted row.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(c.shift ? juce::ModifierKeys::shiftModifier : 0);
        // The static form is the one `ModalCallbackFunction::forComponent` binds, called here with
        // the editor directly.
        Editor::onQualityMenuResult(c.result, &e);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        EXPECT_EQ(value(EqParam::qualityParam), c.qualityAfter) << c.what;
        EXPECT_EQ(value(EqParam::mixedPhaseParam), c.mixedAfter) << c.what;
        EXPECT_EQ(value(EqParam::fixedLatencyParam), c.fixedAfter) << c.what;
    }
}

TEST_F(ProductMenus, MenuResultsAfterTheWindowClosedDoNothing)
{
    auto& e = *editor;
    set(EqParam::qualityParam, 0.0);
    set(EqParam::displayScaleParam, 0.0);
    set(EqParam::analyzerScaleParam, 0.0);
    set(EqParam::newNonlinearity, 0.0);

    // The callbacks as the shown menus hold them: bound weakly to the window.
    using Callback = std::unique_ptr<juce::ModalComponentManager::Callback>;
    // Result 2 would change each of these parameters if the editor were alive: Insane sets quality
    // 1, a display or analyser scale result sets value 1, and Exciters sets nonlinearity 1. A
    // value of 0 afterwards shows that nothing acted.
    std::vector<Callback> callbacks;
    for (auto* fn : { &Editor::onQualityMenuResult, &Editor::onDisplayScaleMenuResult,
                      &Editor::onAnalyzerScaleMenuResult, &Editor::onNonlinearityMenuResult })
        callbacks.emplace_back(juce::ModalCallbackFunction::forComponent(fn, static_cast<Editor*>(&e)));

    // A real menu open while the window goes away.
    e.qualityButton.triggerClick();
    ASSERT_TRUE(orvtest::pumpUntil(anyMenuOpen));
    // The raw pointer is cleared before `reset` deletes the editor, leaving no dangling pointer
    // for the rest of the case.
    editor = nullptr;
    f.editor.reset();
    closeMenus();

    for (auto& callback : callbacks)
        callback->modalStateFinished(2);
    EXPECT_EQ(value(EqParam::qualityParam), 0.0);
    EXPECT_EQ(value(EqParam::displayScaleParam), 0.0);
    EXPECT_EQ(value(EqParam::analyzerScaleParam), 0.0);
    EXPECT_EQ(value(EqParam::newNonlinearity), 0.0);

    // And a null window given straight away.
    Editor::onQualityMenuResult(2, nullptr);
    Editor::onNonlinearityMenuResult(2, nullptr);
    EXPECT_EQ(value(EqParam::qualityParam), 0.0);
}

TEST_F(ProductMenus, QualityButtonOpensItsMenuAndStaysUp)
{
    auto& e = *editor;
    // Set on first, so the check below shows that handling the click turned the toggle back off.
    e.qualityButton.setToggleState(true, juce::dontSendNotification);
    e.buttonClicked(&e.qualityButton);
    EXPECT_FALSE(e.qualityButton.getToggleState());
    EXPECT_TRUE(orvtest::pumpUntil(anyMenuOpen));
}

TEST_F(ProductMenus, DisplayMenuIdsTextsAndTicks)
{
    auto& e = *editor;
    set(EqParam::analyzerSourceParam, 2.0);
    set(EqParam::analyzerStereoMode, 1.0);
    set(EqParam::analyzerScaleParam, 1.0);
    set(EqParam::displayScaleParam, 3.0);
    // With the reference flag off, id 5001 is expected unticked; the end of the case turns it on.
    e.smartActionPanel.showReferenceOnMainDisplay = false;

    struct Expected
    {
        int id;
        const char* text;
        bool ticked;
    };
    // Ids are group × 1000 + value + 1. Source 2 ticks Output (1003), stereo mode 1 ticks Width
    // (2002), analyser scale 1 ticks 96 dB (3002) and display scale 3 ticks "+- 9 dB" (4004). Each
    // Off is listed last although its id is the group's lowest.
    const Expected expected[] = {
        { 0, "Source", false },     { 1002, "Input", false },    { 1003, "Output", true },
        { 1001, "Off", false },     { 0, "Stereo", false },      { 2002, "Width", true },
        { 2003, "Balance", false }, { 2001, "Off", false },      { 0, "Range", false },
        { 3001, "48 dB", false },   { 3002, "96 dB", true },     { 0, "Range", false },
        { 4001, "Auto", false },    { 4002, "+- 2 dB", false },  { 4003, "+- 4 dB", false },
        { 4004, "+- 9 dB", true },  { 4005, "+- 18 dB", false }, { 5001, "Show Smart Ops Reference Curve", false },
    };
    const auto items = readMenu(e.buildDisplayMenu());
    // Asserted first so the loop never indexes past the shorter list.
    ASSERT_EQ(items.size(), std::size(expected));
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ(items[i].id, expected[i].id) << i;
        EXPECT_EQ(items[i].text, expected[i].text) << i;
        EXPECT_EQ(items[i].ticked, expected[i].ticked) << expected[i].text;
        EXPECT_TRUE(items[i].enabled) << expected[i].text;
    }

    // The section headers, in place.
    juce::StringArray headers;
    const auto menu = e.buildDisplayMenu();
    // Not recursive this time, since `readMenu` skips headers. Only the two top-level section
    // headers are collected.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().isSectionHeader)
            headers.add(it.getItem().text);
    EXPECT_EQ(headers, juce::StringArray({ "Analyzer", "EQ Filter Magnitude" }));

    e.smartActionPanel.showReferenceOnMainDisplay = true;
    EXPECT_TRUE(byId(e.buildDisplayMenu())[5001].ticked);
}

TEST_F(ProductMenus, DisplayMenuChoicesReachTheParameters)
{
    auto& e = *editor;
    struct Case
    {
        int id;
        int index;
        double before, after;
    };
    // The last three rows use ids no group maps (999 sits below the source group, 6000 past every
    // group, 0 is a dismissal), and each must leave its parameter at `before`.
    const Case cases[] = {
        { 1002, EqParam::analyzerSourceParam, 0.0, 1.0 }, { 1003, EqParam::analyzerSourceParam, 0.0, 2.0 },
        { 1001, EqParam::analyzerSourceParam, 2.0, 0.0 }, { 2003, EqParam::analyzerStereoMode, 0.0, 2.0 },
        { 2001, EqParam::analyzerStereoMode, 1.0, 0.0 },  { 3002, EqParam::analyzerScaleParam, 0.0, 1.0 },
        { 3001, EqParam::analyzerScaleParam, 1.0, 0.0 },  { 4005, EqParam::displayScaleParam, 0.0, 4.0 },
        { 4001, EqParam::displayScaleParam, 3.0, 0.0 },   { 999, EqParam::analyzerSourceParam, 1.0, 1.0 },
        { 6000, EqParam::displayScaleParam, 2.0, 2.0 },   { 0, EqParam::analyzerStereoMode, 1.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        set(c.index, c.before);
        e.menuItemChosen(c.id);
        EXPECT_EQ(value(c.index), c.after) << c.id;
    }
}

TEST_F(ProductMenus, ReferenceCurveSwitch)
{
    auto& e = *editor;
    auto& panel = e.smartActionPanel;
    // Layer 7 carries the reference curve on the main display.
    auto& layer = e.display.plotLayers[7];
    panel.showReferenceOnMainDisplay = false;
    panel.referenceCurveChanged = false;
    // A baseline for the command count, so only requests made by the switch below would show.
    const int requests = f.processor->countCommands(orv::DataCommand::RequestEqCurve);

    // Nothing learned yet: the switch is remembered, nothing is asked for.
    e.menuItemChosen(Editor::kMenuReferenceCurve);
    EXPECT_TRUE(panel.showReferenceOnMainDisplay);
    EXPECT_TRUE(panel.referenceCurveChanged);
    EXPECT_EQ(f.processor->countCommands(orv::DataCommand::RequestEqCurve), requests);

    // Off hides the layer at once, drawn or not.
    layer.setVisible(true);
    e.menuItemChosen(Editor::kMenuReferenceCurve);
    EXPECT_FALSE(panel.showReferenceOnMainDisplay);
    EXPECT_FALSE(layer.isVisible());
}

TEST_F(ProductMenus, ScaleStripsStepAndTheirMenus)
{
    auto& e = *editor;
    set(EqParam::displayScaleParam, 0.0);
    std::vector<double> seen;
    // Each click steps the display scale by one and wraps after the fifth value: 0→1→2→3→4→0.
    for (int i = 0; i < 5; ++i)
    {
        e.displayScaleClicked(&e.display);
        seen.push_back(value(EqParam::displayScaleParam));
    }
    EXPECT_EQ(seen, (std::vector<double>{ 1, 2, 3, 4, 0 }));
    set(EqParam::analyzerScaleParam, 0.0);
    e.analyzerScaleClicked(&e.display);
    EXPECT_EQ(value(EqParam::analyzerScaleParam), 1.0);
    e.analyzerScaleClicked(&e.display);
    EXPECT_EQ(value(EqParam::analyzerScaleParam), 0.0);

    set(EqParam::displayScaleParam, 2.0);
    // Scale menu ids are the parameter value plus one, with texts from the parameter's own
    // `valueToText`.
    const auto items = readMenu(e.buildScaleMenu(EqParam::displayScaleParam));
    ASSERT_EQ(items.size(), 5u);
    for (int v = 0; v < 5; ++v)
    {
        EXPECT_EQ(items[(size_t) v].id, v + 1);
        EXPECT_EQ(items[(size_t) v].text, param(EqParam::displayScaleParam).valueToText(v));
        EXPECT_EQ(items[(size_t) v].ticked, v == 2);
    }
    EXPECT_EQ(items[4].text, "Scale: +- 18 dB");
    const auto analyser = readMenu(e.buildScaleMenu(EqParam::analyzerScaleParam));
    ASSERT_EQ(analyser.size(), 2u);
    EXPECT_EQ(analyser[1].text, "96 dB");

    // Result 5 is value 4; result 0, as a dismissal, changes nothing.
    Editor::onDisplayScaleMenuResult(5, &e);
    EXPECT_EQ(value(EqParam::displayScaleParam), 4.0);
    Editor::onDisplayScaleMenuResult(0, &e);
    EXPECT_EQ(value(EqParam::displayScaleParam), 4.0);
    Editor::onAnalyzerScaleMenuResult(2, &e);
    EXPECT_EQ(value(EqParam::analyzerScaleParam), 1.0);

    // Opening them shows a menu at the mouse.
    const auto event = orvtest::mouseEventAt(e.display, { 5.0f, 5.0f }, orvtest::rightButton());
    e.displayScaleMenuRequested(&e.display, event);
    EXPECT_TRUE(orvtest::pumpUntil(anyMenuOpen));
}

TEST_F(ProductMenus, NonlinearityMenuFromTheSaturationAndExciterButtons)
{
    auto& e = *editor;
    set(EqParam::newNonlinearity, 1.0);
    const auto items = readMenu(e.buildNonlinearityMenu());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, 1);
    EXPECT_EQ(items[0].text, "EQ Sat (legacy)");
    EXPECT_FALSE(items[0].ticked);
    EXPECT_EQ(items[1].id, 2);
    EXPECT_EQ(items[1].text, "Exciters");
    EXPECT_TRUE(items[1].ticked);

    // Nonlinearity ids are also value plus one: id 1 (legacy saturation) sets 0 and id 2 sets 1.
    Editor::onNonlinearityMenuResult(1, &e);
    EXPECT_EQ(value(EqParam::newNonlinearity), 0.0);
    Editor::onNonlinearityMenuResult(0, &e);
    EXPECT_EQ(value(EqParam::newNonlinearity), 0.0);

    // Only the four mode buttons open it.
    orv::ContextComboButton stranger;
    e.contextButtonRightClicked(&stranger);
    e.contextButtonRightClicked(nullptr);
    // The pump gives any menu queued by the two calls above time to appear before the check.
    orvtest::pumpBriefly();
    EXPECT_FALSE(anyMenuOpen());
    e.contextButtonRightClicked(&e.lfExciterButton);
    EXPECT_TRUE(orvtest::pumpUntil(anyMenuOpen));
}

TEST_F(ProductMenus, StereoPadsWriteBalanceAndWidthAsOneStep)
{
    auto& e = *editor;
    auto& controller = f.processor->getParamController();
    const auto steps = [&] { return controller.getHistory().getUndoCount(); };

    // Pad index 2 belongs to band 3: pads are indexed from 0 and bands from 1. The pad's x goes to
    // balance and its y to width, both normalised.
    auto& pad = e.bandStereoPad[2];
    pad.x = 0.25;
    pad.y = 0.75;
    int before = steps();
    e.xySliderValueChanged(&pad);
    EXPECT_FLOAT_EQ(param(EqParam::bandIndex(3, EqParam::bandStereoBalance)).getNormalisedValue(), 0.25f);
    EXPECT_FLOAT_EQ(param(EqParam::bandIndex(3, EqParam::bandStereoWidth)).getNormalisedValue(), 0.75f);
    // Both parameters arrive as one undo step, not one step each.
    EXPECT_EQ(steps(), before + 1);

    // The pad's own reset (a double-click) writes its defaults the same way.
    before = steps();
    // A click count of 2 makes this a double-click, which resets the pad.
    pad.mouseDoubleClick(orvtest::mouseEventAt(pad, { 2.0f, 2.0f }, orvtest::leftButton(), 2));
    EXPECT_FLOAT_EQ(param(EqParam::bandIndex(3, EqParam::bandStereoBalance)).getNormalisedValue(),
                    (float) pad.defaultX);
    EXPECT_FLOAT_EQ(param(EqParam::bandIndex(3, EqParam::bandStereoWidth)).getNormalisedValue(), (float) pad.defaultY);
    EXPECT_EQ(steps(), before + 1);
    // One undo restores both values together, confirming the reset was a single step.
    ASSERT_TRUE(controller.undo());
    EXPECT_FLOAT_EQ(param(EqParam::bandIndex(3, EqParam::bandStereoBalance)).getNormalisedValue(), 0.25f);
    EXPECT_FLOAT_EQ(param(EqParam::bandIndex(3, EqParam::bandStereoWidth)).getNormalisedValue(), 0.75f);

    e.outputStereoPad.x = 0.1;
    e.outputStereoPad.y = 0.9;
    e.xySliderValueChanged(&e.outputStereoPad);
    EXPECT_FLOAT_EQ(param(EqParam::outBalanceParam).getNormalisedValue(), 0.1f);
    EXPECT_FLOAT_EQ(param(EqParam::outWidthParam).getNormalisedValue(), 0.9f);

    // A pad that is not the window's changes nothing.
    orv::StereoControl stranger;
    stranger.x = 0.0;
    before = steps();
    e.xySliderValueChanged(&stranger);
    e.xySliderValueChanged(nullptr);
    EXPECT_EQ(steps(), before);
}

TEST_F(ProductMenus, RightClickOnTheWindowOpensTheContextMenu)
{
    auto& e = *editor;
    // A right-button press 2 px inside the window's bottom-left corner.
    e.mouseDown(orvtest::mouseEventAt(e, { 2.0f, (float) e.getHeight() - 2.0f }, orvtest::rightButton()));
    EXPECT_TRUE(orvtest::pumpUntil(anyMenuOpen));
    // Closed first so the left-click check below cannot see the earlier menu.
    closeMenus();

    e.mouseDown(orvtest::mouseEventAt(e, { 2.0f, (float) e.getHeight() - 2.0f }, orvtest::leftButton()));
    orvtest::pumpBriefly();
    EXPECT_FALSE(anyMenuOpen());
}
