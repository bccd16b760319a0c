#include "ui/frame/settings/LocalDataPackage.h"

#include "params/PlainPath.h"
#include "params/ProductSettingsCache.h"
#include "params/SafeXml.h"
#include "params/SettingsFolder.h"
#include "processor/OrvanelAudioProcessor.h"
#include "ui/frame/help/HelpTexts.h"
#include "ui/frame/settings/CheckedZipReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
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

// What a folder holds, read from the system itself: the framework's listing also skips names made
// only of dots ("...", "...."), which are plain names to the system, and builds text of names that
// may be no UTF-8 at all. Names stay bytes here; links and special files are listed as such.
struct TreeItem
{
    std::string relative; // "/" between parts
    bool isFolder = false;
    bool isRegularFile = false;
    juce::int64 size = 0;
};

// The names in the folder open as fd ("." and ".." aside), read to the end before anything in it
// changes; fd stays open.
bool namesAt(int fd, std::vector<std::string>& names)
{
    const int listing = ::dup(fd);
    if (listing < 0)
        return false;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr)
    {
        ::close(listing);
        return false;
    }
    ::rewinddir(dir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const bool ok = errno == 0;
    ::closedir(dir);
    return ok;
}

// Opens a folder for reading without following a link in its place.
int openFolder(int at, const char* name) { return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// Far deeper than any data folder: a deeper tree is not walked (each level holds a descriptor).
constexpr int kMaxTreeDepth = 128;

// Lists every item below the folder open as fd, folders before what they hold.
bool walkAt(int fd, const std::string& prefix, int depth, std::vector<TreeItem>& out)
{
    std::vector<std::string> names;
    if (depth > kMaxTreeDepth || ! namesAt(fd, names))
        return false;
    bool ok = true;
    for (const auto& name : names)
    {
        struct stat info
        {
        };
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            ok = false;
            continue;
        }
        TreeItem item;
        item.relative = prefix + name;
        item.isFolder = S_ISDIR(info.st_mode);
        item.isRegularFile = S_ISREG(info.st_mode);
        item.size = item.isRegularFile ? juce::int64(info.st_size) : 0;
        out.push_back(item);
        if (item.isFolder)
        {
            const int child = openFolder(fd, name.c_str());
            if (child < 0)
            {
                ok = false;
                continue;
            }
            ok = walkAt(child, item.relative + "/", depth + 1, out) && ok;
            ::close(child);
        }
    }
    return ok;
}

