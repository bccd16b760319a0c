#include "common/OutsideFolders.h"
#include "common/TestEnvironment.h"
#include "ui/DesktopEvents.h"
#include "ui/frame/platform/LinuxPlatformServices.h"
#include "ui/frame/platform/RealChooser.h"
#include "ui/frame/platform/RecordingPlatformServices.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using orv::PlatformServices;

TEST(PlatformServices, OnlyWebAndMailAddressesReachTheDesktop)
{
    const std::pair<const char*, bool> cases[] = {
        { "https://example.invalid/product", true },
        { "HTTP://example.invalid/", true },
        { "mailto:someone@example.invalid?subject=Preset", true },
        { "file:///etc/passwd", false },
        { "--help", false },
        { "javascript:alert(1)", false },
        { "https://example.invalid/\nrm", false },
        { "", false },
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(PlatformServices::isOpenableUrl(url), allowed) << url;

    // The real services refuse before any program is started.
    orv::LinuxPlatformServices desktop;
    EXPECT_FALSE(desktop.openUrl(juce::URL("file:///etc/passwd")));
    EXPECT_FALSE(desktop.revealFolder(juce::File("/no/such/folder/anywhere")));
}

// A stand-in for the desktop's opener: it records its arguments and its process id, then stays
// until the test releases it, so the test sees whether the caller waited for it.
struct StandInOpener
{
    StandInOpener()
    {
        // In the build folder, where programs may run (a temporary folder may forbid it), and
        // this process's own: another copy of this program running at once deletes its own.
        folder = orvtest::makeOwnFolder(juce::File(ORV_BINARY_DIR), "opener-test");
        program = folder.getChildFile("opener");
        const auto q = [this](const char* name) { return "'" + folder.getChildFile(name).getFullPathName() + "'"; };
        const juce::StringArray script{
            "#!/bin/sh",
            "n=0; for a in \"$@\"; do n=$((n+1)); printf '%s' \"$a\" > " + q("arg") + "$n; done",
            "echo $n > " + q("count"),
            "echo $$ > " + q("pid"),
            "i=0; while [ ! -e " + q("release") + " ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done",
            "touch " + q("done"),
        };
        program.replaceWithText(script.joinIntoString("\n") + "\n", false, false, "\n");
        program.setExecutePermission(true);
    }
    ~StandInOpener()
    {
        folder.getChildFile("release").create();
        orvtest::pumpUntil([&] { return folder.getChildFile("done").exists(); }, 5000);
        folder.deleteRecursively();
    }

    juce::File file(const char* name) const { return folder.getChildFile(name); }

    juce::File folder;
    juce::File program;
};

// The parent process id of a running process, from /proc.
int parentOf(int pid)
{
    const auto stat = juce::File("/proc/" + juce::String(pid) + "/stat").loadFileAsString();
    // "pid (name) state ppid ...": the name may hold spaces, so count from its closing bracket.
    const auto fields = juce::StringArray::fromTokens(stat.fromLastOccurrenceOf(")", false, false), " ", {});
    return fields.size() > 2 ? fields[1].getIntValue() : -1;
}

TEST(PlatformServices, TheOpenerRunsDetachedWithItsArgumentAsIs)
{
    StandInOpener opener;
    orv::LinuxPlatformServices desktop(opener.program.getFullPathName());

    // Shell text in an address must reach the opener untouched, as one argument.
    const juce::String address = "https://example.invalid/a b?x=1&y=$(touch pwned);`id`|'q'";
    const auto start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE(desktop.openUrl(juce::URL(address)));
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 2000u);
    ASSERT_TRUE(orvtest::pumpUntil(
        [&] { return opener.file("pid").existsAsFile() && opener.file("pid").getSize() > 0; }, 5000));

    // The call has returned while the opener still runs: nothing waited for it, and it is not
    // a child of ours, so no thread or zombie of ours is left to reap it.
    EXPECT_FALSE(opener.file("done").exists());
    const int pid = opener.file("pid").loadFileAsString().trim().getIntValue();
    ASSERT_GT(pid, 0);
    EXPECT_NE(parentOf(pid), (int) ::getpid());
    EXPECT_EQ(opener.file("count").loadFileAsString().trim(), "1");
    EXPECT_EQ(opener.file("arg1").loadFileAsString(), juce::URL(address).toString(true));
    EXPECT_FALSE(opener.folder.getChildFile("pwned").exists());
    EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("pwned").exists());
}

