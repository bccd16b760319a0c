#include "ui/lookandfeel/ResourceIndex.h"

#include <BinaryData.h>

namespace orv
{
const void* ResourceIndex::getNamedResource(const char* name, int& size)
{
    size = 0;
    if (name == nullptr || name[0] == 0)
        return nullptr;

    // The generated table hashes the name (h = 31 h + byte) and compares it in a switch, so the
    // lookup touches nothing but the name's bytes.
    int found = 0;
    const char* data = BinaryData::getNamedResource(name, found);
    if (data == nullptr)
        return nullptr;
    size = found;
    return data;
}
} // namespace orv
