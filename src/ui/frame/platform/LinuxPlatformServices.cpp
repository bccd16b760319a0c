#include "ui/frame/platform/LinuxPlatformServices.h"

#include "params/RegularFileInputStream.h"
#include "params/SafeXml.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv
{
namespace
{
// The session starter of util-linux: with --fork it starts the program in a session of its own
// from a child of its own and leaves at once, so the program is never our child and never
// needs reaping by us. Looked up at fixed places, not in PATH.
juce::String findSessionStarter()
{
    for (const char* path : { "/usr/bin/setsid", "/bin/setsid" })
        if (::access(path, X_OK) == 0)
            return path;
    return {};
}

// Whether the kernel can start the file itself: a binary or a script that names its
// interpreter. The session starter would hand anything else to a shell, and a program that
// fails to start after it has left is never reported to us.
bool isStartable(const juce::String& program)
{
    char head[4] = {};
    const int fd = ::open(program.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto got = ::read(fd, head, sizeof(head));
    ::close(fd);
    return (got >= 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
           || (got >= 2 && head[0] == '#' && head[1] == '!');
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

// The keyboard and the typed name in the framework's own file chooser.
// - It opens with the keyboard on its file list, so a name typed into a save dialog went nowhere
//   until the name field was clicked. The focus goes to the name field as the dialog opens: at
//   once where the window already has the focus, else when the desktop gives it the focus, and
//   again when the desktop hands it to the dialog's window itself; a part of the dialog the user
//   clicked keeps it.
// - The name field takes Escape for itself, so once a name was typed the dialog's Cancel never
//   heard it: Escape in the field cancels the dialog.
// - The chooser makes a file of a typed name with the framework's path parser, for which a
//   leading "~" means a home folder ("~mine" became "/~mine", "~/x" a file in the home). A typed
//   name that starts with "~" is taken as a name in the folder the dialog shows, and a "/" in it
//   changes folders there as it does for any other name.
class LinuxPlatformServices::DialogKeys : public juce::FocusChangeListener, private juce::ComponentListener
{
public:
    explicit DialogKeys(bool forSavingToUse) : forSaving(forSavingToUse)
    {
        dialog = dynamic_cast<juce::FileChooserDialogBox*>(juce::Component::getCurrentlyModalComponent());
        if (dialog == nullptr)
            return; // the desktop's own dialog, or none
        browser = findBrowser(*dialog);
        field = browser != nullptr ? findField(*browser) : nullptr;
        okButton = findButton(*dialog, juce::KeyPress(juce::KeyPress::returnKey));
        cancelButton = findButton(*dialog, juce::KeyPress(juce::KeyPress::escapeKey));
        if (field != nullptr)
        {
            originalReturn = field->onReturnKey;
            originalEscape = field->onEscapeKey;
            originalTextChange = field->onTextChange;
            field->onReturnKey = [this] { returnPressed(); };
            field->onTextChange = [this] { textChanged(); };
            field->onEscapeKey = [this] { cancel(); };
        }
        if (okButton != nullptr)
        {
            originalOk = okButton->onClick;
            okButton->onClick = [this] { okPressed(); };
            okButton->addComponentListener(this);
        }
        if (forSaving)
        {
            juce::Desktop::getInstance().addFocusChangeListener(this);
            listening = true;
            focusField();
        }
    }

    ~DialogKeys() override
    {
        if (listening)
            juce::Desktop::getInstance().removeFocusChangeListener(this);
        // The dialog may outlive this (a chooser closed from outside): it gets its own handlers
        // back, none that point here.
        if (field != nullptr)
        {
            field->onReturnKey = originalReturn;
            field->onEscapeKey = originalEscape;
            field->onTextChange = originalTextChange;
        }
        if (okButton != nullptr)
        {
            okButton->onClick = originalOk;
            okButton->removeComponentListener(this);
        }
    }

    void globalFocusChanged(juce::Component*) override { focusField(); }

    // The file a typed name starting with "~" was confirmed as; empty otherwise, when the
    // chooser's own result holds.
    const juce::File& getTypedChoice() const { return typedChoice; }

private:
    static juce::FileBrowserComponent* findBrowser(juce::Component& parent)
    {
        if (auto* browser = dynamic_cast<juce::FileBrowserComponent*>(&parent))
            return browser;
        for (auto* child : parent.getChildren())
            if (auto* browser = findBrowser(*child))
                return browser;
        return nullptr;
    }

    // The browser's only text field of its own is the file name; the path box's editor belongs
    // to its combo box.
    static juce::TextEditor* findField(juce::FileBrowserComponent& browser)
    {
        for (auto* child : browser.getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*>(child); field != nullptr && ! field->isReadOnly())
                return field;
        return nullptr;
    }

    // The dialog's button for a key: Return for its Save or Open, Escape for its Cancel.
    static juce::Button* findButton(juce::Component& parent, const juce::KeyPress& key)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*>(child);
                button != nullptr && button->isRegisteredForShortcut(key))
                return button;
            if (auto* button = findButton(*child, key))
                return button;
        }
        return nullptr;
    }

    bool typedTilde() const { return field != nullptr && browser != nullptr && field->getText().startsWithChar('~'); }

    // The typed text appended to the shown folder as it is.
    juce::File typedFile() const
    {
        return juce::File(browser->getRoot().getFullPathName().trimCharactersAtEnd("/") + "/" + field->getText());
    }

    void cancel()
    {
        if (cancelButton != nullptr)
            cancelButton->triggerClick();
        else if (dialog != nullptr)
            dialog->exitModalState(0);
    }

    void returnPressed()
    {
        if (! typedTilde())
        {
            if (originalReturn)
                originalReturn();
            return;
        }
        const auto file = typedFile();
        if (field->getText().containsChar('/'))
        {
            // As the chooser does for a path: to its folder, keeping the last name typed.
            if (file.isDirectory())
            {
                browser->setRoot(file);
                field->setText({});
            }
            else
            {
                browser->setRoot(file.getParentDirectory());
                field->setText(file.getFileName());
            }
            return;
        }
        confirm(file);
    }

    // The dialog enables its button for the file it makes of the name ("~" made the home folder,
    // which no file can replace); for a name starting with "~" it is the file in the shown folder.
    // The dialog sets the button again whenever its file list changes (a folder read again when
    // the application comes to the front, a listing that arrives late), from the name as it
    // reads it: the button follows the name as this reads it every time.
    void textChanged()
    {
        if (originalTextChange)
            originalTextChange();
        enableForTypedTilde();
    }

    void componentEnablementChanged(juce::Component&) override { enableForTypedTilde(); }

    void enableForTypedTilde()
    {
        if (! typedTilde() || okButton == nullptr)
            return;
        const bool enabled = forSaving || typedFile().existsAsFile();
        if (okButton->isEnabled() != enabled)
            okButton->setEnabled(enabled);
    }

    void okPressed()
    {
        if (typedTilde())
            confirm(typedFile());
        else if (originalOk)
            originalOk();
    }

    // What the chooser does with a confirmed name, for the file the name really is.
    void confirm(const juce::File& file)
    {
        if (dialog == nullptr)
            return;
        if (file.isDirectory())
        {
            browser->setRoot(file);
            return;
        }
        if (! forSaving && ! file.existsAsFile())
            return;
        if (! forSaving || ! file.exists())
        {
            accept(file);
            return;
        }
        juce::Component::SafePointer<juce::FileChooserDialogBox> box(dialog.getComponent());
        juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                         .withIconType(juce::MessageBoxIconType::WarningIcon)
                                         .withTitle("File already exists")
                                         .withMessage("There's already a file called: " + file.getFullPathName()
                                                      + "\n\nAre you sure you want to overwrite it?")
                                         .withButton("Overwrite")
                                         .withButton("Cancel")
                                         .withAssociatedComponent(dialog),
                                     [this, box, file](int result) {
                                         if (result == 1 && box != nullptr)
                                             accept(file);
                                     });
    }

    void accept(const juce::File& file)
    {
        typedChoice = file;
        dialog->exitModalState(1);
    }

    void focusField()
    {
        if (dialog == nullptr || field == nullptr || ! dialog->isShowing() || field->hasKeyboardFocus(false))
            return;
        // A part of the dialog the user put the focus on keeps it. The dialog's window itself
        // holding it means nothing in it was chosen: the desktop's word that the window has the
        // focus may arrive after the field took it, and hands it to the window.
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
            focused != nullptr && focused != dialog.getComponent() && dialog->isParentOf(focused))
            return;
        // Only while the dialog's window has the desktop's focus can a field inside it take it.
        if (auto* peer = dialog->getPeer(); peer == nullptr || ! peer->isFocused())
            return;
        field->grabKeyboardFocus();
        if (! selectedOnce)
            field->selectAll();
        selectedOnce = field->hasKeyboardFocus(false);
    }

    const bool forSaving;
    juce::Component::SafePointer<juce::FileChooserDialogBox> dialog;
    juce::Component::SafePointer<juce::FileBrowserComponent> browser;
    juce::Component::SafePointer<juce::TextEditor> field;
    juce::Component::SafePointer<juce::Button> okButton, cancelButton;
    std::function<void()> originalReturn, originalEscape, originalTextChange, originalOk;
    juce::File typedChoice;
    bool listening = false;
    bool selectedOnce = false;
};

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
    const auto starter = findSessionStarter();
    if (program.isEmpty() || starter.isEmpty() || ! isStartable(program))
        return false;

    // The address or path is the opener's own argument, never shell text; a full path leads the
    // opener's words, so the session starter reads none of them as its options.
    std::string starterText = starter.toStdString();
    std::string forkOption = "--fork";
    std::string endOfOptions = "--";
    std::string programText = program.toStdString();
    std::string argumentText = argument.toStdString();
    char* const argv[] = { starterText.data(), forkOption.data(),   endOfOptions.data(),
                           programText.data(), argumentText.data(), nullptr };

    // Started without fork(): a fork makes every page of the host copy-on-write, so its audio
    // thread would fault on its next write to each. posix_spawn shares the memory until the
    // program has been started.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Nothing of the host's (audio devices, sockets) is handed on.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // A host may block or ignore signals (SIGPIPE, SIGCHLD); the opener gets the ordinary ones.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    const int error = ::posix_spawn(&child, argv[0], &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;

    // The session starter leaves as soon as it has started the opener: reaped here at once.
    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR)
    {
    }
    // A host that reaps all its children itself leaves nothing to wait for here.
    return waited == child ? (WIFEXITED(status) && WEXITSTATUS(status) == 0) : errno == ECHILD;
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
    dialogKeys.reset();
    chooser->launchAsync(flags, [this, onChosen](const juce::FileChooser& fc) {
        auto chosen = fc.getResult();
        if (dialogKeys != nullptr && dialogKeys->getTypedChoice() != juce::File())
            chosen = dialogKeys->getTypedChoice();
        dialogKeys.reset();
        if (onChosen)
            onChosen(chosen);
    });
    // Saving is naming a file: typing goes to the name field from the start.
    dialogKeys = std::make_unique<DialogKeys>(forSaving);
}

