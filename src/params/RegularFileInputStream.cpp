/*
 * Reads a regular file through a raw descriptor. The constructor opens the path without blocking
 * and keeps the descriptor only if fstat on it shows a regular file. read uses pread at the
 * stream's own position, so no shared file offset moves. The length is asked of the open
 * descriptor on each call, so isExhausted follows a file that grows or shrinks.
 */
#include "params/RegularFileInputStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv
{
RegularFileInputStream::RegularFileInputStream(const juce::File& file)
{
    // Without O_NONBLOCK opening a pipe waits for its writer; a regular file reads the same with it.
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || ! S_ISREG(info.st_mode))
    {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

RegularFileInputStream::~RegularFileInputStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool RegularFileInputStream::isRegularFile(const juce::File& file)
{
    struct stat info
    {
    };
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}

juce::int64 RegularFileInputStream::getTotalLength()
{
    struct stat info
    {
    };
    return fd_ >= 0 && ::fstat(fd_, &info) == 0 ? juce::int64(info.st_size) : -1;
}

bool RegularFileInputStream::isExhausted() { return position_ >= getTotalLength(); }

int RegularFileInputStream::read(void* destBuffer, int maxBytesToRead)
{
    if (fd_ < 0 || maxBytesToRead <= 0)
        return 0;
    auto* dest = static_cast<char*>(destBuffer);
    int done = 0;
    while (done < maxBytesToRead)
    {
        const ssize_t got = ::pread(fd_, dest + done, size_t(maxBytesToRead - done), off_t(position_));
        // A read interrupted by a signal is retried. A zero return at end of file, or any other
        // error, ends the loop with what was read so far.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += int(got);
        position_ += got;
    }
    return done;
}

bool RegularFileInputStream::setPosition(juce::int64 newPosition)
{
    if (fd_ < 0)
        return false;
    // A negative position becomes 0. A position past the end is accepted, and read then returns 0.
    position_ = juce::jmax(juce::int64(0), newPosition);
    return true;
}
} // namespace orv
