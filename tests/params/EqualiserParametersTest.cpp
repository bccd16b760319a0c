/*
 * Checks that EqualiserParameters::build fills a ParamList of EqParam::numParams slots with
 * exactly the parameters of the hand-written table kRows, field by field and in index order. It
 * also checks that every id and legacy id is unique and that the shared name tables list the same
 * ids and choices in the same order. Further cases check the text that default values show and
 * that a list too short is refused. The fixture builds a fresh list in SetUp for each case, so no
 * case sees another's changes.
 */
#include <gtest/gtest.h>

#include "base/ParameterNames.h"
#include "params/EqualiserParameters.h"

#include <set>

using namespace orv;

// The ids, ranges, texts and flags below are a stored file format (preset and state texts,
// host automation): this table is written out by hand and must only change together with a
// plan for old sessions and presets.
namespace
{
// Each row's flags are compared with getFlags for equality, so a row ORs exactly the bits it
// expects, for example NU | K gives 0x110 and R | F gives 0x808.
constexpr uint32_t R = 0x8;    // sample-rate dependent
constexpr uint32_t NU = 0x10;  // no undo
constexpr uint32_t K = 0x100;  // kept on preset/state load
constexpr uint32_t F = 0x800;  // flat reset
constexpr uint32_t B = 0x1000; // host bypass

// Each expected parameter, in the order the built list holds them. texts is the choice list joined
// with "|", empty where there are no choices. def is expected as the initial value, the default
// and the declared default alike.
struct Row
{
    int index;
    const char* id;
    const char* legacyId;
    const char* displayName;
    const char* typeName;
    const char* unit;
    double min, max, def;
    int decimals;
    const char* texts;
    uint32_t flags;
};

// These are the strings getTypeName returns, spelled as the list reports them.
const char* const kBool = "TimeParameter";
const char* const kDb = "DecibelParameter";
const char* const kDisc = "DiscreteParameter";
const char* const kFreq = "FrequencyParameter";
const char* const kPlain = "Parameter";
// The slope and Q choice texts are shared between the high-pass and low-pass filters and between
// all six bands.
const char* const kSlopes = "6dB/oct|12dB/oct|18dB/oct|24dB/oct";
const char* const kQ = "Steep II|Steep I|Normal|Shallow I|Shallow II";

// The index column must equal the row's position, and the rows must cover the list without gaps.
// Bands 1 to 3 differ from bands 4 to 6 in shape texts and in frequency range (10 to 5000 Hz
// against 200 to 40000 Hz).
const Row kRows[] = {
    { 0, "bandOn1", "", "Band 1 Active", kBool, "", 0, 1, 0, 0, "Off|On", 0 },
    { 1, "bandShape1", "", "Band 1 Shape", kDisc, "", 0, 1, 0, 0, "Bell|Low Shelf", 0 },
    { 2, "bandFreq1", "", "Band 1 Freq", kFreq, "Hz", 10, 5000, 80, 0, "", R },
    { 3, "bandGain1", "", "Band 1 Gain", kDb, "dB", -8, 8, 0, 1, "", F },
    { 4, "bandQ1", "", "Band 1 Q", kDisc, "", 0, 4, 2, 0, kQ, 0 },
    { 5, "bandStereoWidth1", "", "Band 1 Stereo Width", kDb, "dB", -10, 10, 0, 1, "", F },
    { 6, "bandStereoBalance1", "", "Band 1 Stereo Balance", kDb, "dB", -3, 3, 0, 1, "", F },
    { 7, "bandOn2", "", "Band 2 Active", kBool, "", 0, 1, 0, 0, "Off|On", 0 },
    { 8, "bandShape2", "", "Band 2 Shape", kDisc, "", 0, 1, 0, 0, "Bell|Low Shelf", 0 },
    { 9, "bandFreq2", "", "Band 2 Freq", kFreq, "Hz", 10, 5000, 80, 0, "", R },
    { 10, "bandGain2", "", "Band 2 Gain", kDb, "dB", -8, 8, 0, 1, "", F },
    { 11, "bandQ2", "", "Band 2 Q", kDisc, "", 0, 4, 2, 0, kQ, 0 },
    { 12, "bandStereoWidth2", "", "Band 2 Stereo Width", kDb, "dB", -10, 10, 0, 1, "", F },
    { 13, "bandStereoBalance2", "", "Band 2 Stereo Balance", kDb, "dB", -3, 3, 0, 1, "", F },
    { 14, "bandOn3", "", "Band 3 Active", kBool, "", 0, 1, 0, 0, "Off|On", 0 },
    { 15, "bandShape3", "", "Band 3 Shape", kDisc, "", 0, 1, 0, 0, "Bell|Low Shelf", 0 },
    { 16, "bandFreq3", "", "Band 3 Freq", kFreq, "Hz", 10, 5000, 80, 0, "", R },
    { 17, "bandGain3", "", "Band 3 Gain", kDb, "dB", -8, 8, 0, 1, "", F },
    { 18, "bandQ3", "", "Band 3 Q", kDisc, "", 0, 4, 2, 0, kQ, 0 },
    { 19, "bandStereoWidth3", "", "Band 3 Stereo Width", kDb, "dB", -10, 10, 0, 1, "", F },
    { 20, "bandStereoBalance3", "", "Band 3 Stereo Balance", kDb, "dB", -3, 3, 0, 1, "", F },
    { 21, "bandOn4", "", "Band 4 Active", kBool, "", 0, 1, 0, 0, "Off|On", 0 },
    { 22, "bandShape4", "", "Band 4 Shape", kDisc, "", 0, 1, 0, 0, "Bell|High Shelf", 0 },
    { 23, "bandFreq4", "", "Band 4 Freq", kFreq, "Hz", 200, 40000, 2500, 0, "", R },
    { 24, "bandGain4", "", "Band 4 Gain", kDb, "dB", -8, 8, 0, 1, "", F },
    { 25, "bandQ4", "", "Band 4 Q", kDisc, "", 0, 4, 2, 0, kQ, 0 },
    { 26, "bandStereoWidth4", "", "Band 4 Stereo Width", kDb, "dB", -10, 10, 0, 1, "", F },
    { 27, "bandStereoBalance4", "", "Band 4 Stereo Balance", kDb, "dB", -3, 3, 0, 1, "", F },
    { 28, "bandOn5", "", "Band 5 Active", kBool, "", 0, 1, 0, 0, "Off|On", 0 },
    { 29, "bandShape5", "", "Band 5 Shape", kDisc, "", 0, 1, 0, 0, "Bell|High Shelf", 0 },
    { 30, "bandFreq5", "", "Band 5 Freq", kFreq, "Hz", 200, 40000, 2500, 0, "", R },
    { 31, "bandGain5", "", "Band 5 Gain", kDb, "dB", -8, 8, 0, 1, "", F },
    { 32, "bandQ5", "", "Band 5 Q", kDisc, "", 0, 4, 2, 0, kQ, 0 },
    { 33, "bandStereoWidth5", "", "Band 5 Stereo Width", kDb, "dB", -10, 10, 0, 1, "", F },
    { 34, "bandStereoBalance5", "", "Band 5 Stereo Balance", kDb, "dB", -3, 3, 0, 1, "", F },
    { 35, "bandOn6", "", "Band 6 Active", kBool, "", 0, 1, 0, 0, "Off|On", 0 },
    { 36, "bandShape6", "", "Band 6 Shape", kDisc, "", 0, 1, 0, 0, "Bell|High Shelf", 0 },
    { 37, "bandFreq6", "", "Band 6 Freq", kFreq, "Hz", 200, 40000, 2500, 0, "", R },
    { 38, "bandGain6", "", "Band 6 Gain", kDb, "dB", -8, 8, 0, 1, "", F },
    { 39, "bandQ6", "", "Band 6 Q", kDisc, "", 0, 4, 2, 0, kQ, 0 },
    { 40, "bandStereoWidth6", "", "Band 6 Stereo Width", kDb, "dB", -10, 10, 0, 1, "", F },
    { 41, "bandStereoBalance6", "", "Band 6 Stereo Balance", kDb, "dB", -3, 3, 0, 1, "", F },
    { 42, "highPassOn", "", "HP Active", kDisc, "", 0, 2, 0, 0, "Off|On (Phi)|On", F },
    { 43, "highPassQ", "", "HP Steepness", kDisc, "", 0, 3, 0, 0, kSlopes, 0 },
    { 44, "hpFreqParam", "", "HP Freq", kFreq, "Hz", 10, 350, 10, 0, "", R },
    { 45, "lfElliptical", "", "Elliptical Filter Active", kBool, "", 0, 1, 0, 0, "Off|On", F },
    { 46, "lfEllipticalFreq", "", "Elliptical Filter Freq", kFreq, "Hz", 10, 350, 100, 0, "", R },
    { 47, "lpBypassParam", "", "LP Active", kBool, "", 0, 1, 0, 0, "Off|On", F },
    { 48, "lowPassQ", "", "LP Steepness", kDisc, "", 0, 3, 0, 0, kSlopes, 0 },
    { 49, "lowPassFreq", "", "LP Freq", kFreq, "Hz", 2500, 60000, 60000, 0, "", R },
    { 50, "centerFilterOn", "", "Center Filter Active", kBool, "", 0, 1, 0, 0, "Off|On", 0 },
    { 51, "centerFilterType", "", "Center Filter Type", kDisc, "", 0, 2, 0, 0, "Brightness|Hardness|EL Curve", 0 },
    { 52, "centerFilterAmount", "", "Center Filter Amount", kDb, "dB", -4, 4, 0, 1, "", R | F },
    { 53, "nonlinearityLowOn", "", "LF Sat Active", kBool, "", 0, 1, 0, 0, "Off|On", 0 },
    { 54, "nonlinearityLowAmount", "", "LF Sat Amount", kDb, "dB", -18, 18, 0, 1, "", F },
    { 55, "nonlinearityHighOn", "", "HF Sat Active", kBool, "", 0, 1, 0, 0, "Off|On", 0 },
    { 56, "nonlinearityHighAmount", "", "HF Sat Amount", kDb, "dB", -18, 18, 0, 1, "", F },
    { 57, "outGainParam", "", "Output Gain", kDb, "dB", -12, 12, 0, 1, "", F },
    { 58, "outWidthParam", "", "Output Width", kDb, "dB", -10, 10, 0, 1, "", F },
    { 59, "outBalanceParam", "", "Output Balance", kDb, "dB", -3, 3, 0, 1, "", F },
    { 60, "eqRange", "parameterRange", "EQ Range", kPlain, "%", -200, 200, 100, 0, "", F },
    { 61, "eqRangeMode", "parameterRangeMode", "EQ Range Mode", kDisc, "", 0, 1, 0, 0, "EQ Bands|Full", K },
    { 62, "autoGainParam", "", "Auto Gain", kBool, "", 0, 1, 1, 0, "Off|On", 0 },
    { 63, "bypassParam", "", "Bypass", kBool, "", 0, 1, 0, 0, "Off|On", B },
    { 64, "channelParam", "", "Mode", kDisc, "", 0, 6, 1, 0, "Mono|Stereo|Sum|Diff|Left|Right|SumDiff", 0 },
    { 65, "qualityParam", "", "Quality", kDisc, "", 0, 3, 0, 0, "Precise|Insane|Eco|Live", 0 },
    { 66, "displayScaleParam", "", "Display Scale", kDisc, "", 0, 4, 0, 0,
      "Scale: Auto|Scale: +- 2 dB|Scale: +- 4 dB|Scale: +- 9 dB|Scale: +- 18 dB", NU | K },
    { 67, "analyzerScaleParam", "", "Analyzer Scale", kDisc, "", 0, 1, 0, 0, "48 dB|96 dB", NU | K },
    { 68, "showFreqMagnitudeParam", "", "Show Freq Magnitude", kBool, "", 0, 1, 0, 0, "Off|On", NU | K },
    { 69, "analyzerSourceParam", "", "Analyzer Source", kDisc, "", 0, 2, 0, 0, "Off|In|Out", NU | K },
    { 70, "newAutoGainParam", "", "Use New Auto Gain", kBool, "", 0, 1, 0, 0, "Off|On", 0 },
    { 71, "newNonlinearity", "", "Nonlinearity Mode", kBool, "", 0, 1, 0, 0, "EQ Sat (legacy)|Exciters", 0 },
    { 72, "lfExciterOn", "", "LF Exciter Active", kBool, "", 0, 1, 0, 0, "Off|On", 0 },
    { 73, "lfExciterAmount", "", "LF Exciter Amount", kPlain, "%", 0, 200, 0, 1, "", F },
    { 74, "lfExciterFreq", "", "LF Exciter Freq", kFreq, "Hz", 30, 500, 100, 1, "", 0 },
    { 75, "hfExciterOn", "", "HF Exciter Active", kBool, "", 0, 1, 0, 0, "Off|On", 0 },
    { 76, "hfExciterAmount", "", "HF Exciter Amount", kPlain, "%", 0, 200, 0, 1, "", F },
    { 77, "hfExciterFreq", "", "HF Exciter Freq", kFreq, "Hz", 1000, 12000, 4000, 1, "", 0 },
    { 78, "analyzerStereoMode", "", "Analyzer Stereo", kDisc, "", 0, 2, 0, 0, "Off|Wid.|Bal.", NU | K },
    { 79, "mixedPhaseParam", "", "Mixed Phase", kDisc, "", 0, 3, 3, 0, "Off|Pan|Width|Pan+Width", 0 },
    { 80, "fixedLatencyParam", "", "Fixed Latency Mode", kBool, "", 0, 1, 0, 0, "Off|On", 0 },
};

class EqualiserParams : public ::testing::Test
{
protected:
    // A failed build stops the case here, before any field comparison runs on a partly filled
    // list.
    void SetUp() override { ASSERT_TRUE(EqualiserParameters::build(list)); }
    ParamList list{ EqParam::numParams };
};
} // namespace

