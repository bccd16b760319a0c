#pragma once

#include <mutex>
#include <set>

#include "base/RecursivePiMutex.h"

namespace orv
{
// A set of live objects behind one recursive lock. An object enters when built and leaves in its
// destructor; whoever walks the set holds getLock() meanwhile, so it never meets a destroyed one.
template <typename T> class GuardedSet
{
public:
    RecursivePiMutex& getLock() { return lock; }

    // Caller holds getLock() while it walks the set.
    const std::set<T*>& getItems() const { return items; }
    // Caller holds getLock().
    bool containsLocked(T* item) const { return items.count(item) != 0; }

    void add(T* item)
    {
        std::lock_guard<RecursivePiMutex> guard(lock);
        items.insert(item);
    }

    // False when the item was not in the set.
    bool remove(T* item)
    {
        std::lock_guard<RecursivePiMutex> guard(lock);
        return items.erase(item) != 0;
    }

    bool contains(T* item)
    {
        std::lock_guard<RecursivePiMutex> guard(lock);
        return items.count(item) != 0;
    }

    int size()
    {
        std::lock_guard<RecursivePiMutex> guard(lock);
        return int(items.size());
    }

protected:
    GuardedSet() = default;
    ~GuardedSet() = default;

private:
    RecursivePiMutex lock;
    std::set<T*> items;
};
} // namespace orv
