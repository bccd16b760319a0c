#include "ui/frame/platform/LinuxPlatformServices.h"

#include <cerrno>
#include <csignal>
#include <limits>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv
{
namespace
{
// A fork that runs no fork handlers of the host's libraries: our children call only
// async-signal-safe functions until they exec or leave.
pid_t forkPlain()
{
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    return ::_Fork();
#else
    return ::fork();
#endif
}

// Closes every descriptor from first to last that the opener must not inherit from the host
// (audio devices, sockets). Only system calls: it runs between fork and exec.
void closeDescriptors(int first, int last)
{
    if (first > last)
        return;
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, (unsigned) first, (unsigned) last, 0u) == 0)
        return;
#endif
    for (int fd = first; fd <= last; ++fd)
        ::close(fd);
}

// The opener's process, after the second fork. Between fork and exec in a threaded process only
// async-signal-safe calls are allowed, so everything it uses was made before the fork.
[[noreturn]] void becomeOpener(char* const argv[], int devNull, int reportFd, int highestFd)
{
    // Its own session, so the host's terminal signals and job control never reach it.
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // A host may ignore SIGPIPE or SIGCHLD; the opener gets the ordinary dispositions.
    struct sigaction ordinary
    {
    };
    ordinary.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &ordinary, nullptr);

    if (devNull >= 0)
        ::dup2(devNull, STDIN_FILENO);
    closeDescriptors(STDERR_FILENO + 1, reportFd - 1);
    closeDescriptors(reportFd + 1, highestFd);

    ::execv(argv[0], argv);
    // Only reached when the program could not be started: the parent learns why.
    const int error = errno;
    [[maybe_unused]] const auto written = ::write(reportFd, &error, sizeof(error));
    ::_exit(127);
}

// A web stream that another thread can cancel for as long as it lives, and that reports the
// bytes received to the progress hook (the framework reports only the bytes sent).
class CancellableWebStream : public juce::InputStream
{
public:
    CancellableWebStream(std::unique_ptr<juce::WebInputStream> streamToUse, HttpRequestCanceller& cancellerToUse,
                         std::function<bool(int, int)> progressToUse)
        : stream(std::move(streamToUse)), canceller(cancellerToUse), progress(std::move(progressToUse))
    {
    }

    // Detached before the stream goes (members are destroyed after this body), so a cancel
    // running on another thread has finished with it.
    ~CancellableWebStream() override { canceller.detach(); }

    juce::int64 getTotalLength() override { return stream->getTotalLength(); }
    bool isExhausted() override { return stream->isExhausted(); }
    juce::int64 getPosition() override { return stream->getPosition(); }
    bool setPosition(juce::int64 position) override { return stream->setPosition(position); }

    int read(void* destination, int bytes) override
    {
        const int got = stream->read(destination, bytes);
        if (got > 0 && progress)
        {
            received += got;
            const auto total = stream->getTotalLength();
            if (! progress((int) juce::jmin(received, (juce::int64) std::numeric_limits<int>::max()),
                           total > 0 ? (int) juce::jmin(total, (juce::int64) std::numeric_limits<int>::max()) : -1))
            {
                stopped = true;
                stream->cancel();
            }
        }
        return stopped ? 0 : got;
    }

private:
    std::unique_ptr<juce::WebInputStream> stream;
    HttpRequestCanceller& canceller;
    std::function<bool(int, int)> progress;
    juce::int64 received = 0;
    bool stopped = false;
};
} // namespace

LinuxPlatformServices::LinuxPlatformServices(juce::String openerProgram) : opener(std::move(openerProgram)) {}
LinuxPlatformServices::~LinuxPlatformServices() = default;

void LinuxPlatformServices::copyTextToClipboard(const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard(text);
}

juce::String LinuxPlatformServices::getTextFromClipboard() { return juce::SystemClipboard::getTextFromClipboard(); }