TEST_F(EqualiserParams, EveryRowMatchesTheStoredFormat)
{
    // Both counts are pinned, so adding a parameter to the list without adding its row here fails
    // at once.
    ASSERT_EQ(std::size(kRows), 81u);
    ASSERT_EQ(list.getNumParameters(), 81);
    for (const auto& row : kRows)
    {
        // Each failure below then names the parameter whose row disagrees.
        SCOPED_TRACE(row.id);
        const Parameter& p = list.getParameter(row.index);
        // An unfilled slot reads back as nullParameter, as the short-list case shows, so comparing
        // its fields would only repeat the same failure.
        ASSERT_NE(&p, &nullParameter);
        EXPECT_EQ(p.getId(), row.id);
        EXPECT_EQ(p.getLegacyId(), row.legacyId);
        EXPECT_EQ(p.getDisplayName(), row.displayName);
        EXPECT_EQ(p.getTypeName(), row.typeName);
        EXPECT_EQ(p.getUnit(), row.unit);
        EXPECT_EQ(p.getMin(), row.min);
        EXPECT_EQ(p.getMax(), row.max);
        EXPECT_EQ(p.getValue(), row.def);
        EXPECT_EQ(p.getDefault(), row.def);
        EXPECT_EQ(p.getDeclaredDefault(), row.def);
        EXPECT_EQ(p.getDecimals(), row.decimals);
        // Joining with "|" turns an empty choice list into "", which matches the rows that have no
        // texts.
        EXPECT_EQ(p.getChoices().joinIntoString("|"), row.texts);
        EXPECT_EQ(p.getFlags(), row.flags);
        // A freshly built parameter has its restricted range equal to its full range and has no
        // snap points.
        EXPECT_EQ(p.getRestrictedMin(), row.min);
        EXPECT_EQ(p.getRestrictedMax(), row.max);
        EXPECT_TRUE(p.getSnapPoints().empty());
    }
}

