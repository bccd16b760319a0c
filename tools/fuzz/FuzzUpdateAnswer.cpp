// The update server's answer, turned into text and judged as the window's update check does.
#include "FuzzSupport.h"
#include "ui/frame/platform/AsyncUrl.h"
#include "ui/frame/settings/UpdateVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvfuzz::initialise();
    // The fetch reads at most one byte past the limit, so an answer beyond it is seen as such.
    size = std::min(size, size_t(orv::UpdateVersion::kMaxAnswerBytes) + 1);
    const auto text = orv::AsyncUrl::textFromBytes(juce::MemoryBlock(data, size));
    const auto version = orv::UpdateVersion::sanitiseAnswer(text);
    if (version.isNotEmpty())
        orv::UpdateVersion::compare(version, "2.0.6");
    return 0;
}
