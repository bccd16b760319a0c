#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace orv
{
// The calls a plug-in makes to describe itself to an AAX host. The host interface itself is not
// available on this platform; this is its shape, so the description can be built and checked.
namespace Aax
{
// Property ids of a component's property map.
enum Property : int
{
    manufacturerId = 11,
    productId = 12,
    nativePluginId = 13,
    audioSuitePluginId = 14,
    inputStemFormat = 51,
    outputStemFormat = 52,
    canBypass = 60,
    multiMonoSupport = 304
};

// Fields of the algorithm context, in declaration order.
enum Field : int
{
    inputChannels = 0,
    outputChannels,
    bufferSize,
    bypass,
    pluginInstance,
    preparedFlag,
    meterTapBuffers,
    sideChainBuffers
};

enum ProcPtr : int
{
    createEffectGui = 0,
    createEffectParameters
};

constexpr int kCategoryEqualiser = 1;
constexpr int kResourcePageTable = 1;
constexpr int kSuccess = 0;
constexpr int kErrorNullObject = -20004;

// A stem format: its index in the host's numbering and the channel set it carries.
struct StemFormat
{
    int index;
    juce::AudioChannelSet channels;
};

// The formats walked for inputs and outputs, in the host's order.
const std::vector<StemFormat>& stemFormats();
constexpr int kStemFormatNone = -1;
// The host's numbering of a channel set; kStemFormatNone when it has none.
int stemFormatIndexFor(const juce::AudioChannelSet& channels);

class PropertyMap
{
public:
    virtual ~PropertyMap() = default;
    virtual void addProperty(int property, juce::int64 value) = 0;
};

class ComponentDescriptor
{
public:
    virtual ~ComponentDescriptor() = default;
    virtual void addAudioIn(int field) = 0;
    virtual void addAudioOut(int field) = 0;
    virtual void addAudioBufferLength(int field) = 0;
    virtual void addDataInPort(int field, int bytes) = 0;
    virtual void addPrivateData(int field, int bytes) = 0;
    virtual PropertyMap* newPropertyMap() = 0;
    virtual void addProcessProcNative(PropertyMap* properties) = 0;
};

class EffectDescriptor
{
public:
    virtual ~EffectDescriptor() = default;
    virtual void addName(const juce::String& name) = 0;
    virtual void addCategory(int category) = 0;
    virtual void addResourceInfo(int type, const juce::String& name) = 0;
    virtual void addProcPtr(int kind) = 0;
    virtual ComponentDescriptor* newComponentDescriptor() = 0;
    virtual void addComponent(ComponentDescriptor* component) = 0;
};

// Which stem formats the host supports; absent when the host does not say.
class FeatureInfo
{
public:
    virtual ~FeatureInfo() = default;
    // True and `supported` set when the host answers for this format.
    virtual bool supportsStemFormat(int stemFormatIndex, bool& supported) const = 0;
};

class DescriptionHost
{
public:
    virtual ~DescriptionHost() = default;
    virtual std::unique_ptr<FeatureInfo> acquireStemFormatFeatures() const = 0;
};

class Collection
{
public:
    virtual ~Collection() = default;
    virtual const DescriptionHost* descriptionHost() const = 0;
    virtual EffectDescriptor* newDescriptor() = 0;
    virtual void addEffect(const juce::String& identifier, EffectDescriptor* descriptor) = 0;
    virtual void setManufacturerName(const juce::String& name) = 0;
    virtual void addPackageName(const juce::String& name) = 0;
    virtual void setPackageVersion(juce::uint32 version) = 0;
};
} // namespace Aax

using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

// Fills one component description; appends its native identifier to pluginIds. useProductIds
// picks the processor's own identifier scheme, else the framework's default one.
void createAAXDescriptor(Aax::ComponentDescriptor& descriptor, const juce::AudioProcessor::BusesLayout& layout,
                         juce::AudioProcessor& processor, juce::Array<juce::int32>& pluginIds, int numMeters,
                         bool useProductIds);

// The description callback: identity, names, factories and one component per supported layout.
// Builds a temporary processor with the factory. Returns Aax::kSuccess or Aax::kErrorNullObject.
int GetEffectDescriptions(Aax::Collection* collection, const ProcessorFactory& createProcessor);

// The product's identifier scheme: its index in the table (2 in, 2 out), (1 in, 1 out) added to
// the base; a layout outside the table gives the base minus 1. Only channel counts are compared.
juce::int32 tableBasedAAXPluginID(const juce::AudioChannelSet& mainInput, const juce::AudioChannelSet& mainOutput,
                                  bool idForAudioSuite);
} // namespace orv