// Opens a folder given by its full path. A folder that is itself a link (a dotfile manager keeps
// the data folder in its repository and links it into place) is the folder its link names: that
// one link is followed, never a link below it.
int openNamedFolder(const juce::File& folder)
{
    return ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Every item below folder; false when some part of it could not be read.
bool walkTree(const juce::File& folder, std::vector<TreeItem>& out)
{
    const int fd = openNamedFolder(folder);
    if (fd < 0)
        return false;
    const bool ok = walkAt(fd, {}, 0, out);
    ::close(fd);
    return ok;
}

// Removes everything inside the folder open as fd, links as the names they are.
bool emptyAt(int fd, int depth)
{
    std::vector<std::string> names;
    if (depth > kMaxTreeDepth || ! namesAt(fd, names))
        return false;
    bool ok = true;
    for (const auto& name : names)
    {
        if (::unlinkat(fd, name.c_str(), 0) == 0 || errno == ENOENT)
            continue;
        const int child = openFolder(fd, name.c_str());
        if (child < 0)
        {
            ok = false;
            continue;
        }
        ok = emptyAt(child, depth + 1) && ok;
        ::close(child);
        ok = ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
    }
    return ok;
}

// Removes a folder of ours with everything in it, whatever names it holds; a link or file in its
// place is removed itself, never followed. True when nothing is left.
bool removeTree(const juce::File& folder)
{
    const auto* path = folder.getFullPathName().toRawUTF8();
    struct stat info
    {
    };
    if (::lstat(path, &info) != 0)
        return errno == ENOENT;
    if (! S_ISDIR(info.st_mode))
        return ::unlink(path) == 0;
    const int fd = openFolder(AT_FDCWD, path);
    if (fd < 0)
        return false;
    const bool emptied = emptyAt(fd, 0);
    ::close(fd);
    return ::rmdir(path) == 0 && emptied;
}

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

// Copies one regular file's bytes and permissions; a link at the destination is replaced, never
// written through.
bool copyFileBytes(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info
    {
    };
    struct stat existing
    {
    };
    bool ok = ::fstat(in, &info) == 0;
    if (ok && ::lstat(to.c_str(), &existing) == 0 && ! S_ISREG(existing.st_mode))
        ok = ::unlink(to.c_str()) == 0;
    const int out = ok ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    ok = out >= 0;
    char buffer[65536];
    while (ok)
    {
        const auto got = ::read(in, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;)
        {
            const auto put = ::write(out, buffer + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            ok = put > 0;
            done += put > 0 ? put : 0;
        }
    }
    if (out >= 0)
    {
        ok = ::fchmod(out, info.st_mode & 0777) == 0 && ok;
        ok = ::close(out) == 0 && ok;
    }
    ::close(in);
    return ok;
}

// Copies the plain files and folders of source into target (made when missing; what is there
// already stays unless a copied file replaces it). Links are skipped, never followed, and names
// are copied as the bytes they are.
bool copyTree(const juce::File& source, const juce::File& target)
{
    const std::string to = target.getFullPathName().toStdString();
    if (! makeRealFolder(to))
        return false;
    std::vector<TreeItem> items;
    bool ok = walkTree(source, items);
    const std::string from = source.getFullPathName().toStdString();
    for (const auto& item : items)
    {
        if (item.isFolder)
            ok = makeRealFolder(to + "/" + item.relative) && ok;
        else if (item.isRegularFile)
            ok = copyFileBytes(from + "/" + item.relative, to + "/" + item.relative) && ok;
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
    }
    return {};
}

// Adds to fresh what the earlier backup holds and the new copy does not: a file of the same name
// is the newer copy's, every other file stays, as links to the same bytes where the file system
// allows (nothing is copied twice on a nearly full disk). A file where the new copy has a folder,
// or the other way round, fails the backup: neither may be dropped.
bool keepEarlierFiles(const juce::File& earlier, const juce::File& fresh)
{
    std::vector<TreeItem> items;
    bool ok = walkTree(earlier, items);
    const std::string from = earlier.getFullPathName().toStdString();
    const std::string to = fresh.getFullPathName().toStdString();
    for (const auto& item : items)
    {
        const auto source = from + "/" + item.relative;
        const auto target = to + "/" + item.relative;
        struct stat there
        {
        };
        const bool exists = ::lstat(target.c_str(), &there) == 0;
        if (item.isFolder)
            ok = makeRealFolder(target) && ok;
        else if (exists)
            ok = ! S_ISDIR(there.st_mode) && ok;
        else if (item.isRegularFile)
            ok = (::link(source.c_str(), target.c_str()) == 0 || copyFileBytes(source, target)) && ok;
        else
        {
            // A link the user put there stays a link, never followed.
            std::vector<char> points(4097);
            const auto length = ::readlink(source.c_str(), points.data(), points.size() - 1);
            if (length > 0)
                ok = ::symlink(std::string(points.data(), std::size_t(length)).c_str(), target.c_str()) == 0 && ok;
        }
    }
    return ok;
}

// Puts the complete folder fresh where target is, in one rename. A folder already there is moved
// aside first and removed only once fresh has taken its place; when that fails it is moved back,
// and should even that fail it stays aside, whole, rather than being removed.
bool takePlaceOf(const juce::File& fresh, const juce::File& target)
{
    const auto* freshPath = fresh.getFullPathName().toRawUTF8();
    const auto* targetPath = target.getFullPathName().toRawUTF8();
    if (! isRealFolder(target))
        return ::rename(freshPath, targetPath) == 0;
    const auto aside = makeFreshSibling(target, target.getFileName() + ".replaced-");
    if (aside == juce::File())
        return false;
    const auto* asidePath = aside.getFullPathName().toRawUTF8();
    bool ok = ::rmdir(asidePath) == 0 && ::rename(targetPath, asidePath) == 0;
    if (ok && ::rename(freshPath, targetPath) != 0)
    {
        ok = false;
        if (::rename(asidePath, targetPath) != 0)
            return false;
    }
    if (ok)
        removeTree(aside);
    else
        ::rmdir(asidePath);
    return ok;
}

// Copies the data folder into the previous-data folder: files of the same name are replaced,
// others already there stay. The new backup is written beside the earlier one and takes its place
// only once it is complete, so a copy that fails (a full disk) leaves the earlier backup whole. A
// file or link in place of the backup folder is the user's and is left alone; that fails too.
bool backUp(const juce::File& data, const juce::File& previous)
{
    struct stat info
    {
    };
    const bool hadBackup = ::lstat(previous.getFullPathName().toRawUTF8(), &info) == 0;
    if (hadBackup && ! S_ISDIR(info.st_mode))
        return false;
    const auto fresh = makeFreshSibling(previous, previous.getFileName() + ".new-");
    if (fresh == juce::File())
        return false;
    const bool ok =
        copyTree(data, fresh) && (! hadBackup || keepEarlierFiles(previous, fresh)) && takePlaceOf(fresh, previous);
    if (! ok)
        removeTree(fresh);
    return ok;
}

// A file's bytes for the zip builder, opened only when the builder reads them: a package may hold
// thousands of files, which must not all be open at once.
class FileOnDemandStream : public juce::InputStream
{
public:
    explicit FileOnDemandStream(const juce::File& f) : file(f) {}

    juce::int64 getTotalLength() override { return open() ? stream->getTotalLength() : -1; }
    bool isExhausted() override { return open() && stream->isExhausted(); }
    int read(void* destination, int maxBytes) override { return open() ? stream->read(destination, maxBytes) : -1; }
    juce::int64 getPosition() override { return open() ? stream->getPosition() : 0; }
    bool setPosition(juce::int64 position) override { return open() && stream->setPosition(position); }

private:
    bool open()
    {
        if (stream == nullptr && ! failed)
        {
            stream = std::make_unique<juce::FileInputStream>(file);
            failed = ! stream->openedOk();
        }
        return ! failed;
    }

    juce::File file;
    std::unique_ptr<juce::FileInputStream> stream;
    bool failed = false;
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
// fails the whole unpacking.
bool unpack(CheckedZipReader& zip, const juce::File& folder)
{
    for (const auto& entry : zip.getEntries())
    {
        if (entry.isFolder)
            continue; // folders are made with their files
        // The name's parts were checked, so appending them keeps the file inside folder.
        const auto target =
            PlainPath::descendant(folder, juce::String::fromUTF8(entry.name.data(), int(entry.name.size())));
        if (target == juce::File() || ! target.getParentDirectory().createDirectory())
            return false;
        // Only a regular file we wrote ourselves may be replaced (a name given twice).
        if (target.exists() && ! isRegularFile(target))
            return false;

        target.deleteFile();
        // Unbuffered, so every failed write is reported by extract; and not flushed to the disk
        // file by file (that is what made a package of a thousand files take seconds). Until
        // the new folder is in place the old data stays where it was, and it is kept beside.
        juce::FileOutputStream out(target, 0);
        if (! out.openedOk() || ! zip.extract(entry, out) || out.getStatus().failed())
            return false;
    }
    return true;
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
    return getSettingsFolder().getSiblingFile(getSettingsFolder().getFileName() + ".old");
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

LocalDataPackage::Result LocalDataPackage::exportTo(const juce::File& target, juce::String* refusedName,
                                                    juce::StringArray* leftOut)
{
    if (leftOut != nullptr)
        leftOut->clear();
    const auto data = getDataFolder();
    if (! isRegularFile(data.getChildFile("global.conf")))
        return Result::missingLocalData;

    ProductSettingsCache::FileAccess access(settingsFileName());
    std::vector<TreeItem> items;
    if (! walkTree(data, items))
        return Result::writeFailed;

    // A package holds only what an import takes back: a name it would refuse, or more than it
    // takes, stops the export before anything is written, and the user is told which file it is.
    juce::Array<juce::File> files;
    juce::StringArray names;
    std::vector<std::pair<std::string, bool>> shape;
    juce::int64 total = 0;
    const auto shownName = [](const std::string& relative) {
        return SafeXml::isValidUtf8(relative.data(), relative.size())
                   ? juce::String::fromUTF8(relative.data(), int(relative.size()))
                   : juce::String(juce::CharPointer_ASCII("(a name that is no UTF-8 text)"));
    };
    juce::StringArray skipped;
    for (const auto& item : items)
    {
        // Links (to files or folders) and special files are never followed or packed; the user
        // is told which, so nothing is missing from a package without a word.
        if (! item.isRegularFile && ! item.isFolder)
            skipped.add(shownName(item.relative));
        if (! item.isRegularFile)
            continue;
        if (! isSafeEntryName(item.relative.data(), item.relative.size()))
        {
            if (refusedName != nullptr)
                *refusedName = shownName(item.relative);
            return Result::unportableName;
        }
        const auto name = juce::String::fromUTF8(item.relative.data(), int(item.relative.size()));
        const auto file = PlainPath::descendant(data, name);
        if (sameFile(file, target))
            continue;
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
        builder.addEntry(new FileOnDemandStream(files[i]), 0, names[i],
                         LocalDataPackage::timeForZipWriter(files[i].getLastModificationTime()));
        ++added;
    }

    bool ok = false;
    {
        juce::FileOutputStream out(partial, 16384);
        if (out.openedOk())
        {
            ok = builder.writeToStream(out, nullptr);
            out.flush();
            ok = ok && out.getStatus().wasOk();
        }
    }
    ok = ok && added > 0 && partial.moveFileTo(target);
    if (! ok)
        partial.deleteFile();

    removeTree(getLegacyTemporaryFolder());
    if (ok && leftOut != nullptr)
        *leftOut = skipped;
    return ok ? Result::ok : Result::writeFailed;
}

LocalDataPackage::Result LocalDataPackage::importFrom(const juce::File& package)
{
    // A leftover unpacking area of an earlier version is never reused.
    removeTree(getLegacyTemporaryFolder());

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
    const auto temporary = makeFreshSibling(live, live.getFileName() + ".temp-");
    if (temporary == juce::File())
        return Result::writeFailed;

    if (! unpack(zip, temporary))
        result = Result::unzipFailed;
    else if (! isRegularFile(temporary.getChildFile("global.conf")) || ! helpFilesAreSafe(temporary))
        result = Result::invalidPackage;

    if (result == Result::ok)
    {
        ProductSettingsCache::FileAccess access(settingsFileName());
        // The old data is kept beside the new, then the complete new folder takes the old one's
        // place in one rename; the old folder is removed only after that. Without a complete
        // copy of the old data nothing is replaced: the user was promised it can be recovered.
        if (isRealFolder(live) && ! backUp(live, getPreviousDataFolder()))
            result = Result::backupFailed;
        else if (! takePlaceOf(temporary, live))
            result = Result::writeFailed;
    }
    removeTree(temporary);

    if (result == Result::ok)
        ProductSettingsCache::get().release();
    return result;
}

bool LocalDataPackage::deleteAll()
{
    bool ok = true;
    {
        ProductSettingsCache::FileAccess access(settingsFileName());
        const auto data = getDataFolder();
        if (isLink(data) && isFolderOrLinkedFolder(data))
        {
            // A linked data folder is emptied where its link points; the link and that folder
            // stay, so the user's own arrangement is kept for the data written next.
            const int fd = openNamedFolder(data);
            ok = fd >= 0 && emptyAt(fd, 0);
            if (fd >= 0)
                ::close(fd);
        }
        else
            ok = removeTree(data);
    }
    ProductSettingsCache::get().release();
    return ok;
}
} // namespace orv
