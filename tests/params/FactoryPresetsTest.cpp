/*
 * Checks that a newly created ParamManager holds the eleven factory presets exactly as tabled
 * here, and that construction loads the first of them. defaultValues builds the full map of plain
 * values for the default preset. factoryPresets lists each preset as its name plus only the
 * entries that differ from that map. The first test rebuilds each preset's expected map by laying
 * its differences over a fresh default map, then compares every entry with the manager's slot
 * through an id-to-index table. The second test checks the live parameters, the empty user slots
 * and the starting selection state.
 */
#include <gtest/gtest.h>

#include <map>

#include "params/ParamManager.h"

using orv::ParamManager;

namespace
{
// The factory presets as a table of plain values, written down independently of the resource:
// choice parameters by their index (Q: Steep II 0 .. Shallow II 4; slopes 6/12/18/24 dB 0..3;
// HP active: Off 0, On (Phi) 1, On 2), switches 0/1.
std::map<juce::String, double> defaultValues()
{
    // Keyed by parameter id: 6 bands of 7 ids each give 42 entries and the rest table adds 39, so
    // the map holds 81 entries, the count both tests assert.
    std::map<juce::String, double> v;
    // Indexed by b - 1, so band 1 gets 80 and band 6 gets 6000.
    const double freqs[] = { 80, 120, 600, 1200, 4000, 6000 };
    // Bands count from 1 because the ids end in the band number, as in "bandFreq3".
    for (int b = 1; b <= 6; ++b)
    {
        // juce::String of an int is its decimal text, so "bandOn" + n gives "bandOn1" through
        // "bandOn6".
        const juce::String n(b);
        v["bandOn" + n] = 1;
        // Only the outer bands 1 and 6 get shape index 1; bands 2 to 5 get 0.
        v["bandShape" + n] = (b == 1 || b == 6) ? 1 : 0;
        v["bandFreq" + n] = freqs[b - 1];
        v["bandGain" + n] = 0;
        // Index 2 is the middle of the five Q choices listed above.
        v["bandQ" + n] = 2;
        v["bandStereoWidth" + n] = 0;
        v["bandStereoBalance" + n] = 0;
    }
    // Every parameter that is not per band, as id and plain value.
    const std::pair<const char*, double> rest[] = {
        { "highPassOn", 0 },
        { "highPassQ", 2 },
        { "hpFreqParam", 10 },
        { "lfElliptical", 0 },
        { "lfEllipticalFreq", 100 },
        { "lpBypassParam", 0 },
        { "lowPassQ", 2 },
        { "lowPassFreq", 40000 },
        { "centerFilterOn", 0 },
        { "centerFilterType", 0 },
        { "centerFilterAmount", 0 },
        { "nonlinearityLowOn", 0 },
        { "nonlinearityLowAmount", 0 },
        { "nonlinearityHighOn", 0 },
        { "nonlinearityHighAmount", 0 },
        { "outGainParam", 0 },
        { "outWidthParam", 0 },
        { "outBalanceParam", 0 },
        { "eqRange", 100 },
        { "eqRangeMode", 1 },
        { "autoGainParam", 1 },
        { "bypassParam", 0 },
        { "channelParam", 1 },
        { "qualityParam", 0 },
        { "displayScaleParam", 0 },
        { "analyzerScaleParam", 0 },
        { "showFreqMagnitudeParam", 0 },
        { "analyzerSourceParam", 0 },
        { "newAutoGainParam", 1 },
        { "newNonlinearity", 1 },
        { "lfExciterOn", 0 },
        { "lfExciterAmount", 0 },
        { "lfExciterFreq", 60 },
        { "hfExciterOn", 0 },
        { "hfExciterAmount", 0 },
        { "hfExciterFreq", 4000 },
        { "analyzerStereoMode", 0 },
        { "mixedPhaseParam", 3 },
        { "fixedLatencyParam", 1 },
    };
    // operator[] inserts, so a repeated id here would overwrite silently and leave the map short
    // of 81, which the size assertion in the first test catches.
    for (const auto& [id, value] : rest)
        v[id] = value;
    return v;
}

// One row of the preset table; name must equal the slot's stored name.
struct FactoryPreset
{
    const char* name;
    // Only values that differ from defaultValues; each id must already be one of its keys, or the
    // first test fails on it.
    std::vector<std::pair<const char*, double>> differences;
};

const std::vector<FactoryPreset>& factoryPresets()
{
    // Function-local static, built once on first call and shared by both tests; its order is the
    // slot order, so "Default" is slot 0.
    static const std::vector<FactoryPreset> presets = {
        { "Default", {} },
        { "Mastering Starting Point",
          { { "bandFreq1", 34 },
            { "bandQ1", 4 },
            { "bandFreq2", 350 },
            { "bandQ2", 3 },
            { "bandFreq3", 700 },
            { "bandQ3", 1 },
            { "bandFreq4", 1000 },
            { "bandQ4", 4 },
            { "bandFreq5", 3300 },
            { "bandFreq6", 12000 },
            { "bandQ6", 4 },
            { "highPassQ", 1 },
            { "lfEllipticalFreq", 20 },
            { "lowPassQ", 1 },
            { "lowPassFreq", 60000 },
            { "centerFilterOn", 1 },
            { "centerFilterType", 1 },
            { "showFreqMagnitudeParam", 1 } } },
        { "Tight Control",
          { { "bandQ1", 0 },
            { "bandFreq3", 380 },
            { "bandQ3", 1 },
            { "bandFreq4", 1589 },
            { "bandShape5", 1 },
            { "bandQ5", 1 },
            { "bandFreq6", 8000 },
            { "bandQ6", 1 },
            { "highPassQ", 3 },
            { "centerFilterOn", 1 },
            { "showFreqMagnitudeParam", 1 } } },
        { "Soft Bells",
          { { "bandShape1", 0 },
            { "bandFreq1", 40 },
            { "bandQ1", 3 },
            { "bandFreq2", 80 },
            { "bandQ2", 3 },
            { "bandFreq3", 500 },
            { "bandQ3", 4 },
            { "bandFreq4", 2200 },
            { "bandQ4", 4 },
            { "bandQ5", 3 },
            { "bandShape6", 0 },
            { "bandFreq6", 20000 },
            { "bandQ6", 4 },
            { "lowPassQ", 0 },
            { "centerFilterOn", 1 },
            { "showFreqMagnitudeParam", 1 } } },
        { "Boiler Plate",
          { { "bandShape1", 0 },
            { "bandFreq1", 60 },
            { "bandFreq3", 380 },
            { "bandFreq4", 1600 },
            { "highPassOn", 2 },
            { "highPassQ", 0 },
            { "lpBypassParam", 1 },
            { "lowPassQ", 0 },
            { "centerFilterOn", 1 },
            { "nonlinearityLowOn", 1 },
            { "nonlinearityHighOn", 1 },
            { "showFreqMagnitudeParam", 1 },
            { "lfExciterOn", 1 },
            { "lfExciterAmount", 40 },
            { "lfExciterFreq", 80 },
            { "hfExciterOn", 1 },
            { "hfExciterAmount", 40 },
            { "hfExciterFreq", 3000 } } },
        { "4 Band Party",
          { { "bandShape1", 0 },
            { "bandFreq1", 60 },
            { "bandQ1", 4 },
            { "bandOn2", 0 },
            { "bandFreq3", 300 },
            { "bandQ3", 4 },
            { "bandFreq4", 2000 },
            { "bandQ4", 4 },
            { "bandOn5", 0 },
            { "bandFreq6", 5000 },
            { "bandQ6", 3 },
            { "showFreqMagnitudeParam", 1 } } },
        { "FX: Low Frequency Monoizer",
          { { "bandGain1", 0.5 },
            { "bandGain2", 0.5 },
            { "highPassOn", 2 },
            { "centerFilterOn", 1 },
            { "showFreqMagnitudeParam", 1 } } },
        { "FX: Low Frequency Exciter",
          { { "bandGain1", 1.5 },
            { "bandQ1", 0 },
            { "bandStereoWidth3", 1 },
            { "bandOn4", 0 },
            { "bandOn5", 0 },
            { "bandOn6", 0 },
            { "highPassOn", 2 },
            { "centerFilterOn", 1 },
            { "nonlinearityLowAmount", 6 },
            { "showFreqMagnitudeParam", 1 },
            { "lfExciterOn", 1 },
            { "lfExciterAmount", 50 } } },
        { "FX: High Frequency Exciter",
          { { "bandOn1", 0 },
            { "bandQ1", 0 },
            { "bandOn2", 0 },
            { "bandOn3", 0 },
            { "bandGain4", 0.5 },
            { "bandGain5", 0.5 },
            { "bandStereoWidth5", 0.5 },
            { "bandShape6", 0 },
            { "bandFreq6", 20000 },
            { "bandGain6", 1 },
            { "bandQ6", 3 },
            { "bandStereoWidth6", 1 },
            { "centerFilterOn", 1 },
            { "showFreqMagnitudeParam", 1 },
            { "hfExciterOn", 1 },
            { "hfExciterAmount", 40 },
            { "hfExciterFreq", 3000 } } },
        { "FX: Stereo Smear",
          { { "bandShape1", 0 },
            { "bandFreq1", 40 },
            { "bandQ1", 3 },
            { "bandFreq2", 80 },
            { "bandQ2", 3 },
            { "bandStereoWidth2", 0.5 },
            { "bandFreq3", 500 },
            { "bandQ3", 4 },
            { "bandStereoWidth3", 0.5 },
            { "bandStereoBalance3", 0.2 },
            { "bandFreq4", 1400 },
            { "bandQ4", 4 },
            { "bandStereoWidth4", 0.5 },
            { "bandStereoBalance4", -0.2 },
            { "bandQ5", 3 },
            { "bandStereoWidth5", 0.5 },
            { "bandStereoBalance5", 0.2 },
            { "bandShape6", 0 },
            { "bandFreq6", 20000 },
            { "bandQ6", 4 },
            { "bandStereoWidth6", 0.5 },
            { "bandStereoBalance6", -0.2 },
            { "lowPassQ", 0 },
            { "centerFilterOn", 1 },
            { "showFreqMagnitudeParam", 1 } } },
        { "FX: Sweet Telephone",
          { { "bandQ1", 0 },
            { "bandFreq3", 380 },
            { "bandQ3", 1 },
            { "bandFreq4", 520 },
            { "bandGain4", 1.7 },
            { "bandQ4", 0 },
            { "bandStereoWidth4", -10 },
            { "bandShape5", 1 },
            { "bandFreq5", 1040 },
            { "bandGain5", 1.9 },
            { "bandQ5", 0 },
            { "bandStereoWidth5", -10 },
            { "bandFreq6", 8000 },
            { "bandQ6", 1 },
            { "highPassOn", 2 },
            { "highPassQ", 3 },
            { "hpFreqParam", 350 },
            { "lpBypassParam", 1 },
            { "lowPassQ", 1 },
            { "lowPassFreq", 3000 },
            { "centerFilterOn", 1 },
            { "showFreqMagnitudeParam", 1 },
            { "lfExciterOn", 1 },
            { "lfExciterAmount", 40 },
            { "lfExciterFreq", 100 },
            { "hfExciterOn", 1 },
            { "hfExciterAmount", 40 },
            { "hfExciterFreq", 1500 } } },
    };
    return presets;
}
} // namespace

