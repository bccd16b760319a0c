// The help regions of the window: one per control, inside the window, with a help text behind
// each key, following the nonlinearity mode, the display button and Smart Operations mode.
#include <gtest/gtest.h>

#include "params/EqualiserParameters.h"
#include "ui/frame/help/DynamicHelpOverlay.h"
#include "ui/frame/help/HelpTexts.h"
#include "ui/product/ProductEditorFixture.h"

#include <map>

namespace
{
namespace EqParam = orv::EqParam;

// Fixture for the help-region tests. It opens an editor and keeps one overlay that collect()
// refills, so each test reads the regions of the editor's current state.
class ProductHelp : public ::testing::Test
{
protected:
    void SetUp() override { editor = &f.openEditor(); }

    orv::Parameter& param(int index) { return f.processor->getParamManager().getParameter(index); }
    // Writes a real value through the parameter's own mapping, as the handler tests do.
    void set(int index, double v)
    {
        f.processor->getParamController().setParameterNormalised(index, param(index).valueToNormalised(v));
    }

    void showDisplay(bool shown) { f.showDisplay(shown); }

    // The regions of the moment.
    juce::Array<orv::HelpRegion> collect()
    {
        // The overlay is a member reused between calls, so without clearing, each collect would
        // also return the regions of earlier calls.
        overlay.clearHelpRegions();
        editor->collectHelpRegions(overlay);
        return overlay.getRegions();
    }

    // Counts how often each key appears, e.g. 6 for bandActive with six bands.
    static std::map<juce::String, int> countKeys(const juce::Array<orv::HelpRegion>& regions)
    {
        std::map<juce::String, int> counts;
        for (const auto& r : regions)
            ++counts[r.key];
        return counts;
    }

    // Returns the first region with the key, or nullptr so the caller can ASSERT before
    // dereferencing.
    static const orv::HelpRegion* find(const juce::Array<orv::HelpRegion>& regions, const juce::String& key)
    {
        for (const auto& r : regions)
            if (r.key == key)
                return &r;
        return nullptr;
    }

    orvtest::ProductEditorFixture f;
    orvtest::TestProductEditor* editor = nullptr;
    orv::DynamicHelpOverlay overlay;
};

// Keys with one region per band, so six each. Band gain is split instead into three LF and three
// HF regions.
const char* const kBandKeys[] = { "bandActive",        "bandShape",        "bandQ", "bandFreq", "bandStereoWidth",
                                  "bandStereoBalance", "bandStereoControl" };
const char* const kAlwaysKeys[] = { "centerFilterActive",
                                    "centerFilterGain",
                                    "centerFilterType",
                                    "hpActive",
                                    "hpFreq",
                                    "hpSlope",
                                    "hpElliptical",
                                    "hpEllipticalFreq",
                                    "lpActive",
                                    "lpFreq",
                                    "lpSlope",
                                    "outGain",
                                    "outWidth",
                                    "outBalance",
                                    "outStereo",
                                    "freqMagnitudeButton",
                                    "flatButton",
                                    "parameterRange" };
// Shown only while newNonlinearity is 0; the exciter keys below replace them when it is 1.
const char* const kSaturationKeys[] = { "lfSatActive", "lfSatAmount", "hfSatActive", "hfSatAmount" };
const char* const kExciterKeys[] = { "lfExciterActive", "lfExciterAmount", "lfExciterFreq",
                                     "hfExciterActive", "hfExciterAmount", "hfExciterFreq" };
const char* const kDisplayKeys[] = { "analyzer", "analyzerStereo", "leftRuler", "rightRuler", "display" };
const char* const kProductHeaderKeys[] = { "bypass", "autoGain", "learn", "processMode", "qualityMode" };
const char* const kFrameHeaderKeys[] = { "undoRedo", "presetManagement", "abStates", "settings", "help" };
} // namespace

