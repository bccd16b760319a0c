#pragma once

#include "ui/frame/platform/HttpRequestCanceller.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace orv
{
// Everything the window asks of the desktop it runs on: the clipboard, the browser and the file
// manager, message boxes and file choosers, the user's name and the network. One object serves
// the process; tests install a recording stand-in with ScopedOverride so nothing reaches the
// real desktop or the network.
class PlatformServices
{
public:
    virtual ~PlatformServices() = default;

    virtual void copyTextToClipboard(const juce::String& text) = 0;
    virtual juce::String getTextFromClipboard() = 0;

    // Opens a web page or a mail draft in the user's programs. Only http, https and mailto
    // addresses are passed on; anything else is refused and false returned.
    virtual bool openUrl(const juce::URL& url) = 0;
    // Shows a folder in the file manager; false when it is not an existing folder.
    virtual bool revealFolder(const juce::File& folder) = 0;

    // A message box with one button, "Ok" unless told otherwise; onClosed runs on the message
    // thread when it goes.
    virtual void showMessageBoxAsync(juce::MessageBoxIconType icon, const juce::String& title,
                                     const juce::String& message, juce::Component* associatedComponent,
                                     std::function<void()> onClosed, const juce::String& buttonText = "Ok") = 0;

    // A file chooser; onChosen receives the chosen file, or a default juce::File when the user
    // cancelled. Only one chooser is open at a time: a new request cancels the previous one.
    virtual void chooseFileAsync(const juce::String& title, const juce::File& initialLocation,
                                 const juce::String& filePatterns, bool forSaving,
                                 std::function<void(const juce::File&)> onChosen) = 0;

    // The user's full name as the system knows it; the login name when there is none.
    virtual juce::String getUserFullName() = 0;

    // Opens a GET request; null when no connection could be made. The options carry the
    // connection timeout, the status-code receiver and the progress hook. Until the returned
    // stream is destroyed, canceller.cancel() on another thread ends the request, also while
    // this call still waits for the server; a request cancelled before it starts never starts.
    virtual std::unique_ptr<juce::InputStream> openHttpStream(const juce::URL& url,
                                                              const juce::URL::InputStreamOptions& options,
                                                              HttpRequestCanceller& canceller) = 0;

    // The services in use: the installed override, else the ones of this platform.
    static PlatformServices& get();

    // The look of message boxes that belong to none of our components. Null (in a plug-in)
    // leaves them to the framework's default look, which is ours there; the standalone
    // application keeps that default for the framework's own windows and names ours here. Held
    // weakly: a look that goes takes its naming with it. Message thread only.
    static void setMessageBoxLook(juce::LookAndFeel* look);
    static juce::LookAndFeel* getMessageBoxLook();

    // Installs services for the lifetime of this object (message thread, tests).
    class ScopedOverride
    {
    public:
        explicit ScopedOverride(PlatformServices& services);
        ~ScopedOverride();
        ScopedOverride(const ScopedOverride&) = delete;
        ScopedOverride& operator=(const ScopedOverride&) = delete;

    private:
        PlatformServices* previous;
    };

    // Whether a URL may be handed to the desktop: http, https or mailto, with no control
    // characters and nothing that a launcher could read as an option.
    static bool isOpenableUrl(const juce::String& url);
};
} // namespace orv