TEST(FactoryPresets, EveryPresetHoldsTheTabledValues)
{
    // Each test builds its own manager, so no state passes between tests.
    auto manager = orv::createParamManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->getNumParameters(), 81);
    // Eleven presets fill slots 0 to 10; the second test expects user slots to start at 11.
    ASSERT_EQ(factoryPresets().size(), 11u);

    // Slot values are stored by parameter index while the table is by id, so this maps each id to
    // its index.
    std::map<juce::String, int> indexOf;
    for (int i = 0; i < 81; ++i)
        indexOf[manager->getParameter(i).getId()] = i;
    // 81 distinct keys prove the manager's 81 ids are unique.
    ASSERT_EQ(indexOf.size(), 81u);

    for (size_t slot = 0; slot < factoryPresets().size(); ++slot)
    {
        const FactoryPreset& preset = factoryPresets()[slot];
        // A fresh copy for every slot, so one preset's differences never leak into the next.
        auto expected = defaultValues();
        ASSERT_EQ(expected.size(), 81u);
        for (const auto& [id, value] : preset.differences)
        {
            // A misspelled id fails here with its name, instead of adding a key that indexOf.at
            // would then throw on.
            ASSERT_EQ(expected.count(id), 1u) << id;
            expected[id] = value;
        }
        // Slots are indexed in the same order as the table.
        const orv::PresetRecord& record = manager->presetSlots[slot];
        EXPECT_EQ(record.name, preset.name);
        EXPECT_TRUE(record.loaded);
        EXPECT_FALSE(record.modified);
        for (const auto& [id, value] : expected)
        {
            const int i = indexOf.at(id);
            // For example, "Tight Control" expects bandFreq4 as 1589 and every id it does not list
            // at its default value.
            EXPECT_NEAR(record.values[(size_t) i], value, 1e-9) << preset.name << " " << id;
            // For a factory preset the stored defaults are the loaded values themselves, compared
            // exactly.
            EXPECT_EQ(record.defaults[(size_t) i], record.values[(size_t) i]) << preset.name << " " << id;
        }
    }
}