TEST_F(ProductHelp, EveryControlHasARegionInsideTheWindowWithAText)
{
    orv::HelpTexts texts;
    texts.load(juce::File());
    // Each pass switches the nonlinearity mode, then shows the display, since the display's keys
    // are expected in both passes.
    for (const bool exciters : { false, true })
    {
        set(EqParam::newNonlinearity, exciters ? 1.0 : 0.0);
        showDisplay(true);
        const auto regions = collect();
        ASSERT_TRUE(editor->displayButton.getToggleState());
        const auto counts = countKeys(regions);
        const auto window = editor->getLocalBounds();

        std::map<juce::String, int> expected;
        for (const auto* key : kBandKeys)
            expected[key] = 6;
        expected["bandGainLF"] = 3;
        expected["bandGainHF"] = 3;
        for (const auto* key : kAlwaysKeys)
            expected[key] = 1;
        if (exciters)
            for (const auto* key : kExciterKeys)
                expected[key] = 1;
        else
            for (const auto* key : kSaturationKeys)
                expected[key] = 1;
        for (const auto* key : kDisplayKeys)
            expected[key] = 1;
        for (const auto* key : kProductHeaderKeys)
            expected[key] = 1;
        for (const auto* key : kFrameHeaderKeys)
            expected[key] = 1;
        expected["wfEdition"] = 1;
        // Comparing whole maps fails on a missing key, an extra key or a wrong count alike.
        EXPECT_EQ(counts, expected) << (exciters ? "exciters" : "saturation");

        for (const auto& r : regions)
        {
            EXPECT_FALSE(r.area.isEmpty()) << r.key;
            // contains() requires the whole rectangle inside the window, not just an overlap.
            EXPECT_TRUE(window.contains(r.area)) << r.key << " " << r.area.toString() << " in " << window.toString();
            juce::String title, text;
            texts.lookup(r.key, title, text);
            EXPECT_TRUE(title.isNotEmpty()) << r.key;
        }

        // The frame's regions come first; the product's own header buttons last.
        EXPECT_EQ(regions.getFirst().key, "undoRedo");
        EXPECT_EQ(regions.getLast().key, "qualityMode");
    }
}

// Placement 1 is used by the left bands and 3 by the right bands. The remaining cases pin
// placement and extra for single keys.
TEST_F(ProductHelp, PlacementsAndOverlaps)
{
    showDisplay(true);
    const auto regions = collect();

    // Left bands put their tips to the left, right bands to the right.
    int bandActive = 0;
    for (const auto& r : regions)
    {
        if (r.key == "bandActive")
        {
            // bandActive++ < 3 takes the first three occurrences in collection order as the left
            // bands.
            EXPECT_EQ(r.placement, bandActive++ < 3 ? 1 : 3);
        }
    }
    struct Case
    {
        const char* key;
        int placement, extra;
    };
    for (const auto& c : { Case{ "hpActive", 1, -1 }, Case{ "lpActive", 3, -1 }, Case{ "outStereo", 3, -1 },
                           Case{ "analyzer", 3, 0 }, Case{ "leftRuler", 1, 0 }, Case{ "rightRuler", 3, 0 },
                           Case{ "display", 0, -1 }, Case{ "qualityMode", 0, -1 } })
    {
        const auto* r = find(regions, c.key);
        ASSERT_NE(r, nullptr) << c.key;
        EXPECT_EQ(r->placement, c.placement) << c.key;
        EXPECT_EQ(r->extra, c.extra) << c.key;
    }

    // The analyser boxes overlap the plot's edge and come first, so they win there.
    int analyzerAt = -1, displayAt = -1;
    for (int i = 0; i < regions.size(); ++i)
    {
        if (regions[i].key == "analyzer")
            analyzerAt = i;
        if (regions[i].key == "display")
            displayAt = i;
    }
    EXPECT_LT(analyzerAt, displayAt);
    const auto* analyzer = find(regions, "analyzer");
    const auto combo =
        editor->getLocalArea(editor->analyzerSourceCombo.getParentComponent(), editor->analyzerSourceCombo.getBounds());
    // The analyser region is the combo box's bounds grown by 4 pixels on each side, 8 wider and 8
    // taller in all.
    EXPECT_EQ(analyzer->area, combo.expanded(4));
}