namespace
{
// A name from the account database as text, or nothing: the database holds bytes, which may be
// in another encoding or damaged, and the framework's strings trust what they are given to be
// UTF-8. Control characters have no place in a name shown in a question.
juce::String accountText(const char* bytes, std::size_t size)
{
    if (bytes == nullptr || ! SafeXml::isValidUtf8(bytes, size))
        return {};
    for (std::size_t i = 0; i < size; ++i)
    {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c == 0x7f || (c == 0xc2 && i + 1 < size && static_cast<unsigned char>(bytes[i + 1]) < 0xa0))
            return {};
    }
    return juce::String::fromUTF8(bytes, int(size));
}

// Whether c changes the direction of the text around it: marks, embeddings, overrides and
// isolates.
bool isBidiControl(juce::juce_wchar c)
{
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// Unicode's white space (the framework's test follows the C library's locale, which may know
// only the ASCII ones): a name padded with em or ideographic spaces is trimmed the same way.
bool isWhiteSpace(juce::juce_wchar c)
{
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680
           || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// A name as the question shows it: without direction controls (a right-to-left override before
// "Sam" turned the rest of the question around), trimmed, and no longer than a line of the box.
// It is cleaned whole before it is cut, so padding in front takes nothing from the characters
// shown and a name that is cut always ends in the ellipsis.
juce::String shownName(const juce::String& name)
{
    std::vector<juce::juce_wchar> kept;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); ! isBidiControl(c))
            kept.push_back(c);
    auto begin = kept.begin();
    auto end = kept.end();
    while (begin != end && isWhiteSpace(*begin))
        ++begin;
    while (end != begin && isWhiteSpace(*(end - 1)))
        --end;
    const bool cut = end - begin > LinuxPlatformServices::kMaxShownNameLength;
    if (cut)
    {
        end = begin + LinuxPlatformServices::kMaxShownNameLength;
        while (end != begin && isWhiteSpace(*(end - 1)))
            --end;
    }
    juce::String shown;
    for (auto c = begin; c != end; ++c)
        shown += juce::String::charToString(*c);
    if (cut)
        shown += juce::String::charToString(juce::juce_wchar(0x2026));
    return shown;
}
} // namespace

