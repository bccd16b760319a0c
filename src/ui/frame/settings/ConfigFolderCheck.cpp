/*
 * Makes sure a folder exists and can be written. When write access is lacking, it gives the
 * owner's write bit back to the folder and to whatever the current user owns inside it. It then
 * proves writing by creating and deleting a file of a fresh name. When that fails, it builds a
 * message for the user, naming the owner and the current user when both are known and differ.
 */
#include "ui/frame/settings/ConfigFolderCheck.h"

#include <cerrno>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv
{
namespace
{
juce::String userNameOf(uid_t uid)
{
    // A uid with no account entry gives null here, and the name is then empty, which callers read
    // as unknown.
    const auto* entry = ::getpwuid(uid);
    return entry != nullptr && entry->pw_name != nullptr ? juce::String(entry->pw_name) : juce::String();
}

void addOwnerWriteBit(const juce::File& f)
{
    struct stat info
    {
    };
    const auto path = f.getFullPathName();
    // lstat is used, so a link is neither changed nor walked through, and only what the current
    // user owns is touched.
    if (::lstat(path.toRawUTF8(), &info) != 0 || S_ISLNK(info.st_mode) || info.st_uid != ::getuid())
        return;
    if ((info.st_mode & S_IWUSR) == 0)
        ::chmod(path.toRawUTF8(), (info.st_mode & 07777) | S_IWUSR);
    if (S_ISDIR(info.st_mode))
        for (const auto& child :
             f.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            addOwnerWriteBit(child);
}

// Creates a file of a new name and removes it again. The name is never one that exists (a file
// of the user's would be deleted, and finding it would say nothing about writing), and links are
// not followed.
bool probeWrite(const juce::File& folder)
{
    juce::Random random;
    // An EEXIST error means the random name was taken, so another name is tried, up to 16 times.
    // Any other error ends the probe.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto probe = folder.getChildFile(".write-probe-" + juce::String::toHexString(random.nextInt64()));
        const auto path = probe.getFullPathName();
        const int fd = ::open(path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            ::close(fd);
            ::unlink(path.toRawUTF8());
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}
} // namespace

juce::String ConfigFolderCheck::getOwnerName(const juce::File& f)
{
    struct stat info
    {
    };
    if (::stat(f.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return userNameOf(info.st_uid);
}

juce::String ConfigFolderCheck::getCurrentUserName() { return userNameOf(::getuid()); }

void ConfigFolderCheck::addOwnerWriteAccess(const juce::File& folder) { addOwnerWriteBit(folder); }

ConfigFolderCheck::Outcome ConfigFolderCheck::run(const juce::File& folder)
{
    Outcome outcome;
    // The result is not checked here: the write probe below decides.
    folder.createDirectory();
    if (! folder.hasWriteAccess())
        addOwnerWriteAccess(folder);
    if (probeWrite(folder))
    {
        outcome.writable = true;
        return outcome;
    }

    outcome.message = "Can't get write access to config directory: " + folder.getFullPathName() + "\n"
                      + "Please verify the access rights for your computer user.";
    const auto owner = getOwnerName(folder);
    const auto user = getCurrentUserName();
    // The ownership hint is added only when both names are known and they differ.
    if (owner.isNotEmpty() && user.isNotEmpty() && owner != user)
        outcome.message << "\nThe config directory is currently owned by '" << owner
                        << "'. To function properly, the owner should be '" << user << "'.";
    return outcome;
}
} // namespace orv
