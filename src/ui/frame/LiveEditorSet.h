#pragma once

#include <mutex>
#include <set>

#include "base/RecursivePiMutex.h"

namespace orv
{
class OrvanelEditor;

// The editors open in this process. A tick posted for an editor runs only while the editor is
// in here, so a message that outlives its window finds nothing to tick.
class LiveEditorSet
{
public:
    static LiveEditorSet& get();

    void insert(OrvanelEditor* editor);
    void erase(OrvanelEditor* editor);
    bool contains(OrvanelEditor* editor);
    int size();

    RecursivePiMutex& getLock() { return lock; }
    // Caller holds getLock().
    bool containsLocked(OrvanelEditor* editor) const { return editors.count(editor) != 0; }

private:
    LiveEditorSet() = default;

    RecursivePiMutex lock;
    std::set<OrvanelEditor*> editors;
};
} // namespace orv