TEST_F(EqualiserParams, IdsAreDistinctAndTheLegacyIdsResolve)
{
    std::set<juce::String> names;
    for (int i = 0; i < list.getNumParameters(); ++i)
    {
        const auto& p = list.getParameter(i);
        // insert returns false for the second of any equal pair. Legacy ids go into the same set,
        // so a legacy id that equals a current id fails too.
        EXPECT_TRUE(names.insert(p.getId()).second) << p.getId();
        if (p.hasLegacyId())
        {
            EXPECT_TRUE(names.insert(p.getLegacyId()).second) << p.getLegacyId();
        }
    }
    // 81 ids plus the two legacy ids of eqRange and eqRangeMode give 83.
    EXPECT_EQ(names.size(), 83u);
    EXPECT_EQ(list.getParameter(EqParam::eqRange).getLegacyId(), "parameterRange");
    // The table places bandStereoWidth4 at index 26, so this ties bandIndex to the same naming and
    // position.
    EXPECT_EQ(list.getParameter(EqParam::bandIndex(4, EqParam::bandStereoWidth)).getId(), "bandStereoWidth4");
}

// The smart operations write preset texts from the shared name table rather than from the list, so
// the table must name every parameter and choice exactly as the list declares them.
TEST_F(EqualiserParams, TheSharedNameTableMatchesTheList)
{
    // Compares one parameter with one entry of the name tables. A parameter with a legacy id is
    // expected as "id|legacyId", for example "eqRange|parameterRange".
    auto expectSame = [](const Parameter& p, const juce::String& id, const ChoiceList& choices) {
        SCOPED_TRACE(id.toStdString());
        const juce::String declared = p.hasLegacyId() ? p.getId() + "|" + p.getLegacyId() : p.getId();
        EXPECT_EQ(declared, id);
        juce::StringArray texts;
        for (std::size_t k = 0; k < choices.size; ++k)
            texts.add(choices.texts[k]);
        EXPECT_EQ(p.getChoices(), texts);
    };
    // index walks the list in order, first through every band's parameters band by band and then
    // through the globals. The final check at 463 proves the name tables cover exactly the
    // parameters the list holds.
    int index = 0;
    for (int band = 1; band <= EqParam::numBands; ++band)
        for (const ParameterName& name : kBandParameterNames)
        {
            // Bands above 3 take highChoices where the entry has any. That is how bands 4 to 6
            // read "Bell|High Shelf" where bands 1 to 3 read "Bell|Low Shelf".
            const ChoiceList& choices = band > 3 && name.highChoices.size > 0 ? name.highChoices : name.choices;
            expectSame(list.getParameter(index++), juce::String(name.id) + juce::String(band), choices);
        }
    for (const ParameterName& name : kGlobalParameterNames)
        expectSame(list.getParameter(index++), name.id, name.choices);
    EXPECT_EQ(index, list.getNumParameters());
    // Preset files are tagged with these strings, so they are pinned to their exact text.
    EXPECT_STREQ(kPresetTag, "ORVTessalyM");
    EXPECT_STREQ(kPresetTagWF, "ORVTessalyMWF");
}

