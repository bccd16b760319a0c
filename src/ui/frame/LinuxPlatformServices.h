#pragma once

#include "ui/frame/PlatformServices.h"

namespace orv
{
// The desktop services of a Linux session. Programs are started with an argument list, never
// through a shell, so no address or path can turn into a command.
class LinuxPlatformServices : public PlatformServices
{
public:
    LinuxPlatformServices();
    ~LinuxPlatformServices() override;

    void copyTextToClipboard(const juce::String& text) override;
    juce::String getTextFromClipboard() override;
    bool openUrl(const juce::URL& url) override;
    bool revealFolder(const juce::File& folder) override;
    void showMessageBoxAsync(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                             juce::Component* associatedComponent, std::function<void()> onClosed,
                             const juce::String& buttonText) override;
    void chooseFileAsync(const juce::String& title, const juce::File& initialLocation, const juce::String& filePatterns,
                         bool forSaving, std::function<void(const juce::File&)> onChosen) override;
    juce::String getUserFullName() override;
    std::unique_ptr<juce::InputStream> openHttpStream(const juce::URL& url,
                                                      const juce::URL::InputStreamOptions& options) override;

    // The real name field of a password-database entry ("Sam Example,Room 1,,"): the part
    // before the first comma, trimmed.
    static juce::String nameFromGecos(const juce::String& gecos);

private:
    // Starts the opener with one argument and reaps it in the background.
    static bool launchOpener(const juce::String& argument);

    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace orv
