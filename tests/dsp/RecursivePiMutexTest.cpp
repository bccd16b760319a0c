#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "base/RecursivePiMutex.h"

using orv::RecursivePiMutex;

// The engine objects and the parameter controller re-enter their locks from nested calls, and
// other threads must still be kept out until the last of those nested holds is released.
TEST(RecursivePiMutexTest, OwnerReentersWhileOtherThreadsWaitForTheLastRelease)
{
    RecursivePiMutex mutex;
    auto otherThreadGets = [&mutex] {
        return std::async(std::launch::async,
                          [&mutex] {
                              const bool got = mutex.try_lock();
                              if (got)
                                  mutex.unlock();
                              return got;
                          })
            .get();
    };

    mutex.lock();
    ASSERT_TRUE(mutex.try_lock());
    {
        std::lock_guard<RecursivePiMutex> nested(mutex);
        EXPECT_FALSE(otherThreadGets());
    }
    mutex.unlock();
    EXPECT_FALSE(otherThreadGets());
    mutex.unlock();
    EXPECT_TRUE(otherThreadGets());
}
