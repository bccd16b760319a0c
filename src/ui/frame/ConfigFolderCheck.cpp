/*
 * Checks that the settings folder can be written. run creates the folder, and if it reports no
 * write access, tries to restore the owner's write bit throughout it. It then proves access by
 * creating and deleting a probe file. On failure it builds a message, naming the folder's owner
 * when that differs from the current user.
 */
#include "ui/frame/ConfigFolderCheck.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv
{
namespace
{
juce::String userNameOf(uid_t uid)
{
    const auto* entry = ::getpwuid(uid);
    return entry != nullptr && entry->pw_name != nullptr ? juce::String(entry->pw_name) : juce::String();
}

void addOwnerWriteBit(const juce::File& f)
{
    struct stat info
    {
    };
    const auto path = f.getFullPathName();
    // lstat looks at a link itself, so links are skipped and never followed. Only entries owned by
    // the current user are touched.
    if (::lstat(path.toRawUTF8(), &info) != 0 || S_ISLNK(info.st_mode) || info.st_uid != ::getuid())
        return;
    if ((info.st_mode & S_IWUSR) == 0)
        ::chmod(path.toRawUTF8(), (info.st_mode & 07777) | S_IWUSR);
    if (S_ISDIR(info.st_mode))
        for (const auto& child :
             f.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            addOwnerWriteBit(child);
}

bool probeWrite(const juce::File& folder)
{
    const auto probe = folder.getChildFile(".tmp");
    if (! probe.create())
        return false;
    probe.deleteFile();
    return true;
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
    // The owner note needs both names; an unknown owner or user leaves it out.
    if (owner.isNotEmpty() && user.isNotEmpty() && owner != user)
        outcome.message << "\nThe config directory is currently owned by '" << owner
                        << "'. To function properly, the owner should be '" << user << "'.";
    return outcome;
}
} // namespace orv
