#include "ui/frame/settings/LocalDataPackage.h"

#include "params/PlainPath.h"
#include "params/ProductSettingsCache.h"
#include "params/SafeXml.h"
#include "params/SettingsFolder.h"
#include "processor/OrvanelAudioProcessor.h"
#include "ui/frame/help/HelpTexts.h"
#include "ui/frame/settings/CheckedZipReader.h"

#include <cstring>
#include <sys/stat.h>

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

// Every regular file below folder, links neither listed nor followed.
void collectFiles(const juce::File& folder, juce::Array<juce::File>& out)
{
    for (const auto& child :
         folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
    {
        if (isRealFolder(child))
            collectFiles(child, out);
        else if (isRegularFile(child))
            out.add(child);
    }
}

// Copies the plain files and folders of source into target (made when missing); links are
// skipped, never followed. Each name found on disk is appended as it is, never parsed as a path.
bool copyTree(const juce::File& source, const juce::File& target)
{
    if (! isRealFolder(target) && ! target.createDirectory())
        return false;
    bool ok = true;
    for (const auto& child :
         source.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
    {
        const auto destination = PlainPath::child(target, child.getFileName());
        if (destination == juce::File())
        {
            ok = false;
            continue;
        }
        if (isRealFolder(child))
            ok = copyTree(child, destination) && ok;
        else if (isRegularFile(child))
        {
            if (destination.isSymbolicLink())
                destination.deleteFile();
            ok = child.copyFileTo(destination) && ok;
        }
    }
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

// A new folder next to the data folder that did not exist before (so never a leftover one),
// readable by the owner only.
juce::File makeFreshSibling(const juce::String& prefix)
{
    const auto parent = getSettingsFolder().getParentDirectory();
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

// Unpacks the package into folder. Nothing is written unless the whole directory agrees with
// itself and every name is acceptable; any entry whose bytes turn out other than promised fails
// the whole unpacking. A file that is no zip archive at all unpacks to nothing.
bool unpack(const juce::File& package, const juce::File& folder)
{
    CheckedZipReader zip(package);
    const auto status = zip.open(LocalDataPackage::kMaxEntries);
    if (status == CheckedZipReader::Status::notAZip)
        return true;
    if (status != CheckedZipReader::Status::ok)
        return false;

    juce::int64 declaredTotal = 0;
    for (const auto& entry : zip.getEntries())
    {
        // The name is checked as bytes: only then may a String or a File be made of it.
        if (! entry.isPlainFileOrFolder || ! LocalDataPackage::isSafeEntryName(entry.name.data(), entry.name.size()))
            return false;
        if (entry.size > LocalDataPackage::kMaxFileBytes || (entry.isFolder && entry.size != 0))
            return false;
        declaredTotal += entry.size;
        if (declaredTotal > LocalDataPackage::kMaxTotalBytes)
            return false;
    }

    for (const auto& entry : zip.getEntries())
    {
        if (entry.isFolder)
            continue; // folders are made with their files
        // The name's parts were checked above, so appending them keeps the file inside folder.
        const auto target =
            PlainPath::descendant(folder, juce::String::fromUTF8(entry.name.data(), int(entry.name.size())));
        if (target == juce::File() || ! target.getParentDirectory().createDirectory())
            return false;
        // Only a regular file we wrote ourselves may be replaced (a name given twice).
        if (target.exists() && ! isRegularFile(target))
            return false;

        target.deleteFile();
        juce::FileOutputStream out(target);
        if (! out.openedOk() || ! zip.extract(entry, out))
            return false;
        out.flush();
        if (out.getStatus().failed())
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
        if ((length == 1 && p[start] == '.') || (length == 2 && p[start] == '.' && p[start + 1] == '.'))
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

LocalDataPackage::Result LocalDataPackage::exportTo(const juce::File& target, juce::String* refusedName)
{
    const auto data = getDataFolder();
    if (! isRegularFile(data.getChildFile("global.conf")))
        return Result::missingLocalData;

    ProductSettingsCache::FileAccess access(settingsFileName());
    juce::Array<juce::File> files;
    collectFiles(data, files);

    // A package holds only what an import takes back: a name it would refuse stops the export
    // before anything is written, and the user is told which file it is.
    for (const auto& f : files)
    {
        if (sameFile(f, target))
            continue;
        const auto name = f.getRelativePathFrom(data);
        if (! isSafeEntryName(name))
        {
            if (refusedName != nullptr)
                *refusedName = name;
            return Result::unportableName;
        }
    }

    // Written beside the target first, so a failed export leaves an older package intact.
    const auto partial = target.getSiblingFile("." + target.getFileName() + ".partial").getNonexistentSibling();
    juce::ZipFile::Builder builder;
    int added = 0;
    for (const auto& f : files)
    {
        if (sameFile(f, target) || f == partial)
            continue;
        builder.addEntry(new FileOnDemandStream(f), 0, f.getRelativePathFrom(data),
                         LocalDataPackage::timeForZipWriter(f.getLastModificationTime()));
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

    getLegacyTemporaryFolder().deleteRecursively();
    return ok ? Result::ok : Result::writeFailed;
}

LocalDataPackage::Result LocalDataPackage::importFrom(const juce::File& package)
{
    // A leftover unpacking area of an earlier version is never reused.
    getLegacyTemporaryFolder().deleteRecursively();

    const auto temporary = makeFreshSibling(getSettingsFolder().getFileName() + ".temp-");
    if (temporary == juce::File())
        return Result::writeFailed;

    Result result = Result::ok;
    if (! unpack(package, temporary))
        result = Result::unzipFailed;
    else if (! isRegularFile(temporary.getChildFile("global.conf")) || ! helpFilesAreSafe(temporary))
        result = Result::invalidPackage;

    if (result == Result::ok)
    {
        ProductSettingsCache::FileAccess access(settingsFileName());
        const auto data = getDataFolder();
        // The old data is kept beside the new, then the complete new folder takes the old one's
        // place in one rename; the old folder is removed only after that. Without a complete
        // copy of the old data nothing is replaced: the user was promised it can be recovered.
        const bool backedUp = ! isRealFolder(data) || copyTree(data, getPreviousDataFolder());
        const auto replaced = backedUp ? makeFreshSibling(data.getFileName() + ".replaced-") : juce::File();
        bool swapped = false;
        if (! backedUp)
            result = Result::backupFailed;
        else if (replaced != juce::File())
        {
            const bool hadData = isRealFolder(data);
            if (! hadData || (::rmdir(replaced.getFullPathName().toRawUTF8()) == 0 && data.moveFileTo(replaced)))
            {
                swapped = temporary.moveFileTo(data);
                if (! swapped && hadData)
                    replaced.moveFileTo(data);
            }
            replaced.deleteRecursively();
        }
        if (! swapped && result == Result::ok)
            result = Result::writeFailed;
    }
    temporary.deleteRecursively();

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
        if (data.exists() || data.isSymbolicLink())
            ok = data.deleteRecursively(false);
    }
    ProductSettingsCache::get().release();
    return ok;
}
} // namespace orv