TEST(PlatformServices, FoldersAreRevealedAndAMissingOpenerIsReported)
{
    {
        StandInOpener opener;
        orv::LinuxPlatformServices desktop(opener.program.getFullPathName());
        ASSERT_TRUE(desktop.revealFolder(opener.folder));
        ASSERT_TRUE(orvtest::pumpUntil([&] { return opener.file("count").existsAsFile(); }, 5000));
        EXPECT_EQ(opener.file("arg1").loadFileAsString(), opener.folder.getFullPathName());
    }
    EXPECT_FALSE(orv::LinuxPlatformServices("/no/such/opener").openUrl(juce::URL("https://example.invalid/")));
    EXPECT_FALSE(
        orv::LinuxPlatformServices("orv-no-such-opener-program").openUrl(juce::URL("https://example.invalid/")));
    // A file that is no program cannot be started: the failed start is reported, not assumed.
    const auto notAProgram = juce::File::createTempFile(".txt");
    notAProgram.replaceWithText("plain text");
    notAProgram.setExecutePermission(true);
    EXPECT_FALSE(
        orv::LinuxPlatformServices(notAProgram.getFullPathName()).openUrl(juce::URL("https://example.invalid/")));
    notAProgram.deleteFile();
}

// The page faults the calling thread has taken so far.
long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

TEST(PlatformServices, StartingTheOpenerLeavesAPlayingThreadsMemoryAlone)
{
    // A host with its memory in use, and an audio thread that writes its own working memory
    // every block. Were the host forked to start the opener, every page of it would turn
    // copy-on-write and each of the thread's next writes would fault.
    constexpr size_t kHostBytes = size_t(256) << 20;
    constexpr size_t kWorkingBytes = size_t(1) << 20;
    std::vector<char> hostMemory(kHostBytes);
    std::memset(hostMemory.data(), 1, hostMemory.size());

    StandInOpener opener;
    orv::LinuxPlatformServices desktop(opener.program.getFullPathName());
    std::atomic<bool> settled{ false }, stop{ false };
    long faults = -1;
    std::thread audio([&] {
        std::vector<char> working(kWorkingBytes, 0);
        long atStart = 0;
        for (int block = 0; ! stop.load(); ++block)
        {
            for (size_t i = 0; i < working.size(); i += 512)
                ++working[i];
            if (block == 20)
            {
                atStart = threadPageFaults();
                settled.store(true);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(1333));
        }
        faults = threadPageFaults() - atStart;
    });
    while (! settled.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const bool started = desktop.openUrl(juce::URL("https://example.invalid/"));
    orvtest::pumpUntil([&] { return opener.file("pid").existsAsFile(); }, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop.store(true);
    audio.join();

    std::cout << "[opener] page faults on the playing thread while the opener started: " << faults << std::endl;
    EXPECT_TRUE(started);
    // The thread's working memory is 256 pages.
    EXPECT_LE(faults, 8) << "page faults on the playing thread while the opener started";
}

// The framework's own save dialog takes a name typed on the keyboard at once, as the product's
// own dialogs do: the keys reach its name field, and Return saves under that name.
TEST(PlatformServices, TheSaveDialogTakesATypedNameAtOnce)
{
    orvtest::prepareVirtualDisplay();
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        ORV_LEAVE_WITHOUT_DISPLAY("no display");
    auto folder = juce::File::createTempFile("orv-save-dialog");
    ASSERT_TRUE(folder.createDirectory());
    juce::Desktop::getInstance().setMousePosition({ 0, 0 });

    orv::LinuxPlatformServices desktop;
    juce::File chosen;
    bool answered = false;
    desktop.chooseFileAsync("EXPORT", folder, "*.zip", true, [&](const juce::File& f) {
        chosen = f;
        answered = true;
    });
    auto* dialog = dynamic_cast<juce::FileChooserDialogBox*>(juce::Component::getCurrentlyModalComponent());
    if (dialog == nullptr)
        GTEST_SKIP() << "the desktop's own file dialog opened";
    const auto nameFieldHasFocus = [&] {
        auto* focused = dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent());
        return focused != nullptr && dialog->isParentOf(focused)
               && dynamic_cast<juce::FileBrowserComponent*>(focused->getParentComponent()) != nullptr;
    };
    EXPECT_TRUE(orvtest::pumpUntil(nameFieldHasFocus, 3000)) << "the name field has no focus";
    // Typed as the window system delivers keys: to whatever holds the keyboard focus.
    for (const auto c : juce::String("backup"))
        orvtest::pressKey(*dialog, juce::KeyPress((int) c, 0, c));
    orvtest::pressKey(*dialog, juce::KeyPress(juce::KeyPress::returnKey));
    const auto* focused = dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent());
    EXPECT_TRUE(orvtest::pumpUntil([&] { return answered; }, 3000))
        << "Return did not save; the focused field reads \"" << (focused != nullptr ? focused->getText() : "(none)")
        << "\"";
    EXPECT_EQ(chosen, folder.getChildFile("backup"));
    folder.deleteRecursively();
}

