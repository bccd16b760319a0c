/*
 * Checks how the AAX description is built, using recording fakes of the collection, effect,
 * component and property-map interfaces that turn every call into a line of text. describe runs
 * orv::GetEffectDescriptions with a factory for a table-scheme processor, checks the
 * collection-level calls and returns the effect's ordered call list. The tests then read that list
 * for the name, procedure pointers, components and the values stored under properties 13 and 14. A
 * last case gives no descriptor and expects an error, with no processor built and nothing
 * recorded.
 */
#include <gtest/gtest.h>

#include "processor/AaxDescription.h"
#include "processor/TestProcessor.h"

namespace
{
// The product's identifier table, as the product processor answers it.
struct TableProcessor : orvtest::TestProcessor
{
    juce::int32 getAAXPluginIDForMainBusConfig(const juce::AudioChannelSet& in, const juce::AudioChannelSet& out,
                                               bool suite) const override
    {
        return orv::tableBasedAAXPluginID(in, out, suite);
    }
};

// Records every call in order.
struct Recorder
{
    juce::StringArray calls;
};

// Each property becomes one line with its value in hex, so the identifier values can be compared
// as strings.
struct RecordingMap : orv::Aax::PropertyMap
{
    explicit RecordingMap(Recorder& r) : rec(r) {}
    void addProperty(int property, juce::int64 value) override
    {
        rec.calls.add("property " + juce::String(property) + " " + juce::String::toHexString(value));
    }
    Recorder& rec;
};

struct RecordingComponent : orv::Aax::ComponentDescriptor
{
    explicit RecordingComponent(Recorder& r) : rec(r) {}
    void addAudioIn(int f) override { rec.calls.add("audioIn " + juce::String(f)); }
    void addAudioOut(int f) override { rec.calls.add("audioOut " + juce::String(f)); }
    void addAudioBufferLength(int f) override { rec.calls.add("bufferLength " + juce::String(f)); }
    void addDataInPort(int f, int b) override { rec.calls.add("dataIn " + juce::String(f) + " " + juce::String(b)); }
    void addPrivateData(int f, int b) override { rec.calls.add("private " + juce::String(f) + " " + juce::String(b)); }
    orv::Aax::PropertyMap* newPropertyMap() override
    {
        // The maps are owned here, so each pointer handed out stays valid as long as this
        // component lives.
        maps.push_back(std::make_unique<RecordingMap>(rec));
        return maps.back().get();
    }
    void addProcessProcNative(orv::Aax::PropertyMap*) override { rec.calls.add("process"); }
    Recorder& rec;
    std::vector<std::unique_ptr<RecordingMap>> maps;
};

struct RecordingEffect : orv::Aax::EffectDescriptor
{
    void addName(const juce::String& n) override { rec.calls.add("name " + n); }
    void addCategory(int c) override { rec.calls.add("category " + juce::String(c)); }
    void addResourceInfo(int t, const juce::String& n) override
    {
        rec.calls.add("resource " + juce::String(t) + " " + n);
    }
    void addProcPtr(int k) override { rec.calls.add("procPtr " + juce::String(k)); }
    orv::Aax::ComponentDescriptor* newComponentDescriptor() override
    {
        components.push_back(std::make_unique<RecordingComponent>(rec));
        return components.back().get();
    }
    void addComponent(orv::Aax::ComponentDescriptor*) override { rec.calls.add("component"); }
    // The one Recorder owned by the effect is shared by reference with every component and map it
    // creates, so calls from all levels land in one list in the order they were made.
    Recorder rec;
    std::vector<std::unique_ptr<RecordingComponent>> components;
};

struct RecordingCollection : orv::Aax::Collection
{
    const orv::Aax::DescriptionHost* descriptionHost() const override { return nullptr; }
    // Cleared by the null-object test so that the description fails before any effect exists.
    orv::Aax::EffectDescriptor* newDescriptor() override { return giveDescriptor ? &effect : nullptr; }
    void addEffect(const juce::String& id, orv::Aax::EffectDescriptor*) override { calls.add("effect " + id); }
    void setManufacturerName(const juce::String& n) override { calls.add("manufacturer " + n); }
    void addPackageName(const juce::String& n) override { calls.add("package " + n); }
    void setPackageVersion(juce::uint32 v) override { calls.add("version " + juce::String::toHexString((int) v)); }
    bool giveDescriptor = true;
    RecordingEffect effect;
    juce::StringArray calls;
};

// Picks, in call order, the token after the last space of each property 13 or 14 line, which is
// the value as RecordingMap wrote it in hex.
juce::StringArray pluginIdsOf(const juce::StringArray& calls)
{
    juce::StringArray ids;
    for (const auto& c : calls)
        if (c.startsWith("property 13 ") || c.startsWith("property 14 "))
            ids.add(c.fromLastOccurrenceOf(" ", false, false));
    return ids;
}

juce::StringArray describe(bool legacyOption)
{
    RecordingCollection collection;
    // The option is set inside the factory, as the processor would read it from its settings, so
    // it takes effect only when the description actually builds a processor.
    const int result = orv::GetEffectDescriptions(&collection, [legacyOption] {
        auto p = std::make_unique<TableProcessor>();
        orv::OrvanelAudioProcessor::aaxUseLegacyPluginID = legacyOption; // as read from the settings
        return p;
    });
    // The flag is static and shared by every test, so it is reset before the checks to leave later
    // tests on the default scheme.
    orv::OrvanelAudioProcessor::aaxUseLegacyPluginID = false;
    EXPECT_EQ(result, orv::Aax::kSuccess);
    EXPECT_EQ(collection.calls,
              juce::StringArray({ "effect com.Orvanel.ORVTessalyM", "manufacturer Orvanel", "package ORV Tessaly M",
                                  "package ORV Tessaly M", "version 20006" }));
    return collection.effect.rec.calls;
}
} // namespace

