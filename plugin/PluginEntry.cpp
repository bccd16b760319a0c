#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

#include "processor/OrvanelTessalyMAudioProcessor.h"
#include "processor/ProcessorInstanceRegistry.h"
#include "ui/lookandfeel/EmbeddedFonts.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The fonts are shared by every window of the process; they go with the last processor.
    // The processor library knows nothing of windows, so the plug-in registers the release.
    static std::once_flag fontsRelease;
    std::call_once(fontsRelease, [] {
        orv::ProcessorInstanceRegistry::get().addLastInstanceCallback([] { orv::EmbeddedFonts::deleteInstance(); });
    });
    return new orv::OrvanelTessalyMAudioProcessor();
}