TEST(FactoryPresets, ConstructionLoadsDefaultAndLeavesUserSlotsEmpty)
{
    auto manager = orv::createParamManager();
    ASSERT_NE(manager, nullptr);
    const auto expected = defaultValues();
    // Checks the live parameters rather than the slot records.
    for (int i = 0; i < 81; ++i)
    {
        const orv::Parameter& p = manager->getParameter(i);
        EXPECT_NEAR(p.getValue(), expected.at(p.getId()), 1e-9) << p.getId();
        EXPECT_EQ(p.getDefault(), p.getValue()) << p.getId();
        // Construction marks every parameter changed for all consumers.
        EXPECT_TRUE(p.hasChangeFlags(orv::ChangeFlags::allConsumers)) << p.getId();
    }
    // Slots 11 to 30 are the 20 user slots: slot 11 is named "USER001" and slot 30 "USER020".
    for (int slot = 11; slot < 31; ++slot)
    {
        EXPECT_EQ(manager->presetSlots[(size_t) slot].name, juce::String::formatted("USER%03d", slot - 10));
        EXPECT_FALSE(manager->presetSlots[(size_t) slot].loaded);
        // An unloaded user slot cannot be selected.
        EXPECT_FALSE(manager->isSelectable(slot));
    }
    EXPECT_EQ(manager->currentPreset, 0);
    EXPECT_FALSE(manager->presetChosen);
    EXPECT_TRUE(manager->abLinked);
    EXPECT_TRUE(manager->presetListChanged);
    // The A state starts as a copy of the Default slot's values.
    EXPECT_EQ(manager->stateA.values, manager->presetSlots[0].values);
}
