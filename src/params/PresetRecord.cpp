#include "params/PresetRecord.h"

#include <algorithm>

namespace orv
{
PresetRecord::PresetRecord(int n)
    : values((size_t) std::max(0, n), 0.0),
      setMask((size_t) std::max(0, n), false),
      defaults((size_t) std::max(0, n), 0.0),
      count(std::max(0, n))
{
}

PresetRecord& PresetRecord::operator=(const PresetRecord& other)
{
    if (this == &other)
        return *this;
    extras = other.extras;
    name = other.name;
    // Copy position by position so the vectors keep this record's size whatever the source's.
    for (int i = 0; i < count; ++i)
    {
        values[(size_t) i] = other.valueAt(i);
        setMask[(size_t) i] = other.isSet(i);
        defaults[(size_t) i] = other.defaultAt(i);
    }
    modified = other.modified;
    loaded = other.loaded;
    return *this;
}
} // namespace orv