TEST(AaxDescription, DefaultSchemeGivesOneProcedurePerLayout)
{
    const juce::StringArray calls = describe(false);
    EXPECT_EQ(calls.indexOf("name ORV Tessaly M"), 0);
    // Searching again from index 1 must find nothing, so the name was added exactly once.
    EXPECT_EQ(calls.indexOf("name ORV Tessaly M", false, 1), -1) << "exactly one name";
    EXPECT_EQ(calls[1], "category 1");
    EXPECT_EQ(calls[2], "resource 1 ORV Tessaly M.xml");
    EXPECT_EQ(calls[3], "procPtr 0");
    EXPECT_EQ(calls[4], "procPtr 1");
    // Mono comes first in the host's format order, then stereo; nothing mixed or surround.
    EXPECT_EQ(pluginIdsOf(calls), juce::StringArray({ "6a636262", "6a796262", "6a636363", "6a796363" }));
    // Replacing every "component" with # and keeping only the # characters counts the addComponent
    // calls: two here, one per layout.
    EXPECT_EQ(calls.joinIntoString(",").replace("component", "#").retainCharacters("#"), "##");

    // Entries 0 to 4 are the name, category, resource and two procPtr calls, so the first
    // component's calls start at 5.
    const int firstComponent = 5;
    const juce::StringArray expected{ "audioIn 0",
                                      "audioOut 1",
                                      "bufferLength 2",
                                      "dataIn 3 4",
                                      "private 4 8",
                                      "private 5 4",
                                      "private 6 8",
                                      "property 11 4f72766c",
                                      "property 12 4f723661",
                                      "property 60 1",
                                      "property 51 0",
                                      "property 52 0",
                                      "property 13 6a636262",
                                      "property 14 6a796262",
                                      "property 304 1",
                                      "private 7 8",
                                      "process",
                                      "component" };
    // Streaming the index names the entry that differs when a check fails.
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(calls[firstComponent + i], expected[i]) << i;
}

TEST(AaxDescription, LegacyOptionAddsTheTableIdentifiersFirst)
{
    const juce::StringArray calls = describe(true);
    EXPECT_EQ(pluginIdsOf(calls), juce::StringArray({ "6a636162", "6a796162", "6a636262", "6a796262", "6a636161",
                                                      "6a796161", "6a636363", "6a796363" }));
    int procedures = 0;
    for (const auto& c : calls)
        procedures += c == "process" ? 1 : 0;
    // With the legacy option there are four components, each carrying two identifiers, which gives
    // the eight listed above.
    EXPECT_EQ(procedures, 4);
}

TEST(AaxDescription, TableSchemeComparesChannelCountsOnly)
{
    using S = juce::AudioChannelSet;
    struct Case
    {
        S in, out;
        juce::int32 native;
    };
    for (const Case& c :
         { Case{ S::stereo(), S::stereo(), 0x6A636161 }, Case{ S::mono(), S::mono(), 0x6A636162 },
           Case{ S::discreteChannels(2), S::discreteChannels(2), 0x6A636161 },
           Case{ S::mono(), S::stereo(), 0x6A636160 }, Case{ S::create5point1(), S::create5point1(), 0x6A636160 } })
    {
        EXPECT_EQ(orv::tableBasedAAXPluginID(c.in, c.out, false), c.native);
        // The suite identifier is the native one moved by a fixed difference, e.g. mono 0x6A636162
        // gives 0x6A796162; stereo and two discrete channels share 0x6A636161, so only the channel
        // counts decide.
        EXPECT_EQ(orv::tableBasedAAXPluginID(c.in, c.out, true), c.native - 0x6A636161 + 0x6A796161);
    }
}

TEST(AaxDescription, NoDescriptorMeansNothingRegistered)
{
    RecordingCollection collection;
    collection.giveDescriptor = false;
    int built = 0;
    EXPECT_EQ(orv::GetEffectDescriptions(&collection,
                                         [&built] {
                                             ++built;
                                             return std::make_unique<TableProcessor>();
                                         }),
              orv::Aax::kErrorNullObject);
    // The factory is never called, so without a descriptor no processor is built and the
    // collection receives no calls.
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(collection.calls.isEmpty());
}
