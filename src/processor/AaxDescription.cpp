/*
 * Describes the plug-in to an AAX-shaped host. GetEffectDescriptions builds a temporary processor,
 * registers its names, category and entry points, then walks every pair of input and output stem
 * formats. A pair is kept only when the host does not refuse either format and the processor
 * accepts the resulting layout, and each kept pair gets one component filled by
 * createAAXDescriptor. Plug-in identifiers come either from the framework's base scheme or from
 * the processor's own override; tableBasedAAXPluginID is one table-driven scheme of that kind.
 */
#include "processor/AaxDescription.h"

#include "processor/OrvanelAudioProcessor.h"

namespace orv
{
namespace
{
constexpr juce::int32 kNativeBase = 0x6A636161;     // "jcaa"
constexpr juce::int32 kAudioSuiteBase = 0x6A796161; // "jyaa"
constexpr juce::uint32 kPackageVersion = 0x20006;   // 2.0.6
constexpr const char* kEffectIdentifier = "com.Orvanel.ORVTessalyM";
constexpr const char* kManufacturer = "Orvanel";
constexpr const char* kPageTableFile = "ORV Tessaly M.xml";

// Packs four characters big-endian into one integer, the first in the top byte: "ABCD" gives
// 0x41424344. Each char passes through unsigned char first, so bytes above 0x7F are not
// sign-extended.
constexpr juce::int64 fourCharCode(const char (&code)[5])
{
    return ((juce::int64)(unsigned char) code[0] << 24) | ((juce::int64)(unsigned char) code[1] << 16)
           | ((juce::int64)(unsigned char) code[2] << 8) | (juce::int64)(unsigned char) code[3];
}

// When the host gives no feature information, or has no answer for this format, formats indexed up
// to 12 count as supported and the rest do not.
bool hostSupports(int stemFormatIndex, const Aax::FeatureInfo* features)
{
    bool supported = false;
    if (features != nullptr && features->supportsStemFormat(stemFormatIndex, supported))
        return supported;
    return stemFormatIndex <= 12;
}

juce::int32 defaultPluginId(juce::AudioProcessor& processor, const juce::AudioProcessor::BusesLayout& layout,
                            bool suite)
{
    // The qualified call skips any override and runs the framework's own implementation, while
    // productPluginId makes the ordinary virtual call, so the two differ only when the processor
    // overrides it.
    return processor.juce::AudioProcessor::getAAXPluginIDForMainBusConfig(layout.getMainInputChannelSet(),
                                                                          layout.getMainOutputChannelSet(), suite);
}

juce::int32 productPluginId(juce::AudioProcessor& processor, const juce::AudioProcessor::BusesLayout& layout,
                            bool suite)
{
    return processor.getAAXPluginIDForMainBusConfig(layout.getMainInputChannelSet(), layout.getMainOutputChannelSet(),
                                                    suite);
}
} // namespace

const std::vector<Aax::StemFormat>& Aax::stemFormats()
{
    using S = juce::AudioChannelSet;
    static const std::vector<StemFormat> formats{
        { 0, S::mono() },
        { 1, S::stereo() },
        { 2, S::createLCR() },
        { 3, S::createLCRS() },
        { 4, S::quadraphonic() },
        { 5, S::create5point0() },
        { 6, S::create5point1() },
        { 7, S::create6point0() },
        { 8, S::create6point1() },
        { 9, S::create7point0SDDS() },
        { 10, S::create7point1SDDS() },
        { 11, S::create7point0() },
        { 12, S::create7point1() },
        { 13, S::create7point0point2() },
        { 14, S::create7point1point2() },
        { 15, S::ambisonic(1) },
        { 16, S::ambisonic(2) },
        { 17, S::ambisonic(3) },
    };
    return formats;
}

// Linear search in table order; the first entry whose channel set compares equal wins.
int Aax::stemFormatIndexFor(const juce::AudioChannelSet& channels)
{
    for (const auto& format : stemFormats())
        if (format.channels == channels)
            return format.index;
    return kStemFormatNone;
}

juce::int32 tableBasedAAXPluginID(const juce::AudioChannelSet& mainInput, const juce::AudioChannelSet& mainOutput,
                                  bool idForAudioSuite)
{
    static constexpr int table[][2] = { { 2, 2 }, { 1, 1 } };
    const juce::int32 base = idForAudioSuite ? kAudioSuiteBase : kNativeBase;
    const int in = mainInput.size();
    const int out = mainOutput.size();
    // Example: stereo in and out matches row 0 and gives the base; mono in and out gives base + 1;
    // 5.1 in and out matches no row and gives base - 1.
    for (int k = 0; k < 2; ++k)
        if (table[k][0] == in && table[k][1] == out)
            return base + k;
    return base - 1;
}

void createAAXDescriptor(Aax::ComponentDescriptor& descriptor, const juce::AudioProcessor::BusesLayout& layout,
                         juce::AudioProcessor& processor, juce::Array<juce::int32>& pluginIds, int numMeters,
                         bool useProductIds)
{
    const int inputFormat = Aax::stemFormatIndexFor(layout.getMainInputChannelSet());
    const int outputFormat = Aax::stemFormatIndexFor(layout.getMainOutputChannelSet());

    descriptor.addAudioIn(Aax::inputChannels);
    descriptor.addAudioOut(Aax::outputChannels);
    descriptor.addAudioBufferLength(Aax::bufferSize);
    descriptor.addDataInPort(Aax::bypass, (int) sizeof(juce::int32));
    descriptor.addPrivateData(Aax::pluginInstance, (int) sizeof(void*));
    descriptor.addPrivateData(Aax::preparedFlag, (int) sizeof(juce::int32));
    // The meter-tap slot is still added with no meters, so the fields keep their declaration
    // order.
    jassertquiet(numMeters == 0); // no parameter reports a meter category
    descriptor.addPrivateData(Aax::meterTapBuffers, (int) sizeof(void*));

    // Without a property map the component keeps its audio and private-data fields but gets no
    // properties, no side-chain slot and no process entry, and pluginIds is not appended.
    Aax::PropertyMap* properties = descriptor.newPropertyMap();
    if (properties == nullptr)
        return;
    // The scheme is picked once, so the native and audio-suite identifiers below come from the
    // same one.
    auto pluginId = useProductIds ? productPluginId : defaultPluginId;
    properties->addProperty(Aax::manufacturerId, fourCharCode("Orvl"));
    properties->addProperty(Aax::productId, fourCharCode("Or6a"));
    properties->addProperty(Aax::canBypass, 1);
    properties->addProperty(Aax::inputStemFormat, inputFormat);
    properties->addProperty(Aax::outputStemFormat, outputFormat);
    const juce::int32 nativeId = pluginId(processor, layout, false);
    properties->addProperty(Aax::nativePluginId, nativeId);
    pluginIds.add(nativeId);
    properties->addProperty(Aax::audioSuitePluginId, pluginId(processor, layout, true));
    properties->addProperty(Aax::multiMonoSupport, 1);

    // No side-chain bus: its field is a placeholder, the context allows no gaps.
    descriptor.addPrivateData(Aax::sideChainBuffers, (int) sizeof(void*));
    descriptor.addProcessProcNative(properties);
}

int GetEffectDescriptions(Aax::Collection* collection, const ProcessorFactory& createProcessor)
{
    if (collection == nullptr || ! createProcessor)
        return Aax::kErrorNullObject;
    const juce::ScopedJuceInitialiser_GUI framework;

    std::unique_ptr<Aax::FeatureInfo> features;
    if (const auto* host = collection->descriptionHost())
        features = host->acquireStemFormatFeatures();

    Aax::EffectDescriptor* descriptor = collection->newDescriptor();
    if (descriptor == nullptr)
        return Aax::kErrorNullObject;

    // The wrapper type is AAX only while the factory runs, so the processor sees that format
    // during construction; it is reset before any early return.
    auto& wrapperType = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    wrapperType = juce::AudioProcessor::wrapperType_AAX;
    std::unique_ptr<juce::AudioProcessor> processor = createProcessor();
    wrapperType = juce::AudioProcessor::wrapperType_Undefined;
    if (processor == nullptr)
        return Aax::kErrorNullObject;

    // The product name goes first twice; removeDuplicates, comparing case-sensitively, keeps the
    // first copy of each name, so the alternate display names follow it.
    juce::StringArray names = processor->getAlternateDisplayNames();
    names.insert(0, OrvanelAudioProcessor::kProductName); // plug-in description
    names.insert(0, OrvanelAudioProcessor::kProductName); // plug-in name
    names.removeDuplicates(false);
    for (const auto& name : names)
        descriptor->addName(name);
    descriptor->addCategory(Aax::kCategoryEqualiser);

    int numMeters = 0;
    for (auto* parameter : processor->getParameters())
        if ((parameter->getCategory() & 0xffff0000) == 0x20000) // the meter group
            ++numMeters;

    descriptor->addResourceInfo(Aax::kResourcePageTable, kPageTableFile);
    descriptor->addProcPtr(Aax::createEffectGui);
    descriptor->addProcPtr(Aax::createEffectParameters);

    // A processor without input or output buses is walked with the single none format on that
    // side, so only the other side varies.
    const bool hasInput = processor->getBusCount(true) > 0;
    const bool hasOutput = processor->getBusCount(false) > 0;
    const Aax::StemFormat none{ Aax::kStemFormatNone, juce::AudioChannelSet::disabled() };
    const std::vector<Aax::StemFormat> noneOnly{ none };
    const auto& inputs = hasInput ? Aax::stemFormats() : noneOnly;
    const auto& outputs = hasOutput ? Aax::stemFormats() : noneOnly;

    juce::Array<juce::int32> pluginIds;
    for (const auto& in : inputs)
    {
        for (const auto& out : outputs)
        {
            if (! hostSupports(in.index, features.get()) || ! hostSupports(out.index, features.get()))
                continue;
            // Each pair starts from the processor's current layout and replaces only the main bus
            // on the sides that exist.
            juce::AudioProcessor::BusesLayout layout = processor->getBusesLayout();
            if (hasInput)
                layout.getChannelSet(true, 0) = in.channels;
            if (hasOutput)
                layout.getChannelSet(false, 0) = out.channels;
            if (! processor->checkBusesLayoutSupported(layout))
                continue;

            Aax::ComponentDescriptor* component = descriptor->newComponentDescriptor();
            if (component == nullptr)
                continue;
            // With the legacy flag set and the two schemes disagreeing for this layout, the same
            // component is described twice, product scheme first, so pluginIds gets both native
            // identifiers.
            if (defaultPluginId(*processor, layout, false) != productPluginId(*processor, layout, false)
                && OrvanelAudioProcessor::aaxUseLegacyPluginID.load())
                createAAXDescriptor(*component, layout, *processor, pluginIds, numMeters, true);
            createAAXDescriptor(*component, layout, *processor, pluginIds, numMeters, false);
            descriptor->addComponent(component);
        }
    }
    // The temporary processor is destroyed before the effect is registered with the collection.
    processor.reset();

    collection->addEffect(kEffectIdentifier, descriptor);
    collection->setManufacturerName(kManufacturer);
    collection->addPackageName(OrvanelAudioProcessor::kProductName);
    collection->addPackageName(OrvanelAudioProcessor::kProductName);
    collection->setPackageVersion(kPackageVersion);
    return Aax::kSuccess;
}
} // namespace orv
