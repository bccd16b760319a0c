#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

#include "processor/OrvanelTessalyMAudioProcessor.h"
#include "processor/ProcessorInstanceRegistry.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The fonts are shared by every window of the process; they go with the last processor.
    // The processor library knows nothing of windows, so the plug-in registers the release.
    static std::once_flag fontsRelease;
    std::call_once(fontsRelease, [] {
        orv::ProcessorInstanceRegistry::get().addLastInstanceCallback([] { orv::EmbeddedFonts::deleteInstance(); });
        orv::OrvanelTessalyMAudioProcessor::setEditorFactory(
            [](orv::OrvanelTessalyMAudioProcessor& p) -> juce::AudioProcessorEditor* {
                return new orv::OrvanelTessalyMAudioProcessorEditor(p, p.getEditorViewByte());
            });
    });
    return new orv::OrvanelTessalyMAudioProcessor();
}
