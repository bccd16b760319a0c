#pragma once

// A named pipe no writer opens: whoever opens it to read (without O_NONBLOCK) waits for good. So
// that code which does so fails its test rather than hanging the run, a writer opens the pipe
// after rescueMs when a reader is waiting in it by then.

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace orvtest
{
class UnwrittenPipe
{
public:
    explicit UnwrittenPipe(const juce::File& file, int rescueMs = 5000) : file_(file)
    {
        file_.deleteFile();
        made_ = ::mkfifo(file_.getFullPathName().toRawUTF8(), 0600) == 0;
        rescuer_ = std::thread([this, rescueMs] {
            while (! done_.wait(rescueMs))
            {
                // Fails at once (ENXIO) while nobody reads.
                const int fd = ::open(file_.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                {
                    rescued_ = true;
                    ::close(fd);
                }
            }
        });
    }

    ~UnwrittenPipe()
    {
        done_.signal();
        rescuer_.join();
        file_.deleteFile();
    }

    bool made() const { return made_; }
    // True once a reader waited in the pipe until the writer came.
    bool wasRescued() const { return rescued_; }

private:
    juce::File file_;
    bool made_ = false;
    std::atomic<bool> rescued_{ false };
    juce::WaitableEvent done_;
    std::thread rescuer_;
};
} // namespace orvtest
