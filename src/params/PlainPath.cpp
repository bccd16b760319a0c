/*
 * Builds file paths by appending names to a folder's full path as literal text, and refuses any
 * name that is empty, "." or "..", or that holds a slash. descendant walks a slash-separated path
 * through child one part at a time. shown turns raw path bytes into display text only when they
 * are valid UTF-8.
 */
#include "params/PlainPath.h"

#include "params/SafeXml.h"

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
    // createFileWithoutCheckingPath keeps the text as given. A folder path that already ends in
    // "/", such as the root, gets no second slash.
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
        // An empty part ends the walk with an empty File, because child refuses it. This covers an
        // empty relativePath, "a//b", "/a" and "a/".
        if (result == juce::File() || slash < 0)
            return result;
        start = slash + 1;
    }
}
juce::String PlainPath::shown(const std::string& path)
{
    return SafeXml::isValidUtf8(path.data(), path.size())
               ? juce::String::fromUTF8(path.data(), int(path.size()))
               : juce::String(juce::CharPointer_ASCII("(a name that is no UTF-8 text)"));
}
} // namespace orv
