/*
 * Tests how a ParamManager turns preset XML into records and records back into XML, and how
 * ParamController handles preset text from outside. The fixture makes a fresh manager for each
 * test, and recordOf returns a copy of a preset slot, so a test edits that copy and not the slot.
 * The reading tests cover legacy attribute names, full versus `_Partial_` texts, and falling back
 * to a `LOGICAL` child's numbers. The writing test checks attribute order, reuse of the numbers
 * child and a round trip. A final fuzz run requires all 81 parameters to stay finite and in range.
 */
#include <gtest/gtest.h>

#include <random>

#include "common/TestEnvironment.h"
#include "params/EqualiserParameters.h"
#include "params/ParamController.h"
#include "params/ProductSettingsCache.h"

using orv::ParamManager;
using orv::PresetRecord;
namespace EqParam = orv::EqParam;

namespace
{
// If parsing fails, this records a non-fatal failure that names the text, and it still returns the
// null pointer.
std::unique_ptr<juce::XmlElement> xml(const char* text)
{
    auto e = juce::parseXML(juce::String(text));
    EXPECT_NE(e, nullptr) << text;
    return e;
}

class PresetTextTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(manager, nullptr); }
    PresetRecord recordOf(int slot) const { return manager->presetSlots[(size_t) slot]; }
    std::unique_ptr<ParamManager> manager = orv::createParamManager();
};
} // namespace

TEST_F(PresetTextTest, LegacyIdsAreReadOnlyWhenTheIdIsAbsent)
{
    PresetRecord record = recordOf(0);
    // With no eqRange attribute present, the legacy names are read instead; the mode text "EQ
    // Bands" is expected to become 0.0.
    manager->readRecordFromXml(record, *xml("<s parameterRange=\"-50\" parameterRangeMode=\"EQ Bands\"/>"));
    EXPECT_EQ(record.values[EqParam::eqRange], -50.0);
    EXPECT_EQ(record.values[EqParam::eqRangeMode], 0.0);

    // When both names are present, the current id wins, so the value is 150 and the legacy -50 is
    // ignored.
    manager->readRecordFromXml(record, *xml("<s eqRange=\"150\" parameterRange=\"-50\"/>"));
    EXPECT_EQ(record.values[EqParam::eqRange], 150.0);
}

TEST_F(PresetTextTest, FullAndPartialTextsTreatMissingParametersDifferently)
{
    PresetRecord record = recordOf(0);
    // Without `_Partial_` the text counts as full: outGainParam takes 3.5, while highPassQ keeps
    // the 2.0 the copied record already held and stays marked as set.
    manager->readRecordFromXml(record, *xml("<s outGainParam=\"3.5\"/>"));
    EXPECT_FALSE(record.partial);
    EXPECT_EQ(record.values[EqParam::outGainParam], 3.5);
    EXPECT_EQ(record.values[EqParam::highPassQ], 2.0) << "a full text keeps what the record held";
    EXPECT_TRUE(record.isSet(EqParam::highPassQ));
    EXPECT_TRUE(record.loaded);

    // Every spelling listed here must mark the text as partial, including one with a leading space
    // and a single "Y".
    for (const char* yes : { "1", "yes", " true", "Y" })
    {
        PresetRecord partial = recordOf(0);
        auto text = xml("<s outGainParam=\"-2\"/>");
        text->setAttribute("_Partial_", yes);
        manager->readRecordFromXml(partial, *text);
        EXPECT_TRUE(partial.partial) << yes;
        EXPECT_TRUE(partial.isSet(EqParam::outGainParam));
        EXPECT_FALSE(partial.isSet(EqParam::highPassQ));

        // The live highPassQ is set to 3.0 before applying, so reading 3.0 afterwards proves that
        // applyRecordValues skipped the parameter the partial text left unset.
        manager->getParameter(EqParam::highPassQ).setValue(3.0, true);
        manager->applyRecordValues(partial);
        EXPECT_EQ(manager->getParameter(EqParam::highPassQ).getValue(), 3.0) << "untouched by a partial text";
        EXPECT_EQ(manager->getParameter(EqParam::outGainParam).getValue(), -2.0);
    }
}

TEST_F(PresetTextTest, RejectedTextFallsBackToTheNumbers)
{
    PresetRecord record = recordOf(0);
    // Both bandQ attributes hold text that is refused; the `LOGICAL` child supplies a number only
    // for bandQ2, so bandQ2 becomes 4.0 and bandQ3 stays unset.
    auto partial = xml("<s _Partial_=\"1\" bandQ2=\"Wobbly\" bandQ3=\"Wobbly\"><LOGICAL bandQ2=\"4.0\"/></s>");
    manager->readRecordFromXml(record, *partial);
    EXPECT_EQ(record.values[EqParam::bandIndex(2, EqParam::bandQ)], 4.0);
    EXPECT_TRUE(record.isSet(EqParam::bandIndex(2, EqParam::bandQ)));
    EXPECT_FALSE(record.isSet(EqParam::bandIndex(3, EqParam::bandQ))) << "no number either: absent";
}