juce::String LinuxPlatformServices::findOpener() const
{
    const auto runnable = [](const juce::File& f) {
        return f.existsAsFile() && ::access(f.getFullPathName().toRawUTF8(), X_OK) == 0;
    };
    if (opener.containsChar('/'))
        return runnable(juce::File(opener)) ? juce::File(opener).getFullPathName() : juce::String();

    const char* path = ::getenv("PATH");
    for (const auto& folder :
         juce::StringArray::fromTokens(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin", ":", {}))
    {
        if (! juce::File::isAbsolutePath(folder))
            continue;
        const auto candidate = juce::File(folder).getChildFile(opener);
        if (runnable(candidate))
            return candidate.getFullPathName();
    }
    return {};
}

bool LinuxPlatformServices::launchOpener(const juce::String& argument) const
{
    const auto program = findOpener();
    if (program.isEmpty())
        return false;

    // The address or path is the opener's own argument, never shell text.
    std::string programText = program.toStdString();
    std::string argumentText = argument.toStdString();
    char* const argv[] = { programText.data(), argumentText.data(), nullptr };

    const long openMax = ::sysconf(_SC_OPEN_MAX);
    const int highestFd = openMax > 0 ? (int) juce::jmin(openMax - 1, 65535L) : 1023;
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
    {
        if (devNull >= 0)
            ::close(devNull);
        return false;
    }

    const pid_t child = forkPlain();
    if (child == 0)
    {
        // The intermediate process leaves as soon as it has started the opener, which then
        // belongs to the system's reaper instead of to the host.
        const pid_t grandchild = forkPlain();
        if (grandchild == 0)
            becomeOpener(argv, devNull, report[1], highestFd);
        ::_exit(grandchild > 0 ? 0 : 1);
    }
    ::close(report[1]);

    bool started = false;
    if (child > 0)
    {
        // Ends at once: the intermediate process only forks.
        int status = 0;
        pid_t waited;
        while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR)
        {
        }
        // A host that reaps all its children itself leaves nothing to wait for here.
        const bool forked = waited == child ? (WIFEXITED(status) && WEXITSTATUS(status) == 0) : errno == ECHILD;
        // The pipe closes when the opener's program starts; a failed start sends its error first.
        int error = 0;
        ssize_t got;
        while ((got = ::read(report[0], &error, sizeof(error))) < 0 && errno == EINTR)
        {
        }
        started = forked && got == 0;
    }
    ::close(report[0]);
    if (devNull >= 0)
        ::close(devNull);
    return started;
}

bool LinuxPlatformServices::openUrl(const juce::URL& url)
{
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
                                                std::function<void()> onClosed, const juce::String& buttonText)
{
    auto* look = associatedComponent == nullptr ? getMessageBoxLook() : nullptr;
    if (look != nullptr)
    {
        // What the framework does for a box of no component, with our look in place of the
        // framework's default one.
        auto* box = look->createAlertWindow(title, message, buttonText, {}, {}, icon, 1, nullptr);
        box->setLookAndFeel(look);
        bool anyAlwaysOnTop = false;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent(i);
                window != nullptr && window->isAlwaysOnTop() && window->isShowing())
                anyAlwaysOnTop = true;
        box->setAlwaysOnTop(anyAlwaysOnTop);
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
                                                                         const juce::URL::InputStreamOptions& options,
                                                                         HttpRequestCanceller& canceller)
{
    if (url.isLocalFile())
        return url.getLocalFile().createInputStream();

    // Made here rather than by the URL so that the stream exists, and can be cancelled, while
    // it is still connecting.
    auto web = std::make_unique<juce::WebInputStream>(url, options.getParameterHandling()
                                                               == juce::URL::ParameterHandling::inPostData);
    if (options.getExtraHeaders().isNotEmpty())
        web->withExtraHeaders(options.getExtraHeaders());
    if (options.getConnectionTimeoutMs() != 0)
        web->withConnectionTimeout(options.getConnectionTimeoutMs());
    if (options.getHttpRequestCmd().isNotEmpty())
        web->withCustomRequestCommand(options.getHttpRequestCmd());
    web->withNumRedirectsToFollow(options.getNumRedirectsToFollow());

    auto* raw = web.get();
    if (! canceller.attach([raw] { raw->cancel(); }))
        return nullptr;
    auto stream = std::make_unique<CancellableWebStream>(std::move(web), canceller, options.getProgressCallback());

    const bool connected = raw->connect(nullptr);
    if (auto* status = options.getStatusCode())
        *status = raw->getStatusCode();
    if (auto* headers = options.getResponseHeaders())
        *headers = raw->getResponseHeaders();
    if (! connected || raw->isError())
        return nullptr;
    return stream;
}
} // namespace orv
