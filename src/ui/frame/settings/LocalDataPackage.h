#pragma once

#include <juce_core/juce_core.h>

namespace orv
{
// Moves the maker's local data (preferences, every product's settings and presets) between
// computers as a zip file, and deletes it. The package is untrusted input: only plain files
// with plain relative names are unpacked, within limits, into a fresh folder, and the live
// folder is swapped only once the new data is complete.
class LocalDataPackage
{
public:
    enum class Result
    {
        ok,
        missingLocalData, // no "global.conf" to export
        readFailed,       // the local data could not be read whole: nothing was written
        writeFailed,      // the package or the new data could not be written
        unzipFailed,      // not unpackable, or refused (links, odd names)
        unpackFailed,     // a checked package could not be written out (a full disk): nothing was replaced
        invalidPackage,   // no "global.conf" at the top level
        backupFailed,     // the old data could not be copied aside: nothing was replaced
        unportableName,   // a file's name could not be imported again: nothing was written
        tooLarge,         // more files, folders or bytes than the caps below: nothing was written
        setAside,         // the old data could not be put back after a failed swap: it is whole elsewhere
        notWritable // a folder of the live data cannot be written, so it could not be replaced: nothing was written
    };

    // What an operation tells its user beyond its result. Names are paths in the data folder;
    // entries of the left-out lists are quoted names with what each is, ready to be shown.
    struct Details
    {
        juce::String refusedName;           // unportableName: the file whose name would not import
        juce::StringArray linkedFiles;      // links to plain files, carried as those files' content
        juce::StringArray leftOutLinks;     // links to anything else: never followed
        juce::StringArray leftOutSpecial;   // named pipes, sockets, devices
        juce::String failure;               // what failed and where, for a failed operation
        juce::File setAsideFolder;          // setAside: where the old data is now
        juce::StringArray interruptedSwaps; // folders an interrupted swap left: put back, or where they are
        juce::String unwritableFolder;      // notWritable: the folder that cannot be written (a full path)
        juce::StringArray leftBehind;       // folders of ours beside the data that could not be removed (full paths)
    };

    // What a package may hold. A real data folder holds a few dozen files in two or three
    // folders; within these caps an import, and the next one over it, stays well under a second,
    // so the window never stalls on a package from elsewhere.
    static constexpr int kMaxEntries = 250;                         // files and folder entries
    static constexpr int kMaxFolders = 25;                          // every folder the names make, at any depth
    static constexpr juce::int64 kMaxTotalBytes = 16 * 1024 * 1024; // unpacked, all files together
    static constexpr juce::int64 kMaxFileBytes = kMaxTotalBytes;
    // The caps as the user reads them: "at most 250 files in 25 folders, 16 MB in all".
    static juce::String describeCaps();
    static constexpr std::size_t kMaxEntryNameBytes = 4096;
    static constexpr int kMaxEntryNameParts = 32; // folders and the file's own name

    // The live data folder and its neighbours: the copy kept before an import replaces it (an
    // import writes a new copy beside the earlier one and swaps them once it is complete), and
    // the name a former version used for its unpacking area.
    static juce::File getDataFolder();
    static juce::File getPreviousDataFolder();
    static juce::File getLegacyTemporaryFolder();

    // A data folder that is a link to a folder is that folder: its link is followed and import
    // and delete keep it. A link inside it that leads to a plain file stands for that file: the
    // export packs, and the import's backup keeps, the file's content under the link's name. Any
    // other link inside is never followed (the backup keeps it as the link it is); special files
    // are never read. The import puts plain files where the links were: it writes nothing
    // outside the data folder, and the files the links led to keep the earlier content.
    // The folder an import puts in place keeps the old one's permissions (and its group, where the
    // user may give it).
    // An import whose data folder (or the folder its link leads to) holds a folder that cannot be
    // written changes nothing: that folder could be exchanged but its old content never removed.
    // A delete changes nothing when the folder holding the data cannot be written.
    static Result exportTo(const juce::File& target, Details* details = nullptr);
    static Result importFrom(const juce::File& package, Details* details = nullptr);

    enum class Deletion
    {
        deleted,
        nothingToDelete, // no data folder, or a link in its place that leads to no folder (left as it is)
        notWritable,     // the folder holding the data cannot be written: nothing was deleted
        failed           // some of it could not be deleted
    };
    static Deletion deleteAll(Details* details = nullptr);

    // A swap of folders that stopped half way (the system fell over between its two renames) leaves
    // a data folder, or the previous-data folder, under its name and ".replaced-" and a number.
    // One whose own name is free again is put back; any other is left, and named. The settings
    // folder helper already does this whenever it finds the data folder missing (so the product
    // never starts on a new folder of defaults); what it did is told here too. Runs before every
    // import; the overlay runs it when it opens.
    static juce::StringArray recoverInterruptedSwaps();

    // Whether a zip entry's name is a plain relative path inside the package: valid UTF-8
    // without control characters or backslashes, not absolute, at most kMaxEntryNameParts parts,
    // none of them empty, made only of dots or starting with "~". Export and import both hold
    // to it.
    static bool isSafeEntryName(const char* bytes, std::size_t size);
    static bool isSafeEntryName(const juce::String& name);

    // The time to hand the framework's zip writer for a file modified at t, so that the package
    // records t to two seconds, held within the years the format holds (1980 to 2107).
    static juce::Time timeForZipWriter(juce::Time t);
};
} // namespace orv
