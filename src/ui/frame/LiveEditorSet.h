#pragma once

#include "base/GuardedSet.h"

namespace orv
{
class OrvanelEditor;

// The editors open in this process. A tick posted for an editor runs only while the editor is
// in here, so a message that outlives its window finds nothing to tick.
class LiveEditorSet : public GuardedSet<OrvanelEditor>
{
public:
    static LiveEditorSet& get();

private:
    LiveEditorSet() = default;
};
} // namespace orv