TEST_F(ProductHelp, ExamplesAtFullSize)
{
    editor->setGuiScale(1.0f);
    showDisplay(true);
    const auto regions = collect();
    struct Case
    {
        const char* key;
        int occurrence;
        juce::Rectangle<int> area;
    };
    // At scale 1 the rulers meet the plot: leftRuler ends at 16 + 30 = 46 where display starts,
    // and display ends at 46 + 828 = 874 where rightRuler starts. Band shapes 0 and 3 lie 420
    // pixels apart.
    const Case cases[] = {
        { "bandShape", 0, { 129, 337, 54, 21 } }, { "bandShape", 3, { 549, 337, 54, 21 } },
        { "analyzer", 0, { 865, 57, 44, 24 } },   { "analyzerStereo", 0, { 865, 93, 44, 24 } },
        { "leftRuler", 0, { 16, 49, 30, 248 } },  { "rightRuler", 0, { 874, 119, 30, 178 } },
        { "display", 0, { 46, 49, 828, 248 } },
    };
    for (const auto& c : cases)
    {
        int seen = 0;
        const orv::HelpRegion* match = nullptr;
        for (const auto& r : regions)
            if (r.key == c.key && seen++ == c.occurrence)
                match = &r;
        ASSERT_NE(match, nullptr) << c.key;
        EXPECT_EQ(match->area, c.area) << c.key << " " << c.occurrence;
    }
}

TEST_F(ProductHelp, DisplayRegionsFollowTheButton)
{
    showDisplay(false);
    auto counts = countKeys(collect());
    ASSERT_FALSE(editor->displayButton.getToggleState());
    for (const auto* key : kDisplayKeys)
        EXPECT_EQ(counts.count(key), 0u) << key;
    EXPECT_EQ(counts["freqMagnitudeButton"], 1);

    // The button's own state decides, not the parameter.
    editor->displayButton.setToggleState(true, juce::dontSendNotification);
    overlay.clearHelpRegions();
    editor->collectHelpRegions(overlay);
    counts = countKeys(overlay.getRegions());
    for (const auto* key : kDisplayKeys)
        EXPECT_EQ(counts[key], 1) << key;
}

TEST_F(ProductHelp, SmartOpsModeShowsOnlyThePanelsRegions)
{
    showDisplay(true);
    // triggerClick only posts the click; the dispatch loop must run before the mode can be open.
    editor->smartOpsButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    ASSERT_TRUE(editor->isSmartOpsOpen());
    const auto regions = collect();
    const auto counts = countKeys(regions);

    for (const auto* key : kBandKeys)
        EXPECT_EQ(counts.count(key), 0u) << key;
    for (const auto* key : kAlwaysKeys)
        EXPECT_EQ(counts.count(key), 0u) << key;
    for (const auto* key : kDisplayKeys)
        EXPECT_EQ(counts.count(key), 0u) << key;
    // at() throws for a missing key, so a header key dropped in this mode fails the test instead
    // of counting as 0.
    for (const auto* key : kProductHeaderKeys)
        EXPECT_EQ(counts.at(key), 1) << key;
    for (const auto* key : kFrameHeaderKeys)
        EXPECT_EQ(counts.at(key), 1) << key;
    for (const auto* key : { "SOlockedArea", "SOLearnButton", "SOLearnAllButton", "SOApplyButton", "SOCancelButton",
                             "SOReferenceButton", "SOSaveReferenceButton", "SOOperationButton" })
        EXPECT_EQ(counts.count(key), 1u) << key;

    // The panel's knobs count only where they show, which needs the window on screen.
    auto& panel = editor->smartActionPanel;
    // isShowing() needs the window on the desktop, and the panel's knob regions are only collected
    // where they show.
    editor->addToDesktop(0);
    editor->setVisible(true);
    // The panel shows its knobs only for operations that use them.
    for (auto* knob : { &panel.fromSlider, &panel.toSlider, &panel.amountSlider })
        knob->setVisible(true);
    ASSERT_TRUE(panel.fromSlider.isShowing());
    auto shown = countKeys(collect());
    EXPECT_EQ(shown["SORangeFrom"], 1);
    EXPECT_EQ(shown["SOAmount"], 1);
    // Hiding two of the three knobs drops exactly their keys, while SORangeTo, still shown, keeps
    // its region.
    panel.fromSlider.setVisible(false);
    panel.amountSlider.setVisible(false);
    shown = countKeys(collect());
    EXPECT_EQ(shown.count("SORangeFrom"), 0u);
    EXPECT_EQ(shown.count("SOAmount"), 0u);
    EXPECT_EQ(shown["SORangeTo"], 1);
    editor->removeFromDesktop();

    panel.cancelOperation();
}

