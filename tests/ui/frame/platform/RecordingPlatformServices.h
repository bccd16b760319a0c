#pragma once

#include "ui/frame/platform/PlatformServices.h"

#include <map>
#include <vector>

namespace orvtest
{
// Platform services that reach neither the desktop nor the network: every request is recorded,
// the clipboard is a string, HTTP answers come from a table of canned replies.
class RecordingPlatformServices : public orv::PlatformServices
{
public:
    struct Reply
    {
        int status = 200;
        juce::String body;
        juce::MemoryBlock bytes; // sent as they are instead of body when not empty
    };

    void copyTextToClipboard(const juce::String& text) override { clipboard = text; }
    juce::String getTextFromClipboard() override { return clipboard; }

    // A URL that isOpenableUrl rejects is refused and is not added to openedUrls.
    bool openUrl(const juce::URL& url) override
    {
        const auto text = url.toString(true);
        if (! isOpenableUrl(text))
            return false;
        openedUrls.add(text);
        return true;
    }

    // The folder is recorded even when it is not a directory; the result only reports whether it
    // is one.
    bool revealFolder(const juce::File& folder) override
    {
        revealedFolders.add(folder.getFullPathName());
        return folder.isDirectory();
    }

    void showMessageBoxAsync(juce::MessageBoxIconType, const juce::String& title, const juce::String& message,
                             juce::Component*, std::function<void()> onClosed, const juce::String& buttonText) override
    {
        messageBoxes.add(title + ": " + message);
        messageBoxButtons.add(buttonText);
        // Calling back at once means the caller sees the box closed before showMessageBoxAsync
        // returns.
        if (onClosed)
            onClosed();
    }

    void chooseFileAsync(const juce::String& title, const juce::File& initialLocation, const juce::String& patterns,
                         bool, std::function<void(const juce::File&)> onChosen) override
    {
        chooserTitles.add(title);
        chooserPatterns.add(patterns);
        chooserLocations.add(initialLocation);
        // The callback gets fileToChoose, so a test that never sets it hands back a default
        // juce::File.
        if (onChosen)
            onChosen(fileToChoose);
    }

    juce::String getUserFullName() override { return fullName; }

    std::unique_ptr<juce::InputStream> openHttpStream(const juce::URL& url,
                                                      const juce::URL::InputStreamOptions& options,
                                                      orv::HttpRequestCanceller&) override
    {
        const auto text = url.toString(true);
        requestedUrls.add(text);
        // Timeouts are kept in step with requestedUrls: entry n of each belongs to the same
        // request.
        connectionTimeouts.push_back(options.getConnectionTimeoutMs());
        // The key is the URL text with its parameters, so a reply must be stored under exactly
        // that string; any other URL gets nullptr.
        const auto found = replies.find(text);
        if (found == replies.end())
            return nullptr;
        if (auto* status = options.getStatusCode())
            *status = found->second.status;
        if (! found->second.bytes.isEmpty())
            return std::make_unique<juce::MemoryInputStream>(found->second.bytes, true);
        // The third argument makes the stream copy the body, so changing the reply later leaves
        // this stream unchanged.
        return std::make_unique<juce::MemoryInputStream>(found->second.body.toRawUTF8(),
                                                         found->second.body.getNumBytesAsUTF8(), true);
    }

    juce::String clipboard;
    juce::StringArray openedUrls;
    juce::StringArray revealedFolders;
    juce::StringArray messageBoxes;
    juce::StringArray messageBoxButtons;
    juce::StringArray chooserTitles;
    juce::StringArray chooserPatterns;
    juce::Array<juce::File> chooserLocations;
    juce::StringArray requestedUrls;
    std::vector<int> connectionTimeouts;
    juce::File fileToChoose;
    juce::String fullName{ "Test User" };
    std::map<juce::String, Reply> replies;
};
} // namespace orvtest