TEST_F(EqualiserParams, ConstructionDefaultsShowAsUsersSeeThem)
{
    struct Case
    {
        int index;
        const char* text;
        const char* textWithUnit;
    };
    // Frequency text gains a scaled unit: 60000 reads as "60000" alone but as "60.0 kHz" with its
    // unit. Choice parameters show the text at their default index, such as autoGainParam's
    // default 1 as "On" and mixedPhaseParam's default 3 as "Pan+Width".
    const Case cases[] = {
        { 4, "Normal", "Normal" }, { 23, "2500", "2500 Hz" },        { 49, "60000", "60.0 kHz" },
        { 60, "100", "100 %" },    { 64, "Stereo", "Stereo" },       { 71, "EQ Sat (legacy)", "EQ Sat (legacy)" },
        { 74, "100", "100 Hz" },   { 79, "Pan+Width", "Pan+Width" }, { 62, "On", "On" },
    };
    for (const auto& c : cases)
    {
        const auto& p = list.getParameter(c.index);
        EXPECT_EQ(p.getText(), c.text) << p.getId();
        EXPECT_EQ(p.getTextWithUnit(), c.textWithUnit) << p.getId();
    }
}

TEST(EqualiserParamsBuild, RefusesAListThatIsTooShort)
{
    // Eighty slots is one fewer than the 81 parameters. build must return false and leave slot 0
    // unfilled, which means it fills nothing when it refuses.
    ParamList shortList(80);
    EXPECT_FALSE(EqualiserParameters::build(shortList));
    EXPECT_EQ(&shortList.getParameter(0), &nullParameter);
}
