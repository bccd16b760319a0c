#pragma once

#include "ui/frame/platform/PlatformServices.h"

#include <pwd.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace orv
{
// The desktop services of a Linux session. Programs are started with an argument list, never
// through a shell, so no address or path can turn into a command.
class LinuxPlatformServices : public PlatformServices
{
public:
    // openerProgram: the program that hands addresses and folders to the desktop, a name looked
    // up in PATH or a full path.
    explicit LinuxPlatformServices(juce::String openerProgram = "xdg-open");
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
                                                      const juce::URL::InputStreamOptions& options,
                                                      HttpRequestCanceller& canceller) override;

    // The real name field of a password-database entry ("Sam Example,Room 1,,"): the part
    // before the first comma, trimmed.
    static juce::String nameFromGecos(const juce::String& gecos);
    // The name to show for an account from the database's raw bytes: the real name, or the login
    // name when that is empty or is no clean UTF-8 text, or else the session's user name; empty
    // when none is. Direction controls are left out, and a longer name is cut to
    // kMaxShownNameLength characters and an ellipsis.
    static juce::String fullNameFromAccount(const char* gecos, const char* login, const char* sessionUser = nullptr);
    static constexpr int kMaxShownNameLength = 64;

    // One account's entry from the password database, in getpwuid_r's shape (0 and an entry, 0
    // and none when there is no such account, or an error number).
    using AccountLookup = std::function<int(uid_t, struct passwd*, char*, std::size_t, struct passwd**)>;
    // The name to show for the account uid, through lookup (the system's getpwuid_r in the
    // product): fullNameFromAccount of its entry, with a buffer grown for a long entry; the
    // session's user name when there is no entry or the database cannot be read.
    static juce::String fullNameOfAccount(uid_t uid, const char* sessionUser, const AccountLookup& lookup);
    static constexpr std::size_t kFirstAccountBufferBytes = 16384;
    static constexpr std::size_t kMaxAccountBufferBytes = std::size_t(1) << 20;

private:
    // Starts the opener with one argument, detached: an intermediate process that ends at once
    // starts it, so the opener is never our child and nothing here waits for it or reaps it
    // later (no thread of ours may outlive the module a host unloads). The host process is
    // never forked. True once the opener's program has been handed to the intermediate.
    bool launchOpener(const juce::String& argument) const;
    // The opener's full path, or empty when it cannot be found or run.
    juce::String findOpener() const;

    juce::String opener;
    std::unique_ptr<juce::FileChooser> chooser;
    // The keyboard and the typed name in the framework's own file chooser.
    class DialogKeys;
    std::unique_ptr<DialogKeys> dialogKeys;
};
} // namespace orv
