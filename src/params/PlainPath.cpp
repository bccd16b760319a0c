#include "params/PlainPath.h"

namespace orv
{
bool PlainPath::isPlainName(const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsChar('/');
}

juce::File PlainPath::child(const juce::File& folder, const juce::String& name)
{
    if (! isPlainName(name) || folder == juce::File())
        return {};
    const auto base = folder.getFullPathName();
    return juce::File::createFileWithoutCheckingPath(base.endsWithChar('/') ? base + name : base + "/" + name);
}

juce::File PlainPath::descendant(const juce::File& folder, const juce::String& relativePath)
{
    juce::File result = folder;
    int start = 0;
    for (;;)
    {
        const int slash = relativePath.indexOfChar(start, '/');
        result = child(result, relativePath.substring(start, slash < 0 ? relativePath.length() : slash));
        if (result == juce::File() || slash < 0)
            return result;
        start = slash + 1;
    }
}
} // namespace orv