// A tip's title names its control by the words the window shows for it: the button's caption or
// the section's label, read from the window itself.
TEST_F(ProductHelp, TitlesUseTheWordsOnTheScreen)
{
    orv::HelpTexts texts;
    texts.load(juce::File());
    auto& e = *editor;
    const auto& labels = e.editorLabels;
    struct Case
    {
        const char* key;
        juce::String onScreen;
    };
    const Case cases[] = {
        { "hpActive", labels.lowCutText },
        { "hpFreq", labels.lowCutText },
        { "hpSlope", labels.lowCutText },
        { "lpActive", labels.highCutText },
        { "lpFreq", labels.highCutText },
        { "lpSlope", labels.highCutText },
        { "hpElliptical", e.ellipticalButton.getButtonText() },
        { "hpEllipticalFreq", e.ellipticalButton.getButtonText() },
        { "lfSatActive", e.lfSatButton.getButtonText() },
        { "lfSatAmount", e.lfSatButton.getButtonText() },
        { "hfSatActive", e.hfSatButton.getButtonText() },
        { "hfSatAmount", e.hfSatButton.getButtonText() },
        { "lfExciterActive", e.lfExciterButton.getButtonText() },
        { "lfExciterAmount", e.lfExciterButton.getButtonText() },
        { "lfExciterFreq", e.lfExciterButton.getButtonText() },
        { "hfExciterActive", e.hfExciterButton.getButtonText() },
        { "hfExciterAmount", e.hfExciterButton.getButtonText() },
        { "hfExciterFreq", e.hfExciterButton.getButtonText() },
        { "bandGainLF", labels.gainText },
        { "bandGainHF", labels.gainText },
        { "outGain", labels.outputText },
        { "outWidth", labels.outputText },
        { "outBalance", labels.outputText },
        { "parameterRange", labels.eqRangeText },
        { "analyzer", e.analyzerSourceLabel.getText() },
        { "analyzerStereo", e.analyzerStereoLabel.getText() },
        { "autoGain", e.eqGainButton.getButtonText() },
        { "bypass", e.bypassButton.getButtonText() },
        { "learn", e.smartOpsButton.getButtonText() },
        { "freqMagnitudeButton", e.displayButton.getButtonText() },
        { "flatButton", e.flatButton.getButtonText() },
    };
    for (const auto& c : cases)
    {
        juce::String title, text;
        texts.lookup(c.key, title, text);
        ASSERT_TRUE(c.onScreen.isNotEmpty()) << c.key;
        // The match ignores case. Several keys share one on-screen word, e.g. all three high-pass
        // keys use the low-cut label.
        EXPECT_TRUE(title.containsIgnoreCase(c.onScreen)) << c.key << ": \"" << title << "\" over " << c.onScreen;
    }
}
