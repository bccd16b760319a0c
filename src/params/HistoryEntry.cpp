/*
 * Single-parameter entries match their index, and multi-parameter entries match their
 * changedValues keys; other kinds never match.
 */
#include "params/HistoryEntry.h"

namespace orv
{
bool HistoryEntry::holdsParameter(int index) const
{
    if (kind == kindParameter)
        return parameterIndex == index;
    if (kind == kindParameters)
        return changedValues.count(index) != 0;
    return false;
}
} // namespace orv
