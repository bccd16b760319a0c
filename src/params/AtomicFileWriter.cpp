/*
 * Replaces a whole file by writing a hidden temporary file beside it, forcing it to disk, and
 * renaming it over the target. On any failure the temporary file is removed and false is returned,
 * and the target stays untouched.
 */
#include "params/AtomicFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv
{
namespace
{
// Loops because write may store fewer bytes than asked, and retries when a signal interrupts it
// before anything is written.
bool writeAll(int fd, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const ssize_t written = ::write(fd, data, numBytes);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        numBytes -= (size_t) written;
    }
    return true;
}
} // namespace

bool AtomicFileWriter::writeData(const juce::File& target, const void* data, size_t numBytes)
{
    const juce::File folder = target.getParentDirectory();
    if (target.getFileName().isEmpty() || ! folder.isDirectory() || target.isDirectory())
        return false;

    // A unique hidden name in the same folder: rename is only atomic within one file system.
    const juce::File temp = folder.getNonexistentChildFile("." + target.getFileName() + ".tmp", "", false);
    // O_EXCL makes the open fail rather than reuse a file that appeared under the chosen name in
    // the meantime.
    const int fd = ::open(temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    // A replaced file keeps the permissions the user gave the old one.
    struct stat existing
    {
    };
    if (::stat(target.getFullPathName().toRawUTF8(), &existing) == 0)
        ::fchmod(fd, existing.st_mode & 07777);

    bool ok = writeAll(fd, static_cast<const char*>(data), numBytes);
    // fsync before rename, so the name never points at data still in memory; the results of fsync
    // and close count even after a failed write.
    ok = (::fsync(fd) == 0) && ok;
    ok = (::close(fd) == 0) && ok;

    if (ok)
        ok = ::rename(temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
        ::unlink(temp.getFullPathName().toRawUTF8());
    return ok;
}

bool AtomicFileWriter::writeText(const juce::File& target, const juce::String& utf8Text)
{
    // Writes the string's UTF-8 bytes without a terminating zero.
    return writeData(target, utf8Text.toRawUTF8(), utf8Text.getNumBytesAsUTF8());
}
} // namespace orv
