#include "ui/frame/settings/LocalDataPackage.h"

#include "params/DataFolderRecovery.h"
#include "params/PlainPath.h"
#include "params/ProductSettingsCache.h"
#include "params/SafeXml.h"
#include "params/SettingsFolder.h"
#include "processor/OrvanelAudioProcessor.h"
#include "ui/frame/help/HelpTexts.h"
#include "ui/frame/settings/CheckedZipReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace orv
{
namespace
{
bool lstatOf(const juce::File& f, struct stat& info) { return ::lstat(f.getFullPathName().toRawUTF8(), &info) == 0; }

bool isRegularFile(const juce::File& f)
{
    struct stat info
    {
    };
    return lstatOf(f, info) && S_ISREG(info.st_mode);
}

bool isRealFolder(const juce::File& f)
{
    struct stat info
    {
    };
    return lstatOf(f, info) && S_ISDIR(info.st_mode);
}

bool isLink(const juce::File& f)
{
    struct stat info
    {
    };
    return lstatOf(f, info) && S_ISLNK(info.st_mode);
}

// A folder, or a link to one.
bool isFolderOrLinkedFolder(const juce::File& f)
{
    struct stat info
    {
    };
    return ::stat(f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The real folder that holds the data: the data folder itself, or the folder its link names.
juce::File folderHolding(const juce::File& data)
{
    if (! isLink(data) || ! isFolderOrLinkedFolder(data))
        return data;
    char* resolved = ::realpath(data.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return data;
    const auto folder = juce::File(juce::String::fromUTF8(resolved));
    std::free(resolved);
    return folder;
}

bool sameFile(const juce::File& a, const juce::File& b)
{
    struct stat x
    {
    }, y{};
    if (a == b)
        return true;
    return ::stat(a.getFullPathName().toRawUTF8(), &x) == 0 && ::stat(b.getFullPathName().toRawUTF8(), &y) == 0
           && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Where part of an operation failed and why, for its message: the first place only.
struct Trouble
{
    juce::String where; // a full path
    juce::String why;

    // Always false, so a failing step can return it.
    bool note(const juce::String& place, const juce::String& reason)
    {
        if (where.isEmpty())
        {
            where = place;
            why = reason;
        }
        return false;
    }
    bool note(const juce::String& place, int error) { return note(place, juce::String(std::strerror(error))); }
    juce::String describe() const { return where.isEmpty() ? juce::String() : "\"" + where + "\": " + why; }
};

// What a folder holds, read from the system itself: the framework's listing also skips names made
// only of dots ("...", "...."), which are plain names to the system, and builds text of names that
// may be no UTF-8 at all. Names stay bytes here; links and special files are listed as such.
struct TreeItem
{
    enum class Kind
    {
        folder,
        file,
        linkedFile, // a link that leads to a plain file: stands for that file
        otherLink,  // any other link: never followed
        special     // a named pipe, a socket, a device: never read
    };
    std::string relative; // "/" between parts
    Kind kind = Kind::file;
    juce::int64 size = 0;       // a file's, or the linked file's
    const char* what = nullptr; // for a link not followed or a special file: what it is
    juce::String shown() const { return "\"" + PlainPath::shown(relative) + "\" (" + what + ")"; }
};

// What a link inside the data folder leads to: nullptr for a plain file on a real file system,
// whose content then stands for the link (a dotfile manager links each file of the folder into
// place). Nothing else is followed: a folder would be a second tree that may lead back into this
// one, a special file may block or never end, and the files of /proc and /sys are made up as they
// are read (the reader's own environment among them). The link is resolved without reading it.
const char* whereLinkLeads(int at, const char* name, juce::int64& size)
{
    const int fd = ::openat(at, name, O_PATH | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == ELOOP)
            return "a link that leads round in a circle";
        return errno == ENOENT || errno == ENOTDIR ? "a link that leads nowhere"
                                                   : "a link to a place that could not be reached";
    }
    struct stat info
    {
    };
    struct statfs system
    {
    };
    const char* what = nullptr;
    if (::fstat(fd, &info) != 0)
        what = "a link to a place that could not be reached";
    else if (S_ISDIR(info.st_mode))
        what = "a link to a folder";
    else if (! S_ISREG(info.st_mode))
        what = "a link to a special file";
    else if (::fstatfs(fd, &system) != 0 || system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC)
        what = "a link to a file the system makes up as it is read";
    else
        size = juce::int64(info.st_size);
    ::close(fd);
    return what;
}

const char* whatSpecialFileIs(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "a special file";
}

// The names in the folder open as fd ("." and ".." aside), read to the end before anything in it
// changes; fd stays open. 0, or the system's error.
int namesAt(int fd, std::vector<std::string>& names)
{
    const int listing = ::dup(fd);
    if (listing < 0)
        return errno;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr)
    {
        const int error = errno;
        ::close(listing);
        return error;
    }
    ::rewinddir(dir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int error = errno;
    ::closedir(dir);
    return error;
}

// Opens a folder for reading without following a link in its place.
int openFolder(int at, const char* name) { return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// Far deeper than any data folder: a deeper tree is not walked (each level holds a descriptor).
constexpr int kMaxTreeDepth = 128;

// Lists every item below the folder open as fd (whose path is base), folders before what they
// hold.
bool walkAt(int fd, const std::string& base, const std::string& prefix, int depth, std::vector<TreeItem>& out,
            Trouble& trouble)
{
    const auto place = [&](const std::string& relative) {
        return PlainPath::shown(relative.empty() ? base : base + "/" + relative);
    };
    if (depth > kMaxTreeDepth)
        return trouble.note(place(prefix), "folders nested too deeply");
    std::vector<std::string> names;
    if (const int error = namesAt(fd, names))
        return trouble.note(place(prefix.empty() ? prefix : prefix.substr(0, prefix.size() - 1)), error);
    bool ok = true;
    for (const auto& name : names)
    {
        TreeItem item;
        item.relative = prefix + name;
        struct stat info
        {
        };
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            ok = trouble.note(place(item.relative), errno);
            continue;
        }
        if (S_ISDIR(info.st_mode))
            item.kind = TreeItem::Kind::folder;
        else if (S_ISREG(info.st_mode))
            item.size = juce::int64(info.st_size);
        else if (S_ISLNK(info.st_mode))
        {
            item.what = whereLinkLeads(fd, name.c_str(), item.size);
            item.kind = item.what == nullptr ? TreeItem::Kind::linkedFile : TreeItem::Kind::otherLink;
        }
        else
        {
            item.kind = TreeItem::Kind::special;
            item.what = whatSpecialFileIs(info.st_mode);
        }
        out.push_back(item);
        if (item.kind == TreeItem::Kind::folder)
        {
            const int child = openFolder(fd, name.c_str());
            if (child < 0)
            {
                ok = trouble.note(place(item.relative), errno);
                continue;
            }
            ok = walkAt(child, base, item.relative + "/", depth + 1, out, trouble) && ok;
            ::close(child);
        }
    }
    return ok;
}

// Opens a folder given by its full path. A folder that is itself a link (a dotfile manager keeps
// the data folder in its repository and links it into place) is the folder its link names: that
// one link is followed, never a link to a folder below it.
int openNamedFolder(const juce::File& folder)
{
    return ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Every item below folder; false when some part of it could not be read. Paths in trouble name
// the folder as shownAs (the folder a temporary one stands for).
bool walkTree(const juce::File& folder, std::vector<TreeItem>& out, Trouble& trouble, const juce::File& shownAs = {})
{
    const auto base = (shownAs == juce::File() ? folder : shownAs).getFullPathName().toStdString();
    const int fd = openNamedFolder(folder);
    if (fd < 0)
        return trouble.note(PlainPath::shown(base), errno);
    const bool ok = walkAt(fd, base, {}, 0, out, trouble);
    ::close(fd);
    return ok;
}

// Removes everything inside the folder open as fd (whose path is base), links as the names they
// are.
bool emptyAt(int fd, const std::string& base, int depth, Trouble& trouble)
{
    std::vector<std::string> names;
    if (depth > kMaxTreeDepth)
        return trouble.note(PlainPath::shown(base), "folders nested too deeply");
    if (const int error = namesAt(fd, names))
        return trouble.note(PlainPath::shown(base), error);
    bool ok = true;
    for (const auto& name : names)
    {
        if (::unlinkat(fd, name.c_str(), 0) == 0 || errno == ENOENT)
            continue;
        const int unlinkError = errno;
        const int child = openFolder(fd, name.c_str());
        if (child < 0)
        {
            // Not a folder: the file itself could not be removed, and that is the reason.
            ok = trouble.note(PlainPath::shown(base + "/" + name), errno == ENOTDIR ? unlinkError : errno);
            continue;
        }
        ok = emptyAt(child, base + "/" + name, depth + 1, trouble) && ok;
        ::close(child);
        if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
            ok = trouble.note(PlainPath::shown(base + "/" + name), errno);
    }
    return ok;
}

// Removes a folder of ours with everything in it, whatever names it holds; a link or file in its
// place is removed itself, never followed. True when nothing is left.
bool removeTree(const juce::File& folder, Trouble& trouble)
{
    const std::string path = folder.getFullPathName().toStdString();
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT || trouble.note(PlainPath::shown(path), errno);
    if (! S_ISDIR(info.st_mode))
        return ::unlink(path.c_str()) == 0 || trouble.note(PlainPath::shown(path), errno);
    const int fd = openFolder(AT_FDCWD, path.c_str());
    if (fd < 0)
        return trouble.note(PlainPath::shown(path), errno);
    const bool emptied = emptyAt(fd, path, 0, trouble);
    ::close(fd);
    return (::rmdir(path.c_str()) == 0 || trouble.note(PlainPath::shown(path), errno)) && emptied;
}

bool removeTree(const juce::File& folder)
{
    Trouble ignored;
    return removeTree(folder, ignored);
}

// Whether this process may add and remove names in the folder at path, judged as the system
// judges the calls that would do it (its effective user and privileges, a read-only mount).
bool canChangeFolder(const std::string& path, Trouble& trouble)
{
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0
           || trouble.note(PlainPath::shown(path), errno);
}

// Whether the folder and every folder below it can be changed, so that what is in them can be
// removed. Nothing is written to find out. What cannot be listed is left to the copy that reads it.
bool canChangeTree(const juce::File& folder, Trouble& trouble)
{
    const std::string base = folder.getFullPathName().toStdString();
    if (! canChangeFolder(base, trouble))
        return false;
    std::vector<TreeItem> items;
    Trouble unlisted;
    walkTree(folder, items, unlisted);
    for (const auto& item : items)
        if (item.kind == TreeItem::Kind::folder && ! canChangeFolder(base + "/" + item.relative, trouble))
            return false;
    return true;
}

// Copies one regular file's bytes and permissions; a link at the destination is replaced, never
// written through. A link in the source's place is followed only when asked, and only to a plain
// file (opened without waiting, so a pipe swapped in never blocks). 0, or the system's error.
int copyFileBytes(const std::string& from, const std::string& to, bool followLink)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (in < 0)
        return errno;
    struct stat info
    {
    };
    struct stat existing
    {
    };
    int error = ::fstat(in, &info) != 0 ? errno : (S_ISREG(info.st_mode) ? 0 : EINVAL);
    if (error == 0 && ::lstat(to.c_str(), &existing) == 0 && ! S_ISREG(existing.st_mode) && ::unlink(to.c_str()) != 0)
        error = errno;
    const int out = error == 0 ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    if (error == 0 && out < 0)
        error = errno;
    char buffer[65536];
    while (error == 0)
    {
        const auto got = ::read(in, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            error = got == 0 ? 0 : errno;
            break;
        }
        for (ssize_t done = 0; error == 0 && done < got;)
        {
            const auto put = ::write(out, buffer + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                error = put == 0 ? ENOSPC : errno;
            done += put > 0 ? put : 0;
        }
        if (got < ssize_t(sizeof(buffer)))
            break;
    }
    if (out >= 0)
    {
        if (::fchmod(out, info.st_mode & 0777) != 0 && error == 0)
            error = errno;
        if (::close(out) != 0 && error == 0)
            error = errno;
    }
    ::close(in);
    return error;
}

// Names what a backup left as it was, for the import's message.
struct Carried
{
    juce::StringArray linkedFiles; // links whose files' content the backup holds
    juce::StringArray otherLinks;  // links the backup holds as links, never followed
    juce::StringArray special;     // special files the backup does not hold
};

// Makes path a real folder: one that exists is kept; anything else in its place (a link, a file)
// is left alone and fails the copy, which then replaces nothing.
bool makeRealFolder(const std::string& path)
{
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    return ::mkdir(path.c_str(), 0700) == 0;
}

// Adds to target what source holds and target does not, in one rule for the live data and for an
// earlier backup: plain files and the content of files that links lead to are copied (an earlier
// backup's plain files as links to the same bytes where the file system allows, so nothing is
// copied twice on a nearly full disk), any other link is copied as the link it is, never followed,
// and special files are left out. A file target holds already is the newer copy's. A file where
// target has a folder, or the other way round, fails the copy: neither may be dropped. Problems are
// named under shownAs (the folder target will become); what was carried how goes to carried.
bool carryTree(const juce::File& source, const juce::File& target, const juce::File& shownAs, bool shareFiles,
               Carried& carried, Trouble& trouble)
{
    const std::string from = source.getFullPathName().toStdString();
    const std::string to = target.getFullPathName().toStdString();
    const std::string shownBase = shownAs.getFullPathName().toStdString();
    const auto shown = [&](const TreeItem& item) { return PlainPath::shown(shownBase + "/" + item.relative); };
    if (! makeRealFolder(to))
        return trouble.note(PlainPath::shown(shownBase), errno);
    std::vector<TreeItem> items;
    bool ok = walkTree(source, items, trouble);
    for (const auto& item : items)
    {
        const auto in = from + "/" + item.relative;
        const auto out = to + "/" + item.relative;
        struct stat there
        {
        };
        const bool exists = ::lstat(out.c_str(), &there) == 0;
        const bool isFolder = item.kind == TreeItem::Kind::folder;
        if (exists && S_ISDIR(there.st_mode) != isFolder)
        {
            ok = trouble.note(shown(item), isFolder ? "the earlier copy has a folder there, but the local data has "
                                                      "a file of that name; neither may be dropped, so move or "
                                                      "rename it"
                                                    : "the earlier copy has a file there, but the local data has "
                                                      "a folder of that name; neither may be dropped, so move or "
                                                      "rename it");
            continue;
        }
        if (exists && ! isFolder)
            continue;
        int error = 0;
        switch (item.kind)
        {
            case TreeItem::Kind::folder: error = makeRealFolder(out) ? 0 : errno; break;
            case TreeItem::Kind::file:
                error = shareFiles && ::link(in.c_str(), out.c_str()) == 0 ? 0 : copyFileBytes(in, out, false);
                break;
            case TreeItem::Kind::linkedFile:
                error = copyFileBytes(in, out, true);
                carried.linkedFiles.add("\"" + PlainPath::shown(item.relative) + "\"");
                break;
            case TreeItem::Kind::otherLink:
            {
                std::vector<char> points(4097);
                const auto length = ::readlink(in.c_str(), points.data(), points.size() - 1);
                if (length <= 0)
                    error = length < 0 ? errno : EINVAL;
                else if (::symlink(std::string(points.data(), std::size_t(length)).c_str(), out.c_str()) != 0)
                    error = errno;
                carried.otherLinks.add(item.shown());
                break;
            }
            case TreeItem::Kind::special: carried.special.add(item.shown()); break;
        }
        if (error != 0)
            ok = trouble.note(shown(item), error);
    }
    return ok;
}

// A new folder next to beside that did not exist before (so never a leftover one), readable by
// the owner only.
juce::File makeFreshSibling(const juce::File& beside, const juce::String& prefix)
{
    const auto parent = beside.getParentDirectory();
    parent.createDirectory();
    juce::Random random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto candidate = parent.getChildFile(prefix + juce::String::toHexString(random.nextInt64()));
        if (::mkdir(candidate.getFullPathName().toRawUTF8(), 0700) == 0)
            return candidate;
        if (errno != EEXIST)
            break;
    }
    return {};
}

const char* const kSetAsideMark = DataFolderRecovery::kSetAsideMark;

// Gives the folder that will take existing's place what its owner set on the old one: its group
// (where this user may give it) and its permissions, so a folder shared with a group, or opened
// to others, stays so. The owner keeps full access to the folder it now owns.
void keepFolderAttributes(const juce::File& existing, const juce::File& fresh)
{
    struct stat old
    {
    }, made{};
    const auto* path = fresh.getFullPathName().toRawUTF8();
    if (::lstat(existing.getFullPathName().toRawUTF8(), &old) != 0 || ! S_ISDIR(old.st_mode)
        || ::lstat(path, &made) != 0)
        return;
    // The group first: the system clears the set-group bit of a folder whose group is not the user's.
    if (made.st_gid != old.st_gid && ::lchown(path, uid_t(-1), old.st_gid) != 0)
    {
        // Not a group of this user's: the folder stays in the user's own.
    }
    ::chmod(path, (old.st_mode & 07777) | S_IRWXU);
}

// Puts the complete folder fresh where target is. Where the file system can, the two change
// places in one step, so no moment exists at which a crash leaves target without its data; the
// old folder, now under fresh's name, is then removed. Elsewhere the folder already there is
// moved aside first and removed only once fresh has taken its place; when that fails it is moved
// back, and should even that fail it stays aside, whole, under its name and kSetAsideMark, and
// setAside receives where it is. An old folder that could not be removed after a complete swap
// is left under fresh's name (never under kSetAsideMark, which would later read as a swap that
// stopped half way), and leftOver receives where it is.
bool takePlaceOf(const juce::File& fresh, const juce::File& target, Trouble& trouble, juce::File& setAside,
                 juce::File& leftOver)
{
    const auto* freshPath = fresh.getFullPathName().toRawUTF8();
    const auto* targetPath = target.getFullPathName().toRawUTF8();
    const auto shownTarget = target.getFullPathName();
    if (! isRealFolder(target))
        return ::rename(freshPath, targetPath) == 0 || trouble.note(shownTarget, errno);
    if (::renameat2(AT_FDCWD, freshPath, AT_FDCWD, targetPath, RENAME_EXCHANGE) == 0)
    {
        if (! removeTree(fresh, trouble))
            leftOver = fresh;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
        return trouble.note(shownTarget, errno);

    const auto aside = makeFreshSibling(target, target.getFileName() + kSetAsideMark);
    if (aside == juce::File())
        return trouble.note(target.getParentDirectory().getFullPathName(), errno);
    const auto* asidePath = aside.getFullPathName().toRawUTF8();
    if (::rmdir(asidePath) != 0 || ::rename(targetPath, asidePath) != 0)
    {
        const int error = errno;
        ::rmdir(asidePath);
        return trouble.note(shownTarget, error);
    }
    if (::rename(freshPath, targetPath) != 0)
    {
        const int error = errno;
        if (::rename(asidePath, targetPath) != 0)
            setAside = aside;
        return trouble.note(shownTarget, error);
    }
    // Out of kSetAsideMark's name before it is removed, so a part that stays is named where it is.
    const auto old = ::rename(asidePath, freshPath) == 0 ? fresh : aside;
    if (! removeTree(old, trouble))
        leftOver = old;
    return true;
}

// Copies the data folder into the previous-data folder: files of the same name are replaced,
// others already there stay. The new backup is written beside the earlier one and takes its place
// only once it is complete, so a copy that fails (a full disk) leaves the earlier backup whole. A
// file or link in place of the backup folder is the user's and is left alone; that fails too.
// A folder of ours that could not be removed is added to leftBehind.
bool backUp(const juce::File& data, const juce::File& previous, Carried& carried, Trouble& trouble,
            juce::File& setAside, juce::StringArray& leftBehind)
{
    struct stat info
    {
    };
    const bool hadBackup = ::lstat(previous.getFullPathName().toRawUTF8(), &info) == 0;
    if (hadBackup && ! S_ISDIR(info.st_mode))
        return trouble.note(previous.getFullPathName(),
                            S_ISLNK(info.st_mode) ? "a link is in its place" : "a file is in its place");
    const auto fresh = makeFreshSibling(previous, previous.getFileName() + ".new-");
    if (fresh == juce::File())
        return trouble.note(previous.getParentDirectory().getFullPathName(), errno);
    Carried fromEarlier;
    juce::File leftOver;
    const bool ok = carryTree(data, fresh, previous, false, carried, trouble)
                    && (! hadBackup || carryTree(previous, fresh, previous, true, fromEarlier, trouble))
                    && takePlaceOf(fresh, previous, trouble, setAside, leftOver);
    if (! ok && ! removeTree(fresh, trouble))
        leftOver = fresh;
    if (leftOver != juce::File())
        leftBehind.add(leftOver.getFullPathName());
    return ok;
}

// A file's bytes for the zip builder, opened only when the builder reads them: a package may hold
// thousands of files, which must not all be open at once. Only a plain file is read (a link that
// led to one when the folder was listed may lead elsewhere by now, and a pipe would block), and
// what fails is noted for the message.
class FileOnDemandStream : public juce::InputStream
{
public:
    FileOnDemandStream(const juce::File& f, Trouble& t) : file(f), trouble(t) {}
    ~FileOnDemandStream() override
    {
        if (fd >= 0)
            ::close(fd);
    }

    juce::int64 getTotalLength() override { return open() ? length : -1; }
    bool isExhausted() override { return ! open() || position >= length; }
    int read(void* destination, int maxBytes) override
    {
        if (! open())
            return -1;
        for (;;)
        {
            const auto got = ::read(fd, destination, std::size_t(juce::jmax(0, maxBytes)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                fail(errno);
                return -1;
            }
            position += got;
            if (got == 0)
                length = position; // shorter than when it was opened: ends here
            return int(got);
        }
    }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 wanted) override
    {
        if (! open() || ::lseek(fd, off_t(wanted), SEEK_SET) != off_t(wanted))
            return false;
        position = wanted;
        return true;
    }

private:
    bool open()
    {
        if (fd < 0 && ! failed)
        {
            fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            struct stat info
            {
            };
            if (fd < 0)
                fail(errno);
            else if (::fstat(fd, &info) != 0 || ! S_ISREG(info.st_mode))
                fail(EINVAL);
            else
                length = juce::int64(info.st_size);
        }
        return ! failed;
    }

    void fail(int error)
    {
        failed = true;
        trouble.note(file.getFullPathName(), error);
    }

    juce::File file;
    Trouble& trouble;
    int fd = -1;
    juce::int64 length = 0;
    juce::int64 position = 0;
    bool failed = false;
};

// Writes straight to a file, keeping the system's reason for a failed write (a short write on a
// full disk included), so the message can say why.
class FileWriter : public juce::OutputStream
{
public:
    explicit FileWriter(const juce::File& f)
        : fd(::open(f.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666)),
          error(fd < 0 ? errno : 0)
    {
    }
    ~FileWriter() override { close(); }

    // 0 once everything reached the file, or the first error.
    int close()
    {
        if (fd >= 0 && ::close(fd) != 0 && error == 0)
            error = errno;
        fd = -1;
        return error;
    }
    int getError() const { return error; }

    void flush() override {}
    bool setPosition(juce::int64) override { return false; }
    juce::int64 getPosition() override { return position; }
    bool write(const void* data, std::size_t size) override
    {
        const auto* bytes = static_cast<const char*>(data);
        while (error == 0 && size > 0)
        {
            const auto put = ::write(fd, bytes, size);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                error = put == 0 ? ENOSPC : errno;
            else
            {
                bytes += put;
                size -= std::size_t(put);
                position += put;
            }
        }
        return error == 0;
    }

private:
    int fd;
    int error;
    juce::int64 position = 0;
};

// The folders a set of entry names makes: every parent of every name, and the folder entries.
int foldersMadeBy(const std::vector<std::pair<std::string, bool>>& names)
{
    std::set<std::string> folders;
    for (const auto& [name, isFolder] : names)
    {
        const auto own = isFolder && ! name.empty() && name.back() == '/' ? name.substr(0, name.size() - 1) : name;
        if (isFolder)
            folders.insert(own);
        for (auto slash = own.find('/'); slash != std::string::npos; slash = own.find('/', slash + 1))
            folders.insert(own.substr(0, slash));
    }
    return int(folders.size());
}

// Checks the whole directory before anything is written: every name plain, the package within
// the caps and carrying "global.conf". A file that is no zip archive at all holds nothing, so it
// is no package.
LocalDataPackage::Result checkPackage(CheckedZipReader& zip)
{
    using Result = LocalDataPackage::Result;
    const auto status = zip.open(LocalDataPackage::kMaxEntries);
    if (status == CheckedZipReader::Status::notAZip)
        return Result::invalidPackage;
    if (status == CheckedZipReader::Status::tooLarge)
        return Result::tooLarge;
    if (status != CheckedZipReader::Status::ok)
        return Result::unzipFailed;

    juce::int64 declaredTotal = 0;
    bool tooLarge = false;
    bool hasGlobals = false;
    std::vector<std::pair<std::string, bool>> names;
    for (const auto& entry : zip.getEntries())
    {
        // The name is checked as bytes: only then may a String or a File be made of it.
        if (! entry.isPlainFileOrFolder || ! LocalDataPackage::isSafeEntryName(entry.name.data(), entry.name.size()))
            return Result::unzipFailed;
        if (entry.isFolder && entry.size != 0)
            return Result::unzipFailed;
        tooLarge = tooLarge || entry.size > LocalDataPackage::kMaxFileBytes;
        declaredTotal += std::min<juce::int64>(entry.size, LocalDataPackage::kMaxTotalBytes + 1);
        hasGlobals = hasGlobals || (! entry.isFolder && entry.name == "global.conf");
        names.emplace_back(entry.name, entry.isFolder);
    }
    if (tooLarge || declaredTotal > LocalDataPackage::kMaxTotalBytes
        || foldersMadeBy(names) > LocalDataPackage::kMaxFolders)
        return Result::tooLarge;
    return hasGlobals ? Result::ok : Result::invalidPackage;
}

// Unpacks a checked package into folder. Any entry whose bytes turn out other than promised
// fails the whole unpacking as unzipFailed; a file that cannot be written (a full disk) fails it as
// unpackFailed, with the reason in trouble: the package may well be sound.
LocalDataPackage::Result unpack(CheckedZipReader& zip, const juce::File& folder, Trouble& trouble)
{
    using Result = LocalDataPackage::Result;
    for (const auto& entry : zip.getEntries())
    {
        if (entry.isFolder)
            continue; // folders are made with their files
        // The name's parts were checked, so appending them keeps the file inside folder.
        const auto target =
            PlainPath::descendant(folder, juce::String::fromUTF8(entry.name.data(), int(entry.name.size())));
        if (target == juce::File())
            return Result::unzipFailed;
        // A name that is a file in one entry and a folder in another is the package's fault.
        for (auto f = target.getParentDirectory(); f != folder; f = f.getParentDirectory())
            if (f.existsAsFile())
                return Result::unzipFailed;
        if (const auto made = target.getParentDirectory().createDirectory(); made.failed())
        {
            trouble.note(folder.getParentDirectory().getFullPathName(), made.getErrorMessage());
            return Result::unpackFailed;
        }
        // Only a regular file we wrote ourselves may be replaced (a name given twice).
        if (target.exists() && ! isRegularFile(target))
            return Result::unzipFailed;

        target.deleteFile();
        // Unbuffered, so every failed write is reported; and not flushed to the disk file by file
        // (that is what made a package of a thousand files take seconds). Until the new folder is
        // in place the old data stays where it was, and it is kept beside.
        FileWriter out(target);
        const bool extracted = out.getError() == 0 && zip.extract(entry, out);
        if (const int error = out.close())
        {
            trouble.note(folder.getParentDirectory().getFullPathName(), error);
            return Result::unpackFailed;
        }
        if (! extracted)
            return Result::unzipFailed;
    }
    return Result::ok;
}

// A help file in the package is read the way the help will read it: one the help would refuse as
// unsafe refuses the package, so it never replaces the user's data.
bool helpFilesAreSafe(const juce::File& folder)
{
    for (const auto& f :
         folder.findChildFiles(juce::File::findFiles, false, "*_help.json", juce::File::FollowSymlinks::no))
    {
        juce::var parsed;
        juce::String error;
        if (HelpTexts::readUserFile(f, parsed, error) == HelpTexts::FileCheck::unsafe)
            return false;
    }
    return true;
}

// Names in the order a reader looks for them, not the order the folder happens to list them in.
void sortForReading(LocalDataPackage::Details& details)
{
    details.linkedFiles.sort(true);
    details.leftOutLinks.sort(true);
    details.leftOutSpecial.sort(true);
}

const juce::String& settingsFileName()
{
    static const juce::String name(OrvanelAudioProcessor::kSettingsFileName);
    return name;
}
} // namespace

juce::File LocalDataPackage::getDataFolder() { return getSettingsFolder(); }

juce::String LocalDataPackage::describeCaps()
{
    return "at most " + juce::String(kMaxEntries) + " files in " + juce::String(kMaxFolders) + " folders, "
           + juce::String(kMaxTotalBytes / (1024 * 1024)) + " MB in all";
}

juce::File LocalDataPackage::getPreviousDataFolder()
{
    return DataFolderRecovery::previousDataFolderOf(getSettingsFolder());
}

juce::File LocalDataPackage::getLegacyTemporaryFolder()
{
    return getSettingsFolder().getSiblingFile(getSettingsFolder().getFileName() + ".temp");
}

bool LocalDataPackage::isSafeEntryName(const juce::String& name)
{
    const char* bytes = name.toRawUTF8();
    return isSafeEntryName(bytes, std::strlen(bytes));
}

bool LocalDataPackage::isSafeEntryName(const char* bytes, std::size_t size)
{
    // Text first: the framework's path and string functions trust their input to be UTF-8.
    if (bytes == nullptr || size == 0 || size > kMaxEntryNameBytes || ! SafeXml::isValidUtf8(bytes, size))
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i)
    {
        const unsigned char c = p[i];
        // A backslash is a separator to other systems' unzip tools.
        if (c < 0x20 || c == 0x7f || c == '\\')
            return false;
        // C1 control characters (U+0080 to U+009F).
        if (c == 0xc2 && i + 1 < size && p[i + 1] < 0xa0)
            return false;
    }
    if (p[0] == '/')
        return false;
    // Every part between slashes is a plain name; only a folder's name ends in a slash. A part
    // starting with "~" names a home folder to many tools (the framework's path parser too).
    std::size_t start = 0;
    int parts = 0;
    for (std::size_t i = 0; i <= size; ++i)
    {
        if (i < size && p[i] != '/')
            continue;
        const std::size_t length = i - start;
        if (length == 0 && i < size)
            return false;
        // "." and "..", and every longer name made only of dots: the framework's listing skips
        // those, so nothing that walks a folder with it would see them again.
        if (length > 0 && std::all_of(p + start, p + i, [](unsigned char c) { return c == '.'; }))
            return false;
        if (length > 0 && (p[start] == '~' || ++parts > kMaxEntryNameParts))
            return false;
        start = i + 1;
    }
    return true;
}

juce::Time LocalDataPackage::timeForZipWriter(juce::Time t)
{
    // The format counts years from 1980 in seven bits, in local time.
    static const juce::Time earliest(1980, 0, 1, 0, 0, 0, 0, true);
    static const juce::Time latest(2107, 11, 31, 23, 59, 58, 0, true);
    const auto held = t < earliest ? earliest : (t > latest ? latest : t);
    // Its seconds field counts in twos, but the framework's writer stores the seconds it is given
    // without halving them (and its reader doubles them back).
    return juce::Time(held.getYear(), held.getMonth(), held.getDayOfMonth(), held.getHours(), held.getMinutes(),
                      held.getSeconds() / 2, 0, true);
}

LocalDataPackage::Result LocalDataPackage::exportTo(const juce::File& target, Details* details)
{
    Details ignored;
    auto& said = details != nullptr ? *details : ignored;
    said = {};
    const auto data = getDataFolder();
    // The preferences may be a link to a plain file, like any other file of the folder.
    {
        struct stat info
        {
        };
        juce::int64 size = 0;
        const auto globals = data.getChildFile("global.conf").getFullPathName();
        const bool present =
            ::lstat(globals.toRawUTF8(), &info) == 0
            && (S_ISREG(info.st_mode)
                || (S_ISLNK(info.st_mode) && whereLinkLeads(AT_FDCWD, globals.toRawUTF8(), size) == nullptr));
        if (! present)
            return Result::missingLocalData;
    }

    ProductSettingsCache::FileAccess access(settingsFileName());
    std::vector<TreeItem> items;
    Trouble trouble;
    if (! walkTree(data, items, trouble))
    {
        said.failure = trouble.describe();
        return Result::readFailed;
    }

    // A package holds only what an import takes back: a name it would refuse, or more than it
    // takes, stops the export before anything is written, and the user is told which file it is.
    juce::Array<juce::File> files;
    juce::StringArray names;
    std::vector<std::pair<std::string, bool>> shape;
    juce::int64 total = 0;
    for (const auto& item : items)
    {
        // Links to folders or to no plain file, and special files, are never followed or read;
        // the user is told which, so nothing is missing from a package without a word.
        if (item.kind == TreeItem::Kind::otherLink)
            said.leftOutLinks.add(item.shown());
        else if (item.kind == TreeItem::Kind::special)
            said.leftOutSpecial.add(item.shown());
        if (item.kind != TreeItem::Kind::file && item.kind != TreeItem::Kind::linkedFile)
            continue;
        if (! isSafeEntryName(item.relative.data(), item.relative.size()))
        {
            said.refusedName = PlainPath::shown(item.relative);
            return Result::unportableName;
        }
        const auto name = juce::String::fromUTF8(item.relative.data(), int(item.relative.size()));
        const auto file = PlainPath::descendant(data, name);
        if (sameFile(file, target))
            continue;
        if (item.kind == TreeItem::Kind::linkedFile)
            said.linkedFiles.add("\"" + name + "\"");
        files.add(file);
        names.add(name);
        shape.emplace_back(item.relative, false);
        total += std::min<juce::int64>(item.size, kMaxTotalBytes + 1);
    }
    if (files.size() > kMaxEntries || foldersMadeBy(shape) > kMaxFolders || total > kMaxTotalBytes)
        return Result::tooLarge;

    // Written beside the target first, so a failed export leaves an older package intact.
    const auto partial = target.getSiblingFile("." + target.getFileName() + ".partial").getNonexistentSibling();
    juce::ZipFile::Builder builder;
    int added = 0;
    for (int i = 0; i < files.size(); ++i)
    {
        if (files[i] == partial)
            continue;
        builder.addEntry(new FileOnDemandStream(files[i], trouble), 0, names[i],
                         LocalDataPackage::timeForZipWriter(files[i].getLastModificationTime()));
        ++added;
    }

    bool ok = false;
    bool readFailed = false;
    {
        FileWriter out(partial);
        ok = out.getError() == 0 && builder.writeToStream(out, nullptr);
        // A file that could not be read is the data's fault, not the target's.
        readFailed = ! trouble.where.isEmpty();
        if (const int error = out.close(); error != 0 && ! readFailed)
            trouble.note(target.getFullPathName(), error);
        ok = ok && out.getError() == 0 && ! readFailed;
    }
    ok = ok && added > 0;
    if (ok && ! partial.moveFileTo(target))
        ok = trouble.note(target.getFullPathName(), errno);
    if (! ok)
        partial.deleteFile();

    removeTree(getLegacyTemporaryFolder());
    said.failure = trouble.describe();
    sortForReading(said);
    if (! ok)
    {
        said.linkedFiles.clear();
        said.leftOutLinks.clear();
        said.leftOutSpecial.clear();
    }
    return ok ? Result::ok : (readFailed ? Result::readFailed : Result::writeFailed);
}

juce::StringArray LocalDataPackage::recoverInterruptedSwaps()
{
    // Asking for the folder puts back what a missing one left aside; that is told here too.
    const auto data = getDataFolder();
    auto found = DataFolderRecovery::takeFindings();
    found.addArray(DataFolderRecovery::recover(data));
    found.removeDuplicates(false);
    return found;
}

LocalDataPackage::Result LocalDataPackage::importFrom(const juce::File& package, Details* details)
{
    Details ignored;
    auto& said = details != nullptr ? *details : ignored;
    said = {};
    // A leftover unpacking area of an earlier version is never reused.
    removeTree(getLegacyTemporaryFolder());
    // Data an interrupted swap left aside is found before any new swap starts.
    said.interruptedSwaps = recoverInterruptedSwaps();

    // Everything the package would make is judged from its directory, before anything is written.
    CheckedZipReader zip(package);
    Result result = checkPackage(zip);
    if (result != Result::ok)
        return result;

    // Unpacked beside the folder that holds the data (where a link names one, beside that
    // folder), so the finished folder takes its place in one rename on the same file system and
    // the link stays as it was.
    const auto data = getDataFolder();
    const auto live = folderHolding(data);
    Trouble trouble;
    // Only the parent is written to exchange the folders, but the old folder must then be removed
    // whole: a folder of it that cannot be written (a read-only folder a link leads to) would be
    // exchanged for a writable one and stay beside it. Nothing is changed then.
    if (isRealFolder(live) && ! canChangeTree(live, trouble))
    {
        said.unwritableFolder = trouble.where;
        said.failure = trouble.describe();
        return Result::notWritable;
    }
    const auto temporary = makeFreshSibling(live, live.getFileName() + ".temp-");
    if (temporary == juce::File())
    {
        trouble.note(live.getParentDirectory().getFullPathName(), errno);
        said.failure = trouble.describe();
        return Result::unpackFailed;
    }

    result = unpack(zip, temporary, trouble);
    if (result == Result::ok
        && (! isRegularFile(temporary.getChildFile("global.conf")) || ! helpFilesAreSafe(temporary)))
        result = Result::invalidPackage;

    Carried carried;
    if (result == Result::ok)
    {
        ProductSettingsCache::FileAccess access(settingsFileName());
        // The old data is kept beside the new, then the complete new folder takes the old one's
        // place; the old folder is removed only after that. Without a complete copy of the old
        // data nothing is replaced: the user was promised it can be recovered. Links inside the
        // old folder are not carried into the new one: an import writes nothing outside the data
        // folder, so the files they lead to keep what they held, and the backup holds it too.
        keepFolderAttributes(live, temporary);
        juce::File setAside, leftOver;
        if (isRealFolder(live) && ! backUp(live, getPreviousDataFolder(), carried, trouble, setAside, said.leftBehind))
            result = setAside == juce::File() ? Result::backupFailed : Result::setAside;
        else if (! takePlaceOf(temporary, live, trouble, setAside, leftOver))
            result = setAside == juce::File() ? Result::writeFailed : Result::setAside;
        said.setAsideFolder = setAside;
        if (leftOver != juce::File())
            said.leftBehind.add(leftOver.getFullPathName());
    }
    // Tried once more: what is still there is named, never left without a word.
    if (! removeTree(temporary, trouble))
        said.leftBehind.addIfNotAlreadyThere(temporary.getFullPathName());
    said.failure = trouble.describe();

    if (result == Result::ok)
    {
        said.linkedFiles = carried.linkedFiles;
        said.leftOutLinks = carried.otherLinks;
        said.leftOutSpecial = carried.special;
        sortForReading(said);
        ProductSettingsCache::get().release();
    }
    return result;
}

LocalDataPackage::Deletion LocalDataPackage::deleteAll(Details* details)
{
    Details ignored;
    auto& said = details != nullptr ? *details : ignored;
    said = {};
    Trouble trouble;
    auto outcome = Deletion::deleted;
    {
        ProductSettingsCache::FileAccess access(settingsFileName());
        const auto data = getDataFolder();
        struct stat info
        {
        };
        if (::lstat(data.getFullPathName().toRawUTF8(), &info) != 0)
            outcome = errno == ENOENT ? Deletion::nothingToDelete
                                      : (trouble.note(data.getFullPathName(), errno), Deletion::failed);
        else if (S_ISLNK(info.st_mode) && ! isFolderOrLinkedFolder(data))
            // A link that leads to no folder (the repository it points into not there yet) holds
            // no data, and it is the user's arrangement: it stays for the data written next.
            outcome = Deletion::nothingToDelete;
        else if (isFolderOrLinkedFolder(data)
                 && ! canChangeFolder(folderHolding(data).getFullPathName().toStdString(), trouble))
        {
            // Nothing in it could go; only what its folders hold would, which helps nobody.
            said.unwritableFolder = trouble.where;
            outcome = Deletion::notWritable;
        }
        else if (S_ISLNK(info.st_mode))
        {
            // A linked data folder is emptied where its link points; the link and that folder
            // stay, so the user's own arrangement is kept for the data written next.
            const int fd = openNamedFolder(data);
            if (fd < 0)
                outcome = (trouble.note(data.getFullPathName(), errno), Deletion::failed);
            else
            {
                outcome = emptyAt(fd, folderHolding(data).getFullPathName().toStdString(), 0, trouble)
                              ? Deletion::deleted
                              : Deletion::failed;
                ::close(fd);
            }
        }
        else
            outcome = removeTree(data, trouble) ? Deletion::deleted : Deletion::failed;
    }
    said.failure = trouble.describe();
    ProductSettingsCache::get().release();
    return outcome;
}
} // namespace orv