// The first component below parent (at any depth) that is a T.
template <typename T> T* findChild(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<T*>(child))
            return found;
        if (auto* found = findChild<T>(*child))
            return found;
    }
    return nullptr;
}

// The framework's own chooser opened by the real services, driven with the display's keyboard.
class RealChooser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orvtest::prepareVirtualDisplay();
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            ORV_LEAVE_WITHOUT_DISPLAY("no display");
        // Nothing under the pointer that could take keys on the dialog's behalf.
        juce::Desktop::getInstance().setMousePosition({ 0, 0 });
        ASSERT_TRUE(folder.createDirectory());
    }

    void TearDown() override
    {
        // A dialog a failed check left open is closed, so the next test opens its own.
        if (dialog != nullptr)
            dialog->exitModalState(0);
        orvtest::pumpUntil([&] { return answered; }, 1000);
        orvtest::removeTree(folder);
    }

    // Opens a chooser in location; false when the desktop's own dialog opened instead.
    bool open(bool forSaving, const juce::File& location)
    {
        answered = false;
        chosen = juce::File();
        desktop.chooseFileAsync("CHOOSE", location, "*.zip", forSaving, [this](const juce::File& f) {
            chosen = f;
            answered = true;
        });
        dialog = orvtest::waitForChooser();
        field = dialog != nullptr ? orvtest::chooserNameField(*dialog) : nullptr;
        return dialog != nullptr && field != nullptr;
    }

    // Typed on the display's keyboard into the focused field; true once the field shows it and
    // the dialog has heard of it. The field tells its listeners (the dialog's Save button among
    // them) in a message it posts as its text changes, which may still wait when the text shows;
    // a message posted after that runs after it.
    bool type(const juce::String& text)
    {
        const auto expected = field->getText() + text;
        const bool typed = orvtest::typeTextOnDesktop(text);
        const bool shown = orvtest::pumpUntil([&] { return field->getText() == expected; });
        auto heard = std::make_shared<bool>(false);
        juce::MessageManager::callAsync([heard] { *heard = true; });
        return typed && shown && orvtest::pumpUntil([heard] { return *heard; });
    }

    bool answeredWithin(int ms)
    {
        return orvtest::pumpUntil([&] { return answered; }, ms);
    }

    juce::File folder = juce::File::createTempFile("orv-chooser");
    orv::LinuxPlatformServices desktop;
    juce::Component::SafePointer<juce::FileChooserDialogBox> dialog;
    juce::Component::SafePointer<juce::TextEditor> field;
    bool answered = false;
    juce::File chosen;
};

// A typed name is a name in the folder the chooser shows, also when it starts with "~" (which
// the framework's path parser reads as a home folder); a "/" in it changes folders there as it
// does for any other name, so the last name is confirmed with a second Return.
TEST_F(RealChooser, ATypedNameIsAFileInTheShownFolderWhateverItStartsWith)
{
    struct Case
    {
        const char* typed;
        const char* folderThere; // made in the shown folder first
    };
    const Case cases[] = { { "~mine", nullptr }, { "~", nullptr },   { "~/x", "~" },
                           { "~a/b", "~a" },     { "sub/x", "sub" }, { "plain", nullptr } };
    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        const auto shown = folder.getChildFile(juce::String(++number));
        ASSERT_TRUE(shown.createDirectory());
        if (c.folderThere != nullptr)
        {
            ASSERT_EQ(::mkdir((shown.getFullPathName() + "/" + c.folderThere).toRawUTF8(), 0700), 0);
        }
        if (! open(true, shown))
            GTEST_SKIP() << "the desktop's own file dialog opened";
        ASSERT_TRUE(orvtest::pumpUntil([&] { return field->hasKeyboardFocus(false); }, 3000));
        ASSERT_TRUE(type(c.typed));
        for (int i = 0; i < 2 && ! answered; ++i)
        {
            ASSERT_TRUE(orvtest::typeOnDesktop("Return"));
            answeredWithin(1000);
        }
        ASSERT_TRUE(answered) << "Return did not confirm; the field reads \"" << field->getText() << "\"";
        EXPECT_EQ(chosen.getFullPathName(), shown.getFullPathName() + "/" + c.typed);
    }
}