juce::String LinuxPlatformServices::nameFromGecos(const juce::String& gecos)
{
    return gecos.upToFirstOccurrenceOf(",", false, false).trim();
}

juce::String LinuxPlatformServices::fullNameFromAccount(const char* gecos, const char* login, const char* sessionUser)
{
    // Only the part before the first comma is the name; the bytes are checked before any text
    // is made of them.
    if (gecos != nullptr)
    {
        const auto* comma = std::strchr(gecos, ',');
        const auto name = shownName(
            nameFromGecos(accountText(gecos, comma != nullptr ? std::size_t(comma - gecos) : std::strlen(gecos))));
        if (name.isNotEmpty())
            return name;
    }
    for (const char* fallback : { login, sessionUser })
        if (fallback != nullptr)
            if (const auto name = shownName(accountText(fallback, std::strlen(fallback))); name.isNotEmpty())
                return name;
    return {};
}

juce::String LinuxPlatformServices::fullNameOfAccount(uid_t uid, const char* sessionUser, const AccountLookup& lookup)
{
    // The C library reads the account file a line at a time into the buffer it is given, and
    // fails with ERANGE at a line longer than that, even another account's listed before ours:
    // the buffer grows until the entry fits, up to a bound no real entry comes near.
    std::size_t size = kFirstAccountBufferBytes;
    std::vector<char> buffer;
    for (int interrupted = 0;;)
    {
        buffer.resize(size);
        struct passwd entry
        {
        };
        struct passwd* found = nullptr;
        const int error = lookup(uid, &entry, buffer.data(), buffer.size(), &found);
        if (error == 0 && found != nullptr)
            return fullNameFromAccount(found->pw_gecos, found->pw_name, sessionUser);
        if (error == ERANGE && size < kMaxAccountBufferBytes)
            size = std::min(size * 2, kMaxAccountBufferBytes);
        else if (error == EINTR && ++interrupted < 3)
            continue;
        else
            break;
    }
    // No entry (a container's made-up user), or a database that could not be read (or whose
    // entry is beyond the bound): the login name the session gives stands in for either.
    return fullNameFromAccount(nullptr, nullptr, sessionUser);
}

juce::String LinuxPlatformServices::getUserFullName()
{
    return fullNameOfAccount(getuid(), std::getenv("USER"), ::getpwuid_r);
}

std::unique_ptr<juce::InputStream> LinuxPlatformServices::openHttpStream(const juce::URL& url,
                                                                         const juce::URL::InputStreamOptions& options,
                                                                         HttpRequestCanceller& canceller)
{
    if (url.isLocalFile())
    {
        auto stream = std::make_unique<RegularFileInputStream>(url.getLocalFile());
        return stream->openedOk() ? std::unique_ptr<juce::InputStream>(std::move(stream)) : nullptr;
    }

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
