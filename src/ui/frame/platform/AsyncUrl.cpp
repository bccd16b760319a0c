#include "ui/frame/platform/AsyncUrl.h"

#include "params/RegularFileInputStream.h"
#include "params/SafeXml.h"
#include "ui/frame/platform/PlatformServices.h"

#include <cstring>

namespace orv
{
AsyncUrl::AsyncUrl() : juce::Thread("url") {}

AsyncUrl::~AsyncUrl()
{
    aborted = true;
    // A cancelled request ends within moments; should it not, the members it still uses must
    // outlive it all the same.
    if (! stopAndWait())
        waitForThreadToExit(-1);
}

bool AsyncUrl::stopAndWait(int timeoutMs)
{
    // The exit request comes first: a fetch that has not attached its request yet sees it.
    signalThreadShouldExit();
    canceller.cancel();
    return waitForThreadToExit(timeoutMs);
}

bool AsyncUrl::progressCallback(void* context, int bytesDone, int bytesTotal)
{
    auto* self = static_cast<AsyncUrl*>(context);
    const float progress = bytesTotal > 0 ? (float) bytesDone / (float) bytesTotal : 0.0f;
    for (int i = self->listeners.size(); --i >= 0;)
    {
        i = juce::jmin(i, self->listeners.size() - 1);
        if (i < 0)
            break;
        self->listeners.getUnchecked(i)->progressChanged(self, progress);
    }
    return ! self->shouldStop();
}

std::unique_ptr<juce::InputStream> AsyncUrl::openStream(bool withProgress)
{
    if (url.isLocalFile())
    {
        // An address named in the settings may be a named pipe, whose opening would hold this
        // thread, and a stop waiting for it, until a writer came.
        auto stream = std::make_unique<RegularFileInputStream>(url.getLocalFile());
        return stream->openedOk() ? std::unique_ptr<juce::InputStream>(std::move(stream)) : nullptr;
    }

    if (threadShouldExit())
        return nullptr;
    const auto options = juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs(connectionTimeoutMs)
                             .withStatusCode(&statusCode);
    if (! withProgress)
        return PlatformServices::get().openHttpStream(url, options, canceller);
    return PlatformServices::get().openHttpStream(
        url, options.withProgressCallback([this](int done, int total) { return progressCallback(this, done, total); }),
        canceller);
}

bool AsyncUrl::readLimited(juce::InputStream& stream, juce::MemoryBlock& out)
{
    char buffer[4096];
    while (! shouldStop() && (int) out.getSize() < maxBytes)
    {
        const int wanted = juce::jmin((int) sizeof(buffer), maxBytes - (int) out.getSize());
        const int got = stream.read(buffer, wanted);
        if (got <= 0)
            break;
        out.append(buffer, (size_t) got);
    }
    return ! shouldStop();
}

juce::String AsyncUrl::textFromBytes(const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const char*>(data.getData());
    const auto size = data.getSize();
    if (size == 0)
        return {};
    if (std::memchr(bytes, 0, size) == nullptr && SafeXml::isValidUtf8(bytes, size))
        return juce::String::fromUTF8(bytes, (int) size);
    return juce::String::charToString(juce::juce_wchar(0xfffd));
}

void AsyncUrl::run()
{
    // A stop that came before this point has set the exit flag, which openStream tests.
    canceller.reset();
    statusCode = 0;
    juce::Image image;

    if (mode == kModeText)
    {
        aborted = false;
        // A failed fetch must never deliver the answer of an earlier one.
        resultText.clear();
        if (auto stream = openStream(true))
        {
            juce::MemoryBlock data;
            const bool complete = readLimited(*stream, data);
            stream.reset();
            if (! complete)
                return;
            resultText = textFromBytes(data);
        }
        if (shouldStop())
            return;
    }
    else if (mode == kModeImage)
    {
        if (auto stream = openStream(false))
        {
            juce::MemoryBlock data;
            if (! readLimited(*stream, data))
                return;
            if (data.getSize() >= 5)
                image = juce::ImageFileFormat::loadFrom(data.getData(), data.getSize());
        }
    }

    const juce::MessageManagerLock lock(this);
    if (! lock.lockWasGained())
        return;

    for (int i = listeners.size(); --i >= 0;)
    {
        i = juce::jmin(i, listeners.size() - 1);
        if (i < 0)
            break;
        auto* listener = listeners.getUnchecked(i);
        if (mode == kModeImage)
            listener->imageLoaded(this, image);
        else if (mode == kModeText)
        {
            if (resultText.isNotEmpty() && statusCode <= 399)
                listener->urlLoaded(this, resultText);
            else
                listener->urlFailed(this, juce::String(statusCode));
        }
    }
}
} // namespace orv
