/*
 * Builds a record sized for n parameters, treating a negative n as zero, and compares two records
 * field by field.
 */
#include "params/PresetRecord.h"

#include <algorithm>

namespace orv
{
// All three vectors get count entries, so valueAt, defaultAt and isSet index inside them. Values
// and defaults start at 0, and nothing is marked set.
PresetRecord::PresetRecord(int n)
    : values((size_t) std::max(0, n), 0.0),
      setMask((size_t) std::max(0, n), false),
      defaults((size_t) std::max(0, n), 0.0),
      count(std::max(0, n))
{
}

bool PresetRecord::holdsTheSameAs(const PresetRecord& other) const
{
    return count == other.count && values == other.values && setMask == other.setMask && defaults == other.defaults
           && extras == other.extras && name == other.name && loaded == other.loaded && partial == other.partial;
}
} // namespace orv