// The Save button confirms such a name too, and asks before replacing the file of that name in
// the shown folder (not one in the home folder).
TEST_F(RealChooser, SavingOverATildeNameAsksAboutThatFile)
{
    for (const juce::String typed : { "~mine", "~" })
    {
        SCOPED_TRACE(typed);
        const auto existing = juce::File(folder.getFullPathName() + "/" + typed);
        ASSERT_TRUE(existing.replaceWithText("earlier"));
        if (! open(true, folder))
            GTEST_SKIP() << "the desktop's own file dialog opened";
        ASSERT_TRUE(orvtest::pumpUntil([&] { return field->hasKeyboardFocus(false); }, 3000));
        ASSERT_TRUE(type(typed));
        auto* save = orvtest::buttonCalled(*dialog, "Save");
        ASSERT_NE(save, nullptr);
        EXPECT_TRUE(save->isEnabled());
        // The dialog sets its button again whenever its file list tells of a change (a folder
        // read again as the application comes to the front), from the name as it reads it ("~"
        // the home folder): the button still follows the typed name.
        auto* list = findChild<juce::DirectoryContentsDisplayComponent>(*dialog);
        ASSERT_NE(list, nullptr);
        list->sendSelectionChangeMessage();
        EXPECT_TRUE(save->isEnabled()) << "disabled once the file list changed";
        orvtest::clickWithMouse(*save, save->getLocalBounds().getCentre().toFloat());

        juce::AlertWindow* question = nullptr;
        ASSERT_TRUE(orvtest::pumpUntil([&] {
            question = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
            return question != nullptr;
        })) << "no question before replacing";
        EXPECT_EQ(question->getName(), "File already exists");
        auto* overwrite = orvtest::buttonCalled(*question, "Overwrite");
        ASSERT_NE(overwrite, nullptr);
        overwrite->triggerClick();
        ASSERT_TRUE(answeredWithin(2000));
        EXPECT_EQ(chosen, existing);
    }
}

// Escape cancels both choosers whatever holds the keyboard: the name field with or without a
// name, a folder typed into it, the file list with an item selected. The key is typed on the
// display's keyboard, so it reaches whatever holds the focus, as a user's key does.
TEST_F(RealChooser, EscapeCancelsEitherChooserInEveryState)
{
    ASSERT_TRUE(folder.getChildFile("sub").createDirectory());
    ASSERT_TRUE(folder.getChildFile("earlier.zip").replaceWithText("zip"));
    const auto clickField = [&] {
        orvtest::clickWithMouse(*field, field->getLocalBounds().getCentre().toFloat());
        return orvtest::pumpUntil([&] { return field->hasKeyboardFocus(false); });
    };
    const auto selectListItem = [&] {
        auto* list = dynamic_cast<juce::ListBox*>(orvtest::chooserBrowser(*dialog)->getDisplayComponent());
        if (list == nullptr
            || ! orvtest::pumpUntil([&] { return list->getModel() != nullptr && list->getModel()->getNumRows() >= 2; },
                                    3000))
            return false;
        orvtest::clickWithMouse(*list, list->getRowPosition(1, true).getCentre().toFloat());
        return orvtest::pumpUntil([&] { return list->getNumSelectedRows() == 1 && ! field->hasKeyboardFocus(false); });
    };
    struct State
    {
        const char* name;
        std::function<bool()> prepare;
    };
    const State states[] = {
        { "nothing typed", [&] { return true; } },
        { "a name typed", [&] { return clickField() && type("backup"); } },
        { "a folder typed", [&] { return clickField() && type("sub/"); } },
        { "a list item selected", selectListItem },
    };
    for (const bool forSaving : { true, false })
        for (const auto& state : states)
        {
            SCOPED_TRACE(testing::Message() << (forSaving ? "export chooser, " : "import chooser, ") << state.name);
            if (! open(forSaving, folder))
                GTEST_SKIP() << "the desktop's own file dialog opened";
            ASSERT_TRUE(state.prepare());
            ASSERT_TRUE(orvtest::typeOnDesktop("Escape")) << "xdotool could not type";
            EXPECT_TRUE(answeredWithin(2000)) << "Escape did not close it";
            EXPECT_EQ(chosen, juce::File());
            if (! answered)
            {
                dialog->exitModalState(0);
                answeredWithin(1000);
            }
        }
}

