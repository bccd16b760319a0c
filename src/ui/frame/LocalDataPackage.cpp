/*
 * Exports the product's data folder to a zip package and imports one back. Export collects every
 * regular file, writes the zip beside the target and renames it into place. Import unpacks into a
 * fresh private folder, checking names and sizes both before and while writing. It then backs the
 * old data up to a ".old" sibling and swaps the new folder in by renames. Every step that reads or
 * replaces the data runs inside a ProductSettingsCache::FileAccess scope.
 */
#include "ui/frame/LocalDataPackage.h"

#include "params/ProductSettingsCache.h"
#include "params/SettingsFolder.h"
#include "processor/OrvanelAudioProcessor.h"

#include <sys/stat.h>

namespace orv
{
namespace
{
// lstat reports on a link itself, so the two tests below are false for any symbolic link.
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
    // Equal paths match at once. Otherwise stat follows links and compares device and inode, so
    // one file reached by two paths is also found.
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
// skipped, never followed.
bool copyTree(const juce::File& source, const juce::File& target)
{
    if (! isRealFolder(target) && ! target.createDirectory())
        return false;
    bool ok = true;
    for (const auto& child :
         source.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
    {
        const auto destination = target.getChildFile(child.getFileName());
        if (isRealFolder(child))
            ok = copyTree(child, destination) && ok;
        else if (isRegularFile(child))
        {
            // A link at the destination is removed first, so the copy makes a new file rather than
            // writing where the link points. ok gathers failures while the rest is still copied.
            if (destination.isSymbolicLink())
                destination.deleteFile();
            ok = child.copyFileTo(destination) && ok;
        }
    }
    return ok;
}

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
        // mkdir fails on any existing name, so success proves the folder is new. After 100 failed
        // tries, the empty File tells the caller.
        if (::mkdir(candidate.getFullPathName().toRawUTF8(), 0700) == 0)
            return candidate;
    }
    return {};
}

bool unpack(juce::ZipFile& zip, const juce::File& folder)
{
    const int count = zip.getNumEntries();
    if (count > LocalDataPackage::kMaxEntries)
        return false;

    // The first pass checks every entry's name, link flag and declared size before anything is
    // written, so a rejected package writes no file.
    juce::int64 declaredTotal = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry(i);
        if (entry == nullptr || entry->isSymbolicLink || ! LocalDataPackage::isSafeEntryName(entry->filename))
            return false;
        if (entry->uncompressedSize > LocalDataPackage::kMaxFileBytes)
            return false;
        declaredTotal += entry->uncompressedSize;
        if (declaredTotal > LocalDataPackage::kMaxTotalBytes)
            return false;
    }

    juce::int64 written = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry(i);
        if (entry->filename.endsWithChar('/'))
            continue; // folders are made with their files
        const auto target = folder.getChildFile(entry->filename);
        if (! target.isAChildOf(folder) || ! target.getParentDirectory().createDirectory())
            return false;
        // Only a regular file we wrote ourselves may be replaced (a name given twice).
        if (target.exists() && ! isRegularFile(target))
            return false;

        std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
        if (in == nullptr)
            return false;
        // FileOutputStream writes at the end of an existing file, so a name given twice is deleted
        // first and written anew.
        target.deleteFile();
        juce::FileOutputStream out(target);
        if (! out.openedOk())
            return false;
        // The sizes in the directory are only claims: the bytes are counted as they come.
        juce::int64 fileBytes = 0;
        char buffer[16384];
        for (;;)
        {
            const int n = in->read(buffer, (int) sizeof(buffer));
            if (n <= 0)
                break;
            fileBytes += n;
            written += n;
            if (fileBytes > LocalDataPackage::kMaxFileBytes || written > LocalDataPackage::kMaxTotalBytes)
                return false;
            if (! out.write(buffer, (size_t) n))
                return false;
        }
        out.flush();
        if (out.getStatus().failed())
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
    // Examples: "a/../b" fails on its ".." part, "/x" on its leading slash and "c:x" on its colon.
    // A backslash or NUL anywhere also fails.
    if (name.isEmpty() || name.startsWithChar('/') || name.containsChar('\\') || name.containsChar(':')
        || name.containsChar(0))
        return false;
    for (const auto& part : juce::StringArray::fromTokens(name, "/", {}))
        if (part == ".." || part == ".")
            return false;
    return true;
}

LocalDataPackage::Result LocalDataPackage::exportTo(const juce::File& target)
{
    const auto data = getDataFolder();
    // Without a global.conf there is nothing to export; the same file is what makes an imported
    // package valid.
    if (! isRegularFile(data.getChildFile("global.conf")))
        return Result::missingLocalData;

    ProductSettingsCache::FileAccess access(settingsFileName());
    juce::Array<juce::File> files;
    collectFiles(data, files);

    // Written beside the target first, so a failed export leaves an older package intact.
    const auto partial = target.getSiblingFile("." + target.getFileName() + ".partial").getNonexistentSibling();
    juce::ZipFile::Builder builder;
    int added = 0;
    for (const auto& f : files)
    {
        // When the target or the partial file lies inside the data folder, it is left out, so the
        // package never contains itself.
        if (sameFile(f, target) || f == partial)
            continue;
        builder.addFile(f, 0, f.getRelativePathFrom(data).replaceCharacter('\\', '/'));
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
    // An empty package counts as a failure. The partial file replaces the target only after a
    // complete, error-free write.
    ok = ok && added > 0 && partial.moveFileTo(target);
    if (! ok)
        partial.deleteFile();

    // The legacy unpacking folder is removed whether or not the export succeeded.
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
    {
        juce::ZipFile zip(package);
        // The zip is closed at the end of this block, before any folder is moved.
        if (! unpack(zip, temporary))
            result = Result::unzipFailed;
        else if (! isRegularFile(temporary.getChildFile("global.conf")))
            result = Result::invalidPackage;
    }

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
            // The fresh "replaced-" folder reserves an unused name; it is removed so the old data
            // can be renamed onto that name.
            if (! hadData || (::rmdir(replaced.getFullPathName().toRawUTF8()) == 0 && data.moveFileTo(replaced)))
            {
                swapped = temporary.moveFileTo(data);
                // When the new folder cannot take the data's place, the old data is moved back.
                if (! swapped && hadData)
                    replaced.moveFileTo(data);
            }
            // After a swap this folder holds the old data and is deleted; otherwise it is empty or
            // already gone.
            replaced.deleteRecursively();
        }
        if (! swapped && result == Result::ok)
            result = Result::writeFailed;
    }
    // After a swap the temporary folder no longer exists; on every other path this removes the
    // unpacked files.
    temporary.deleteRecursively();

    // The cache is released only after a successful import.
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
        // A dangling link reports that it does not exist, so it is tested separately. With false,
        // deleteRecursively removes links without following them.
        if (data.exists() || data.isSymbolicLink())
            ok = data.deleteRecursively(false);
    }
    // The cache is released even when the deletion failed.
    ProductSettingsCache::get().release();
    return ok;
}
} // namespace orv