TEST_F(PresetTextTest, WrittenTextReadsBackAndKeepsForeignAttributes)
{
    PresetRecord source = recordOf(10); // "FX: Sweet Telephone"
    auto element = xml("<preset _No_=\"1001\" _Name_=\"Mine\" bandGain1=\"7.0\" custom=\"kept\"/>");
    // The element already holds _No_, _Name_, bandGain1 and custom, and it is written twice. The
    // count 2 + 81 + 1 shows that each parameter appears once, bandGain1 was replaced in place,
    // and neither write appended duplicates.
    manager->writeRecordToXml(source, *element, true);
    manager->writeRecordToXml(source, *element, true);

    EXPECT_EQ(element->getAttributeName(0), "_No_");
    EXPECT_EQ(element->getAttributeName(1), "_Name_");
    EXPECT_EQ(element->getStringAttribute("custom"), "kept");
    EXPECT_EQ(element->getNumAttributes(), 2 + 81 + 1);
    // The single child holds the 81 numbers, while the top-level attributes hold display texts
    // such as "520" and "24dB/oct".
    ASSERT_EQ(element->getNumChildElements(), 1) << "the numbers child is reused";
    EXPECT_EQ(element->getChildElement(0)->getNumAttributes(), 81);
    EXPECT_EQ(element->getStringAttribute("bandFreq4"), "520");
    EXPECT_EQ(element->getStringAttribute("highPassQ"), "24dB/oct");

    // Through text and back, into a record holding other values.
    auto reparsed = juce::parseXML(element->toString());
    ASSERT_NE(reparsed, nullptr);
    // The target starts from slot 0, so each matching value must have come from the reparsed text.
    PresetRecord target = recordOf(0);
    manager->readRecordFromXml(target, *reparsed);
    for (int i = 0; i < 81; ++i)
        EXPECT_NEAR(target.values[(size_t) i], source.values[(size_t) i], 1e-9) << manager->getParameter(i).getId();
}

TEST_F(PresetTextTest, UntrustedTextsAreBoundedAndNeverCrash)
{
    using orv::ParamController;
    // Each of these is expected to yield null: plain text, 100000 nested opening tags, a DOCTYPE
    // that declares an entity, and an attribute of 300000 digits.
    EXPECT_EQ(ParamController::parsePresetText("not xml at all"), nullptr);
    EXPECT_EQ(ParamController::parsePresetText(juce::String::repeatedString("<a>", 100000)), nullptr);
    EXPECT_EQ(ParamController::parsePresetText("<!DOCTYPE a [<!ENTITY x \"y\">]><a b=\"&x;\"/>"), nullptr);
    EXPECT_EQ(ParamController::parsePresetText("<a b=\"" + juce::String::repeatedString("9", 300000) + "\"/>"),
              nullptr);
    auto ok = ParamController::parsePresetText("<?xml version=\"1.0\"?>\n<ORVTessalyM outGainParam=\"1.0\"/>");
    ASSERT_NE(ok, nullptr);

    // The settings folder is deleted and the cache released, so the controller starts with no
    // stored settings.
    orvtest::settingsFolder().deleteRecursively();
    orv::ProductSettingsCache::get().release();
    ParamController controller(orv::createParamManager(), "ORV Tessaly M.conf");
    // The fixed seed makes all 200 rounds repeat the same inputs on every run.
    std::mt19937 random(1234);
    const char* pieces[] = { "nan",       "inf", "-1e308", "1e999", ",", "k",        "K",
                             "On",        "",    " ",      "0x1p3", "-", "\xc3\xa9", "99999999999999999999",
                             "Pan+Width", "1,5", "\"",     "&amp;" };
    for (int round = 0; round < 200; ++round)
    {
        juce::XmlElement element("ORVTessalyM");
        for (int i = 0; i < 81; ++i)
        {
            juce::String value;
            // The bound random() % 4 is drawn again on each iteration, so a value joins 0 to 3
            // fragments and the counts are not uniform.
            for (int k = 0; k < (int) (random() % 4); ++k)
                value << pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
            element.setAttribute(controller.getManager().getParameter(i).getId(), value);
        }
        // The flag alternates between rounds, so both modes of applyStateXml receive garbage.
        controller.applyStateXml(element, round % 2 == 0);
        for (int i = 0; i < 81; ++i)
        {
            const orv::Parameter& p = controller.getManager().getParameter(i);
            // Whatever text a parameter received, it must end up finite and within its own
            // min..max.
            ASSERT_TRUE(std::isfinite(p.getValue())) << p.getId();
            ASSERT_GE(p.getValue(), p.getMin());
            ASSERT_LE(p.getValue(), p.getMax());
        }
    }
}
