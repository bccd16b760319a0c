#include "ui/frame/LiveEditorSet.h"

namespace orv
{
LiveEditorSet& LiveEditorSet::get()
{
    static LiveEditorSet set;
    return set;
}

void LiveEditorSet::insert(OrvanelEditor* editor)
{
    std::lock_guard<RecursivePiMutex> guard(lock);
    editors.insert(editor);
}

void LiveEditorSet::erase(OrvanelEditor* editor)
{
    std::lock_guard<RecursivePiMutex> guard(lock);
    editors.erase(editor);
}

bool LiveEditorSet::contains(OrvanelEditor* editor)
{
    std::lock_guard<RecursivePiMutex> guard(lock);
    return editors.count(editor) != 0;
}

int LiveEditorSet::size()
{
    std::lock_guard<RecursivePiMutex> guard(lock);
    return (int) editors.size();
}
} // namespace orv