// The account's name field is bytes from the system's database: only clean UTF-8 text becomes the
// name in the delete question; anything else falls back to the login name, checked the same way.
TEST(PlatformServices, FullNameIsTheFirstFieldOfTheAccountCommentOrTheLoginName)
{
    using orv::LinuxPlatformServices;
    const std::string stray = "\x80" + std::string(40, 'A');
    struct Case
    {
        const char* gecos;
        const char* login;
        juce::String expected;
        const char* sessionUser = nullptr;
    };
    const std::string longName(20000, 'a');
    const juce::String ellipsis = juce::String::charToString(0x2026);
    const std::string rlo = "\xe2\x80\xae", rlm = "\xe2\x80\x8f";
    const std::string paddedName = rlo + std::string(70, ' ') + "Sam Example";
    const std::string paddedLong = std::string(3, ' ') + std::string(70, 'b');
    std::string controlledLong;
    for (int i = 0; i < 10; ++i)
        controlledLong += rlm;
    controlledLong += std::string(70, 'c');
    const std::string spaceAtCut = std::string(63, 'd') + "  " + std::string(4, 'd');
    const std::string fitsWithTrailingSpace = std::string(64, 'e') + "  ";
    const Case cases[] = {
        { "Sam Example,Room 1,,", "sam", "Sam Example" },
        { "  Alex Sample  ", "alex", "Alex Sample" },
        { "J\xc3\xbcrgen Beispiel,,,", "jb", juce::String::fromUTF8("J\xc3\xbcrgen Beispiel") },
        { ",,,", "sam", "sam" },
        { "", "sam", "sam" },
        { nullptr, "sam", "sam" },
        { stray.c_str(), "sam", "sam" },      // a stray continuation byte before 40 more
        { "\xca", "sam", "sam" },             // a lone lead byte at the end
        { "Sam \xe9xample,x", "sam", "sam" }, // Latin-1, not UTF-8
        { "Sam\nExample", "sam", "sam" },     // a line break would reshape the question
        { "Sam\xc2\x85"
          "Example",
          "sam", "sam" }, // a C1 control character
        { "\xca", "\xca", "" },
        { "\xca", nullptr, "" },
        { "Ok Name,\xca", "sam", "Ok Name" }, // what follows the first comma is never read as text
        // Direction controls (a right-to-left override, marks, isolates) would turn the question
        // around them; they are left out, and a name of nothing else falls back.
        { "\xe2\x80\xae"
          "Sam,,",
          "sam", "Sam" },
        { "Sam \xe2\x80\x8f"
          "Example\xe2\x81\xa6",
          "sam", "Sam Example" },
        { "\xe2\x81\xa7\xe2\x81\xa9", "sam", "sam" },
        { longName.c_str(), "sam", juce::String(longName.substr(0, 64)) + ellipsis },
        // Cleaned before it is cut: padding and direction controls in front take nothing from
        // the 64 characters shown, and a name that is cut keeps its ellipsis.
        { paddedName.c_str(), "sam", "Sam Example" },
        { paddedLong.c_str(), "sam", juce::String(std::string(64, 'b')) + ellipsis },
        { controlledLong.c_str(), "sam", juce::String(std::string(64, 'c')) + ellipsis },
        { spaceAtCut.c_str(), "sam", juce::String(std::string(63, 'd')) + ellipsis },
        { fitsWithTrailingSpace.c_str(), "sam", juce::String(std::string(64, 'e')) },
        { "\xe2\x80\x83Sam Example\xe3\x80\x80,,", "sam", "Sam Example" }, // em and ideographic spaces
        { " \xe2\x80\xae \xe2\x80\x83", "sam", "sam" },
        // Neither the name field nor the login usable: the session's user name.
        { "\xca", "\xca", "sam", "sam" },
        { nullptr, nullptr, "sam", "sam" },
        { "\xe2\x80\xae", "\xe2\x80\xae", "sam",
          "\xe2\x80\xae"
          "sam" },
        { "\xca", "\xca", "", "\xca" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinuxPlatformServices::fullNameFromAccount(c.gecos, c.login, c.sessionUser), c.expected)
            << (c.gecos != nullptr ? c.gecos : "(null)");
    EXPECT_FALSE(LinuxPlatformServices().getUserFullName().isEmpty());
}

// The account database read as the C library's file backend reads it: a line at a time into the
// caller's buffer, failing with ERANGE at the first line longer than that buffer, whichever account
// it belongs to. An account file of the test's own stands in for /etc/passwd.
TEST(PlatformServices, FullNameIsFoundPastAnAccountLineLongerThanTheFirstBuffer)
{
    using orv::LinuxPlatformServices;
    const juce::File accounts = orvtest::temporaryConfigRoot().getChildFile("passwd");
    const std::string longName(20000, 'a');
    const juce::String listed = "first:x:1000:1000:Sam Example,,,:/home/first:/bin/sh\n"
                                "long:x:1001:1001:"
                                + juce::String(longName)
                                + ",,,:/home/long:/bin/sh\n"
                                  "after:x:1002:1002:Alex Sample,,,:/home/after:/bin/sh\n";
    // And a line beyond the bound, with an account after it.
    const juce::String huge =
        "huge:x:1004:1004:" + juce::String::repeatedString("z", int(LinuxPlatformServices::kMaxAccountBufferBytes))
        + ":/home/huge:/bin/sh\n"
          "later:x:1005:1005:Kim Later,,,:/home/later:/bin/sh\n";
    std::vector<std::size_t> sizes;
    int failWith = 0;
    const LinuxPlatformServices::AccountLookup fromFile = [&](uid_t uid, struct passwd* entry, char* buffer,
                                                              std::size_t size, struct passwd** found) {
        sizes.push_back(size);
        *found = nullptr;
        if (failWith != 0)
            return failWith;
        FILE* file = std::fopen(accounts.getFullPathName().toRawUTF8(), "re");
        if (file == nullptr)
            return errno;
        int error = 0;
        while ((error = fgetpwent_r(file, entry, buffer, size, found)) == 0 && (*found)->pw_uid != uid)
            *found = nullptr;
        std::fclose(file);
        return error == ENOENT ? 0 : error;
    };

    struct Case
    {
        uid_t uid;
        bool withHugeLine;
        juce::String expected;
        std::size_t lastBuffer;
    };
    constexpr auto kBound = LinuxPlatformServices::kMaxAccountBufferBytes;
    const Case cases[] = {
        { 1000, false, "Sam Example", 16384 },
        { 1001, false, juce::String(longName.substr(0, 64)) + juce::String::charToString(0x2026), 32768 },
        { 1002, false, "Alex Sample", 32768 }, // listed after the long line
        { 1003, false, "sam", 32768 },         // no such account: the session's user name
        // Up to the line beyond the bound the accounts are found; there the lookup gives up, and
        // the session's name stands in for it and for the accounts after it.
        { 1002, true, "Alex Sample", 32768 },
        { 1004, true, "sam", kBound },
        { 1005, true, "sam", kBound },
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(accounts.replaceWithText(c.withHugeLine ? listed + huge : listed)) << accounts.getFullPathName();
        sizes.clear();
        EXPECT_EQ(LinuxPlatformServices::fullNameOfAccount(c.uid, "sam", fromFile), c.expected) << c.uid;
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ(sizes.front(), LinuxPlatformServices::kFirstAccountBufferBytes) << c.uid;
        EXPECT_EQ(sizes.back(), c.lastBuffer) << c.uid;
    }

    // A database that cannot be read is not "no entry" and is not asked again with a bigger
    // buffer; an interrupted lookup is.
    const std::pair<int, std::size_t> failures[] = { { EIO, 1 }, { EMFILE, 1 }, { EINTR, 3 } };
    for (const auto& [error, calls] : failures)
    {
        failWith = error;
        sizes.clear();
        EXPECT_EQ(LinuxPlatformServices::fullNameOfAccount(1000, "sam", fromFile), "sam") << error;
        EXPECT_EQ(sizes.size(), calls) << error;
        EXPECT_EQ(sizes.back(), LinuxPlatformServices::kFirstAccountBufferBytes) << error;
    }
}

TEST(PlatformServices, OverrideIsScopedAndNested)
{
    auto& platform = PlatformServices::get();
    orvtest::RecordingPlatformServices outer, inner;
    {
        PlatformServices::ScopedOverride a(outer);
        EXPECT_EQ(&PlatformServices::get(), &outer);
        {
            PlatformServices::ScopedOverride b(inner);
            PlatformServices::get().copyTextToClipboard("state");
            EXPECT_EQ(inner.clipboard, "state");
        }
        EXPECT_EQ(&PlatformServices::get(), &outer);
    }
    EXPECT_EQ(&PlatformServices::get(), &platform);
}
} // namespace
