/*
 * Serves the editor's desktop requests on Linux. The clipboard goes straight to the framework,
 * while addresses and folders go to xdg-open through launchOpener. Message boxes and file choosers
 * run asynchronously and answer through the callbacks they are given. The user's name comes from
 * the password database, with the framework's value as fallback.
 */
#include "ui/frame/LinuxPlatformServices.h"

#include <pwd.h>
#include <unistd.h>

namespace orv
{
LinuxPlatformServices::LinuxPlatformServices() = default;
LinuxPlatformServices::~LinuxPlatformServices() = default;

void LinuxPlatformServices::copyTextToClipboard(const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard(text);
}

juce::String LinuxPlatformServices::getTextFromClipboard() { return juce::SystemClipboard::getTextFromClipboard(); }

bool LinuxPlatformServices::launchOpener(const juce::String& argument)
{
    // The opener gets the address as its own argument; the process is waited for on a
    // background thread so it does not linger as a zombie.
    auto process = std::make_shared<juce::ChildProcess>();
    if (! process->start(juce::StringArray{ "xdg-open", argument }, 0))
        return false;
    // The thread holds the shared process, so it lives on after this function returns; it is
    // waited for at most 60000 ms.
    juce::Thread::launch([process] { process->waitForProcessToFinish(60000); });
    return true;
}

bool LinuxPlatformServices::openUrl(const juce::URL& url)
{
    // The address is tested in its full form, parameters included, which is the same text xdg-open
    // receives.
    const auto text = url.toString(true);
    if (! isOpenableUrl(text))
        return false;
    return launchOpener(text);
}

bool LinuxPlatformServices::revealFolder(const juce::File& folder)
{
    // A full path always begins with "/", so the opener never reads it as an option.
    if (! folder.isDirectory())
        return false;
    return launchOpener(folder.getFullPathName());
}

void LinuxPlatformServices::showMessageBoxAsync(juce::MessageBoxIconType icon, const juce::String& title,
                                                const juce::String& message, juce::Component* associatedComponent,
                                                std::function<void()> onClosed)
{
    const juce::String buttonText = "OK";
    // Our own look is used only for a box with no associated component, and only when
    // getMessageBoxLook returns one; otherwise the framework's path below runs.
    auto* look = associatedComponent == nullptr ? getMessageBoxLook() : nullptr;
    if (look != nullptr)
    {
        // What the framework does for a box of no component, with our look in place of the
        // framework's default one.
        auto* box = look->createAlertWindow(title, message, buttonText, {}, {}, icon, 1, nullptr);
        box->setLookAndFeel(look);
        // The box goes on top when any showing desktop window is always-on-top, so that window
        // cannot cover it.
        bool anyAlwaysOnTop = false;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent(i);
                window != nullptr && window->isAlwaysOnTop() && window->isShowing())
                anyAlwaysOnTop = true;
        box->setAlwaysOnTop(anyAlwaysOnTop);
        // The last argument lets the modal manager delete the box when it is dismissed. The
        // button's result is ignored, and onClosed runs only if set.
        box->enterModalState(true, juce::ModalCallbackFunction::create([onClosed](int) {
                                 if (onClosed)
                                     onClosed();
                             }),
                             true);
        return;
    }

    auto options = juce::MessageBoxOptions()
                       .withIconType(icon)
                       .withTitle(title)
                       .withMessage(message)
                       .withButton(buttonText)
                       .withAssociatedComponent(associatedComponent);
    juce::AlertWindow::showAsync(options, [onClosed](int) {
        if (onClosed)
            onClosed();
    });
}

void LinuxPlatformServices::chooseFileAsync(const juce::String& title, const juce::File& initialLocation,
                                            const juce::String& filePatterns, bool forSaving,
                                            std::function<void(const juce::File&)> onChosen)
{
    // The chooser is kept in a member so it lives while its dialog is open; each call replaces the
    // one before.
    chooser = std::make_unique<juce::FileChooser>(title, initialLocation, filePatterns);
    const int flags =
        (forSaving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                   : juce::FileBrowserComponent::openMode)
        | juce::FileBrowserComponent::canSelectFiles;
    chooser->launchAsync(flags, [onChosen](const juce::FileChooser& fc) {
        if (onChosen)
            onChosen(fc.getResult());
    });
}

juce::String LinuxPlatformServices::nameFromGecos(const juce::String& gecos)
{
    return gecos.upToFirstOccurrenceOf(",", false, false).trim();
}

juce::String LinuxPlatformServices::getUserFullName()
{
    struct passwd entry
    {
    };
    struct passwd* found = nullptr;
    char buffer[4096];
    // The reentrant lookup writes into the local entry and buffer. A failed lookup, a missing
    // field or an empty name falls through to the framework's full user name.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr
        && found->pw_gecos != nullptr)
    {
        const auto name = nameFromGecos(juce::String::fromUTF8(found->pw_gecos));
        if (name.isNotEmpty())
            return name;
    }
    return juce::SystemStats::getFullUserName();
}

std::unique_ptr<juce::InputStream> LinuxPlatformServices::openHttpStream(const juce::URL& url,
                                                                         const juce::URL::InputStreamOptions& options)
{
    return url.createInputStream(options);
}
} // namespace orv
