#pragma once

#include "ui/frame/platform/HttpRequestCanceller.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace orv
{
// Fetches one URL (a text or an image) on its own thread and hands the result to its listeners
// on that thread while it holds the message-manager lock, so they may touch components. The
// owner sets url, mode and the limits before each start and stops the thread before it goes.
class AsyncUrl : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void urlLoaded(AsyncUrl* source, const juce::String& text) = 0;
        virtual void imageLoaded(AsyncUrl* source, const juce::Image& image) = 0;
        virtual void urlFailed(AsyncUrl* source, const juce::String& status) = 0;
        // Called on the fetch thread without any lock: must not touch components.
        virtual void progressChanged(AsyncUrl*, float) {}
    };

    static constexpr int kModeText = 0;
    static constexpr int kModeImage = 1;
    static constexpr int kDefaultConnectionTimeoutMs = 10000;
    static constexpr int kDefaultMaxTextBytes = 64 * 1024;
    static constexpr int kDefaultMaxImageBytes = 8 * 1024 * 1024;
    // How long a closing window waits for the fetch once its request has been cancelled.
    static constexpr int kStopTimeoutMs = 2000;

    AsyncUrl();
    ~AsyncUrl() override;

    // Added at most once; only while the thread is not running.
    void addListener(Listener* listener) { listeners.addIfNotAlreadyThere(listener); }
    void removeListener(Listener* listener) { listeners.removeAllInstancesOf(listener); }

    // Asks the fetch to end, cancels its web request from the calling thread (a request blocked
    // on a silent server would otherwise hold the caller until its timeouts) and waits at most
    // timeoutMs; true when the thread has ended. The thread is never killed.
    bool stopAndWait(int timeoutMs = kStopTimeoutMs);

    static bool progressCallback(void* context, int bytesDone, int bytesTotal);

    // A fetched text's bytes come from outside: only UTF-8 without zero bytes becomes text as it
    // is; anything else becomes one replacement character, an answer no reader takes for anything.
    static juce::String textFromBytes(const juce::MemoryBlock& data);

    int mode = kModeText;
    int statusCode = 0;
    juce::URL url;
    juce::String resultText;
    std::atomic<bool> aborted{ false };
    int connectionTimeoutMs = kDefaultConnectionTimeoutMs;
    // An answer longer than this is cut here: the server is outside our control.
    int maxBytes = kDefaultMaxTextBytes;

private:
    void run() override;
    bool shouldStop() const { return aborted.load() || threadShouldExit(); }
    std::unique_ptr<juce::InputStream> openStream(bool withProgress);
    // Reads up to maxBytes in small pieces, testing the exit request between them.
    bool readLimited(juce::InputStream& stream, juce::MemoryBlock& out);

    juce::Array<Listener*> listeners;
    HttpRequestCanceller canceller;
};
} // namespace orv
