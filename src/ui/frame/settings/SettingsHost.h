#pragma once

namespace orv
{
class OrvanelAudioProcessor;

// What the settings window needs of the window that opens it: the processor whose settings it
// shows, the window's scale, and the update search the window runs. The window implements it, so
// the settings room never reaches up into the window.
class SettingsHost
{
public:
    // The product's page on the maker's web site, opened from the header, the update banner and
    // the settings page.
    static constexpr const char* kProductPageUrl = "https://www.orvanel.invalid/tessaly-m";

    virtual ~SettingsHost() = default;
    virtual OrvanelAudioProcessor& getOrvanelProcessor() = 0;
    virtual float getGuiScale() const = 0;
    virtual void checkLatestVersion() = 0;
    virtual bool isUpdateAvailable() const = 0;
};
} // namespace orv
