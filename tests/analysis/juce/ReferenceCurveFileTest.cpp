/*
 * Tests reference curve files, XML with one Entry element per grid point, and the var form of
 * curves used for replies. A written curve reads back within six significant digits, and a file
 * with fewer entries than the grid leaves the remaining points as mono -200 dB points. Malformed
 * files and levels out of range fail with a fixed message and leave the controller's reference,
 * its pink noise state, its changed flag and its cache untouched. LearnCurveVar turns each point
 * into a five-element array and refuses a whole curve when any one level is out of range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/juce/LearnCurveVar.h"
#include "analysis/juce/ReferenceCurveFile.h"
#include "common/TestEnvironment.h"

using namespace orv;

namespace
{
// All scratch files live in one "references" folder under the test config root, created on first
// use; names are reused, so each write replaces the last file of that name.
juce::File scratchFile(const juce::String& name)
{
    const juce::File folder = orvtest::temporaryConfigRoot().getChildFile("references");
    folder.createDirectory();
    return folder.getChildFile(name);
}

// Levels climb 0.731234567 dB a point from -30 dB; every point with k % 7 == 3 is mono, the rest
// get channel levels 1.23456789 below and 0.0001234567 above and a side near -200 dB growing by
// 1e-5 a point. The long fractions exercise six-digit rounding: point 0's first channel,
// -31.23456789, is written as -31.2346.
LearnCurve sampleCurve()
{
    LearnCurve c;
    for (int k = 0; k < LearnCurve::kPoints; ++k)
    {
        const double level = -30.0 + 0.731234567 * k;
        if (k % 7 == 3)
            c[k] = LearnCurvePoint::monoPoint(level);
        else
            c[k] = { level, level - 1.23456789, level + 0.0001234567, -200.0 + k * 1e-5, 0 };
    }
    return c;
}

// Entries of a file whose points sit on the grid, with the text of each entry's attributes.
juce::String fileText(const juce::StringArray& entries, const juce::String& root = "Reference")
{
    // CRLF line endings and a chosen root name, so a test can give a file the wrong root.
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + root + ">\r\n";
    for (const juce::String& e : entries)
        text << "  " << e << "\r\n";
    return text + "</" + root + ">\r\n";
}

juce::String entry(int k, const juce::String& value = "-12")
{
    // The frequency is formatted by the writer's own formatNumber from grid point k, so it matches
    // the frequency the reader expects there.
    return "<Entry freq=\"" + ReferenceCurveFile::formatNumber(LearnCurve::gridFrequencies()[std::size_t(k)])
           + "\" value=\"" + value + "\"/>";
}

// 5e-6 relative, and 5e-6 absolute for magnitudes below 1, about what six significant digits keep.
bool relativeNear(double a, double b) { return std::fabs(a - b) <= 5e-6 * std::max(1.0, std::fabs(b)); }
} // namespace

TEST(ReferenceCurveFile, WrittenFileReadsBackWithinSixDigits)
{
    const juce::File file = scratchFile("roundtrip.tessalymref");
    const LearnCurve curve = sampleCurve();
    ASSERT_TRUE(writeLearnCurveFile(file, curve, LearnCurve::gridFrequencies()));

    const juce::String text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // Grid point 0 is written as 9.29068 Hz.
    EXPECT_TRUE(text.contains("<Entry freq=\"9.29068\" value=\"-30\" value1=\"-31.2346\""));
    EXPECT_TRUE(text.contains("freq=\"1000\""));
    EXPECT_TRUE(text.contains("value3=\"-200\"")); // -199.99999 to six significant digits

    LearnCurve back;
    juce::String error;
    ASSERT_TRUE(ReferenceCurveFile::read(file, LearnCurve::gridFrequencies(), back, error)) << error;
    for (int k = 0; k < LearnCurve::kPoints; ++k)
    {
        EXPECT_EQ(back[k].mono, curve[k].mono) << k;
        EXPECT_TRUE(relativeNear(back[k].value, curve[k].value)) << k;
        EXPECT_TRUE(relativeNear(back[k].value1, curve[k].value1)) << k;
        EXPECT_TRUE(relativeNear(back[k].value2, curve[k].value2)) << k;
        EXPECT_TRUE(relativeNear(back[k].value3, curve[k].value3)) << k;
    }
    EXPECT_EQ(back[3].value3, 0.0); // a mono point has no side
}

TEST(ReferenceCurveFile, ShortFilesAndForeignElements)
{
    struct Case
    {
        const char* name;
        juce::StringArray entries;
        int accepted;
    };
    // accepted is the number of Entry elements: the Note element is skipped and counts as no
    // point.
    const Case cases[] = {
        { "no entries", {}, 0 },
        { "two entries and a comment element", { entry(0, "-3"), "<Note text=\"x\"/>", entry(1, "-4") }, 2 },
        { "stereo point", { "<Entry freq=\"9.29\" value=\"-3\" value1=\"-4\" value2=\"-5\" value3=\"-9\"/>" }, 1 },
    };
    for (const Case& c : cases)
    {
        const juce::File file = scratchFile("short.tessalymref");
        ASSERT_TRUE(file.replaceWithText(fileText(c.entries)));
        LearnCurve curve;
        juce::String error;
        ASSERT_TRUE(ReferenceCurveFile::read(file, LearnCurve::gridFrequencies(), curve, error)) << c.name;
        // Each point past those the file holds reads as a mono point at -200 dB.
        for (int k = c.accepted; k < LearnCurve::kPoints; ++k)
            EXPECT_EQ(curve[k], LearnCurvePoint::monoPoint(-200.0)) << c.name << k;
    }
    LearnCurve curve;
    juce::String error;
    // An empty frequency list still reads the stereo file left by the last case, so point 0 keeps
    // all four of its levels; the return value is not checked.
    ReferenceCurveFile::read(scratchFile("short.tessalymref"), {}, curve, error);
    EXPECT_EQ(curve[0], (LearnCurvePoint{ -3.0, -4.0, -5.0, -9.0, 0 }));
}

TEST(ReferenceCurveFile, MalformedFilesFailAndKeepThePreviousReference)
{
    juce::StringArray fifty;
    for (int k = 0; k < 50; ++k)
        fifty.add(entry(k));
    juce::String truncated = fileText(fifty);
    // Half the text of fifty entries leaves the XML unclosed, so it fails as a wrong format, not
    // as a bad point.
    truncated = truncated.substring(0, truncated.length() / 2);

    struct Case
    {
        const char* name;
        juce::String text; // empty: no file at all
        juce::String error;
    };
    // Point numbers in errors count from 1: the second entry is "#2", and the wrong frequency
    // reports the grid frequency expected for the third point.
    const Case cases[] = {
        { "missing file", {}, "File doesn't exist" },
        { "wrong root", fileText({ entry(0) }, "Preset"), "Invalid file format" },
        { "not XML", "freq,value\n9.29,-3\n", "Invalid file format" },
        { "cut off", truncated, "Invalid file format" },
        { "no value", fileText({ entry(0), "<Entry freq=\"13.139\"/>" }), "No frequency/value attributes" },
        { "wrong frequency", fileText({ entry(0), entry(1), "<Entry freq=\"13.5\" value=\"-1\"/>" }),
          "Frequency value of 13.139 expected for point #3" },
        { "text as value", fileText({ entry(0), entry(1, "loud") }), "Invalid number for point #2" },
        { "nan value", fileText({ entry(0, "nan") }), "Invalid number for point #1" },
        { "side not a number",
          fileText({ "<Entry freq=\"9.29\" value=\"-3\" value1=\"-4\" value2=\"-5\" value3=\"x\"/>" }),
          "Invalid number for point #1" },
        // Levels no curve holds: what a reference made from a failed render (a sample of 1e30)
        // gave, and what overflows a number.
        { "level of 1e30", fileText({ entry(0), entry(1, "1e30") }), "Invalid number for point #2" },
        { "level just above the highest", fileText({ entry(0, "100.001") }), "Invalid number for point #1" },
        { "level just below the lowest", fileText({ entry(0, "-300.001") }), "Invalid number for point #1" },
        { "infinite level", fileText({ entry(0, "inf") }), "Invalid number for point #1" },
        { "level past a double's range", fileText({ entry(0, "1e999") }), "Invalid number for point #1" },
        { "channel level of 567",
          fileText({ "<Entry freq=\"9.29\" value=\"-3\" value1=\"567\" value2=\"-5\" value3=\"-9\"/>" }),
          "Invalid number for point #1" },
        { "side level of -1e300",
          fileText({ "<Entry freq=\"9.29\" value=\"-3\" value1=\"-4\" value2=\"-5\" value3=\"-1e300\"/>" }),
          "Invalid number for point #1" },
    };
    for (const Case& c : cases)
    {
        LearnControllerData data;
        int cacheEmptied = 0;
        data.setCacheInvalidator([&] { ++cacheEmptied; });
        data.setPinkNoiseReference(LearnCurve::gridFrequencies());
        data.referenceChanged(true);
        // The counter is reset after installing pink noise, so only the failed load could raise
        // it.
        cacheEmptied = 0;
        LearnCurve before;
        ASSERT_TRUE(data.getReference(before));

        const juce::File file = scratchFile("bad.tessalymref");
        // Deleted first so the missing-file case finds no file; other cases write their text anew.
        file.deleteFile();
        if (c.text.isNotEmpty())
        {
            ASSERT_TRUE(file.replaceWithText(c.text));
        }
        juce::String error;
        EXPECT_FALSE(ReferenceCurveFile::loadReference(data, file, LearnCurve::gridFrequencies(), error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        LearnCurve after;
        ASSERT_TRUE(data.getReference(after));
        EXPECT_EQ(after, before) << c.name;
        EXPECT_TRUE(data.isPinkNoiseReference()) << c.name;
        EXPECT_FALSE(data.referenceChanged(false)) << c.name;
        EXPECT_EQ(cacheEmptied, 0) << c.name;
    }
    juce::String error;
    LearnCurve curve;
    // A default-constructed File fails as a missing file does.
    EXPECT_FALSE(ReferenceCurveFile::read(juce::File(), {}, curve, error));
    EXPECT_EQ(error, "File doesn't exist");
}

TEST(ReferenceCurveFile, ControllerSaveAndLoad)
{
    LearnControllerData data;
    const juce::File file = scratchFile("saved.tessalymref");
    file.deleteFile();
    // Nothing to save yet.
    EXPECT_FALSE(ReferenceCurveFile::saveReference(data, file, {}));
    EXPECT_FALSE(ReferenceCurveFile::saveLearnedInput(data, file, {}));
    EXPECT_FALSE(file.exists());

    LearnCurve learned = sampleCurve();
    data.startLearning(nullptr);
    // Stopping with a curve gives the controller a learned input to save.
    data.stopLearning(&learned);
    ASSERT_TRUE(ReferenceCurveFile::saveLearnedInput(data, file, {}));

    juce::String error;
    // A saved learned input loads as a reference and marks the reference changed.
    ASSERT_TRUE(ReferenceCurveFile::loadReference(data, file, {}, error)) << error;
    EXPECT_TRUE(data.hasReference());
    EXPECT_TRUE(data.referenceChanged(true));
    double values[LearnCurve::kPoints];
    data.getReferenceCurve(values);
    EXPECT_NEAR(values[12], learned[12].value, 1e-4);

    const juce::File copy = scratchFile("copy.tessalymref");
    ASSERT_TRUE(ReferenceCurveFile::saveReference(data, copy, {}));
    // Saving that reference again gives a file with the same text as the learned input it came
    // from.
    EXPECT_EQ(copy.loadFileAsString(), file.loadFileAsString());
    EXPECT_EQ(ReferenceCurveFile::getWildcard(), "*.tessalymref");
}

TEST(LearnCurveVar, PointsTravelAsFiveElementArrays)
{
    LearnCurvePoint p{ 1.0, 2.0, 3.0, 4.0, 1 };
    LearnCurvePoint q;
    LearnCurveVar::fromVar(q, LearnCurveVar::toVar(p));
    EXPECT_EQ(q, p);
    // Missing elements read 0 or false; a value that is no array leaves the point alone.
    juce::Array<juce::var> shortArray;
    // The text element and the elements past the array's end read as 0.
    shortArray.add(-7.0, juce::var("text"));
    LearnCurveVar::fromVar(q, juce::var(shortArray));
    EXPECT_EQ(q, (LearnCurvePoint{ -7.0, 0.0, 0.0, 0.0, 0 }));
    LearnCurveVar::fromVar(q, juce::var(5.0));
    EXPECT_EQ(q, (LearnCurvePoint{ -7.0, 0.0, 0.0, 0.0, 0 }));

    LearnCurve curve;
    EXPECT_FALSE(LearnCurveVar::curveFromVar(curve, juce::var()));
    LearnCurve back;
    ASSERT_TRUE(LearnCurveVar::curveFromVar(back, LearnCurveVar::curveToVar(sampleCurve())));
    EXPECT_EQ(back, sampleCurve());
}

// A reply with a level no curve holds (no number, infinite, absurd) is damaged: it changes no
// point of the curve, and the levels at the bounds still travel.
TEST(LearnCurveVar, ALevelNoCurveHoldsLeavesTheWholeCurveAsItWas)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Each bad level goes into each of the four levels of point 20 in turn, and the pink noise
    // target curve must come through unchanged.
    for (const double bad : { nan, inf, -inf, 1e30, 100.001, -300.001, 567.0 })
        for (int field = 0; field < 4; ++field)
        {
            SCOPED_TRACE(juce::String(bad) + " in element " + juce::String(field));
            LearnCurve damaged = sampleCurve();
            double* levels[] = { &damaged[20].value, &damaged[20].value1, &damaged[20].value2, &damaged[20].value3 };
            *levels[field] = bad;
            LearnCurve curve = LearnCurve::pinkNoise(LearnCurve::gridFrequencies());
            EXPECT_FALSE(LearnCurveVar::curveFromVar(curve, LearnCurveVar::curveToVar(damaged)));
            EXPECT_EQ(curve, LearnCurve::pinkNoise(LearnCurve::gridFrequencies()));
        }
    LearnCurve bounds = sampleCurve();
    // The level bounds themselves must travel and read back exactly.
    bounds[3] = { LearnCurvePoint::kHighestLevelDb, LearnCurvePoint::kLowestLevelDb, 0.0, -200.0, 0 };
    LearnCurve back;
    ASSERT_TRUE(LearnCurveVar::curveFromVar(back, LearnCurveVar::curveToVar(bounds)));
    EXPECT_EQ(back, bounds);
    // Integers are levels too.
    juce::Array<juce::var> point;
    // The integer 1000 is refused as a level out of range, and the point keeps its level.
    point.add(juce::var(1000), juce::var(-1), juce::var(-2), juce::var(-3));
    LearnCurvePoint q = LearnCurvePoint::monoPoint(-5.0);
    EXPECT_FALSE(LearnCurveVar::fromVar(q, juce::var(point)));
    EXPECT_EQ(q, LearnCurvePoint::monoPoint(-5.0));
}
