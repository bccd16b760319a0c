/*
 * A function-local static: made on first use, one per process.
 */
#include "ui/frame/LiveEditorSet.h"

namespace orv
{
LiveEditorSet& LiveEditorSet::get()
{
    static LiveEditorSet set;
    return set;
}
} // namespace orv
