#pragma once

#include <sys/resource.h>

#include <csignal>

namespace orvtest
{
// While it lives, this process cannot write files larger than the given size, as on a full disk
// or over a quota: the write fails (with EFBIG where a full disk gives ENOSPC, at the same point)
// instead of the process being signalled.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit limited = old;
        limited.rlim_cur = bytes;
        active = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active = false;

private:
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
};
} // namespace orvtest
